// The analyser as drawn: read back from the canvas's pixels. Each level is
// drawn at the frequency its FFT bins measure at the host's rate; bands that
// own no bin arrive at the floor and carry no measurement, the band of bin 0
// holds DC, not audio, and a measured silence reaches the floor.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, reload } from "./harness";
import type { MockSignal } from "./mockEngine";

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
    page = await openPage(browser, { width: 1024, height: 768 });
});
after(async () => browser?.close());

// The top of what is drawn at each frequency (the spectra), skipping the flat 0 dB curve.
async function spectrumTop(frequencies: number[], on = page): Promise<{ tops: number[]; floorY: number; levelY: (db: number) => number }> {
    const result = await on.evaluate(async (freqs) => {
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const eq = (window as any).vorq.eq;
        const canvas = document.querySelector(".eq-canvas") as HTMLCanvasElement;
        const ratio = canvas.width / canvas.clientWidth;
        const image = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height);
        const zero = eq.yOf(0) * ratio;
        const tops = freqs.map((f) => {
            const x = Math.round(eq.xOf(f) * ratio);
            for (let y = 0; y < canvas.height; ++y)
                if (Math.abs(y - zero) > 6 * ratio && image.data[(y * canvas.width + x) * 4 + 3] > 8)
                    return y / ratio;
            return canvas.height / ratio;
        });
        return { tops, levels: [0, -10, -20, -30, -40, -50, -60, -70, -80, -90].map((db) => eq.spectrumY(db)) };
    }, frequencies);
    return { tops: result.tops, floorY: result.levels[9], levelY: (db: number) => result.levels[Math.round(-db / 10)] };
}

const clearBands = () => page.evaluate(() => (window as any).__mock.emit("interpolatedState", []));

describe("spectrum display", () => {
    it("a steady 60 Hz tone from the plug-in at 48 kHz draws one smooth hill, not a comb", async () => {
        await clearBands();
        const levels = await page.evaluate(async () => {
            await new Promise((resolve) => setTimeout(resolve, 200));
            return (window as any).__mock.engine.spectra().input as number[];
        });
        // What the mock sends: the bands without a bin at the floor among the lowest.
        assert.deepEqual(levels.slice(0, 20).map((v, i) => (v === -90 ? i : -1)).filter((i) => i >= 0), [0, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 15, 18]);
        const freqs = Array.from({ length: 120 }, (_, i) => 21 * Math.pow(200 / 21, i / 119));
        const { tops } = await spectrumTop(freqs);
        const peak = tops.indexOf(Math.min(...tops));
        assert.ok(freqs[peak] > 40 && freqs[peak] < 90, `hill at ${freqs[peak].toFixed(0)} Hz`);
        // Rising to the tone and falling after it; a dip of more than 2 px is a spike.
        const dips = tops.flatMap((y, i) => {
            if (i === 0)
                return [];
            const worse = i <= peak ? y - tops[i - 1] : tops[i - 1] - y;
            return worse > 2 ? [`${freqs[i].toFixed(0)} Hz: ${tops[i - 1].toFixed(0)} -> ${y.toFixed(0)}`] : [];
        });
        assert.deepEqual(dips, []);
    });

    it("a band that owns no bin does not pull the line down; a measured band at the floor does", async () => {
        await page.evaluate(() => (window as any).__mock.engine.stop());
        await clearBands();
        // What the plug-in sends at 48 kHz, with band 40 (1.6 kHz, always its own bins) silent.
        // Band 15 owns no bin at 48 kHz and arrives at the floor under the tone.
        const send = () => page.evaluate(() => {
            const engine = (window as any).__mock.engine;
            const levels = engine.analyse(engine.synthesise({ tones: [{ freq: 60, db: -12 }], noiseDb: -30 }, 48000), 48000);
            levels[40] = -90;
            (window as any).__mock.emit("spectrumData", { input: levels, output: levels });
            return levels[15];
        });
        for (let i = 0; i < 3; ++i)
            assert.equal(await send(), -90);
        const drawnAt = (band: number) => page.evaluate((b) => (window as any).vorq.eq.spectrumLayout.frequencies[b], band);
        const centre = (i: number) => 20 * Math.pow(1000, i / 63);
        const { tops, levelY } = await spectrumTop([centre(15), await drawnAt(40)]);
        assert.ok(tops[0] < levelY(-70), `no-bin band's place drawn at ${tops[0]}, -70 dB is at ${levelY(-70)}`);
        assert.ok(tops[1] > levelY(-60), `silent band drawn at ${tops[1]}, -60 dB is at ${levelY(-60)}`);
    });
});

// A page whose mock plug-in runs at a rate and sends the spectra of a signal
// (with every band whose bins all lie below silentBelowHz at the floor, as a
// high-passed source gives); resolves once a frame drawn from them is shown.
interface Scene { rate: number; signal: MockSignal; silentBelowHz?: number; isPro?: boolean }

