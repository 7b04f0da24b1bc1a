import { describe, it } from "node:test";
import assert from "node:assert/strict";
import {
    parseFlag, parseInterpolatedState, parsePresetChanged, parsePresetText, readSpectrumInto,
} from "../../src/model/events";
import {
    fromSingle, groupPresets, parseAddStateReply, parseBoolReply, parseEditModeReply, parseEditModeStatus, parseLiveValue, parseLoadPresetReply,
    parseModulators, parseNewId, parseOffsets, parsePresetList, parseSaveReply, parseUndoState, parseWorkingPresetReply, sameModulator,
} from "../../src/model/replies";

const presetText = JSON.stringify({ preset: { name: "Warm", categoryPath: ["Bass"], numPoints: 2,
    states: [[{ freq: 100, q: 1, gain: 3, drive: 0, satType: "tanh" }, { freq: 900, q: 2, gain: -2, drive: 0.5, satType: "TUBE" }], "odd"] } });

describe("events", () => {
    it("interpolatedState: points with defaults for what is missing, unknown saturation names as none", () => {
        assert.deepEqual(parseInterpolatedState([{ freq: 500, q: 1.5, gain: -3, drive: 0.2, satType: "softclip" }, { satType: "fuzz" }, 7]), [
            { freq: 500, q: 1.5, gain: -3, drive: 0.2, satType: "softclip" },
            { freq: 1000, q: 1, gain: 0, drive: 0, satType: "none" },
            { freq: 1000, q: 1, gain: 0, drive: 0, satType: "none" },
        ]);
        assert.deepEqual(parseInterpolatedState([]), []);
        assert.equal(parseInterpolatedState({ freq: 1 }), null);
    });

    const changes: [unknown, unknown, string][] = [
        [{ name: "Warm", data: presetText }, { name: "Warm", states: 2 }, "a listed preset"],
        [{ name: "Ghost", data: "{}" }, { name: "Ghost", states: null }, "a name no preset has"],
        [{ name: "", data: "{}" }, { name: "", states: null }, "no preset current"],
        [{ name: "Broken", data: "{not json" }, { name: "Broken", states: null }, "unreadable data"],
        [{ data: "{}" }, null, "no name"],
        ["Warm", null, "not an object"],
    ];
    for (const [payload, expected, why] of changes) {
        it(`presetChanged: ${why}`, () => {
            const change = parsePresetChanged(payload);
            assert.deepEqual(change === null ? null : { name: change.name, states: change.preset?.states.length ?? null }, expected);
        });
    }

    it("a preset document keeps a state that is not an array as an empty state and reads names in any case", () => {
        const doc = parsePresetText(presetText)!;
        assert.equal(doc.states[1].length, 0);
        assert.equal(doc.states[0][1].satType, "tube");
        assert.deepEqual(doc.categoryPath, ["Bass"]);
    });

    it("spectrumData fills the caller's buffers, clamps to -90..0 and rejects other shapes", () => {
        const input = new Float32Array(64), output = new Float32Array(64);
        const levels = Array.from({ length: 64 }, (_, i) => -i * 2);
        levels[3] = 5;
        assert.equal(readSpectrumInto({ input: levels, output: levels.slice(0, 10) }, input, output), true);
        assert.equal(input[3], 0);
        assert.equal(input[63], -90);
        assert.equal(output[9], -18);
        assert.equal(output[10], -90, "missing levels read as the floor");
        assert.equal(readSpectrumInto({ input: levels }, input, output), false);
        assert.equal(readSpectrumInto(null, input, output), false);
    });

    it("flags are booleans only", () => {
        assert.equal(parseFlag(true), true);
        assert.equal(parseFlag(false), false);
        assert.equal(parseFlag("true"), null);
        assert.equal(parseFlag(1), null);
    });
});

