// Renders the page with the mock plug-in at a few window sizes and writes
// PNGs into test-output/, for looking at the result.

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { frontendRoot, launch, openPage } from "../test/browser/harness";

const sizes = [
    { name: "default", width: 1024, height: 768, scale: 1 },
    { name: "small", width: 500, height: 300, scale: 1 },
    { name: "hidpi", width: 1000, height: 600, scale: 2 },
];

const out = join(frontendRoot, "test-output");
mkdirSync(out, { recursive: true });
const browser = await launch();
try {
    for (const size of sizes) {
        const page = await openPage(browser, size);
        await page.evaluate(() => {
            const mock = (window as any).__mock;
            const points = [
                { freq: 90, q: 0.9, gain: 4.5, drive: 0.9, satType: "tube" },
                { freq: 480, q: 1.3, gain: -3, drive: 0, satType: "none" },
                { freq: 1900, q: 1.0, gain: 3.5, drive: 0.4, satType: "tanh" },
                { freq: 7800, q: 0.8, gain: -4.5, drive: 0.2, satType: "softclip" },
            ];
            mock.emit("interpolatedState", points);
            const level = (i: number, tilt: number) => Math.max(-90, -30 - 22 * Math.abs(Math.sin(i / 9)) - i * tilt + 6 * Math.sin(i * 1.7));
            mock.emit("spectrumData", { input: Array.from({ length: 64 }, (_, i) => level(i, 0.45)), output: Array.from({ length: 64 }, (_, i) => level(i, 0.35) + 2) });
            mock.emit("presetChanged", { name: "Basic 4-Band Morph", data: JSON.stringify({ preset: { name: "Basic 4-Band Morph", categoryPath: ["General"], numPoints: 4, states: [[], [], [], [], []] } }) });
            mock.emit("limiterActive", true);
            mock.emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 48 });
            mock.emit("__juce__togglehighpassEnabledToggle", { eventType: "valueChanged", value: true });
            for (const line of ["Preset loaded: Basic 4-Band Morph", "Morph parameter changed: 48"])
                mock.emit("backendLog", line);
        });
        await page.click(".mod-toggle");
        await page.click('[data-kind="lfo"].add-button');
        await page.click('[data-kind="steps"].add-button');
        await page.waitForTimeout(300);
        await page.screenshot({ path: join(out, `${size.name}.png`) });
        if (size.name === "default") {
            await page.click(".mod-toggle");
            await page.click(".preset-button");
            await page.screenshot({ path: join(out, "presets.png") });
            await page.keyboard.press("Escape");
            await page.click(".edit-toggle");
            await page.click('.edit-start button:has-text("Edit a copy")');
            await page.waitForTimeout(200);
            await page.click('.state-tab[data-index="1"]');
            await page.waitForTimeout(200);
            await page.screenshot({ path: join(out, "editing.png") });
        }
        await page.context().close();
    }
} finally {
    await browser.close();
}
console.log(`screenshots in ${out}`);