async function show(scene: Scene): Promise<Page> {
    const shown = await openPage(browser, { width: 1024, height: 768, isPro: scene.isPro ?? true });
    await shown.addInitScript((s: Scene) => {
        const engine = (window as any).__mockEngine;
        engine.sampleRate = s.rate;
        engine.signal = s.signal;
        const below = s.silentBelowHz;
        if (below !== undefined) {
            const spectra = engine.spectra.bind(engine);
            const first = engine.bandBins(s.rate) as number[];
            const quiet = (levels: number[]) => levels.map((v, j) => (((j < 63 ? first[j + 1] : 1024) - 1) * s.rate / 2048 < below ? -90 : v));
            engine.spectra = () => {
                const { input, output } = spectra();
                return { input: quiet(input), output: quiet(output) };
            };
        }
    }, scene);
    await reload(shown);
    await shown.evaluate(() => (window as any).__mock.emit("interpolatedState", []));
    await shown.waitForFunction(() => {
        const eq = (window as any).vorq.eq;
        return eq.hasSpectrum && eq.displayedPoints.length === 0;
    });
    const drawn = await shown.evaluate(() => (window as any).vorq.eq.framesDrawn);
    await shown.waitForFunction((n) => (window as any).vorq.eq.framesDrawn > n, drawn);
    return shown;
}

const probes = (from: number, to: number, count: number) => Array.from({ length: count }, (_, i) => from * Math.pow(to / from, i / (count - 1)));
const octaves = (a: number, b: number) => Math.abs(Math.log2(a / b));

describe("spectrum display at the host's rate", () => {
    // [rate, FFT bin of the tone, edition]
    const tones: [number, number, boolean][] = [
        [44100, 1, true], [44100, 3, true], [48000, 1, true], [48000, 3, true], [44100, 3, false], [48000, 3, false],
    ];
    for (const [rate, bin, isPro] of tones) {
        const freq = (bin * rate) / 2048;
        it(`${isPro ? "Pro" : "Free"}, ${rate / 1000} kHz: a tone on bin ${bin} (${freq.toFixed(1)} Hz) peaks where it is, not at its band's nominal centre`, async () => {
            const shown = await show({ rate, isPro, signal: { tones: [{ freq, db: -12 }], noiseDb: -30 } });
            try {
                assert.equal(await shown.evaluate(() => (window as any).vorq.eq.spectrumRate), rate, "the rate read from the spectra");
                const freqs = probes(20, 400, 240);
                const { tops } = await spectrumTop(freqs, shown);
                // The highest stretch of the line (held flat to the edge when it is the lowest band) ends at the tone.
                const highest = Math.min(...tops);
                const last = tops.length - 1 - [...tops].reverse().findIndex((y) => y <= highest + 1);
                const first = tops.findIndex((y) => y <= highest + 1);
                assert.ok(freqs[first] <= freq * 1.07 && octaves(freqs[last], freq) < 0.1,
                          `highest from ${freqs[first].toFixed(1)} to ${freqs[last].toFixed(1)} Hz`);
            } finally {
                await shown.context().close();
            }
        });
    }

    for (const rate of [44100, 48000]) {
        it(`${rate / 1000} kHz: a DC offset is not drawn as audio at the low end`, async () => {
            const shown = await show({ rate, signal: { tones: [{ freq: 1000, db: -20 }], noiseDb: -30, dc: 0.5 } });
            try {
                const levels = await shown.evaluate((r) => {
                    const e = (window as any).__mock.engine;
                    const y = (db: number) => (window as any).vorq.eq.spectrumY(db);
                    const input = e.spectra().input as number[];
                    const first = e.bandBins(r) as number[];
                    const dcBand = first.findIndex((b, j) => b === 0 && first[j + 1] > 0);
                    // The band of the lowest audio bin: the level the left edge may show.
                    const lowest = first.findIndex((b, j) => b >= 1 && first[j + 1] > b);
                    return { dc: input[dcBand], audio: input[lowest], dcY: y(input[dcBand]), audioY: y(input[lowest]) };
                }, rate);
                assert.ok(levels.dc > levels.audio + 15, `the fixture: DC ${levels.dc} dB over audio ${levels.audio} dB`);
                const { tops } = await spectrumTop([20, 21], shown);
                for (const top of tops)
                    assert.ok(Math.abs(top - levels.audioY) < 3, `left edge at ${top}: DC is at ${levels.dcY}, the lowest audio at ${levels.audioY}`);
            } finally {
                await shown.context().close();
            }
        });

        it(`${rate / 1000} kHz: silence below 180 Hz falls to the floor, no shelf`, async () => {
            const shown = await show({ rate, signal: { tones: [{ freq: 1000, db: -20 }], noiseDb: -20 }, silentBelowHz: 180 });
            try {
                const { tops, floorY, levelY } = await spectrumTop([...probes(20, 120, 12), 600], shown);
                const low = tops.slice(0, -1);
                assert.ok(low.every((y) => y >= floorY - 3), `drawn over the floor below 120 Hz: ${low.map((y) => (floorY - y).toFixed(0)).join(", ")} px`);
                assert.ok(tops.at(-1)! < levelY(-70), "and the sound above it is drawn");
            } finally {
                await shown.context().close();
            }
        });
    }
});
