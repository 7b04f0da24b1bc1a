// The mock plug-in's engine must send what the real one sends: the browser
// tests judge the page by it. Cases from the engine's own rules.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { MockEngine, MockPoint, installMockEngine } from "../browser/mockEngine";

installMockEngine();
const engine = (globalThis as unknown as { __mockEngine: MockEngine }).__mockEngine;

const pt = (freq: number, gain = 0, q = 1, satType = "none"): MockPoint => ({ freq, q, gain, drive: 0, satType });
const preset = (...states: MockPoint[][]) => ({ numPoints: states[0].length, states });
const three = preset([pt(100, 0, 1, "tanh")], [pt(200, 6, 2, "tube")], [pt(400, 12, 3, "none")]);

describe("mock engine: Morph interpolation", () => {
    const cases: [string, ReturnType<typeof preset>, number, Partial<MockPoint>][] = [
        ["Morph 0 gives the first state", three, 0, { freq: 100, gain: 0, satType: "tanh" }],
        ["Morph 127 gives the last state", three, 127, { freq: 400, gain: 12, satType: "none" }],
        ["below 0 is 0", three, -20, { freq: 100, gain: 0 }],
        ["above 127 is 127", three, 300, { freq: 400, gain: 12 }],
        ["3 states at 95.25 blend states 1 and 2 half and half", three, 95.25, { freq: 282.8427, gain: 9, q: 2.5, satType: "tube" }],
        ["2 states at 63.5 blend half and half", preset([pt(100)], [pt(1000, 10)]), 63.5, { freq: 316.2278, gain: 5 }],
        ["a frequency of 0 blends linearly", preset([pt(0)], [pt(1000)]), 63.5, { freq: 500 }],
    ];
    for (const [what, p, morph, expected] of cases) {
        it(what, () => {
            const [point] = engine.interpolate(p, morph, 0, 0);
            for (const [key, value] of Object.entries(expected)) {
                if (typeof value === "number")
                    assert.ok(Math.abs((point as unknown as Record<string, number>)[key] - value) < 1e-3, `${key} ${JSON.stringify(point)}`);
                else
                    assert.equal((point as unknown as Record<string, string>)[key], value);
            }
        });
    }

    it("a preset that cannot morph gives no points", () => {
        assert.deepEqual(engine.interpolate(preset([pt(100)]), 10, 0, 0), []);
        assert.deepEqual(engine.interpolate({ numPoints: 2, states: [[pt(1), pt(2)], [pt(1)]] }, 10, 0, 0), []);
        assert.deepEqual(engine.interpolate(null, 10, 0, 0), []);
    });

    it("snaps to the scale: the nearest note, the lower one on a tie", () => {
        assert.ok(Math.abs(engine.snap(450, 0, 1) - 440) < 0.01);
        assert.ok(Math.abs(engine.snap(470, 0, 1) - 493.88) < 0.01);
        assert.equal(engine.snap(450, 0, 0), 450);
        // Midway between E (64) and F (65) in C Major is E.
        assert.ok(Math.abs(engine.snap(440 * Math.pow(2, (64.5 - 69) / 12), 0, 1) - 329.63) < 0.01);
    });

    it("scales gains by Intensity and Qs by 2 to the Sharpness", () => {
        const [point] = engine.bandPoints(three, { morph: 127, intensity: 0.5, sharpness: 1, scaleKey: 0, scaleType: 0 });
        assert.deepEqual([point.gain, point.q], [6, 6]);
    });
});

describe("mock engine: spectra", () => {
    it("bands that own no FFT bin at 48 kHz read -90 even under a loud tone", () => {
        const first = engine.bandBins(48000);
        const empty = first.map((b, j) => (b >= (j < 63 ? first[j + 1] : 1024) ? j : -1)).filter((j) => j >= 0);
        assert.deepEqual(empty, [0, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 15, 18]);
        const levels = engine.analyse(engine.synthesise({ tones: [{ freq: 60, db: -12 }], noiseDb: -70 }, 48000), 48000);
        assert.equal(levels.length, 64);
        for (let j = 0; j < 24; ++j)
            assert.equal(levels[j] === -90, empty.includes(j), `band ${j}: ${levels[j]}`);
    });

    it("44.1 kHz: the first band starts at bin 0, the last at bin 928; silence reads -90 everywhere", () => {
        const first = engine.bandBins(44100);
        assert.deepEqual([first[0], first[63]], [0, 928]);
        assert.ok(engine.analyse(new Float32Array(5120), 44100).every((v) => v === -90));
    });

    it("a full-scale sine on a bin reads 0 dB before the tilt in a band of one bin", () => {
        // Band 21 (200 Hz) at 48 kHz owns bin 8 alone: 4.5 dB per octave below 1 kHz.
        const first = engine.bandBins(48000);
        assert.deepEqual([first[21], first[22]], [8, 9]);
        const levels = engine.analyse(engine.synthesise({ tones: [{ freq: (8 * 48000) / 2048, db: 0 }], noiseDb: -200 }, 48000), 48000);
        assert.ok(Math.abs(levels[21] - 4.5 * Math.log2(200 / 1000)) < 0.01, `${levels[21]}`);
    });
});
