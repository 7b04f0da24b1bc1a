// The EQ display: spectra behind, the summed response in front, one handle per
// band. Everything is drawn on canvases; events only store data and ask for a
// frame, so 30 events a second cost one redraw each and no layout.

import { BandPoint, Biquad, ResponseGrid, bandBiquads, cutStages, CutFilter, logFrequencies, maxPlayedBands } from "../dsp/curve";
import { spectrumBands, spectrumFloorDb } from "../model/events";
import { formatFrequency } from "../model/params";
import { SpectrumLayout } from "../model/spectrum";
import { fitCanvas, h, setText } from "./dom";
import { wheelGestureEndMs, wheelNotches } from "./wheel";

export const minFreq = 20;
export const maxFreq = 20000;
// The page cannot know the host's rate; curves are drawn as they play at 48 kHz.
export const displaySampleRate = 48000;

export const saturationColours: Record<string, string> = {
    none: "#7fd4ff",
    tanh: "#ffb454",
    softclip: "#f5e663",
    hardclip: "#ff6b6b",
    tube: "#c792ea",
};

export interface EditHandlers {
    // A handle was moved (index into the edited state's points).
    move(index: number, point: { freq: number; gain: number; q: number }): void;
    select(index: number): void;
}

// A text drawn on the display, in CSS pixels of the canvas: "frequency" under
// the plot, "gain" (the curve's scale, right) or "level" (the analyser's, left).
export interface DisplayLabel {
    kind: "frequency" | "gain" | "level";
    text: string;
    x: number;
    y: number;
    width: number;
    height: number;
}

// Frequency labels, most first; the first set whose labels do not collide is drawn.
const frequencyLabelSets = [
    [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000],
    [20, 50, 100, 500, 1000, 5000, 10000, 20000],
    [20, 100, 1000, 10000, 20000],
    [20, 100, 1000, 20000],
];

export function frequencyLabel(hz: number): string {
    return hz >= 1000 ? `${hz / 1000} kHz` : `${hz} Hz`;
}

const dbText = (db: number) => (db === 0 ? "0" : `${db > 0 ? "+" : "\u2212"}${Math.abs(db)}`);

export class EqDisplay {
    readonly element: HTMLElement;
    private readonly canvas: HTMLCanvasElement;
    private readonly grid: HTMLCanvasElement;
    private readonly readout: HTMLElement;
    private readonly rangeButton: HTMLButtonElement;
    private width = 0;
    private height = 0;
    private ratio = 1;
    private dbRange = 24;
    private responseGrid: ResponseGrid | null = null;
    private response = new Float64Array(0);
    private editedResponse = new Float64Array(0);
    private points: BandPoint[] = [];
    private editPoints: BandPoint[] | null = null;
    private selected = -1;
    private highpass: CutFilter = { enabled: false, freq: 80, slopeIndex: 1 };
    private lowpass: CutFilter = { enabled: false, freq: 10000, slopeIndex: 1 };
    private readonly inputLevels = new Float32Array(spectrumBands).fill(spectrumFloorDb);
    private readonly outputLevels = new Float32Array(spectrumBands).fill(spectrumFloorDb);
    private readonly inputMeasured = new Uint8Array(spectrumBands);
    private readonly outputMeasured = new Uint8Array(spectrumBands);
    private readonly spectrumLayout = new SpectrumLayout();
    // Text and handle sizes follow the page's base font, so they grow with the window.
    private fontPx = 12;
    private plotTop = 10;
    private plotBottom = 100;
    private drawnLabels: DisplayLabel[] = [];
    private hasSpectrum = false;
    private curveDirty = true;
    private frameRequested = false;
    private hover: { x: number; y: number } | null = null;
    // dx, dy: from the pointer to the handle's centre when it was grabbed.
    private drag: { index: number; fine: boolean; q: number; dx: number; dy: number } | null = null;
    private wheelQ: { index: number; q: number; timer: number } | null = null;
    editHandlers: EditHandlers | null = null;
    framesDrawn = 0;
    // The Free edition plays no saturation: its handles carry no marks of it.
    showSaturation = true;

