// Wheel events as notches of a mouse wheel. A notch is 100 px or 3 lines; a
// trackpad sends many small pixel deltas that add up to fractions of one, so
// a swipe moves a control as far as the wheel turned for the same distance.

export const pixelsPerNotch = 100;
const pixelsPerLine = pixelsPerNotch / 3;

// Positive turns up (away from the user). A page counts as one notch: hosts
// set to scroll a page per notch still step as a notch does. Chromium turns a
// Shift+wheel into a sideways scroll, so that is read when nothing is vertical.
export function wheelNotches(e: Pick<WheelEvent, "deltaX" | "deltaY" | "deltaMode" | "shiftKey">): number {
    const raw = e.deltaY !== 0 ? e.deltaY : e.shiftKey ? e.deltaX : 0;
    const pixels = e.deltaMode === 1 ? raw * pixelsPerLine : e.deltaMode === 2 ? raw * pixelsPerNotch : raw;
    return Number.isFinite(pixels) ? -pixels / pixelsPerNotch : 0;
}

// A wheel burst is one host gesture: it starts with the first event and ends
// once the wheel has been still for this long.
export const wheelGestureEndMs = 300;
