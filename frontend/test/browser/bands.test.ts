// The curve follows what the plug-in plays: Morph and Intensity moved on the
// page reach the mock plug-in, whose engine interpolates the preset and sends
// the bands back; the page draws those, not its own idea of them.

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

const shown = () => page.evaluate(() => (window as any).vorq.eq.displayedPoints.map((p: any) => [Math.round(p.freq), Math.round(p.gain * 10) / 10, p.satType]));

async function until(expected: unknown[]): Promise<void> {
    await page.waitForFunction((want) => JSON.stringify((window as any).vorq.eq.displayedPoints
        .map((p: any) => [Math.round(p.freq), Math.round(p.gain * 10) / 10, p.satType])) === JSON.stringify(want), expected, { timeout: 5000 })
        .catch(async () => assert.deepEqual(await shown(), expected));
}

describe("bands from the plug-in", () => {
    it("Morph, Intensity and Scale moved on the page change the bands the plug-in sends and the page draws", async () => {
        // "Basic 4-Band Morph": three states; Morph at the end plays the last one.
        await page.focus(".morph-track");
        await page.keyboard.press("End");
        await until([[80, 6, "tube"], [450, -2, "none"], [1800, 3, "tanh"], [7500, -6, "none"]]);
        assert.ok(await page.evaluate(() => (window as any).vorq.eq.responseAt(80)) > 4, "the curve rises at band 1");

        // Back to the first state, then Intensity at its top (3x).
        await page.keyboard.press("Home");
        await until([[100, 0, "none"], [500, 4, "tanh"], [2000, -5, "none"], [8000, 2, "softclip"]]);

        await page.focus('.knob[data-param="gainScale"] .knob-dial');
        await page.keyboard.press("End");
        await until([[100, 0, "none"], [500, 12, "tanh"], [2000, -15, "none"], [8000, 6, "softclip"]]);

        // C Major moves 500 Hz to B (493.9 Hz) and 2000 Hz to B (1975.5 Hz).
        await page.selectOption('select[data-param="scaleType"]', "1");
        await until([[98, 0, "none"], [494, 12, "tanh"], [1976, -15, "none"], [7902, 6, "softclip"]]);
    });
});
