// Controls bound to the parameter relays. Every change the user makes is one
// host gesture: drags, wheel bursts, key presses and typed values are wrapped
// in drag-start / drag-end so the host records one automation gesture and one
// undo step each.

import { SliderRelay, ToggleRelay } from "../bridge/juce";
import { ParamMeta, formatParamValue, parseParamText } from "../model/params";
import { h, setAttr, setText, svg, uniqueId } from "./dom";
import { wheelGestureEndMs, wheelNotches } from "./wheel";

export interface GestureTarget {
    relay: SliderRelay;
    meta: ParamMeta;
}

// A second press this soon after a click, and this close to it, makes a
// double-click; a press must travel this far before it drags.
export const doubleClickMs = 300;
const doubleClickSlopPx = 5;
const dragThresholdPx = 3;

// Drag, wheel, keys, double-click and typing for one slider relay, shared by
// knobs and the Morph strip.
export class SliderInteraction {
    private wheelTimer = 0;
    private wheelPosition = 0;
    private lastClick: { time: number; x: number; y: number } | null = null;
    // A click on the strip keeps its gesture open this long, so that a second
    // click's reset joins it: one gesture, one undo step back to where it was.
    private pendingEnd = 0;
    private resetByPress = false;
    enabled = true;

    constructor(private readonly relay: SliderRelay, private readonly meta: ParamMeta,
                private readonly axis: "vertical" | "horizontal", private readonly lengthPx: () => number,
                private readonly absolute?: (clientX: number) => number) {}

    attach(el: HTMLElement): void {
        el.addEventListener("pointerdown", (e) => this.pointerDown(e, el));
        // The reset runs on the second press (see pointerDown); this catches a
        // double-click slower than that, as the system counts it.
        el.addEventListener("dblclick", (e) => {
            e.preventDefault();
            if (this.resetByPress || !this.enabled) {
                this.resetByPress = false;
                return;
            }
            this.endPendingGesture();
            this.reset();
        });
        el.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
        el.addEventListener("keydown", (e) => this.key(e));
    }

    // One complete gesture around a single change.
    gesture(change: () => void): void {
        this.endPendingGesture();
        this.relay.dragStarted();
        change();
        this.relay.dragEnded();
    }

    reset(): void {
        this.gesture(() => this.relay.setScaled(this.meta.defaultValue));
    }

    stepSize(): number {
        const { interval, start, end } = this.relay.properties;
        return interval > 0 ? interval : (end - start) / 100;
    }

    // Skewed ranges (frequencies) move in normalised space, others in value
    // steps of at most a 200th of the range.
    private get skewed(): boolean {
        return this.relay.properties.skew !== 1;
    }

    private unitStep(): number {
        if (this.skewed)
            return 0.005;
        const p = this.relay.properties;
        return (p.end - p.start) / this.stepSize() > 200 ? (p.end - p.start) / 200 : this.stepSize();
    }

    private position(): number {
        return this.skewed ? this.relay.toNormalised(this.relay.scaled) : this.relay.scaled;
    }

    private clampPosition(position: number): number {
        const p = this.relay.properties;
        return this.skewed ? Math.min(1, Math.max(0, position)) : Math.min(p.end, Math.max(p.start, position));
    }

    private setPosition(position: number): void {
        this.relay.setScaled(this.skewed ? this.relay.fromNormalised(position) : position);
    }

    // Keys move at least one step of the parameter; Page keys ten times as far.
    nudge(steps: number): void {
        if (this.skewed) {
            this.setPosition(this.position() + steps * this.unitStep());
            return;
        }
        this.relay.setScaled(this.relay.scaled + Math.sign(steps) * Math.max(this.stepSize(), Math.abs(steps) * this.unitStep()));
    }

    private endPendingGesture(): void {
        if (this.pendingEnd !== 0) {
            window.clearTimeout(this.pendingEnd);
            this.pendingEnd = 0;
            this.relay.dragEnded();
        }
    }

