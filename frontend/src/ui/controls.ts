// Controls bound to the parameter relays. Every change the user makes is one
// host gesture: drags, wheel bursts, key presses and typed values are wrapped
// in drag-start / drag-end so the host records one automation gesture and one
// undo step each.

import { SliderRelay, ToggleRelay } from "../bridge/juce";
import { ParamMeta, formatParamValue, parseParamText } from "../model/params";
import { h, setAttr, setText, svg, uniqueId } from "./dom";

export interface GestureTarget {
    relay: SliderRelay;
    meta: ParamMeta;
}

// Drag, wheel, keys, double-click and typing for one slider relay, shared by
// knobs and the Morph strip.
export class SliderInteraction {
    private dragging = false;
    private wheelTimer = 0;
    private dragStartValue = 0;
    private dragStartPos = 0;

    constructor(private readonly relay: SliderRelay, private readonly meta: ParamMeta,
                private readonly axis: "vertical" | "horizontal", private readonly lengthPx: () => number,
                private readonly absolute?: (clientX: number) => number) {}

    attach(el: HTMLElement): void {
        el.addEventListener("pointerdown", (e) => this.pointerDown(e, el));
        el.addEventListener("dblclick", (e) => {
            e.preventDefault();
            this.gesture(() => this.relay.setScaled(this.meta.defaultValue));
        });
        el.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
        el.addEventListener("keydown", (e) => this.key(e));
    }

    // One complete gesture around a single change.
    gesture(change: () => void): void {
        this.relay.dragStarted();
        change();
        this.relay.dragEnded();
    }

    stepSize(): number {
        const { interval, start, end } = this.relay.properties;
        return interval > 0 ? interval : (end - start) / 100;
    }

    // Steps in normalised space for skewed ranges (frequencies), in value
    // steps elsewhere; Page keys and coarse wheel move ten times as far.
    nudge(steps: number): void {
        const p = this.relay.properties;
        if (p.skew !== 1) {
            const n = this.relay.toNormalised(this.relay.scaled) + steps * 0.005;
            this.relay.setScaled(this.relay.fromNormalised(n));
            return;
        }
        const stepsInRange = (p.end - p.start) / this.stepSize();
        const step = stepsInRange > 200 ? (p.end - p.start) / 200 : this.stepSize();
        this.relay.setScaled(this.relay.scaled + Math.sign(steps) * Math.max(this.stepSize(), Math.abs(steps) * step));
    }

    private pointerDown(e: PointerEvent, el: HTMLElement): void {
        if (e.button !== 0)
            return;
        e.preventDefault();
        el.focus();
        el.setPointerCapture(e.pointerId);
        this.dragging = true;
        this.dragStartValue = this.relay.normalised;
        this.dragStartPos = this.axis === "vertical" ? -e.clientY : e.clientX;
        let fine = e.shiftKey || e.ctrlKey || e.metaKey;
        this.relay.dragStarted();
        if (this.absolute && !fine) {
            // A click on the strip puts the value there; the drag goes on from it.
            this.relay.setScaled(this.relay.fromNormalised(this.absolute(e.clientX)));
            this.dragStartValue = this.relay.normalised;
        }

        const move = (ev: PointerEvent) => {
            if (!this.dragging)
                return;
            const nowFine = ev.shiftKey || ev.ctrlKey || ev.metaKey;
            const pos = this.axis === "vertical" ? -ev.clientY : ev.clientX;
            if (nowFine !== fine) {
                // Re-anchor so switching to fine mid-drag does not jump.
                this.dragStartValue = this.relay.normalised;
                this.dragStartPos = pos;
                fine = nowFine;
            }
            const travel = (pos - this.dragStartPos) / Math.max(40, this.lengthPx());
            this.relay.setScaled(this.relay.fromNormalised(this.dragStartValue + travel * (fine ? 0.1 : 1)));
        };
        const up = () => {
            this.dragging = false;
            el.removeEventListener("pointermove", move);
            el.removeEventListener("pointerup", up);
            el.removeEventListener("pointercancel", up);
            this.relay.dragEnded();
        };
        el.addEventListener("pointermove", move);
        el.addEventListener("pointerup", up);
        el.addEventListener("pointercancel", up);
    }