    constructor() {
        this.grid = h("canvas", { class: "eq-grid", "aria-hidden": "true" });
        this.canvas = h("canvas", { class: "eq-canvas", role: "img", "aria-label": "EQ curve and spectra" });
        this.readout = h("div", { class: "eq-readout", "aria-hidden": "true" });
        this.rangeButton = h("button", { type: "button", class: "eq-range", title: "Gain range of the display",
                                         "aria-label": "EQ display gain range ±24 dB", text: "±24 dB" });
        this.rangeButton.addEventListener("click", () => {
            this.dbRange = this.dbRange === 24 ? 12 : this.dbRange === 12 ? 6 : 24;
            setText(this.rangeButton, `±${this.dbRange} dB`);
            this.rangeButton.setAttribute("aria-label", `EQ display gain range ±${this.dbRange} dB`);
            this.layout(true);
        });
        this.element = h("div", { class: "eq-display" }, this.grid, this.canvas, this.readout, this.rangeButton);
        this.canvas.addEventListener("pointermove", (e) => this.pointerMove(e));
        this.canvas.addEventListener("pointerleave", () => {
            this.hover = null;
            setText(this.readout, "");
            this.request();
        });
        this.canvas.addEventListener("pointerdown", (e) => this.pointerDown(e));
        this.canvas.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
        this.canvas.addEventListener("keydown", (e) => this.key(e));
        new ResizeObserver(() => this.layout(false)).observe(this.element);
    }

    setPoints(points: BandPoint[]): void {
        this.points = points;
        this.curveDirty = true;
        this.request();
    }

    setCutFilters(highpass: CutFilter, lowpass: CutFilter): void {
        this.highpass = highpass;
        this.lowpass = lowpass;
        this.curveDirty = true;
        this.request();
    }

    // The state being edited (Pro): its handles become draggable.
    setEditPoints(points: BandPoint[] | null, selected = this.selected): void {
        this.editPoints = points;
        this.selected = points ? selected : -1;
        // While editing, the curve takes the keyboard: bands are picked and moved with keys.
        if (points) {
            this.canvas.tabIndex = 0;
            this.canvas.setAttribute("aria-label", "EQ curve: [ and ] pick a band, arrows move it (Shift for fine), + and - change its Q");
        } else {
            this.canvas.removeAttribute("tabindex");
            this.canvas.setAttribute("aria-label", "EQ curve and spectra");
        }
        this.curveDirty = true;
        this.request();
    }

    setSpectrum(input: Float32Array, output: Float32Array): void {
        this.spectrumLayout.update(input);
        this.spectrumLayout.update(output);
        const drawnAt = this.spectrumLayout.frequencies;
        EqDisplay.follow(input, this.inputLevels, this.inputMeasured, drawnAt);
        EqDisplay.follow(output, this.outputLevels, this.outputMeasured, drawnAt);
        this.hasSpectrum = true;
        this.request();
    }

    // The host's rate as the spectra show it, and where each band is drawn.
    get spectrumRate(): number {
        return this.spectrumLayout.sampleRate;
    }

    // Fast rise, slower fall: steadier to read at 30 updates a second. A band
    // without an audio bin keeps nothing, so it cannot leave a stale level behind.
    private static follow(levels: Float32Array, shown: Float32Array, measured: Uint8Array, drawnAt: Float64Array): void {
        for (let i = 0; i < spectrumBands; ++i) {
            const m = drawnAt[i] > 0;
            shown[i] = !m ? spectrumFloorDb : measured[i] ? Math.max(levels[i], shown[i] * 0.6 + levels[i] * 0.4) : levels[i];
            measured[i] = m ? 1 : 0;
        }
    }

    // What the last grid drawing put as text, for checking that nothing collides.
    get labels(): readonly DisplayLabel[] {
        return this.drawnLabels;
    }

    // The plot's height, between the buttons above it and the frequencies below.
    get plotHeight(): number {
        return this.plotBottom - this.plotTop;
    }

    get labelFontPx(): number {
        return Math.max(9, Math.round(this.fontPx * 0.75));
    }

    get handleRadius(): number {
        return Math.max(7, Math.round(this.fontPx * 0.5));
    }

