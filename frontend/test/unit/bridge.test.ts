import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { Bridge, JuceGlobal, Listener, NativeFunctionMissing, SliderRelay, ToggleRelay } from "../../src/bridge/juce";
import { ErrorReporter } from "../../src/ui/errors";
import { decimalsForInterval, formatParamValue, params, parseParamText, parseValueText } from "../../src/model/params";

// A backend that records what the page emits and lets the test answer.
function fakeJuce(functions: string[] = ["getUndoRedoState", "reportJsError"]) {
    const listeners = new Map<string, Listener[]>();
    const sent: { eventId: string; payload: unknown }[] = [];
    const juce: JuceGlobal = {
        initialisationData: { isPro: ["true"], __juce__functions: functions },
        backend: {
            addEventListener: (id, fn) => listeners.set(id, [...(listeners.get(id) ?? []), fn]),
            emitEvent: (eventId, payload) => sent.push({ eventId, payload }),
        },
    };
    const emit = (id: string, payload: unknown) => (listeners.get(id) ?? []).forEach((fn) => fn(payload));
    return { juce, sent, emit };
}

const sliderProps = { start: 20, end: 20000, skew: 0.3, name: "Highpass Freq", label: "Hz", numSteps: 19981, interval: 1, parameterIndex: -1 };

describe("native calls", () => {
    it("a call is an invoke event; the completion with its id resolves it, others are ignored", async () => {
        const { juce, sent, emit } = fakeJuce();
        const bridge = new Bridge(juce);
        const first = bridge.call("getUndoRedoState");
        const second = bridge.call("reportJsError", { message: "x" });
        assert.deepEqual(sent.map((s) => s.payload), [
            { name: "getUndoRedoState", params: [], resultId: 0 },
            { name: "reportJsError", params: [{ message: "x" }], resultId: 1 },
        ]);
        emit("__juce__complete", { promiseId: 1, result: true });
        emit("__juce__complete", { promiseId: 99, result: "stray" });
        emit("__juce__complete", "garbage");
        assert.equal(await second, true);
        assert.equal(bridge.pendingCalls, 1);
        emit("__juce__complete", { promiseId: 0, result: { canUndo: false, canRedo: true } });
        assert.deepEqual(await first, { canUndo: false, canRedo: true });
    });

    it("a function the plug-in does not register fails at once (Free edition, no bridge)", async () => {
        const { juce, sent } = fakeJuce([]);
        await assert.rejects(new Bridge(juce).call("createNewPreset", "A", 4), NativeFunctionMissing);
        assert.equal(sent.length, 0);
        await assert.rejects(new Bridge(undefined).call("getPresetNames"), NativeFunctionMissing);
    });

    it("initialisation data are read from their arrays, isPro only when the text is true", () => {
        assert.equal(new Bridge(fakeJuce().juce).isPro, true);
        const free = fakeJuce();
        free.juce.initialisationData!.isPro = ["false"];
        assert.equal(new Bridge(free.juce).isPro, false);
        free.juce.initialisationData!.isPro = [true];
        assert.equal(new Bridge(free.juce).isPro, false);
    });

    it("the hovered parameter is reported once per change", () => {
        const { juce, sent } = fakeJuce();
        const bridge = new Bridge(juce);
        [3, 3, -1, 3].forEach((i) => bridge.reportParameterIndex(i));
        assert.deepEqual(sent.filter((s) => s.eventId === "__juce__controlParameterIndexChanged").map((s) => s.payload), [3, -1, 3]);
    });
});

describe("relays", () => {
    it("a slider asks for its state, takes the plug-in's range and value, and sends snapped values", () => {
        const { juce, sent, emit } = fakeJuce();
        const relay = new SliderRelay(new Bridge(juce), "highpassFreqSlider", { ...sliderProps, start: 0, end: 1, skew: 1 }, 80);
        assert.deepEqual(sent[0], { eventId: "__juce__sliderhighpassFreqSlider", payload: { eventType: "requestInitialUpdate" } });
        emit("__juce__sliderhighpassFreqSlider", { eventType: "propertiesChanged", ...sliderProps, parameterIndex: 8 });
        emit("__juce__sliderhighpassFreqSlider", { eventType: "valueChanged", value: 1000 });
        assert.equal(relay.scaled, 1000);
        assert.equal(relay.properties.parameterIndex, 8);
        // Normalised positions follow the parameter's skew, as the host sees them.
        assert.ok(Math.abs(relay.normalised - Math.pow(980 / 19980, 0.3)) < 1e-12);
        assert.ok(Math.abs(relay.fromNormalised(relay.normalised) - 1000) < 1e-9);
        relay.setScaled(1234.6);
        relay.setScaled(99999);
        relay.setScaled(99999);
        assert.deepEqual(sent.slice(1).map((s) => s.payload), [
            { eventType: "valueChanged", value: 1235 },
            { eventType: "valueChanged", value: 20000 },
        ]);
    });

    it("during the user's own gesture the plug-in's late echoes do not move the control back", () => {
        const { juce, emit } = fakeJuce();
        const relay = new SliderRelay(new Bridge(juce), "morphSlider", { ...sliderProps, start: 0, end: 127, skew: 1 }, 0);
        relay.dragStarted();
        relay.setScaled(10);
        relay.setScaled(20);
        emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 10 });
        assert.equal(relay.scaled, 20);
        relay.dragEnded();
        emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 64 });
        assert.equal(relay.scaled, 64, "automation after the gesture is followed again");
    });

    it("a broken range from the plug-in is not taken", () => {
        const { juce, emit } = fakeJuce();
        const relay = new SliderRelay(new Bridge(juce), "mixSlider", { ...sliderProps, start: 0, end: 100, skew: 1, interval: 0.1 }, 100);
        emit("__juce__slidermixSlider", { eventType: "propertiesChanged", start: 5, end: 5, skew: 0, name: "Mix", parameterIndex: 6 });
        assert.deepEqual([relay.properties.start, relay.properties.end, relay.properties.skew, relay.properties.parameterIndex], [0, 100, 1, 6]);
    });

    it("a toggle mirrors the plug-in and sends its new state", () => {
        const { juce, sent, emit } = fakeJuce();
        const relay = new ToggleRelay(new Bridge(juce), "bypassToggle", false);
        emit("__juce__togglebypassToggle", { eventType: "valueChanged", value: true });
        assert.equal(relay.on, true);
        relay.set(false);
        assert.deepEqual(sent.at(-1), { eventId: "__juce__togglebypassToggle", payload: { eventType: "valueChanged", value: false } });
    });
});