    // A knob: nothing reaches the plug-in until the press moves, so a
    // double-click's first click leaves no gesture of its own behind the reset.
    // The strip: a press moves it there at once, in a gesture that a drag goes
    // on with, and that a double-click's second press ends with the reset.
    private pointerDown(e: PointerEvent, el: HTMLElement): void {
        if (e.button !== 0 || !this.enabled)
            return;
        e.preventDefault();
        el.focus();
        el.setPointerCapture(e.pointerId);
        const pressX = e.clientX, pressY = e.clientY;
        const last = this.lastClick;
        this.lastClick = null;
        if (last && performance.now() - last.time < doubleClickMs
            && Math.hypot(pressX - last.x, pressY - last.y) <= doubleClickSlopPx) {
            this.resetByPress = true;
            if (this.pendingEnd !== 0) {
                window.clearTimeout(this.pendingEnd);
                this.pendingEnd = 0;
                this.relay.setScaled(this.meta.defaultValue);
                this.relay.dragEnded();
            } else {
                this.reset();
            }
            return;
        }
        this.endPendingGesture();
        this.resetByPress = false;

        let fine = e.shiftKey || e.ctrlKey || e.metaKey;
        let dragging = false;
        let startValue = 0;
        let startPos = 0;
        const along = (ev: PointerEvent) => (this.axis === "vertical" ? -ev.clientY : ev.clientX);
        const absolute = this.absolute;
        const jumped = absolute !== undefined && !fine;
        if (jumped) {
            this.relay.dragStarted();
            this.relay.setScaled(this.relay.fromNormalised(absolute(pressX)));
        }
        const begin = () => {
            dragging = true;
            if (!jumped)
                this.relay.dragStarted();
            startValue = this.relay.normalised;
            startPos = this.axis === "vertical" ? -pressY : pressX;
        };
        const move = (ev: PointerEvent) => {
            if (!dragging) {
                if (Math.hypot(ev.clientX - pressX, ev.clientY - pressY) < dragThresholdPx)
                    return;
                begin();
            }
            const nowFine = ev.shiftKey || ev.ctrlKey || ev.metaKey;
            const pos = along(ev);
            if (nowFine !== fine) {
                // Re-anchor so switching to fine mid-drag does not jump.
                startValue = this.relay.normalised;
                startPos = pos;
                fine = nowFine;
            }
            const travel = (pos - startPos) / Math.max(40, this.lengthPx());
            this.relay.setScaled(this.relay.fromNormalised(startValue + travel * (fine ? 0.1 : 1)));
        };
        const up = (ev: PointerEvent) => {
            el.removeEventListener("pointermove", move);
            el.removeEventListener("pointerup", up);
            el.removeEventListener("pointercancel", up);
            if (dragging || (jumped && ev.type === "pointercancel")) {
                this.relay.dragEnded();
                return;
            }
            if (ev.type === "pointercancel")
                return;
            this.lastClick = { time: performance.now(), x: pressX, y: pressY };
            if (jumped) {
                this.pendingEnd = window.setTimeout(() => {
                    this.pendingEnd = 0;
                    this.relay.dragEnded();
                }, doubleClickMs);
            }
        };
        el.addEventListener("pointermove", move);
        el.addEventListener("pointerup", up);
        el.addEventListener("pointercancel", up);
    }

    // The change follows how far the wheel turned: a notch moves five steps
    // (one with Shift), a trackpad swipe its share of that. The unsnapped
    // position is kept through the burst so small deltas add up.
    private wheel(e: WheelEvent): void {
        if (!this.enabled)
            return;
        e.preventDefault();
        const notches = wheelNotches(e);
        if (notches === 0)
            return;
        if (this.wheelTimer === 0) {
            this.endPendingGesture();
            this.relay.dragStarted();
            this.wheelPosition = this.position();
        } else {
            window.clearTimeout(this.wheelTimer);
        }
        this.wheelPosition = this.clampPosition(this.wheelPosition + notches * (e.shiftKey ? 1 : 5) * this.unitStep());
        this.setPosition(this.wheelPosition);
        this.wheelTimer = window.setTimeout(() => {
            this.wheelTimer = 0;
            this.relay.dragEnded();
        }, wheelGestureEndMs);
    }

    private key(e: KeyboardEvent): void {
        if (!this.enabled)
            return;
        const { start, end } = this.relay.properties;
        const fine = e.shiftKey ? 1 : 5;
        let change: (() => void) | null = null;
        switch (e.key) {
            case "ArrowUp":
            case "ArrowRight":
                change = () => this.nudge(fine);
                break;
            case "ArrowDown":
            case "ArrowLeft":
                change = () => this.nudge(-fine);
                break;
            case "PageUp":
                change = () => this.nudge(50);
                break;
            case "PageDown":
                change = () => this.nudge(-50);
                break;
            case "Home":
                change = () => this.relay.setScaled(start);
                break;
            case "End":
                change = () => this.relay.setScaled(end);
                break;
            case "Delete":
            case "Backspace":
                change = () => this.relay.setScaled(this.meta.defaultValue);
                break;
        }
        if (change) {
            e.preventDefault();
            this.gesture(change);
        }
    }
}

function valueText(relay: SliderRelay, meta: ParamMeta, value = relay.scaled): string {
    return formatParamValue(meta, value, relay.properties.label || meta.label, relay.properties.interval || meta.interval);
}