    get displayedPoints(): readonly BandPoint[] {
        return this.points;
    }

    // The drawn response at a frequency (nearest grid point), for tests and the hover read-out.
    responseAt(freq: number): number {
        if (!this.responseGrid || this.response.length === 0)
            return 0;
        this.updateCurve();
        const f = this.responseGrid.frequencies;
        const t = Math.log(freq / minFreq) / Math.log(maxFreq / minFreq);
        const i = Math.min(f.length - 1, Math.max(0, Math.round(t * (f.length - 1))));
        return this.response[i];
    }

    private request(): void {
        if (this.frameRequested)
            return;
        this.frameRequested = true;
        requestAnimationFrame(() => {
            this.frameRequested = false;
            this.draw();
        });
    }

    private layout(force: boolean): void {
        const fit = fitCanvas(this.canvas);
        fitCanvas(this.grid);
        if (!fit.changed && !force && this.responseGrid)
            return;
        this.width = fit.width;
        this.height = fit.height;
        this.ratio = fit.ratio;
        this.fontPx = parseFloat(getComputedStyle(document.documentElement).fontSize) || 12;
        // Above the plot: the range button (and the read-out and legend beside it); below it: the frequencies.
        this.plotTop = Math.min(this.height / 3, this.rangeButton.offsetTop + this.rangeButton.offsetHeight + 4);
        // Below it the frequencies, in the room the style gives them: it
        // follows the window's height alone, as the button's box does.
        const room = parseFloat(getComputedStyle(this.element).getPropertyValue("--scale-room"));
        this.plotBottom = Math.max(this.plotTop + 10, this.height - (room > 0 ? room : this.labelFontPx + 8));
        // About two points per pixel across the log axis.
        const count = Math.max(64, Math.round(this.width * 2));
        if (!this.responseGrid || this.responseGrid.frequencies.length !== count) {
            this.responseGrid = new ResponseGrid(logFrequencies(minFreq, maxFreq, count), displaySampleRate);
            this.response = new Float64Array(count);
            this.editedResponse = new Float64Array(count);
            this.curveDirty = true;
        }
        this.drawGrid();
        this.draw();
    }

    xOf(freq: number): number {
        return (Math.log(freq / minFreq) / Math.log(maxFreq / minFreq)) * this.width;
    }

    freqOf(x: number): number {
        return minFreq * Math.pow(maxFreq / minFreq, Math.min(1, Math.max(0, x / this.width)));
    }

    // The curve's gain range spans the plot less a margin for the handles.
    yOf(db: number): number {
        const top = this.plotTop + this.handleRadius, bottom = this.plotBottom - this.handleRadius;
        return top + ((this.dbRange - db) / (2 * this.dbRange)) * (bottom - top);
    }

    dbOf(y: number): number {
        const top = this.plotTop + this.handleRadius, bottom = this.plotBottom - this.handleRadius;
        return this.dbRange - ((y - top) / (bottom - top)) * 2 * this.dbRange;
    }

    // The analyser's levels span the plot: 0 dB at its top, the floor at its bottom.
    spectrumY(db: number): number {
        return this.plotTop + (Math.max(spectrumFloorDb, Math.min(0, db)) / spectrumFloorDb) * (this.plotBottom - this.plotTop);
    }

