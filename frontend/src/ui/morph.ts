// The Morph strip: the widest control, with the preset's states marked on it
// and the modulated position drawn as a ghost thumb while modulators move it.

import { SliderRelay } from "../bridge/juce";
import { ParamMeta, formatParamValue } from "../model/params";
import { SliderInteraction } from "./controls";
import { h, setAttr, setText } from "./dom";

export class MorphStrip {
    readonly element: HTMLElement;
    private readonly track: HTMLElement;
    private readonly fill: HTMLElement;
    private readonly thumb: HTMLElement;
    private readonly ghost: HTMLElement;
    private readonly ticks: HTMLElement;
    private readonly readout: HTMLElement;
    private stateCount = 0;

    constructor(private readonly relay: SliderRelay, private readonly meta: ParamMeta) {
        this.fill = h("div", { class: "morph-fill" });
        this.ghost = h("div", { class: "morph-ghost", hidden: true, title: "Modulated position" });
        this.thumb = h("div", { class: "morph-thumb" });
        this.ticks = h("div", { class: "morph-ticks", "aria-hidden": "true" });
        this.track = h("div", { class: "morph-track", role: "slider", tabindex: 0, "aria-label": "Morph",
                                "data-param-index": meta.index },
                       this.fill, this.ticks, this.ghost, this.thumb);
        this.readout = h("div", { class: "morph-readout" });
        this.element = h("div", { class: "morph", "data-param": "morph", "data-param-index": meta.index, title: meta.name },
                         h("div", { class: "morph-head" }, h("span", { class: "morph-title", text: "MORPH" }), this.readout),
                         this.track);

        const interaction = new SliderInteraction(relay, meta, "horizontal", () => this.travel(), (clientX) => {
            const rect = this.track.getBoundingClientRect();
            return (clientX - rect.left - this.thumb.offsetWidth / 2) / Math.max(1, this.travel());
        });
        interaction.attach(this.track);
        relay.onValue(() => this.render());
        relay.onProperties(() => this.render());
        this.render();
    }

    // Controls shown in the strip's title row.
    addToHead(element: HTMLElement): void {
        this.readout.before(element);
    }

    // The thumb's centre runs from half a thumb inside one end to half a thumb
    // inside the other, so it never hangs past the track; ticks use the same span.
    // Measured when the track is resized, not on every value: reading sizes
    // after a change would force a layout 30 times a second.
    private travel(): number {
        if (this.travelPx > 0)
            return this.travelPx;
        const travel = Math.max(1, this.track.clientWidth - this.thumb.offsetWidth);
        // Not laid out yet: measure again next time.
        if (this.track.clientWidth > 0)
            this.travelPx = travel;
        return travel;
    }
    private travelPx = 0;

    // Marks the preset's states at their Morph positions (state i of n at i/(n-1)).
    setStates(count: number): void {
        if (count === this.stateCount)
            return;
        this.stateCount = count;
        this.ticks.replaceChildren();
        if (count < 2)
            return;
        for (let i = 0; i < count; ++i) {
            const position = i / (count - 1);
            this.ticks.append(h("div", { class: "morph-tick", style: `left: ${(position * 100).toFixed(3)}%` },
                                h("span", { text: String(i + 1) })));
        }
        this.render();
    }

    // The Morph the engine plays under modulation; null hides the ghost.
    setModulated(value: number | null): void {
        if (value === null) {
            this.ghost.hidden = true;
            return;
        }
        this.ghost.hidden = false;
        this.ghost.style.transform = `translateX(${(this.relay.toNormalised(value) * this.travel()).toFixed(1)}px)`;
    }

    get states(): number {
        return this.stateCount;
    }

    render(): void {
        const n = this.relay.normalised;
        const width = this.travel();
        this.fill.style.transform = `scaleX(${n.toFixed(4)})`;
        this.thumb.style.transform = `translateX(${(n * width).toFixed(1)}px)`;
        const value = this.relay.scaled;
        let text = formatParamValue(this.meta, value);
        if (this.stateCount >= 2) {
            const position = (value / 127) * (this.stateCount - 1);
            text += `  ·  state ${(position + 1).toFixed(2).replace(/\.00$/, "")}`;
        }
        setText(this.readout, text);
        setAttr(this.track, "aria-valuenow", String(value));
        setAttr(this.track, "aria-valuemin", "0");
        setAttr(this.track, "aria-valuemax", "127");
        setAttr(this.track, "aria-valuetext", text);
        const index = this.relay.properties.parameterIndex;
        if (index >= 0)
            setAttr(this.track, "data-param-index", String(index));
    }

    // The thumb is placed in pixels; a resize must place it again.
    observeResize(): void {
        new ResizeObserver(() => {
            this.travelPx = 0;
            this.render();
        }).observe(this.track);
    }
}
