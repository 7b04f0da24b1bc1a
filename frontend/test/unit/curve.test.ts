import { describe, it } from "node:test";
import assert from "node:assert/strict";
import {
    Biquad, ResponseGrid, biquadMagnitudeDb, bandBiquads, cutStages, firstOrderHighPass, firstOrderLowPass, peakBiquad,
    secondOrderHighPass, secondOrderLowPass, tableGainFactor,
} from "../../src/dsp/curve";
import { readFixture } from "./fixtures";

interface FixtureCase {
    kind: string;
    why: string;
    sampleRate: number;
    freq: number;
    q?: number;
    gainDb?: number;
    probes: number[];
    magnitudesDb: number[];
}

const fixture = readFixture<{ cases: FixtureCase[] }>("band-response.json");

function filterFor(c: FixtureCase): Biquad {
    switch (c.kind) {
        case "peak": return peakBiquad(c.sampleRate, c.freq, c.q!, c.gainDb!);
        case "highpass1": return firstOrderHighPass(c.sampleRate, c.freq);
        case "lowpass1": return firstOrderLowPass(c.sampleRate, c.freq);
        case "highpass2": return secondOrderHighPass(c.sampleRate, c.freq);
        case "lowpass2": return secondOrderLowPass(c.sampleRate, c.freq);
        default: throw new Error(`unknown kind ${c.kind}`);
    }
}

describe("the drawn curve agrees with the engine's magnitudes (shared fixture)", () => {
    for (const c of fixture.cases) {
        it(c.why, () => {
            const filter = filterFor(c);
            c.probes.forEach((probe, i) => {
                const actual = biquadMagnitudeDb(filter, probe, c.sampleRate);
                assert.ok(Math.abs(actual - c.magnitudesDb[i]) < 1e-3,
                          `${c.why} at ${probe} Hz: page ${actual.toFixed(6)} dB, engine ${c.magnitudesDb[i]} dB`);
            });
        });
    }

    it("the grid evaluation gives the same numbers as the single-frequency one", () => {
        const c = fixture.cases[0];
        const grid = new ResponseGrid(c.probes, c.sampleRate);
        const out = grid.sum([filterFor(c)], new Float64Array(c.probes.length));
        c.probes.forEach((_, i) => assert.ok(Math.abs(out[i] - c.magnitudesDb[i]) < 1e-3));
    });
});

describe("gain table lookup", () => {
    const cases: [number, number, string][] = [
        [0, 1, "0 dB is exactly 1"],
        [6, 1.9952624, "+6 dB"],
        [-3.05, Math.fround(Math.pow(10, -3.1 / 20)), "between steps takes the step below"],
        [200, 131825.64, "held at +102.4 dB"],
        [-200, 7.5857779e-6, "held at -102.4 dB"],
    ];
    for (const [gain, factor, why] of cases)
        it(why, () => assert.ok(Math.abs(tableGainFactor(gain) - factor) / factor < 1e-6, `${gain} dB -> ${tableGainFactor(gain)}`));
});

describe("summed response of a state", () => {
    it("two bands add in dB at each band's centre and the curve is flat far away", () => {
        const points = [
            { freq: 100, q: 4, gain: 6, drive: 0, satType: "none" as const },
            { freq: 5000, q: 4, gain: -6, drive: 0, satType: "none" as const },
        ];
        const grid = new ResponseGrid([100, 5000, 20], 48000);
        const out = grid.sum(bandBiquads(points, 48000), new Float64Array(3));
        assert.ok(Math.abs(out[0] - 6) < 0.05, `at 100 Hz: ${out[0]}`);
        assert.ok(Math.abs(out[1] + 6) < 0.05, `at 5 kHz: ${out[1]}`);
        assert.ok(Math.abs(out[2]) < 0.5, `at 20 Hz: ${out[2]}`);
    });

    it("only the first 24 points play", () => {
        const points = Array.from({ length: 30 }, () => ({ freq: 1000, q: 1, gain: 1, drive: 0, satType: "none" as const }));
        assert.equal(bandBiquads(points, 48000).length, 24);
    });
});

describe("cut filter stages by slope", () => {
    const cases: [number, number, number][] = [[0, 1, -3], [1, 1, -3], [2, 2, -6], [3, 4, -12]];
    for (const [slope, stages, atCutoff] of cases) {
        it(`slope ${slope}: ${stages} stage(s), about ${atCutoff} dB at the cut-off`, () => {
            const filters = cutStages("highpass", { enabled: true, freq: 1000, slopeIndex: slope }, 48000);
            assert.equal(filters.length, stages);
            const total = filters.reduce((sum, f) => sum + biquadMagnitudeDb(f, 1000, 48000), 0);
            assert.ok(Math.abs(total - atCutoff) < 0.2, `${total} dB`);
        });
    }

    it("a disabled filter adds nothing", () => {
        assert.equal(cutStages("lowpass", { enabled: false, freq: 1000, slopeIndex: 3 }, 48000).length, 0);
    });

    it("a steeper slope falls faster an octave beyond the cut-off", () => {
        const at = (slope: number) => cutStages("lowpass", { enabled: true, freq: 1000, slopeIndex: slope }, 48000)
            .reduce((sum, f) => sum + biquadMagnitudeDb(f, 2000, 48000), 0);
        assert.ok(at(0) > at(1) && at(1) > at(2) && at(2) > at(3));
        assert.ok(Math.abs(at(3) + 48) < 3, `48 dB/oct gives ${at(3)} dB one octave up`);
    });
});