    private drawGrid(): void {
        const ctx = this.grid.getContext("2d");
        if (!ctx)
            return;
        ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
        ctx.clearRect(0, 0, this.width, this.height);
        const bg = ctx.createLinearGradient(0, 0, 0, this.height);
        bg.addColorStop(0, "#181830");
        bg.addColorStop(1, "#10101c");
        ctx.fillStyle = bg;
        ctx.fillRect(0, 0, this.width, this.height);

        ctx.lineWidth = 1;
        for (let decade = 10; decade <= 10000; decade *= 10) {
            for (let m = 1; m < 10; ++m) {
                const f = decade * m;
                if (f < minFreq || f > maxFreq)
                    continue;
                const x = Math.round(this.xOf(f)) + 0.5;
                ctx.strokeStyle = m === 1 ? "rgba(255,255,255,0.13)" : "rgba(255,255,255,0.045)";
                ctx.beginPath();
                ctx.moveTo(x, this.plotTop);
                ctx.lineTo(x, this.plotBottom);
                ctx.stroke();
            }
        }
        this.drawnLabels = [];
        const font = this.labelFontPx;
        ctx.font = `${font}px system-ui, sans-serif`;
        const place = (text: string, x: number, align: "left" | "right" | "centre") => {
            const width = ctx.measureText(text).width;
            const left = align === "left" ? x : align === "right" ? x - width : x - width / 2;
            return { left: Math.min(this.width - width - 2, Math.max(2, left)), width };
        };
        // A label that would touch one already drawn is left out.
        const label = (kind: DisplayLabel["kind"], text: string, x: number, y: number, align: "left" | "right" | "centre", colour: string) => {
            const { left, width } = place(text, x, align);
            const box = { kind, text, x: left, y, width, height: font };
            if (this.drawnLabels.some((l) => l.x < box.x + box.width + 2 && box.x < l.x + l.width + 2 && l.y < box.y + box.height && box.y < l.y + l.height))
                return;
            ctx.fillStyle = colour;
            ctx.fillText(text, box.x, box.y);
            this.drawnLabels.push(box);
        };
        ctx.textBaseline = "top";

        // Frequencies under the plot, centred on their lines; the ends stay inside the display.
        const gap = font * 0.8;
        const fits = (set: number[]) => set.map((f) => place(frequencyLabel(f), this.xOf(f), "centre"))
            .every((box, i, boxes) => i === 0 || box.left - gap >= boxes[i - 1].left + boxes[i - 1].width);
        const frequencies = frequencyLabelSets.find(fits) ?? frequencyLabelSets[frequencyLabelSets.length - 1];
        for (const f of frequencies)
            label("frequency", frequencyLabel(f), this.xOf(f), this.plotBottom + 4, "centre", "rgba(224,224,224,0.6)");

        // Only as many labels as fit; a label at the plot's edge stays inside it.
        // In a plot too low even for three, 0 dB and the ends go first.
        const labelY = (y: number) => Math.min(this.plotBottom - font - 1, Math.max(this.plotTop + 1, y - font / 2));
        const spacing = (this.plotBottom - this.plotTop) / font;
        const gainStep = [this.dbRange / 4, this.dbRange / 2, this.dbRange].find((s) => (spacing * s) / (2 * this.dbRange) >= 1.6) ?? this.dbRange;
        const gains: number[] = [];
        for (let db = -this.dbRange; db <= this.dbRange; db += this.dbRange / 4) {
            const y = Math.round(this.yOf(db)) + 0.5;
            ctx.strokeStyle = db === 0 ? "rgba(255,255,255,0.22)" : "rgba(255,255,255,0.06)";
            ctx.beginPath();
            ctx.moveTo(0, y);
            ctx.lineTo(this.width, y);
            ctx.stroke();
            if (Math.abs(db / gainStep - Math.round(db / gainStep)) < 1e-9)
                gains.push(db);
        }
        const rank = (first: number[], db: number) => (first.includes(db) ? first.indexOf(db) : first.length);
        const byRank = (first: number[]) => (a: number, b: number) => rank(first, a) - rank(first, b);
        for (const db of gains.sort(byRank([0, this.dbRange, -this.dbRange])))
            label("gain", db === 0 ? "0 dB" : dbText(db), this.width - 6, labelY(Math.round(this.yOf(db)) + 0.5), "right", "rgba(224,224,224,0.6)");

        // The analyser's own scale, left, in its colour.
        const levelStep = [10, 15, 30, 45, 90].find((s) => (spacing * s) / -spectrumFloorDb >= 1.6) ?? 90;
        const levels: number[] = [];
        for (let db = 0; db >= spectrumFloorDb; db -= levelStep)
            levels.push(db);
        for (const db of levels.sort(byRank([0, spectrumFloorDb])))
            label("level", db === 0 ? "0 dB" : dbText(db), 6, labelY(this.spectrumY(db)), "left", "rgba(150, 170, 230, 0.75)");
    }

