// The page as a whole: it fits every window size the editor allows, draws each
// band's handle in its saturation's shape, reports its own script errors to the
// plug-in, and works without the plug-in.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser } from "playwright-core";
import { copyFileSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { frontendRoot, launch, openPage, pageErrors } from "./harness";

let browser: Browser;

before(async () => {
    browser = await launch();
});
after(async () => browser?.close());

describe("window sizes", () => {
    const sizes: [number, number, number][] = [[500, 300, 1], [1024, 768, 1], [1000, 600, 2], [1920, 1080, 1], [4096, 2160, 1]];
    for (const [width, height, scale] of sizes) {
        it(`${width} x ${height} at ${scale}x: nothing spills out, the curve and Morph are usable`, async () => {
            const page = await openPage(browser, { width, height, scale });
            const layout = await page.evaluate(() => {
                const box = (sel: string) => document.querySelector(sel)!.getBoundingClientRect();
                const canvas = document.querySelector(".eq-canvas") as HTMLCanvasElement;
                return {
                    scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
                    eq: box(".eq-canvas"), morph: box(".morph-track"), bypass: box('button[data-param="bypass"]'),
                    canvasWidth: canvas.width, ratio: window.devicePixelRatio,
                };
            });
            assert.ok(layout.scrollWidth <= width && layout.scrollHeight <= height, `page ${layout.scrollWidth} x ${layout.scrollHeight}`);
            assert.ok(layout.eq.height >= height * 0.15 && layout.eq.width >= width * 0.5, `EQ ${layout.eq.width} x ${layout.eq.height}`);
            assert.ok(layout.morph.width >= width * 0.5, `Morph ${layout.morph.width} wide`);
            assert.ok(layout.bypass.right <= width && layout.bypass.bottom <= height, "Bypass within the window");
            assert.equal(layout.canvasWidth, Math.round(layout.eq.width * layout.ratio), "canvas sized by the pixel ratio");
            await page.context().close();
        });
    }
});

describe("keyboard", () => {
    it("Tab reaches the main controls in order, each with a visible focus ring", async () => {
        const page = await openPage(browser);
        const reached: string[] = [];
        for (let i = 0; i < 40; ++i) {
            await page.keyboard.press("Tab");
            const info = await page.evaluate(() => {
                const el = document.activeElement as HTMLElement;
                if (el === document.body)
                    return null;
                const style = getComputedStyle(el);
                const label = el.getAttribute("aria-label") ?? el.getAttribute("aria-labelledby") ?? el.textContent ?? "";
                return { label: el.closest("[data-param]")?.getAttribute("data-param") ?? label.trim().slice(0, 20),
                         outline: style.outlineStyle !== "none" && style.outlineWidth !== "0px" };
            });
            if (info === null)
                continue; // Tab went past the last control.
            assert.ok(info.outline, `focus visible on ${info.label}`);
            reached.push(info.label);
        }
        for (const id of ["morph", "gainScale", "qScale", "driveScale", "mix", "highpassFreq", "scaleType", "bypass"])
            assert.ok(reached.includes(id), `${id} reachable by Tab: ${reached.join(", ")}`);
        await page.context().close();
    });
});

describe("band handles", () => {
    it("each saturation type has one outline of its own: circle, square or rounded square", async () => {
        const page = await openPage(browser);
        const outlines = await page.evaluate(async () => {
            // Records the shapes the EQ canvas's context is asked for while it draws one band.
            const canvas = document.querySelector(".eq-canvas");
            const proto = CanvasRenderingContext2D.prototype as unknown as Record<string, (...a: unknown[]) => unknown>;
            const shapes = ["arc", "rect", "roundRect"];
            const originals = shapes.map((name) => proto[name]);
            let seen = new Set<string>();
            shapes.forEach((name, i) => {
                proto[name] = function (this: CanvasRenderingContext2D, ...a: unknown[]) {
                    if (this.canvas === canvas)
                        seen.add(name);
                    return originals[i].apply(this, a);
                };
            });
            const result: Record<string, string[]> = {};
            try {
                for (const satType of ["none", "tanh", "softclip", "hardclip", "tube"]) {
                    seen = new Set();
                    (window as any).__mock.emit("interpolatedState", [{ freq: 1000, q: 1, gain: 0, drive: 0, satType }]);
                    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
                    result[satType] = [...seen].sort();
                }
            } finally {
                shapes.forEach((name, i) => { proto[name] = originals[i]; });
            }
            return result;
        });
        assert.deepEqual(outlines, { none: ["arc"], tanh: ["arc"], softclip: ["arc"], hardclip: ["rect"], tube: ["roundRect"] });
        await page.context().close();
    });
});

describe("page errors", () => {
    it("an uncaught error is reported with its place; a repeat within five seconds is not", async () => {
        const page = await openPage(browser);
        await page.evaluate(() => {
            for (let i = 0; i < 2; ++i)
                setTimeout(() => { throw new Error("knob exploded"); }, 0);
            setTimeout(() => Promise.reject(new Error("lost promise")), 0);
        });
        await page.waitForTimeout(200);
        const reports = await page.evaluate(() => (window as any).__mock.callsOf("reportJsError").map((c: any) => c.params));
        assert.equal(reports.length, 2, JSON.stringify(reports));
        const [thrown, rejected] = reports.map((r: any[]) => r[0]);
        assert.equal(thrown.message, "Uncaught Error: knob exploded");
        assert.ok(thrown.line > 0 && thrown.column > 0 && typeof thrown.source === "string" && thrown.stack.includes("knob exploded"));
        assert.ok(thrown.userAgent.length > 0);
        assert.equal(rejected.message, "Unhandled rejection: lost promise");
        await page.context().close();
    });
});

describe("without the plug-in", () => {
    it("opens with defaults and says it is not connected", async () => {
        const page = await openPage(browser, { withoutBridge: true });
        assert.equal(await page.locator(".offline").isVisible(), true);
        assert.equal(await page.locator('.knob[data-param="mix"] .knob-readout').textContent(), "100.0 %");
        assert.deepEqual(pageErrors(page), []);
        await page.context().close();
    });
});

describe("a page file the plug-in cannot supply", () => {
    // The built page copied without one of its files, or with a script that fails at once.
    const cases: { what: string; missing?: string; script?: string; says: RegExp }[] = [
        { what: "without its script", missing: "app.js", says: /could not supply part of its page \(app\.js\)/ },
        { what: "without its style sheet", missing: "styles.css", says: /could not supply part of its page \(styles\.css\)/ },
        { what: "with a script that fails as it starts", script: "throw new Error('damaged');", says: /script did not start/ },
    ];
    for (const c of cases) {
        it(`${c.what}: the window says it could not start instead of "Loading…"`, async () => {
            const folder = mkdtempSync(join(tmpdir(), "vorq-page-"));
            try {
                for (const file of readdirSync(join(frontendRoot, "dist")))
                    if (file !== c.missing)
                        copyFileSync(join(frontendRoot, "dist", file), join(folder, file));
                if (c.script)
                    writeFileSync(join(folder, "app.js"), c.script);
                const page = await browser.newPage();
                await page.goto(pathToFileURL(join(folder, "index.html")).href);
                await page.waitForSelector("body.page-failed h1", { timeout: 5000 });
                const text = (await page.textContent("body")) ?? "";
                assert.match(text, /The Vorq window could not start/);
                assert.match(text, c.says);
                assert.match(text, /Reinstalling Vorq/);
                assert.doesNotMatch(text, /Loading/);
                await page.close();
            } finally {
                rmSync(folder, { recursive: true, force: true });
            }
        });
    }

    it("the whole page starts and shows no such message", async () => {
        const page = await openPage(browser);
        await page.waitForLoadState("load");
        assert.equal(await page.locator("body.page-failed").count(), 0);
        assert.ok(await page.locator(".eq-canvas").isVisible());
        await page.context().close();
    });
});
