// The page: builds the window once, binds every control to its relay and
// turns the plug-in's events into drawing.

import { Bridge, SliderRelay, ToggleRelay } from "./bridge/juce";
import { BandPoint } from "./dsp/curve";
import {
    PresetDocument, parseFlag, parseInterpolatedState, parseLogLine, parsePresetChanged, parsePresetText, readSpectrumInto, spectrumBands,
} from "./model/events";
import { ParamId, ParamMeta, params } from "./model/params";
import { parseUndoState } from "./model/replies";
import { ChoiceSelect, Knob, ToggleButton } from "./ui/controls";
import { LogConsole } from "./ui/console";
import { h } from "./ui/dom";
import { EqDisplay } from "./ui/eqDisplay";
import { ErrorReporter } from "./ui/errors";
import { ModulationSidebar } from "./ui/modSidebar";
import { MorphStrip } from "./ui/morph";
import { Notifier } from "./ui/notify";
import { PresetBrowser, UndoRedo } from "./ui/presetBrowser";
import { PresetEditor } from "./ui/presetEditor";

export class App {
    readonly notify = new Notifier();
    readonly sliders = new Map<ParamId, SliderRelay>();
    readonly toggles = new Map<ParamId, ToggleRelay>();
    readonly eq = new EqDisplay();
    readonly presets: PresetBrowser;
    readonly undo: UndoRedo;
    readonly log: LogConsole;
    readonly morph: MorphStrip;
    readonly sidebar: ModulationSidebar;
    readonly editor: PresetEditor | null;
    readonly errors: ErrorReporter;
    private readonly input = new Float32Array(spectrumBands);
    private readonly output = new Float32Array(spectrumBands);
    private readonly limiterLamp: HTMLElement;
    private readonly bypassBadge: HTMLElement;
    private points: BandPoint[] = [];
    private currentPreset: PresetDocument | null = null;
    events = 0;

    constructor(readonly bridge: Bridge, root: HTMLElement) {
        for (const [id, meta] of Object.entries(params) as [ParamId, ParamMeta][]) {
            if (meta.kind === "bool")
                this.toggles.set(id, new ToggleRelay(bridge, meta.relay, meta.defaultValue >= 0.5));
            else
                this.sliders.set(id, new SliderRelay(bridge, meta.relay, {
                    start: meta.start, end: meta.end, skew: meta.skew, name: meta.name, label: meta.label,
                    numSteps: Math.round((meta.end - meta.start) / meta.interval) + 1, interval: meta.interval, parameterIndex: -1,
                }, meta.defaultValue));
        }

        this.errors = new ErrorReporter(bridge);
        this.presets = new PresetBrowser(bridge, this.notify);
        this.undo = new UndoRedo(bridge, this.notify, parseUndoState);
        this.log = new LogConsole(async () => {
            try {
                const reply = await bridge.call("getBackendLogs");
                return Array.isArray(reply) ? reply.filter((l): l is string => typeof l === "string") : [];
            } catch {
                return [];
            }
        });
        this.morph = new MorphStrip(this.slider("morph"), params.morph);
        this.sidebar = new ModulationSidebar(bridge, this.notify, (value) => this.morph.setModulated(value), () => this.slider("morph").scaled);
        this.editor = bridge.isPro ? new PresetEditor(bridge, this.notify, this.eq, this.slider("morph")) : null;

        this.limiterLamp = h("div", { class: "lamp limiter", title: "Limiter", role: "status", "aria-label": "Limiter idle" }, h("span", { text: "LIMIT" }));
        this.bypassBadge = h("div", { class: "bypass-badge", hidden: true, text: "BYPASSED" });

        root.replaceChildren(this.build());
        this.morph.observeResize();
        this.bind();
    }

    slider(id: ParamId): SliderRelay {
        return this.sliders.get(id)!;
    }

    toggle(id: ParamId): ToggleRelay {
        return this.toggles.get(id)!;
    }

