// Where the page draws each analyser band, and the host's rate it reads from
// the spectra, judged against the mock engine's analysis (the engine's rules).

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { MockEngine, installMockEngine } from "../browser/mockEngine";
import { SpectrumLayout, bandsWithoutBin, candidateRates, measuredFrequencies } from "../../src/model/spectrum";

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

    // Spectra that several rates explain equally well. Bands 33 to 63 read
    // -30 dB: every rate from 44.1 kHz up gives each of them a bin, the low
    // rates leave some of 58 to 62 empty. Band 13 is empty at 48, 96 and 192
    // kHz, band 16 at all but 48 kHz; band 40 at the floor between two loud
    // neighbours is a hole at every rate.
    const broadband = Array.from({ length: 31 }, (_, i) => 33 + i);
    const spectrum = (lit: number[], floor: number[] = []) => {
        const levels = new Array(64).fill(-90);
        for (const j of [...broadband, ...lit])
            levels[j] = -30;
        for (const j of floor)
            levels[j] = -90;
        return levels;
    };
    const explainers = [44100, 88200, 176400];
    // [spectrum, its lit low bands, bands held at the floor, the rates that explain it equally and better than any other]
    const ties: [string, number[], number[], number[]][] = [
        ["band 13 lit", [13], [], explainers],
        ["band 13 lit and a hole at band 40", [13], [40], explainers],
        ["bands 13 and 16 lit", [13, 16], [], [48000, 44100, 88200, 176400]],
        ["broadband only", [], [], [48000, 44100, 96000, 88200, 192000, 176400]],
    ];
    for (const [what, lit, floor, tied] of ties) {
        const levels = spectrum(lit, floor);
        it(`${what}: ${tied.map((r) => r / 1000).join(", ")} kHz tie; the held one of them stays, from elsewhere the earliest`, () => {
            // The fixture is what it says: the tied rates leave equally many lit bands empty, every other rate more.
            const empty = (rate: number) => bandsWithoutBin(rate).filter((j) => levels[j] > -90).length;
            const least = Math.min(...candidateRates.map(empty));
            assert.deepEqual(candidateRates.filter((r) => empty(r) === least), tied);
            for (const held of candidateRates) {
                const layout = new SpectrumLayout();
                layout.update(music(held));
                assert.equal(layout.sampleRate, held);
                const expected = tied.includes(held) ? held : tied[0];
                assert.equal(layout.update(levels), expected !== held, `held ${held}`);
                assert.equal(layout.sampleRate, expected, `held ${held}`);
            }
        });
    }

    it("equally many empty bands read: the rate with fewer holes wins over an earlier one, also over the held", () => {
        // Bands 17 and 19 lit and 18 at the floor: at 44.1 kHz each owns a
        // bin, so 18 is a hole; 88.2 kHz gives 18 none.
        const levels = spectrum([13, 17, 19]);
        for (const held of [48000, 44100, 88200]) {
            const layout = new SpectrumLayout();
            layout.update(music(held));
            layout.update(levels);
            assert.equal(layout.sampleRate, 88200, `held ${held}`);
        }
    });
});