// Opens a text field over a value read-out; Enter sets, Escape cancels. What
// plays is what is shown: a value beyond the range is set to the nearest end
// and said so; text that is no number is refused with the reason. Enter and
// Escape give the keyboard back to the read-out; leaving the field elsewhere
// leaves it where it went.
function editValueInPlace(readout: HTMLElement, relay: SliderRelay, meta: ParamMeta, interaction: SliderInteraction,
                          say: (message: string) => void): void {
    const input = h("input", { class: "value-edit", type: "text", "aria-label": `${meta.name} value`, value: valueText(relay, meta) });
    readout.replaceWith(input);
    input.select();
    let done = false;
    const close = (refocus: boolean) => {
        done = true;
        input.replaceWith(readout);
        if (refocus)
            readout.focus();
    };
    const commit = (fromEnter: boolean) => {
        if (done)
            return;
        const typed = parseParamText(meta, input.value);
        if (typed === null) {
            say(`"${input.value.trim()}" is not a number: ${meta.name} stays ${valueText(relay, meta)}`);
            if (fromEnter) {
                input.setAttribute("aria-invalid", "true");
                input.select();
                return;
            }
            close(false);
            return;
        }
        const { start, end } = relay.properties;
        interaction.gesture(() => relay.setScaled(typed));
        if (typed < start || typed > end)
            say(`${meta.name} goes from ${valueText(relay, meta, start)} to ${valueText(relay, meta, end)}: set to ${valueText(relay, meta)}`);
        close(fromEnter);
    };
    // The key is used up here: its press must not reach the read-out that takes the focus and open it again.
    input.addEventListener("keydown", (e) => {
        if (e.key === "Enter" || e.key === "Escape")
            e.preventDefault();
        if (e.key === "Enter")
            commit(true);
        else if (e.key === "Escape")
            close(true);
    });
    input.addEventListener("blur", () => commit(false));
}

const arcStart = Math.PI * 0.75;
const arcSweep = Math.PI * 1.5;

