// Where the page draws each analyser band, and the host's rate it reads from
// the spectra, judged against the mock engine's analysis (the engine's rules).

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { MockEngine, installMockEngine } from "../browser/mockEngine";
import { SpectrumLayout, measuredFrequencies } from "../../src/model/spectrum";

installMockEngine();
const engine = (globalThis as unknown as { __mockEngine: MockEngine }).__mockEngine;

// A bass, a mid tone and a noise floor through the analyser at a rate.
const music = (rate: number) => engine.analyse(engine.synthesise({ tones: [{ freq: 55, db: -10 }, { freq: 440, db: -20 }], noiseDb: -30 }, rate), rate);

describe("spectrum layout", () => {
    // [rate, band, frequency its bins measure (0: not drawn)]
    const bands: [number, number, number][] = [
        [48000, 14, 70.3125], [48000, 11, 46.875], [48000, 7, 23.4375], [48000, 1, 0], [48000, 0, 0], [48000, 15, 0],
        [44100, 13, (3 * 44100) / 2048], [44100, 0, 0], [44100, 1, 0],
        // Several bins: the geometric centre of the first and the last, bins 68 to 75.
        [48000, 40, Math.sqrt(68 * 75) * (48000 / 2048)],
    ];
    for (const [rate, band, freq] of bands)
        it(`${rate / 1000} kHz: band ${band} is drawn at ${freq.toFixed(2)} Hz`, () => {
            assert.ok(Math.abs(measuredFrequencies(rate)[band] - freq) < 1e-6, `${measuredFrequencies(rate)[band]}`);
        });

    for (const rate of [44100, 48000, 88200, 96000, 192000])
        it(`reads ${rate / 1000} kHz from music at that rate, and keeps it through silence`, () => {
            const layout = new SpectrumLayout();
            layout.update(music(rate));
            assert.equal(layout.sampleRate, rate);
            assert.equal(layout.update(new Array(64).fill(-90)), false);
            assert.equal(layout.sampleRate, rate);
        });

    it("follows the host to another rate once a level contradicts the one it has", () => {
        const layout = new SpectrumLayout();
        layout.update(music(48000));
        assert.equal(layout.update(music(44100)), true);
        assert.equal(layout.sampleRate, 44100);
        assert.deepEqual(Array.from(layout.frequencies), Array.from(measuredFrequencies(44100)));
    });
});