    private updateCurve(): void {
        if (!this.curveDirty || !this.responseGrid)
            return;
        this.curveDirty = false;
        const cuts: Biquad[] = [...cutStages("highpass", this.highpass, displaySampleRate), ...cutStages("lowpass", this.lowpass, displaySampleRate)];
        this.responseGrid.sum([...bandBiquads(this.points, displaySampleRate), ...cuts], this.response);
        if (this.editPoints) {
            this.responseGrid.sum([...bandBiquads(this.editPoints, displaySampleRate), ...cuts], this.editedResponse);
        }
    }

    drawMs = 0;

    private draw(): void {
        const ctx = this.canvas.getContext("2d");
        if (!ctx || !this.responseGrid)
            return;
        const started = performance.now();
        this.updateCurve();
        this.framesDrawn++;
        ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
        ctx.clearRect(0, 0, this.width, this.height);

        if (this.hasSpectrum) {
            this.spectrumPath(ctx, this.inputLevels, this.inputMeasured, true);
            ctx.fillStyle = "rgba(120, 140, 200, 0.12)";
            ctx.fill();
            this.spectrumPath(ctx, this.outputLevels, this.outputMeasured, false);
            ctx.strokeStyle = "rgba(170, 185, 235, 0.45)";
            ctx.lineWidth = 1.2;
            ctx.stroke();
        }

        const f = this.responseGrid.frequencies;
        const zeroY = this.yOf(0);
        const curve = (values: Float64Array) => {
            ctx.beginPath();
            for (let i = 0; i < f.length; ++i) {
                const x = (i / (f.length - 1)) * this.width;
                const y = Math.max(-50, Math.min(this.height + 50, this.yOf(values[i])));
                if (i === 0)
                    ctx.moveTo(x, y);
                else
                    ctx.lineTo(x, y);
            }
        };

        curve(this.response);
        ctx.lineTo(this.width, zeroY);
        ctx.lineTo(0, zeroY);
        ctx.closePath();
        ctx.fillStyle = "rgba(0, 200, 255, 0.10)";
        ctx.fill();
        // A wide faint stroke under the line gives the glow; canvas shadows
        // cost too much at 30 redraws a second without a GPU.
        curve(this.response);
        ctx.strokeStyle = "rgba(39, 211, 255, 0.18)";
        ctx.lineWidth = 7;
        ctx.stroke();
        ctx.strokeStyle = "#27d3ff";
        ctx.lineWidth = 2.2;
        ctx.stroke();

        if (this.editPoints) {
            curve(this.editedResponse);
            ctx.setLineDash([6, 4]);
            ctx.strokeStyle = "rgba(255, 220, 120, 0.9)";
            ctx.lineWidth = 1.5;
            ctx.stroke();
            ctx.setLineDash([]);
        }

        this.drawHandles(ctx, this.editPoints ?? this.points, this.editPoints !== null);

        if (this.hover) {
            ctx.strokeStyle = "rgba(255,255,255,0.25)";
            ctx.lineWidth = 1;
            ctx.beginPath();
            ctx.moveTo(this.hover.x + 0.5, 0);
            ctx.lineTo(this.hover.x + 0.5, this.height);
            ctx.stroke();
        }
        this.drawMs += performance.now() - started;
    }

    private readonly spectrumXs = new Float32Array(spectrumBands);
    private readonly spectrumYs = new Float32Array(spectrumBands);

    // A smooth line through the bands that own audio bins, each at the
    // frequency its bins measure, held flat to the display's edges; the
    // input's is closed along the bottom for a fill.
    private spectrumPath(ctx: CanvasRenderingContext2D, levels: Float32Array, measured: Uint8Array, closed: boolean): void {
        const xs = this.spectrumXs, ys = this.spectrumYs;
        let n = 0;
        for (let i = 0; i < spectrumBands; ++i) {
            if (!measured[i])
                continue;
            xs[n] = this.xOf(this.spectrumLayout.frequencies[i]);
            ys[n] = this.spectrumY(levels[i]);
            n++;
        }
        ctx.beginPath();
        if (n === 0)
            return;
        if (closed)
            ctx.moveTo(0, this.plotBottom);
        ctx[closed ? "lineTo" : "moveTo"](0, ys[0]);
        ctx.lineTo(xs[0], ys[0]);
        for (let i = 1; i < n; ++i)
            ctx.quadraticCurveTo(xs[i - 1], ys[i - 1], (xs[i - 1] + xs[i]) / 2, (ys[i - 1] + ys[i]) / 2);
        ctx.lineTo(xs[n - 1], ys[n - 1]);
        ctx.lineTo(this.width, ys[n - 1]);
        if (closed) {
            ctx.lineTo(this.width, this.plotBottom);
            ctx.closePath();
        }
    }