    private build(): HTMLElement {
        const pro = this.bridge.isPro;
        const version = this.bridge.initString("pluginVersion") ?? "";
        const knob = (id: ParamId, options: { bipolar?: boolean; note?: string; playsAs?: number; why?: string } = {}) =>
            new Knob(this.slider(id), params[id], options).element;
        const group = (title: string, cls: string, ...children: HTMLElement[]) =>
            h("fieldset", { class: `control-group ${cls}` }, h("legend", { text: title }), ...children);
        // Free plays no drive and no oversampling: it shows what plays, and
        // says the settings, still kept and saved, are Pro's.
        const proOnly = (what: string, plays: string) =>
            `${what} is a Pro feature: Vorq Free plays ${plays}. The setting is kept and saved with the session.`;
        const driveFree = pro ? {} : { note: "Pro", why: proOnly("Drive", "0 (no saturation)"), playsAs: 0 };
        const oversamplingFree = pro ? {} : { why: proOnly("Oversampling", "Off"), playsAs: 0 };
        if (!pro)
            this.eq.showSaturation = false;

        const topbar = h("header", { class: "topbar" },
            h("div", { class: "brand" }, h("span", { class: "brand-name", text: "VORQ" }),
              h("span", { class: "brand-edition", text: pro ? "PRO" : "FREE" })),
            this.presets.element,
            this.undo.element,
            this.editor ? this.editor.toolbarButton : null,
            h("div", { class: "spacer" }),
            this.limiterLamp,
            new ChoiceSelect(this.slider("oversamplingFactor"), params.oversamplingFactor, pro ? "OS" : "OS (Pro)",
                             { compact: true, ...oversamplingFree }).element,
            new ToggleButton(this.toggle("delta"), params.delta, "Delta").element,
            new ToggleButton(this.toggle("bypass"), params.bypass, "Bypass", "bypass-toggle").element,
            this.sidebar.toggleButton);

        const cut = (title: string, toggleId: "highpassEnabled" | "lowpassEnabled", freqId: "highpassFreq" | "lowpassFreq",
                     slopeId: "highpassSlope" | "lowpassSlope", short: string) =>
            group(title, "filter",
                  h("div", { class: "filter-side" },
                    new ToggleButton(this.toggle(toggleId), params[toggleId], short, "small").element,
                    new ChoiceSelect(this.slider(slopeId), params[slopeId], "Slope").element),
                  knob(freqId));
        const hp = cut("High-pass", "highpassEnabled", "highpassFreq", "highpassSlope", "HP");
        const lp = cut("Low-pass", "lowpassEnabled", "lowpassFreq", "lowpassSlope", "LP");

        // Scale snaps the bands' frequencies as Morph moves them: its choices sit in Morph's title row.
        this.morph.addToHead(h("div", { class: "morph-scale", role: "group", "aria-label": "Scale" },
            h("span", { class: "morph-scale-title", text: "Scale" }),
            new ChoiceSelect(this.slider("scaleKey"), params.scaleKey, "Key", { compact: true }).element,
            new ChoiceSelect(this.slider("scaleType"), params.scaleType, "Type", { compact: true }).element));
        const controls = h("section", { class: "controls", "aria-label": "Controls" },
            this.morph.element,
            h("div", { class: "control-row" },
              group("Shape", "shape", knob("gainScale"), knob("qScale", { bipolar: true }), knob("driveScale", driveFree)),
              group("Level", "level", knob("inputGain", { bipolar: true }), knob("outputGain", { bipolar: true }), knob("mix")),
              hp, lp));

        const eqWrap = h("div", { class: "eq-wrap" }, this.eq.element, this.bypassBadge,
                         pro ? h("div", { class: "sat-legend", "aria-hidden": "true" },
                                 ...["tanh", "softclip", "hardclip", "tube"].map((t) => h("span", { class: `sat sat-${t}`, text: t }))) : null);
        const center = h("main", { class: "center" }, this.editor ? this.editor.element : null, eqWrap, controls);
        const body = h("div", { class: "body" }, center, this.sidebar.element);
        const status = this.bridge.connected ? null
            : h("div", { class: "offline", role: "status", text: "Not connected to the plug-in: showing defaults." });
        return h("div", { class: "app" + (pro ? " pro" : " free") }, topbar, status, body,
                 h("footer", { class: "footer" }, this.log.element, h("span", { class: "version", text: version ? `v${version}` : "" })),
                 this.notify.element);
    }

