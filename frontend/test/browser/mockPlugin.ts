// A stand-in for the plug-in behind window.__JUCE__, injected into the page
// before its script runs. It records every event the page emits, answers
// native calls from a small fake state (or from handlers a test installs) and
// lets a test emit events as the plug-in's timer would.
//
// The function below is serialised into the page: it must not use anything
// from its enclosing module.

export interface MockOptions {
    isPro: boolean;
    functions?: string[];
}

export const proFunctions = [
    "sayHello", "getPresetNames", "getCurrentPresetName", "getCurrentPresetData", "loadPreset", "getBackendLogs",
    "getModulationSidebarCollapsed", "setModulationSidebarCollapsed", "rescanPresets", "openUrlInBrowser",
    "revealUserPresetsFolder", "undo", "redo", "getUndoRedoState", "getModulators", "addModulator", "removeModulator",
    "setModulatorConfig", "addModulatorTarget", "removeModulatorTarget", "setModulatorTargetDepth", "getModulatorLfoValue",
    "hasModulatorsFor", "getModulationOffsets", "addEnvelopeFollower", "removeEnvelopeFollower", "setEnvelopeFollowerConfig",
    "addEnvelopeFollowerTarget", "removeEnvelopeFollowerTarget", "setEnvelopeFollowerTargetDepth", "getEnvelopeFollowerValue",
    "getSidechainStatus", "addStepSequencer", "removeStepSequencer", "setStepSequencerConfig", "setStepSequencerStepValue",
    "getStepSequencerStepValue", "addStepSequencerTarget", "removeStepSequencerTarget", "setStepSequencerTargetDepth",
    "getStepSequencerValue", "addMSEG", "removeMSEG", "setMSEGConfig", "setMSEGPoints", "addMSEGPoint", "removeMSEGPoint",
    "updateMSEGPoint", "addMSEGTarget", "removeMSEGTarget", "setMSEGTargetDepth", "getMSEGValue", "reportJsError",
    "createNewPreset", "getWorkingPreset", "updateEQPoint", "addState", "removeState", "reorderState", "saveUserPreset",
    "getUserPresetsPath", "getEditModeStatus", "enterEditMode", "exitEditMode", "renameWorkingPreset", "setEditStateIndex",
    "setEditMorphPreview",
];

export const freeFunctions = proFunctions.slice(0, 53);

export const sliderRelays = ["morphSlider", "gainScaleSlider", "qScaleSlider", "driveScaleSlider", "inputGainSlider", "outputGainSlider",
    "mixSlider", "oversamplingFactor", "highpassFreqSlider", "lowpassFreqSlider", "highpassSlopeSlider", "lowpassSlopeSlider",
    "scaleKeySlider", "scaleTypeSlider"];
export const toggleRelays = ["bypassToggle", "deltaToggle", "highpassEnabledToggle", "lowpassEnabledToggle"];