    private drawHandles(ctx: CanvasRenderingContext2D, points: readonly BandPoint[], editable: boolean): void {
        const r = this.handleRadius;
        ctx.font = `${Math.max(9, Math.round(r * 1.3))}px system-ui, sans-serif`;
        ctx.textAlign = "center";
        ctx.textBaseline = "middle";
        points.forEach((p, i) => {
            const x = this.xOf(Math.min(maxFreq, Math.max(minFreq, p.freq)));
            const y = Math.max(r, Math.min(this.height - r, this.yOf(p.gain)));
            const satType = this.showSaturation ? p.satType : "none";
            const colour = saturationColours[satType] ?? saturationColours.none;
            const played = i < maxPlayedBands;
            ctx.globalAlpha = played ? 1 : 0.35;
            if (satType !== "none" && p.drive > 0) {
                // Drive shows as a halo around saturated bands.
                ctx.beginPath();
                ctx.arc(x, y, r + 2 + Math.min(8, p.drive * 4), 0, Math.PI * 2);
                ctx.fillStyle = colour + "33";
                ctx.fill();
            }
            ctx.beginPath();
            // roundRect returns nothing: an engine without it gets the circle instead.
            if (satType === "hardclip")
                ctx.rect(x - r, y - r, 2 * r, 2 * r);
            else if (satType === "tube" && typeof ctx.roundRect === "function")
                ctx.roundRect(x - r, y - r, 2 * r, 2 * r, r * 0.5);
            else
                ctx.arc(x, y, r, 0, Math.PI * 2);
            ctx.fillStyle = editable && i === this.selected ? colour : "#12121f";
            ctx.fill();
            ctx.lineWidth = 2;
            ctx.strokeStyle = colour;
            ctx.stroke();
            ctx.fillStyle = editable && i === this.selected ? "#12121f" : colour;
            ctx.fillText(String(i + 1), x, y + 0.5);
            ctx.globalAlpha = 1;
        });
        ctx.textAlign = "start";
    }

    private handleAt(x: number, y: number): number {
        const points = this.editPoints;
        if (!points)
            return -1;
        const reach = Math.max(14, this.handleRadius * 1.8);
        let best = -1, bestDistance = reach * reach;
        points.forEach((p, i) => {
            const dx = this.xOf(p.freq) - x, dy = this.yOf(p.gain) - y;
            const d = dx * dx + dy * dy;
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        });
        return best;
    }

    private localPos(e: PointerEvent | WheelEvent): { x: number; y: number } {
        const rect = this.canvas.getBoundingClientRect();
        return { x: e.clientX - rect.left, y: e.clientY - rect.top };
    }

    private pointerMove(e: PointerEvent): void {
        const pos = this.localPos(e);
        this.hover = pos;
        const freq = this.freqOf(pos.x);
        setText(this.readout, `${formatFrequency(freq)}  ${this.dbOf(pos.y).toFixed(1)} dB  (curve ${this.responseAt(freq).toFixed(1)} dB)`);
        if (this.drag && this.editPoints && this.editHandlers) {
            const p = this.editPoints[this.drag.index];
            // Most Linux window managers take Alt-drag for themselves: Ctrl+Shift
            // reaches the page there (Shift and Ctrl alone mean fine on the knobs).
            if (e.altKey || (e.ctrlKey && e.shiftKey)) {
                p.q = Math.min(40, Math.max(0.1, this.drag.q * Math.pow(2, -(e.movementY || 0) / 40)));
                this.drag.q = p.q;
            } else {
                // The handle keeps its place under the pointer: a grab off its centre does not make it jump.
                p.freq = Math.round(Math.min(maxFreq, Math.max(minFreq, this.freqOf(pos.x + this.drag.dx))));
                p.gain = Math.round(Math.min(this.dbRange, Math.max(-this.dbRange, this.dbOf(pos.y + this.drag.dy))) * 10) / 10;
            }
            this.curveDirty = true;
            this.editHandlers.move(this.drag.index, { freq: p.freq, gain: p.gain, q: p.q });
        }
        this.canvas.style.cursor = this.editPoints && this.handleAt(pos.x, pos.y) >= 0 ? "grab" : "crosshair";
        this.request();
    }