    private bind(): void {
        const b = this.bridge;
        b.on("backendLog", (p) => {
            this.events++;
            const line = parseLogLine(p);
            if (line !== null)
                this.log.add(line);
        });
        b.on("interpolatedState", (p) => {
            this.events++;
            const points = parseInterpolatedState(p);
            if (points) {
                this.points = points;
                this.eq.setPoints(points);
            }
        });
        b.on("presetChanged", (p) => {
            this.events++;
            const change = parsePresetChanged(p);
            if (!change)
                return;
            this.presets.setCurrent(change.name);
            this.setPreset(change.preset);
            void this.undo.refresh();
        });
        b.on("spectrumData", (p) => {
            this.events++;
            if (readSpectrumInto(p, this.input, this.output))
                this.eq.setSpectrum(this.input, this.output);
        });
        b.on("limiterActive", (p) => {
            this.events++;
            const on = parseFlag(p);
            if (on !== null && this.limiterLamp.classList.contains("on") !== on) {
                this.limiterLamp.classList.toggle("on", on);
                this.limiterLamp.setAttribute("aria-label", on ? "Limiter active" : "Limiter idle");
            }
        });
        b.on("bypassActive", (p) => {
            this.events++;
            const on = parseFlag(p);
            if (on !== null && this.bypassBadge.hidden === on)
                this.bypassBadge.hidden = !on;
        });

        const cuts = () => this.eq.setCutFilters(
            { enabled: this.toggle("highpassEnabled").on, freq: this.slider("highpassFreq").scaled, slopeIndex: this.slider("highpassSlope").scaled },
            { enabled: this.toggle("lowpassEnabled").on, freq: this.slider("lowpassFreq").scaled, slopeIndex: this.slider("lowpassSlope").scaled });
        for (const id of ["highpassFreq", "highpassSlope", "lowpassFreq", "lowpassSlope"] as const)
            this.slider(id).onValue(cuts);
        for (const id of ["highpassEnabled", "lowpassEnabled"] as const)
            this.toggle(id).onValue(cuts);
        cuts();

        this.presets.onLoaded = (preset) => {
            this.setPreset(preset);
            void this.undo.refresh();
        };
        if (this.editor) {
            const editor = this.editor;
            editor.onExit = () => this.reloadCurrentPreset();
            // The editor's edits are not in the plug-in's undo history: while
            // editing, Undo would change something else, out of sight.
            editor.onEditingChanged = (editing) => this.undo.setOff(editing
                ? (which) => `${which} is off while editing a preset: the editor's changes are not in the undo history, `
                             + `so ${which} would change something else. Leave the editor (Done) to use it again.`
                : null);
            // Loading a preset leaves the editor: unsaved changes are not lost unasked.
            this.presets.beforeLoad = (name) => editor.leave(`Loading "${name}" leaves the editor and discards them.`);
            this.editor.onStatesChanged = () => this.showStates();
            this.editor.currentPresetName = () => this.presets.currentName;
        }

        // The host's "which control is under the mouse" follows the pointer.
        document.addEventListener("pointermove", (e) => {
            const el = (e.target as Element | null)?.closest?.("[data-param-index]");
            b.reportParameterIndex(el ? Number(el.getAttribute("data-param-index")) : -1);
        });
        document.addEventListener("keydown", (e) => {
            const typing = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
            if (typing || !(e.ctrlKey || e.metaKey))
                return;
            const key = e.key.toLowerCase();
            if (key === "z" || key === "y") {
                e.preventDefault();
                void this.undo.run(key === "y" || e.shiftKey ? "redo" : "undo");
            }
        });
        // Gestures change the undo history: the buttons follow each one at once.
        for (const relay of [...this.sliders.values(), ...this.toggles.values()])
            relay.onGestureEnd(() => this.undo.refreshAfterGesture());
        this.undo.startPolling(1000);
    }

    private setPreset(preset: PresetDocument | null): void {
        this.currentPreset = preset;
        this.showStates();
    }

    // Morph marks the states the engine interpolates: the working preset's while editing.
    private showStates(): void {
        const working = this.editor?.isEditing ? this.editor.workingPreset : null;
        this.morph.setStates((working ?? this.currentPreset)?.states.length ?? 0);
    }

    get preset(): PresetDocument | null {
        return this.currentPreset;
    }

    get bandPoints(): readonly BandPoint[] {
        return this.points;
    }

    private async reloadCurrentPreset(): Promise<void> {
        try {
            const name = await this.bridge.call("getCurrentPresetName");
            if (typeof name === "string")
                this.presets.setCurrent(name);
            this.setPreset(parsePresetText(await this.bridge.call("getCurrentPresetData")));
        } catch (error) {
            this.notify.error((error as Error).message);
        }
    }

    async start(): Promise<void> {
        this.errors.install(window);
        await Promise.all([this.presets.refresh(), this.undo.refresh(), this.reloadCurrentPreset(), this.sidebar.start(),
                           this.editor?.start()]);
    }
}
