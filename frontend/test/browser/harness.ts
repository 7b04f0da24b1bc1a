// Opens the built page in Debian's Chromium with the mock plug-in installed.

import { Browser, Page, chromium } from "playwright-core";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { installMockEngine } from "./mockEngine";
import { freeFunctions, installMockPlugin, proFunctions, sliderRelays, toggleRelays } from "./mockPlugin";

// The compiled tests live somewhere below frontend/; find it by its package file.
function findRoot(): string {
    let dir = dirname(fileURLToPath(import.meta.url));
    while (!existsSync(join(dir, "package.json")) && dirname(dir) !== dir)
        dir = dirname(dir);
    return dir;
}

export const frontendRoot = findRoot();
export const pageUrl = pathToFileURL(join(frontendRoot, "dist", "index.html")).href;

export async function launch(): Promise<Browser> {
    const executablePath = process.env.VORQ_CHROMIUM ?? "/usr/bin/chromium";
    if (!existsSync(executablePath))
        throw new Error(`Chromium not found at ${executablePath} (apt-get install chromium)`);
    return chromium.launch({ executablePath, args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--force-color-profile=srgb"] });
}

export interface OpenOptions {
    isPro?: boolean;
    width?: number;
    height?: number;
    scale?: number;
    withoutBridge?: boolean;
}

export async function openPage(browser: Browser, options: OpenOptions = {}): Promise<Page> {
    const context = await browser.newContext({
        viewport: { width: options.width ?? 1024, height: options.height ?? 768 },
        deviceScaleFactor: options.scale ?? 1,
    });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    (page as unknown as { pageErrors: string[] }).pageErrors = errors;
    if (!options.withoutBridge) {
        const isPro = options.isPro ?? true;
        await page.addInitScript(installMockEngine);
        await page.addInitScript(installMockPlugin, {
            isPro, functions: isPro ? proFunctions : freeFunctions, sliders: sliderRelays, toggles: toggleRelays,
        });
    }
    await reload(page);
    return page;
}

// Loads the page again: a fresh mock plug-in and a fresh page state, without
// the cost of a new browser context.
export async function reload(page: Page): Promise<void> {
    await page.goto(pageUrl);
    await page.waitForFunction(() => Boolean((window as unknown as { vorq?: unknown }).vorq));
    // Let the start-up calls settle.
    await page.waitForFunction(() => document.querySelectorAll(".preset-name").length > 0);
    await page.waitForTimeout(50);
}

// Pro: starts a new working preset from the Edit panel and waits for the editor.
export async function startNewPreset(page: Page, name: string, points?: string): Promise<void> {
    await page.click(".edit-toggle");
    await page.fill(".new-name", name);
    if (points !== undefined)
        await page.fill(".new-points", points);
    await page.click('.edit-start button:has-text("Create")');
    await page.waitForSelector(".edit-bar:not([hidden])");
}

// The widest values a band's fields show (frequency, gain, Q, drive) and its
// widest saturation name.
export const widestBand = { freq: 12345, gain: -23.5, q: 12.35, drive: 2.75, satType: "softclip" };

// Pro, editing: picks band 3 from the keyboard and types the widest values into its fields.
export async function giveBand3TheWidestValues(page: Page): Promise<void> {
    await page.focus(".eq-canvas");
    for (let i = 0; i < 3; ++i)
        await page.keyboard.press("]");
    await page.waitForFunction(() => document.querySelector(".inspector-title")?.textContent === "Band 3");
    const inputs = page.locator(".point-inspector input");
    for (const [i, value] of [widestBand.freq, widestBand.gain, widestBand.q, widestBand.drive].entries()) {
        await inputs.nth(i).fill(String(value));
        await inputs.nth(i).press("Tab");
    }
    await page.locator(".point-inspector select").selectOption(widestBand.satType);
}

export function pageErrors(page: Page): string[] {
    return (page as unknown as { pageErrors: string[] }).pageErrors;
}