function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
    const a0 = arcStart + arcSweep * Math.min(from, to);
    const a1 = arcStart + arcSweep * Math.max(from, to);
    const x0 = cx + r * Math.cos(a0), y0 = cy + r * Math.sin(a0);
    const x1 = cx + r * Math.cos(a1), y1 = cy + r * Math.sin(a1);
    const large = a1 - a0 > Math.PI ? 1 : 0;
    return `M ${x0.toFixed(2)} ${y0.toFixed(2)} A ${r} ${r} 0 ${large} 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
}

// A rotary control with its name and value under it.
export class Knob {
    readonly element: HTMLElement;
    private readonly valueArc: SVGPathElement;
    private readonly pointer: SVGLineElement;
    private readonly readout: HTMLElement;
    private readonly dial: HTMLElement;

    private readonly message: HTMLElement;
    private readonly bipolar: boolean;
    private readonly playsAs: number | undefined;
    private messageTimer = 0;

    // playsAs: the value this edition plays whatever the parameter holds (the
    // Free edition's Drive); the knob then shows it and takes no input.
    constructor(private readonly relay: SliderRelay, private readonly meta: ParamMeta,
                options: { bipolar?: boolean; note?: string; playsAs?: number; why?: string } = {}) {
        const labelId = uniqueId("knob-label");
        this.valueArc = svg("path", { class: "knob-value" });
        this.pointer = svg("line", { class: "knob-pointer", x1: 24, y1: 24, x2: 24, y2: 8 });
        const face = svg("svg", { viewBox: "0 0 48 48", class: "knob-svg", "aria-hidden": "true" },
                         svg("path", { class: "knob-track", d: arcPath(24, 24, 19, 0, 1) }),
                         this.valueArc,
                         svg("circle", { class: "knob-face", cx: 24, cy: 24, r: 14 }),
                         this.pointer);
        this.dial = h("div", { class: "knob-dial", role: "slider", tabindex: 0, "aria-labelledby": labelId,
                               "data-param-index": meta.index });
        this.dial.append(face);
        this.playsAs = options.playsAs;
        const fixed = this.playsAs !== undefined;
        this.readout = h("button", { class: "knob-readout", type: "button", title: fixed ? options.why : "Click to type a value",
                                     "aria-label": `Type a value for ${meta.name}`, disabled: fixed });
        this.message = h("div", { class: "knob-message", role: "status", hidden: true });
        // The name stays in the tooltip where a small window has no room to print it.
        this.element = h("div", { class: fixed ? "knob fixed" : "knob", "data-param": meta.id, "data-param-index": meta.index,
                                  title: fixed ? `${meta.name}: ${options.why}` : meta.name },
                         this.dial,
                         h("div", { class: "knob-name", id: labelId, text: meta.name }),
                         this.readout,
                         options.note ? h("div", { class: "knob-note", text: options.note }) : null,
                         this.message);
        this.bipolar = options.bipolar ?? false;
        if (fixed) {
            this.dial.setAttribute("aria-disabled", "true");
            if (options.why)
                this.dial.setAttribute("aria-description", options.why);
        }

        const interaction = new SliderInteraction(relay, meta, "vertical", () => 160);
        interaction.enabled = !fixed;
        interaction.attach(this.dial);
        this.readout.addEventListener("click", () => editValueInPlace(this.readout, relay, meta, interaction, (m) => this.say(m)));
        relay.onValue(() => this.render());
        relay.onProperties(() => this.render());
        this.render();
    }

    private say(message: string): void {
        setText(this.message, message);
        this.message.hidden = false;
        window.clearTimeout(this.messageTimer);
        this.messageTimer = window.setTimeout(() => { this.message.hidden = true; }, 5000);
    }

    render(): void {
        const value = this.playsAs ?? this.relay.scaled;
        const n = this.relay.toNormalised(value);
        const origin = this.bipolar ? this.relay.toNormalised((this.relay.properties.start + this.relay.properties.end) / 2) : 0;
        setAttr(this.valueArc, "d", Math.abs(n - origin) < 1e-4 ? "" : arcPath(24, 24, 19, origin, n));
        const angle = ((arcStart + arcSweep * n) * 180) / Math.PI + 90;
        setAttr(this.pointer, "transform", `rotate(${angle.toFixed(1)} 24 24)`);
        const text = valueText(this.relay, this.meta, value);
        setText(this.readout, text);
        setAttr(this.dial, "aria-valuenow", String(value));
        setAttr(this.dial, "aria-valuemin", String(this.relay.properties.start));
        setAttr(this.dial, "aria-valuemax", String(this.relay.properties.end));
        setAttr(this.dial, "aria-valuetext", text);
        const index = this.relay.properties.parameterIndex;
        if (index >= 0) {
            setAttr(this.element, "data-param-index", String(index));
            setAttr(this.dial, "data-param-index", String(index));
        }
    }
}

// A choice parameter as a native select (keyboard and screen readers for free).
// Its accessible name is the parameter's own, so two "Slope" fields differ.
export class ChoiceSelect {
    readonly element: HTMLElement;
    readonly select: HTMLSelectElement;
    private readonly playsAs: number | undefined;

    // playsAs: the choice this edition plays whatever the parameter holds.
    constructor(private readonly relay: SliderRelay, meta: ParamMeta, label: string,
                options: { compact?: boolean; playsAs?: number; why?: string } = {}) {
        const id = uniqueId("choice");
        this.playsAs = options.playsAs;
        const fixed = this.playsAs !== undefined;
        this.select = h("select", { id, class: "choice", "data-param-index": meta.index, "data-param": meta.id, "aria-label": meta.name,
                                    disabled: fixed, title: fixed ? options.why : undefined });
        if (fixed && options.why)
            this.select.setAttribute("aria-description", options.why);
        for (const [i, text] of (meta.choices ?? []).entries())
            this.select.append(h("option", { value: i, text }));
        this.element = h("label", { class: options.compact ? "choice-field compact" : "choice-field", for: id,
                                    "data-param-index": meta.index, title: fixed ? `${meta.name}: ${options.why}` : meta.name },
                         h("span", { class: "choice-label", text: label }), this.select);
        this.select.addEventListener("change", () => {
            relay.dragStarted();
            relay.setScaled(Number(this.select.value));
            relay.dragEnded();
        });
        relay.onValue(() => this.render());
        relay.onProperties(() => this.render());
        this.render();
    }

    render(): void {
        const index = String(Math.round(this.playsAs ?? this.relay.scaled));
        if (this.select.value !== index)
            this.select.value = index;
        const p = this.relay.properties.parameterIndex;
        if (p >= 0)
            setAttr(this.element, "data-param-index", String(p));
    }
}

// A switch parameter as a pressed/unpressed button.
export class ToggleButton {
    readonly element: HTMLButtonElement;

    constructor(private readonly relay: ToggleRelay, meta: ParamMeta, text: string, extraClass = "") {
        this.element = h("button", { type: "button", class: `toggle ${extraClass}`.trim(), "aria-pressed": "false",
                                     "data-param": meta.id, "data-param-index": meta.index, title: meta.name,
                                     "aria-label": text === meta.name ? undefined : meta.name, text });
        this.element.addEventListener("click", () => relay.set(!relay.on));
        relay.onValue(() => this.render());
        this.render();
    }

    render(): void {
        setAttr(this.element, "aria-pressed", this.relay.on ? "true" : "false");
        if (this.relay.parameterIndex >= 0)
            setAttr(this.element, "data-param-index", String(this.relay.parameterIndex));
    }
}