describe("parameter text", () => {
    const shown: [keyof typeof params, number, string][] = [
        ["gainScale", 1, "1.00x"],
        ["inputGain", -3.5, "-3.5 dB"],
        ["mix", 45, "45.0 %"],
        ["highpassFreq", 80, "80 Hz"],
        ["lowpassFreq", 1200, "1.20 kHz"],
        ["lowpassFreq", 12500, "12.5 kHz"],
        ["qScale", -0.001, "0.00"],
        ["morph", 64, "64"],
        ["oversamplingFactor", 4, "16x"],
        ["scaleType", 3, "Harmonic Min"],
        ["bypass", 1, "On"],
    ];
    for (const [id, value, text] of shown)
        it(`${id} ${value} reads "${text}"`, () => assert.equal(formatParamValue(params[id], value), text));

    it("typed values accept units, k for kHz and choice names", () => {
        assert.equal(parseParamText(params.lowpassFreq, "2.5k"), 2500);
        assert.equal(parseParamText(params.inputGain, "-6 dB"), -6);
        assert.equal(parseParamText(params.scaleKey, "f#"), 6);
        assert.equal(parseParamText(params.mix, "lots"), null);
        assert.equal(parseParamText(params.mix, "45 %"), 45);
        assert.equal(parseParamText(params.lowpassFreq, "1.2 kHz"), 1200);
        assert.equal(parseParamText(params.inputGain, "12abc"), null, "text after the number that is not the unit");
        assert.equal(parseParamText(params.inputGain, "6k"), null, "k in dB");
        assert.equal(parseParamText(params.morph, "1k"), null, "k in a field without a unit");
        assert.equal(decimalsForInterval(0.01), 2);
    });

    // [text, unit, value or null]: the one reader of knobs and fields.
    const typed: [string, string, number | null][] = [
        ["2k", "Hz", 2000], ["2 kHz", "Hz", 2000], ["2.5 KHZ", "Hz", 2500], ["440hz", "Hz", 440],
        ["\u22123 dB", "dB", -3], ["\u22120.5", "dB", -0.5], ["+4.5dB", "dB", 4.5], ["-.5", "", -0.5], ["2.", "", 2],
        ["1e3 ms", "ms", 1000], ["1k", "ms", 1000], ["  12  ", "", 12],
        ["3 dB", "Hz", null], ["2 s", "ms", null], ["12abc", "dB", null], ["fast", "", null], ["", "", null],
        ["1..2", "", null], ["--3", "dB", null], ["k", "Hz", null], ["2kk", "", null],
        // "k" is a thousand only in Hz and in ms (where "1.5k" is a second and a half).
        ["1.5k", "ms", 1500], ["2k ms", "ms", 2000], ["6k", "dB", null], ["6 kdB", "dB", null], ["2k", "%", null],
        ["1.5k", "x", null], ["1k", "", null],
    ];
    for (const [text, unit, value] of typed)
        it(`"${text}" in ${unit || "a unitless field"} reads ${value}`, () => assert.equal(parseValueText(text, unit), value));
});

describe("page error reports", () => {
    it("repeats within five seconds are not sent again; other places of the same message are", () => {
        const { juce, sent } = fakeJuce();
        let now = 0;
        const reporter = new ErrorReporter(new Bridge(juce), () => now);
        const error = { message: "boom", source: "app.js", line: 10, column: 2, stack: "", userAgent: "ua" };
        assert.equal(reporter.report(error), true);
        now = 4999;
        assert.equal(reporter.report(error), false);
        assert.equal(reporter.report({ ...error, line: 11 }), true);
        now = 5000;
        assert.equal(reporter.report(error), true);
        const reports = sent.filter((s) => (s.payload as { name?: string }).name === "reportJsError");
        assert.equal(reports.length, 3);
        assert.deepEqual((reports[0].payload as { params: unknown[] }).params, [error]);
    });
});