export function installMockPlugin(options: { isPro: boolean; functions: string[]; sliders: string[]; toggles: string[] }): void {
    type Listener = (payload: unknown) => void;
    const listeners = new Map<string, Listener[]>();
    const clone = (v: unknown) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
    // The plug-in holds modulator settings, step values, MSEG points and depths
    // as 32-bit floats and replies them widened to double: 0.2 comes back as
    // 0.20000000298023224.
    const f32 = (v: unknown) => Math.fround(Number(v));

    // Parameters as the plug-in holds them: the relay's range and value.
    const ranges: Record<string, { start: number; end: number; skew: number; interval: number; label: string; name: string; index: number; value: number }> = {
        morphSlider: { start: 0, end: 127, skew: 1, interval: 1, label: "", name: "Morph", index: 0, value: 0 },
        gainScaleSlider: { start: 0, end: 3, skew: 1, interval: 0.01, label: "x", name: "Intensity", index: 1, value: 1 },
        qScaleSlider: { start: -3, end: 3, skew: 1, interval: 0.01, label: "", name: "Sharpness", index: 2, value: 0 },
        driveScaleSlider: { start: 0, end: 3, skew: 1, interval: 0.01, label: "x", name: "Drive", index: 3, value: 0.1 },
        inputGainSlider: { start: -24, end: 24, skew: 1, interval: 0.1, label: "dB", name: "Input Gain", index: 4, value: 0 },
        outputGainSlider: { start: -24, end: 24, skew: 1, interval: 0.1, label: "dB", name: "Output Gain", index: 5, value: 0 },
        mixSlider: { start: 0, end: 100, skew: 1, interval: 0.1, label: "%", name: "Mix", index: 6, value: 100 },
        oversamplingFactor: { start: 0, end: 4, skew: 1, interval: 1, label: "", name: "Oversampling", index: 7, value: 1 },
        highpassFreqSlider: { start: 20, end: 20000, skew: 0.3, interval: 1, label: "Hz", name: "Highpass Freq", index: 8, value: 80 },
        lowpassFreqSlider: { start: 20, end: 20000, skew: 0.3, interval: 1, label: "Hz", name: "Lowpass Freq", index: 9, value: 10000 },
        highpassSlopeSlider: { start: 0, end: 3, skew: 1, interval: 1, label: "", name: "Highpass Slope", index: 10, value: 1 },
        lowpassSlopeSlider: { start: 0, end: 3, skew: 1, interval: 1, label: "", name: "Lowpass Slope", index: 11, value: 1 },
        scaleKeySlider: { start: 0, end: 11, skew: 1, interval: 1, label: "", name: "Scale Key", index: 16, value: 0 },
        scaleTypeSlider: { start: 0, end: 6, skew: 1, interval: 1, label: "", name: "Scale Type", index: 17, value: 0 },
    };
    const toggles: Record<string, { index: number; name: string; value: boolean }> = {
        highpassEnabledToggle: { index: 12, name: "Highpass Enabled", value: false },
        lowpassEnabledToggle: { index: 13, name: "Lowpass Enabled", value: false },
        bypassToggle: { index: 14, name: "Bypass", value: false },
        deltaToggle: { index: 15, name: "Delta", value: false },
    };

    type HistoryStep = { kind: "preset"; from: string; to: string } | { kind: "slider" | "toggle"; relay: string; from: number; to: number };
    const point = (freq: number, q: number, gain: number, drive: number, satType: string) => ({ freq, q, gain, drive, satType });
    const basic = {
        name: "Basic 4-Band Morph", categoryPath: ["General"], numPoints: 4,
        states: [
            [point(100, 1, 0, 0, "none"), point(500, 1.2, 4, 0.5, "tanh"), point(2000, 0.8, -5, 0, "none"), point(8000, 1.1, 2, 0.3, "softclip")],
            [point(120, 1.1, 3, 0.8, "tanh"), point(600, 1, 6, 1, "tube"), point(2200, 0.9, -4, 0, "none"), point(9000, 1.2, 4, 0.5, "softclip")],
            [point(80, 0.9, 6, 1.2, "tube"), point(450, 1.3, -2, 0, "none"), point(1800, 1, 3, 0.4, "tanh"), point(7500, 0.8, -6, 0, "none")],
        ],
    };
    const presets = [
        { name: "Basic 4-Band Morph", categoryPath: ["General"] },
        { name: "Warm Bass", categoryPath: ["Bass"] },
        { name: "808 Shaper", categoryPath: ["Bass"] },
        { name: "Air Presence", categoryPath: ["Mix and Master"] },
        { name: "Vocal Sheen", categoryPath: ["Vocals"] },
        // The factory order comes back to a category it has left, as the real list does.
        { name: "Clean Slate", categoryPath: ["General"] },
    ];
    const docText = (name: string) => {
        if (!presets.some((p) => p.name === name))
            return "{}";
        return JSON.stringify({ preset: { ...basic, name, categoryPath: presets.find((p) => p.name === name)!.categoryPath } }, null, 2);
    };

    const state = {
        currentPreset: "Basic 4-Band Morph",
        // The plug-in's one undo history: relay gestures and preset loads.
        undo: [] as HistoryStep[],
        redo: [] as HistoryStep[],
        sidebarCollapsed: true,
        nextId: 1,
        modulators: [] as Record<string, unknown>[],
        working: null as null | { name: string; categoryPath: string[]; numPoints: number; states: unknown[][] },
        editing: false,
        editStateIndex: 0,
        log: [] as string[],
    };

    // While editing the engine plays the working preset as it was at the last
    // band update: entering or leaving edit mode, a band edit, "Update sound",
    // a change of Morph, Intensity, Sharpness or Scale, and each modulation
    // refresh while a modulator is routed. Adding, removing and moving states
    // change the working preset, not what plays.
    let played: typeof state.working = null;
    const recompute = () => {
        played = state.editing && state.working ? clone(state.working) : null;
    };

    const emitToPage = (eventId: string, payload: unknown) => {
        for (const fn of listeners.get(eventId) ?? [])
            fn(clone(payload));
    };

    // A switch raises a flag that the editor's 33 ms timer turns into one
    // "presetChanged" carrying the name current at the tick.
    let presetTick = 0;
    const applyPreset = (name: string) => {
        state.currentPreset = name;
        if (presetTick === 0)
            presetTick = window.setTimeout(() => {
                presetTick = 0;
                emitToPage("presetChanged", { name: state.currentPreset, data: docText(state.currentPreset) });
            }, 33);
    };
    const record = (step: HistoryStep) => {
        state.undo.push(step);
        state.redo = [];
    };
    // Undo and redo set the parameter, and its attachment tells the page's relay.
    const replay = (step: HistoryStep, value: "from" | "to") => {
        if (step.kind === "preset") {
            applyPreset(step[value]);
        } else if (step.kind === "slider") {
            ranges[step.relay].value = step[value];
            emitToPage("__juce__slider" + step.relay, { eventType: "valueChanged", value: step[value] });
        } else {
            toggles[step.relay].value = step[value] >= 0.5;
            emitToPage("__juce__toggle" + step.relay, { eventType: "valueChanged", value: step[value] >= 0.5 });
        }
    };
    const moveStep = (from: HistoryStep[], to: HistoryStep[], value: "from" | "to") => {
        const step = from.pop();
        if (step === undefined)
            return false;
        to.push(step);
        replay(step, value);
        return true;
    };

    const lfoDefaults = () => ({ type: 0, bipolar: true, rate: 1, rateMode: 0, syncedNoteValue: 3, barCount: 1, transportSync: true, phaseOffset: 0, waveform: 0 });
    const addModulator = (extra: Record<string, unknown>) => {
        const id = state.nextId++;
        state.modulators.push({ id, ...extra, enabled: true, targets: [] });
        return id;
    };
    const find = (type: number, id: unknown) => state.modulators.find((m) => m.type === type && m.id === id);
    const targetOps = (type: number) => ({
        add: (a: unknown[]) => { const m = find(type, a[0]); const t = m?.targets as { targetId: string; depth: number }[] | undefined; if (t && !t.some((x) => x.targetId === a[1])) t.push({ targetId: String(a[1]), depth: f32(a[2] ?? 0.5) }); return true; },
        remove: (a: unknown[]) => { const m = find(type, a[0]); if (m) m.targets = (m.targets as { targetId: string }[]).filter((x) => x.targetId !== a[1]); return true; },
        depth: (a: unknown[]) => { const m = find(type, a[0]); const t = (m?.targets as { targetId: string; depth: number }[] | undefined)?.find((x) => x.targetId === a[1]); if (t) t.depth = f32(a[2]); return true; },
    });
    const workingText = () => (state.working ? JSON.stringify({ preset: state.working }, null, 2) : "null");

    const defaults: Record<string, (a: unknown[]) => unknown> = {
        sayHello: (a) => "Hello " + (a.length ? String(a[0]) : ""),
        getPresetNames: () => presets,
        rescanPresets: () => presets,
        revealUserPresetsFolder: () => true,
        getCurrentPresetName: () => state.currentPreset,
        getCurrentPresetData: () => (state.currentPreset === "" ? undefined : docText(state.currentPreset)),
        loadPreset: (a) => {
            if (a.length === 0)
                return JSON.stringify({ error: "No preset name provided" });
            record({ kind: "preset", from: state.currentPreset, to: String(a[0]) });
            applyPreset(String(a[0]));
            return docText(state.currentPreset);
        },
        getBackendLogs: () => state.log.splice(0),
        getModulationSidebarCollapsed: () => state.sidebarCollapsed,
        setModulationSidebarCollapsed: (a) => { if (a.length) state.sidebarCollapsed = Boolean(a[0]); return undefined; },
        undo: () => moveStep(state.undo, state.redo, "from"),
        redo: () => moveStep(state.redo, state.undo, "to"),
        getUndoRedoState: () => ({ canUndo: state.undo.length > 0, canRedo: state.redo.length > 0 }),
        // The reply is built when the call arrives, as the plug-in builds it.
        getModulators: () => clone(state.modulators),
        addModulator: () => addModulator(lfoDefaults()),
        removeModulator: (a) => { state.modulators = state.modulators.filter((m) => !(m.type === 0 && m.id === a[0])); return true; },
        setModulatorConfig: (a) => { if (a.length < 9) return false; const m = find(0, a[0]); if (m) Object.assign(m, { rate: f32(a[1]), rateMode: a[2], syncedNoteValue: a[3], barCount: a[4], transportSync: a[5], phaseOffset: f32(a[6]), waveform: a[7], enabled: a[8] }); return true; },
        addModulatorTarget: (a) => targetOps(0).add(a),
        removeModulatorTarget: (a) => targetOps(0).remove(a),
        setModulatorTargetDepth: (a) => targetOps(0).depth(a),
        getModulatorLfoValue: (a) => (a.length ? { value: 0.5, phase: 0.25 } : undefined),
        hasModulatorsFor: () => false,
        getModulationOffsets: () => ({ morph: 0.1, gain: 0, q: 0, drive: 0 }),
        addEnvelopeFollower: () => addModulator({ type: 1, bipolar: false, attackMs: 10, releaseMs: 100, sensitivity: 1, detectionMode: 0, audioSource: 0, filterEnabled: false, filterType: 0, filterFrequency: 100 }),
        removeEnvelopeFollower: (a) => { state.modulators = state.modulators.filter((m) => !(m.type === 1 && m.id === a[0])); return true; },
        setEnvelopeFollowerConfig: (a) => { if (a.length < 6) return false; const m = find(1, a[0]); if (m) Object.assign(m, { attackMs: f32(a[1]), releaseMs: f32(a[2]), sensitivity: f32(a[3]), detectionMode: a[4], enabled: a[5], audioSource: a[6] ?? 0, filterEnabled: a[7] ?? false, filterType: a[8] ?? 0, filterFrequency: f32(a[9] ?? 100) }); return true; },
        addEnvelopeFollowerTarget: (a) => (a.length < 3 ? false : targetOps(1).add(a)),
        removeEnvelopeFollowerTarget: (a) => targetOps(1).remove(a),
        setEnvelopeFollowerTargetDepth: (a) => targetOps(1).depth(a),
        getEnvelopeFollowerValue: (a) => (a.length ? { value: 0.3, envelope: 0.4 } : undefined),
        getSidechainStatus: () => ({ connected: false }),
        addStepSequencer: () => addModulator({ type: 2, bipolar: false, stepCount: 16, glide: f32(0.2), syncedNoteValue: 1, transportSync: false, stepValues: new Array(16).fill(0.5) }),
        removeStepSequencer: (a) => { state.modulators = state.modulators.filter((m) => !(m.type === 2 && m.id === a[0])); return true; },
        setStepSequencerConfig: (a) => { if (a.length < 6) return false; const m = find(2, a[0]); if (m) Object.assign(m, { stepCount: a[1], glide: f32(a[2]), syncedNoteValue: a[3], transportSync: a[4], enabled: a[5] }); return true; },
        setStepSequencerStepValue: (a) => { if (a.length < 3) return false; const m = find(2, a[0]); const i = Number(a[1]); if (m && i >= 0 && i < 32) (m.stepValues as number[])[i] = Math.min(1, Math.max(0, f32(a[2]))); return true; },
        getStepSequencerStepValue: () => 0.5,
        addStepSequencerTarget: (a) => targetOps(2).add(a),
        removeStepSequencerTarget: (a) => targetOps(2).remove(a),
        setStepSequencerTargetDepth: (a) => targetOps(2).depth(a),
        getStepSequencerValue: (a) => (a.length ? { value: 0.5, currentStep: 3, stepPhase: 0.5 } : undefined),
        addMSEG: () => addModulator({ type: 3, bipolar: false, durationMs: 1000, syncedNoteValue: 5, tempoSync: false, transportSync: false, loopMode: 1, points: [{ time: 0, value: 0, curveType: 0, curveTension: 0 }, { time: 1, value: 1, curveType: 0, curveTension: 0 }] }),
        removeMSEG: (a) => { state.modulators = state.modulators.filter((m) => !(m.type === 3 && m.id === a[0])); return true; },
        setMSEGConfig: (a) => { if (a.length < 7) return false; const m = find(3, a[0]); if (m) Object.assign(m, { durationMs: f32(a[1]), syncedNoteValue: a[2], tempoSync: a[3], transportSync: a[4], loopMode: a[5], enabled: a[6] }); return true; },
        setMSEGPoints: (a) => { if (a.length < 2) return false; const m = find(3, a[0]); if (m) m.points = Array.isArray(a[1]) ? a[1].map((p: { time: number; value: number; curveType: number; curveTension: number }) => ({ time: f32(p.time), value: f32(p.value), curveType: p.curveType, curveTension: f32(p.curveTension) })) : []; return true; },
        addMSEGPoint: (a) => { if (a.length < 5) return false; const m = find(3, a[0]); if (m) { (m.points as { time: number }[]).push({ time: f32(a[1]), value: f32(a[2]), curveType: Number(a[3]), curveTension: f32(a[4]) } as never); (m.points as { time: number }[]).sort((x, y) => x.time - y.time); } return true; },
        removeMSEGPoint: (a) => { if (a.length < 2) return false; const m = find(3, a[0]); const pts = m?.points as unknown[] | undefined; if (pts && pts.length >= 3) pts.splice(Number(a[1]), 1); return true; },
        updateMSEGPoint: (a) => { if (a.length < 6) return false; const m = find(3, a[0]); const pts = m?.points as unknown[] | undefined; const i = Number(a[1]); if (pts && i >= 0 && i < pts.length) pts[i] = { time: f32(a[2]), value: f32(a[3]), curveType: a[4], curveTension: f32(a[5]) }; return true; },
        addMSEGTarget: (a) => targetOps(3).add(a),
        removeMSEGTarget: (a) => targetOps(3).remove(a),
        setMSEGTargetDepth: (a) => targetOps(3).depth(a),
        getMSEGValue: (a) => (a.length ? { value: 0.5, phase: 0.5, currentSegment: 0 } : undefined),
        reportJsError: (a) => typeof a[0] === "object" && a[0] !== null && !Array.isArray(a[0]),
        createNewPreset: (a) => {
            if (a.length < 2) return JSON.stringify({ error: "Name and numPoints required" });
            const n = Math.trunc(Number(a[1]));
            if (!(n >= 2 && n <= 16)) return JSON.stringify({ error: "numPoints must be between 2 and 16" });
            const row = Array.from({ length: n }, (_, i) => point(Math.round(100 * Math.pow(100, i / Math.max(1, n - 1))), 1, 0, 0, "none"));
            state.working = { name: String(a[0]), categoryPath: ["User"], numPoints: n, states: [row, row.map((p) => ({ ...p }))] };
            return workingText();
        },
        getWorkingPreset: () => workingText(),
        updateEQPoint: (a) => {
            if (a.length < 5) return false;
            const p = state.working?.states[Number(a[0])]?.[Number(a[1])] as Record<string, unknown> | undefined;
            if (p) Object.assign(p, { freq: a[2], q: a[3], gain: a[4], drive: a[5] ?? 0, satType: a[6] ?? "none" });
            // Recomputes while editing, also when nothing was written.
            if (state.editing) recompute();
            return true;
        },
        // The new state copies the bands last played (the band snapshot), else the first state.
        addState: () => {
            const w = state.working;
            const snapshot = bandSnapshot();
            const copy = snapshot.length > 0 ? snapshot : w && w.states.length > 0 ? clone(w.states[0]) as unknown[] : [];
            if (!w || copy.length !== w.numPoints) return -1;
            w.states.push(copy);
            return w.states.length - 1;
        },
        removeState: (a) => { const w = state.working; const i = Number(a[0]); if (!w || a.length < 1 || w.states.length < 3 || !(i >= 0 && i < w.states.length)) return false; w.states.splice(i, 1); return true; },
        reorderState: (a) => { const w = state.working; if (!w || a.length < 2) return false; const [from, to] = [Number(a[0]), Number(a[1])]; if (!(from >= 0 && from < w.states.length && to >= 0 && to < w.states.length)) return false; const [s] = w.states.splice(from, 1); w.states.splice(to, 0, s); return true; },
        saveUserPreset: () => {
            if (!state.working) return { success: false, error: "No working preset to save" };
            if (state.working.name === "") return { success: false, error: "Preset name cannot be empty" };
            return { success: true, path: "/home/user/.config/Vorq/Presets/User/" + state.working.name + ".json" };
        },
        getUserPresetsPath: () => "/home/user/.config/Vorq/Presets",
        getEditModeStatus: () => (state.editing ? { isEditing: true, presetName: state.working?.name ?? "", stateIndex: state.editStateIndex } : { isEditing: false }),
        enterEditMode: (a) => {
            if (typeof a[0] === "string" && presets.some((p) => p.name === a[0]))
                state.working = JSON.parse(JSON.stringify({ ...basic, name: a[0] }));
            if (!state.working) return undefined;
            state.editing = true;
            state.editStateIndex = 0;
            recompute();
            return { name: state.working.name, numPoints: state.working.numPoints, states: state.working.states };
        },
        exitEditMode: () => { state.editing = false; state.working = null; state.editStateIndex = 0; recompute(); return true; },
        renameWorkingPreset: (a) => { if (typeof a[0] !== "string") return false; if (state.working) state.working.name = a[0]; return true; },
        setEditStateIndex: (a) => { if (a.length < 1) return false; state.editStateIndex = Number(a[0]); return true; },
        setEditMorphPreview: (a) => {
            if (a.length < 1) return false;
            if (!a[0] && state.editing) recompute();
            return true;
        },
    };

    const mock = {
        sent: [] as { eventId: string; payload: unknown }[],
        calls: [] as { name: string; params: unknown[] }[],
        // Calls made and answered so far (clear() leaves them), and when the last call that is
        // no read ("get...") came.
        made: 0,
        replied: 0,
        lastChangeAt: 0,
        handlers: {} as Record<string, (a: unknown[]) => unknown>,
        state,
        params: ranges,
        toggles,
        emit: emitToPage,
        callsOf(name: string) {
            return this.calls.filter((c) => c.name === name);
        },
        // A state restored by the host, as the plug-in takes it: the list is replaced and listed kind by kind,
        // each repeat of an id within a kind takes a fresh id, the counter goes above every id in use; no event
        // tells the page.
        restore(list: Record<string, unknown>[]) {
            const restored = (clone(list) as Record<string, unknown>[]).sort((a, b) => Number(a.type) - Number(b.type));
            let highest = Math.max(0, ...restored.map((m) => Number(m.id)));
            restored.forEach((m, i) => {
                if (restored.slice(0, i).some((e) => e.type === m.type && e.id === m.id))
                    m.id = ++highest;
            });
            state.modulators = restored;
            state.nextId = highest + 1;
        },
        relayEvents(relay: string) {
            return this.sent.filter((e) => e.eventId === relay).map((e) => e.payload as Record<string, unknown>);
        },
        clear() {
            this.sent.length = 0;
            this.calls.length = 0;
        },
        // The host restores a state holding this preset name: it becomes current
        // with no undo step, the history is cleared, and the editor's timer tells
        // the page as after a switch.
        restorePreset(name: string) {
            state.undo = [];
            state.redo = [];
            applyPreset(name);
        },
    };

    // A slider gesture is one undo step from its start value to its last value;
    // a toggle's change is a complete gesture of its own.
    const gestureStart = new Map<string, number>();
    const handleRelay = (eventId: string, payload: Record<string, unknown>) => {
        const slider = eventId.startsWith("__juce__slider") ? eventId.slice("__juce__slider".length) : null;
        const toggle = eventId.startsWith("__juce__toggle") ? eventId.slice("__juce__toggle".length) : null;
        if (slider !== null && ranges[slider]) {
            const r = ranges[slider];
            if (payload.eventType === "requestInitialUpdate") {
                emitToPage(eventId, { eventType: "propertiesChanged", start: r.start, end: r.end, skew: r.skew, name: r.name, label: r.label,
                                      numSteps: Math.round((r.end - r.start) / r.interval) + 1, interval: r.interval, parameterIndex: r.index });
                emitToPage(eventId, { eventType: "valueChanged", value: r.value });
            } else if (payload.eventType === "sliderDragStarted") {
                gestureStart.set(slider, r.value);
            } else if (payload.eventType === "valueChanged") {
                const from = r.value;
                r.value = Number(payload.value);
                if (!gestureStart.has(slider) && from !== r.value)
                    record({ kind: "slider", relay: slider, from, to: r.value });
            } else if (payload.eventType === "sliderDragEnded") {
                const from = gestureStart.get(slider);
                gestureStart.delete(slider);
                if (from !== undefined && from !== r.value)
                    record({ kind: "slider", relay: slider, from, to: r.value });
            }
        } else if (toggle !== null && toggles[toggle]) {
            const t = toggles[toggle];
            if (payload.eventType === "requestInitialUpdate") {
                emitToPage(eventId, { eventType: "propertiesChanged", name: t.name, parameterIndex: t.index });
                emitToPage(eventId, { eventType: "valueChanged", value: t.value });
            } else if (payload.eventType === "valueChanged") {
                const from = t.value;
                t.value = Boolean(payload.value);
                if (from !== t.value)
                    record({ kind: "toggle", relay: toggle, from: Number(from), to: Number(t.value) });
            }
        }
    };

    (window as unknown as { __mock: typeof mock }).__mock = mock;

    // The editor's timer: bands from the playing preset (while editing, the working one as of the last band update) and spectra.
    type Source = { preset: unknown; settings: Record<string, number>; bypass: boolean };
    const engine = (window as unknown as { __mockEngine?: { start(source: () => Source, emit: typeof emitToPage): void;
                                                              bandPoints(preset: unknown, settings: unknown): unknown[] } }).__mockEngine;
    let lastPlayed: Source | null = null;
    let lastSettings = "";
    const routedTargets = ["morph", "gain", "q", "drive"];
    function bandSnapshot(): unknown[] {
        return engine && lastPlayed ? clone(engine.bandPoints(lastPlayed.preset, lastPlayed.settings)) as unknown[] : [];
    }
    engine?.start(() => {
        const settings = { morph: ranges.morphSlider.value, intensity: ranges.gainScaleSlider.value, sharpness: ranges.qScaleSlider.value,
                           scaleKey: ranges.scaleKeySlider.value, scaleType: ranges.scaleTypeSlider.value };
        const key = JSON.stringify(settings);
        const routed = state.modulators.some((m) => m.enabled && (m.targets as { targetId: string }[]).some((t) => routedTargets.includes(t.targetId)));
        // A test may put the plug-in into edit mode without entering it.
        if (key !== lastSettings || routed || (state.editing && played === null))
            recompute();
        lastSettings = key;
        const doc = JSON.parse(docText(state.currentPreset)) as { preset?: unknown };
        lastPlayed = { preset: state.editing && played ? played : doc.preset ?? null, settings, bypass: toggles.bypassToggle.value };
        return lastPlayed;
    }, emitToPage);
    (mock as unknown as { engine: unknown }).engine = engine;
    (window as unknown as { __JUCE__: unknown }).__JUCE__ = {
        initialisationData: {
            isPro: [options.isPro ? "true" : "false"],
            pluginVersion: ["0.1.7"],
            companyName: ["Olmet Studios"],
            companyWebsite: ["https://example.invalid"],
            isDebug: ["false"],
            __juce__platform: ["linux"],
            __juce__functions: options.functions,
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: options.sliders,
            __juce__toggles: options.toggles,
            __juce__comboBoxes: [],
        },
        backend: {
            addEventListener(eventId: string, fn: Listener) {
                const list = listeners.get(eventId) ?? [];
                list.push(fn);
                listeners.set(eventId, list);
                return [eventId, list.length - 1];
            },
            emitEvent(eventId: string, payload: unknown) {
                const copy = clone(payload);
                mock.sent.push({ eventId, payload: copy });
                if (eventId === "__juce__invoke") {
                    const { name, params, resultId } = copy as { name: string; params: unknown[]; resultId: number };
                    mock.calls.push({ name, params });
                    mock.made++;
                    if (!name.startsWith("get"))
                        mock.lastChangeAt = performance.now();
                    const handler = mock.handlers[name] ?? defaults[name];
                    let result: unknown;
                    try {
                        result = handler ? handler(params) : undefined;
                    } catch (error) {
                        result = undefined;
                    }
                    // JUCE writes a void reply as JSON null.
                    setTimeout(() => {
                        mock.replied++;
                        emitToPage("__juce__complete", { promiseId: resultId, result: result === undefined ? null : result });
                    }, 0);
                } else {
                    handleRelay(eventId, copy as Record<string, unknown>);
                }
            },
        },
    };
}