    private pointerDown(e: PointerEvent): void {
        const pos = this.localPos(e);
        const index = this.handleAt(pos.x, pos.y);
        if (index < 0 || !this.editPoints)
            return;
        e.preventDefault();
        this.canvas.setPointerCapture(e.pointerId);
        this.selected = index;
        this.editHandlers?.select(index);
        const grabbed = this.editPoints[index];
        this.drag = { index, fine: e.shiftKey, q: grabbed.q, dx: this.xOf(grabbed.freq) - pos.x, dy: this.yOf(grabbed.gain) - pos.y };
        const up = () => {
            this.drag = null;
            this.canvas.removeEventListener("pointerup", up);
            this.canvas.removeEventListener("pointercancel", up);
        };
        this.canvas.addEventListener("pointerup", up);
        this.canvas.addEventListener("pointercancel", up);
        this.request();
    }

    private key(e: KeyboardEvent): void {
        const points = this.editPoints;
        if (!points || points.length === 0 || !this.editHandlers)
            return;
        if (e.key === "[" || e.key === "]") {
            e.preventDefault();
            const step = e.key === "]" ? 1 : -1;
            this.selected = this.selected < 0 ? 0 : (this.selected + step + points.length) % points.length;
            this.editHandlers.select(this.selected);
            this.request();
            return;
        }
        const p = points[this.selected];
        if (!p)
            return;
        const fine = e.shiftKey ? 0.2 : 1;
        switch (e.key) {
            case "ArrowLeft": p.freq = Math.max(minFreq, Math.round(p.freq / Math.pow(2, fine / 12))); break;
            case "ArrowRight": p.freq = Math.min(maxFreq, Math.round(p.freq * Math.pow(2, fine / 12))); break;
            case "ArrowUp": p.gain = Math.round((p.gain + 0.5 * fine) * 10) / 10; break;
            case "ArrowDown": p.gain = Math.round((p.gain - 0.5 * fine) * 10) / 10; break;
            case "+": case "=": p.q = Math.round(Math.min(40, p.q * 1.1) * 100) / 100; break;
            case "-": p.q = Math.round(Math.max(0.1, p.q / 1.1) * 100) / 100; break;
            default: return;
        }
        e.preventDefault();
        this.curveDirty = true;
        this.editHandlers.move(this.selected, { freq: p.freq, gain: p.gain, q: p.q });
        this.request();
    }

    // Q follows how far the wheel turned: a notch multiplies it by 1.1 (a
    // fifth of that with Shift); the unrounded Q is kept through a burst so a
    // trackpad's small deltas add up instead of rounding away.
    private wheel(e: WheelEvent): void {
        const pos = this.localPos(e);
        const index = this.wheelQ?.index ?? this.handleAt(pos.x, pos.y);
        if (index < 0 || !this.editPoints?.[index] || !this.editHandlers)
            return;
        e.preventDefault();
        const notches = wheelNotches(e);
        if (notches === 0)
            return;
        const p = this.editPoints[index];
        const start = this.wheelQ?.index === index ? this.wheelQ.q : p.q;
        const q = Math.min(40, Math.max(0.1, start * Math.pow(1.1, notches * (e.shiftKey ? 0.2 : 1))));
        window.clearTimeout(this.wheelQ?.timer);
        this.wheelQ = { index, q, timer: window.setTimeout(() => { this.wheelQ = null; }, wheelGestureEndMs) };
        p.q = Math.round(q * 100) / 100;
        this.curveDirty = true;
        this.selected = index;
        this.editHandlers.move(index, { freq: p.freq, gain: p.gain, q: p.q });
        this.request();
    }
}