describe("replies", () => {
    it("getPresetNames: entries in order, broken ones skipped, grouped by category in first-seen order", () => {
        const list = parsePresetList([{ name: "A", categoryPath: ["Bass"] }, { name: 5 }, { name: "B", categoryPath: ["Mix", "Air"] },
                                      { name: "C", categoryPath: ["Bass"] }, { name: "D" }]);
        assert.deepEqual(list.map((e) => e.name), ["A", "B", "C", "D"]);
        assert.deepEqual(groupPresets(list).map((g) => [g.category, g.presets.map((p) => p.name)]),
                         [["Bass", ["A", "C"]], ["Mix / Air", ["B"]], ["Other", ["D"]]]);
        assert.deepEqual(parsePresetList("nope"), []);
    });

    const loads: [unknown, boolean, string, string][] = [
        [presetText, true, "Warm", "the preset's document"],
        ["{}", true, "", "no preset has the name"],
        [JSON.stringify({ error: "No preset name provided" }), false, "No preset name provided", "the error text"],
        [undefined, false, "The plug-in did not answer the preset request", "void"],
    ];
    for (const [reply, ok, text, why] of loads) {
        it(`loadPreset: ${why}`, () => {
            const result = parseLoadPresetReply(reply);
            assert.equal(result.ok, ok);
            assert.equal(result.ok ? result.value?.name ?? "" : result.error, text);
        });
    }

    const working: [unknown, boolean, string, string][] = [
        [JSON.stringify({ preset: { name: "New", categoryPath: ["User"], numPoints: 4, states: [[], []] } }), true, "New", "a document"],
        ["null", true, "", "the text null: no working preset"],
        ['{"error": "Name and numPoints required"}', false, "Name and numPoints required", "too few arguments"],
        ['{"error": "numPoints must be between 2 and 16"}', false, "numPoints must be between 2 and 16", "bad point count"],
        [42, false, "The plug-in did not answer", "not text"],
    ];
    for (const [reply, ok, text, why] of working) {
        it(`createNewPreset / getWorkingPreset: ${why}`, () => {
            const result = parseWorkingPresetReply(reply);
            assert.equal(result.ok, ok);
            assert.equal(result.ok ? result.value?.name ?? "" : result.error, text);
        });
    }

    it("saveUserPreset: the path on success, the plug-in's message on failure", () => {
        assert.deepEqual(parseSaveReply({ success: true, path: "/p/User/A.json" }), { ok: true, value: "/p/User/A.json" });
        assert.deepEqual(parseSaveReply({ success: false, error: "Preset name cannot be empty" }), { ok: false, error: "Preset name cannot be empty" });
        assert.deepEqual(parseSaveReply({ success: false }), { ok: false, error: "The preset could not be saved" });
        assert.equal(parseSaveReply(undefined).ok, false);
    });

    it("enterEditMode: a document object, or void when there is nothing to edit", () => {
        const entered = parseEditModeReply({ name: "Copy", numPoints: 2, states: [[{ freq: 1 }], [{ freq: 2 }]] });
        assert.equal(entered.ok && entered.value.states.length, 2);
        assert.deepEqual(parseEditModeReply(undefined), { ok: false, error: "There is no preset to edit" });
    });

    it("getEditModeStatus: both shapes", () => {
        assert.deepEqual(parseEditModeStatus({ isEditing: false }), { isEditing: false, presetName: "", stateIndex: 0 });
        assert.deepEqual(parseEditModeStatus({ isEditing: true, presetName: "X", stateIndex: -5 }), { isEditing: true, presetName: "X", stateIndex: -5 });
    });

    it("addState, removeState and other yes/no replies", () => {
        assert.deepEqual(parseAddStateReply(2), { ok: true, value: 2 });
        assert.equal(parseAddStateReply(-1).ok, false);
        assert.equal(parseBoolReply(true, "x").ok, true);
        assert.deepEqual(parseBoolReply(false, "A preset keeps at least two states"), { ok: false, error: "A preset keeps at least two states" });
        assert.equal(parseBoolReply(undefined, "x").ok, false);
    });

    it("getUndoRedoState and getModulationOffsets fall back to nothing-to-do and zero", () => {
        assert.deepEqual(parseUndoState({ canUndo: true, canRedo: false }), { canUndo: true, canRedo: false });
        assert.deepEqual(parseUndoState(null), { canUndo: false, canRedo: false });
        assert.deepEqual(parseOffsets({ morph: 0.25, gain: "x" }), { morph: 0.25, gain: 0, q: 0, drive: 0 });
        assert.equal(parseNewId(3).ok, true);
        assert.equal(parseNewId(undefined).ok, false);
    });

    it("getModulators: one flat array of four kinds, unknown types dropped", () => {
        const list = parseModulators([
            { id: 2, type: 0, bipolar: true, rate: 100, rateMode: 0, syncedNoteValue: 3, barCount: 1, transportSync: true, phaseOffset: 0, waveform: 2,
              enabled: true, targets: [{ targetId: "morph", depth: -0.5 }] },
            { id: 3, type: 1, bipolar: false, attackMs: 5, releaseMs: 50, sensitivity: 2, detectionMode: 1, enabled: false, audioSource: 1,
              filterEnabled: true, filterType: 1, filterFrequency: 300, targets: [] },
            { id: 4, type: 2, bipolar: false, stepCount: 40, glide: 0, syncedNoteValue: 1, transportSync: false, enabled: true,
              stepValues: [0.1, 0.9], targets: [] },
            { id: 1, type: 3, bipolar: false, durationMs: 5, syncedNoteValue: 5, tempoSync: false, transportSync: false, loopMode: 2, enabled: true,
              points: [{ time: 0.7, value: 0.2, curveType: 3, curveTension: -0.5 }, { time: 0.2 }], targets: [] },
            { id: 9, type: 7 },
        ]);
        assert.deepEqual(list.map((m) => [m.kind, m.id]), [["lfo", 2], ["envelope", 3], ["steps", 4], ["mseg", 1]]);
        const [lfo, env, steps, mseg] = list;
        assert.equal(lfo.kind === "lfo" && lfo.rate, 100, "settings as sent, not clamped");
        assert.deepEqual(lfo.targets, [{ targetId: "morph", depth: -0.5 }]);
        assert.equal(env.kind === "envelope" && env.audioSource, 1);
        assert.equal(env.enabled, false);
        assert.deepEqual(steps.kind === "steps" && steps.stepValues, [0.1, 0.9]);
        assert.deepEqual(mseg.kind === "mseg" && mseg.points, [{ time: 0.7, value: 0.2, curveType: 3, curveTension: -0.5 },
                                                              { time: 0.2, value: 0, curveType: 0, curveTension: 0 }]);
    });

    // [widened 32-bit value as the plug-in replies it, value read]
    const singles: [number, number][] = [
        [0.200000002980232, 0.2], [Math.fround(0.2), 0.2], [0.100000001490116, 0.1], [0.300000011920929, 0.3], [Math.fround(0.125), 0.125],
        [Math.fround(0.123456789), 0.12345679], [Math.fround(-0.51), -0.51], [Math.fround(1234.5), 1234.5], [60000, 60000], [0, 0],
    ];
    it("getModulators: 32-bit settings read as the decimal that was set, not the widened float", () => {
        for (const [widened, read] of singles)
            assert.equal(fromSingle(widened), read, String(widened));
        const [steps, lfo] = parseModulators([
            { id: 1, type: 2, stepCount: 16, glide: Math.fround(0.2), stepValues: [Math.fround(0.55)], targets: [{ targetId: "q", depth: Math.fround(0.51) }] },
            { id: 2, type: 0, rate: 0.300000011920929, phaseOffset: 0.100000001490116, targets: [] },
        ]);
        assert.deepEqual(steps.kind === "steps" && [steps.glide, steps.stepValues, steps.targets[0].depth], [0.2, [0.55], 0.51]);
        assert.deepEqual(lfo.kind === "lfo" && [lfo.rate, lfo.phaseOffset], [0.3, 0.1]);
    });

    const listed = [
        { id: 1, type: 0, rate: 2, rateMode: 2, barCount: 4, phaseOffset: 0.25, targets: [{ targetId: "morph", depth: 0.5 }] },
        { id: 2, type: 2, stepCount: 4, stepValues: [0.1, 0.2, 0.3, 0.4], targets: [] },
        { id: 3, type: 3, points: [{ time: 0, value: 0 }, { time: 0.5, value: 1, curveType: 2 }, { time: 1, value: 0 }], targets: [] },
    ];
    // [what changes in the list read again, whether every modulator is still the same]
    const changes: [string, (list: any[]) => void, boolean][] = [
        ["nothing", () => undefined, true],
        ["an LFO's Bars", (l) => { l[0].barCount = 8; }, false],
        ["an LFO's phase", (l) => { l[0].phaseOffset = 0.5; }, false],
        ["a target's depth", (l) => { l[0].targets[0].depth = -0.5; }, false],
        ["one more target", (l) => { l[0].targets.push({ targetId: "q", depth: 0.5 }); }, false],
        ["a step value", (l) => { l[1].stepValues[3] = 0.9; }, false],
        ["an MSEG point's shape", (l) => { l[2].points[1].curveType = 4; }, false],
        ["one MSEG point fewer", (l) => { l[2].points.splice(1, 1); }, false],
        ["another kind under the same id", (l) => { l[1].id = 1; l[1].type = 1; }, false],
    ];
    it("getModulators: a modulator listed again is the same only when every setting, target, step and point is", () => {
        for (const [what, change, same] of changes) {
            const again = JSON.parse(JSON.stringify(listed));
            change(again);
            const [before, after] = [parseModulators(listed), parseModulators(again)];
            assert.deepEqual(before.map((m, i) => sameModulator(m, after[i])).every(Boolean), same, what);
        }
    });

    it("live values of each kind, void for a short call", () => {
        assert.deepEqual(parseLiveValue("lfo", { value: -0.5, phase: 0.25 }), { value: -0.5, phase: 0.25, step: 0 });
        assert.deepEqual(parseLiveValue("envelope", { value: 0, envelope: 0.4 }), { value: 0, phase: 0.4, step: 0 });
        assert.deepEqual(parseLiveValue("steps", { value: 0.5, currentStep: 3, stepPhase: 0.5 }), { value: 0.5, phase: 0.5, step: 3 });
        assert.deepEqual(parseLiveValue("mseg", { value: 0.2, phase: 0.6, currentSegment: 1 }), { value: 0.2, phase: 0.6, step: 1 });
        assert.equal(parseLiveValue("lfo", undefined), null);
    });
});