    private wheel(e: WheelEvent): void {
        e.preventDefault();
        if (this.wheelTimer === 0)
            this.relay.dragStarted();
        else
            window.clearTimeout(this.wheelTimer);
        const direction = e.deltaY < 0 ? 1 : -1;
        this.nudge(direction * (e.shiftKey ? 1 : 5));
        this.wheelTimer = window.setTimeout(() => {
            this.wheelTimer = 0;
            this.relay.dragEnded();
        }, 300);
    }

    private key(e: KeyboardEvent): void {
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

// Opens a text field over a value read-out; Enter sets, Escape cancels.
function editValueInPlace(readout: HTMLElement, relay: SliderRelay, meta: ParamMeta, interaction: SliderInteraction): void {
    const input = h("input", { class: "value-edit", type: "text", "aria-label": `${meta.name} value`, value: valueText(relay, meta) });
    readout.replaceWith(input);
    input.select();
    let done = false;
    const finish = (commit: boolean) => {
        if (done)
            return;
        done = true;
        if (commit) {
            const typed = parseParamText(meta, input.value);
            if (typed !== null)
                interaction.gesture(() => relay.setScaled(typed));
        }
        input.replaceWith(readout);
    };
    input.addEventListener("keydown", (e) => {
        if (e.key === "Enter")
            finish(true);
        else if (e.key === "Escape")
            finish(false);
    });
    input.addEventListener("blur", () => finish(true));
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

    private readonly bipolar: boolean;

    constructor(private readonly relay: SliderRelay, private readonly meta: ParamMeta, options: { bipolar?: boolean; note?: string } = {}) {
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
        this.readout = h("button", { class: "knob-readout", type: "button", title: "Click to type a value",
                                     "aria-label": `Type a value for ${meta.name}` });
        // The name stays in the tooltip where a small window has no room to print it.
        this.element = h("div", { class: "knob", "data-param": meta.id, "data-param-index": meta.index, title: meta.name },
                         this.dial,
                         h("div", { class: "knob-name", id: labelId, text: meta.name }),
                         this.readout,
                         options.note ? h("div", { class: "knob-note", text: options.note }) : null);
        this.bipolar = options.bipolar ?? false;

        const interaction = new SliderInteraction(relay, meta, "vertical", () => 160);
        interaction.attach(this.dial);
        this.readout.addEventListener("click", () => editValueInPlace(this.readout, relay, meta, interaction));
        relay.onValue(() => this.render());
        relay.onProperties(() => this.render());
        this.render();
    }

    render(): void {
        const n = this.relay.normalised;
        const origin = this.bipolar ? this.relay.toNormalised((this.relay.properties.start + this.relay.properties.end) / 2) : 0;
        setAttr(this.valueArc, "d", Math.abs(n - origin) < 1e-4 ? "" : arcPath(24, 24, 19, origin, n));
        const angle = ((arcStart + arcSweep * n) * 180) / Math.PI + 90;
        setAttr(this.pointer, "transform", `rotate(${angle.toFixed(1)} 24 24)`);
        const text = valueText(this.relay, this.meta);
        setText(this.readout, text);
        setAttr(this.dial, "aria-valuenow", String(this.relay.scaled));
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
export class ChoiceSelect {
    readonly element: HTMLElement;
    readonly select: HTMLSelectElement;

    constructor(private readonly relay: SliderRelay, meta: ParamMeta, label: string, options: { compact?: boolean } = {}) {
        const id = uniqueId("choice");
        this.select = h("select", { id, class: "choice", "data-param-index": meta.index, "data-param": meta.id });
        for (const [i, text] of (meta.choices ?? []).entries())
            this.select.append(h("option", { value: i, text }));
        this.element = h("label", { class: options.compact ? "choice-field compact" : "choice-field", for: id,
                                    "data-param-index": meta.index, title: meta.name },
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
        const index = String(Math.round(this.relay.scaled));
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
                                     "data-param": meta.id, "data-param-index": meta.index, title: meta.name, text });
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
