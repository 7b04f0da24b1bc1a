// The analyser as drawn: read back from the canvas's pixels. Bands that own
// no FFT bin arrive at the floor; they carry no measurement and must not
// pull the line down, while a measured silence still reaches the floor.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage } from "./harness";

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
    page = await openPage(browser, { width: 1024, height: 768 });
});
after(async () => browser?.close());

// The top of what is drawn at each frequency (the spectra), skipping the flat 0 dB curve.
async function spectrumTop(frequencies: number[]): Promise<{ tops: number[]; floorY: number; levelY: (db: number) => number }> {
    const result = await page.evaluate(async (freqs) => {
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

    it("a floor reading is bridged where a band may own no bin and drawn at the floor elsewhere", async () => {
        await page.evaluate(() => (window as any).__mock.engine.stop());
        await clearBands();
        // Band 15 (about 52 Hz) owns no bin at 48 kHz; band 40 (1.6 kHz) always owns bins, so its floor is silence.
        const centre = (i: number) => 20 * Math.pow(1000, i / 63);
        const send = () => page.evaluate(() => {
            const levels = Array.from({ length: 64 }, (_, i) => (i === 15 || i === 40 ? -90 : -30));
            (window as any).__mock.emit("spectrumData", { input: levels, output: levels });
        });
        for (let i = 0; i < 3; ++i)
            await send();
        const { tops, levelY } = await spectrumTop([centre(15), centre(40), centre(30)]);
        assert.ok(Math.abs(tops[0] - levelY(-30)) <= 3, `no-bin band drawn at ${tops[0]}, measured neighbours at ${levelY(-30)}`);
        assert.ok(Math.abs(tops[2] - levelY(-30)) <= 3, `measured band at ${tops[2]}`);
        assert.ok(tops[1] > levelY(-60), `silent band drawn at ${tops[1]}, -60 dB is at ${levelY(-60)}`);
    });
});
