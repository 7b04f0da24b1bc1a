// Runs on its own (not beside the other browser tests) so its timing reflects the page, not its neighbours.
// The plug-in's timer sends its events about 30 times a second for as long as
// the window is open. Ten seconds of that must leave the page responsive:
// every event handled, little work per event, bounded memory for the log,
// and the controls still answering at the end.
//
// The page's cost is its renderer thread's CPU time (script, style, layout,
// canvas drawing), read from the browser's own counters in thread time: a
// busy machine stretches wall-clock durations (long tasks), not CPU time.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, CDPSession, Page } from "playwright-core";
import { launch, openPage, pageErrors } from "../browser/harness";

let browser: Browser;
let page: Page;
let cdp: CDPSession;

before(async () => {
    browser = await launch();
    page = await openPage(browser, { width: 1200, height: 800 });
    // The test sends the plug-in's events itself.
    await page.evaluate(() => (window as any).__mock.engine.stop());
    cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    await page.click(".mod-toggle");
    await page.click('.add-button[data-kind="lfo"]');
    await page.click('.add-button[data-kind="mseg"]');
    await page.waitForFunction(() => document.querySelectorAll(".mod-card").length === 2);
    await page.waitForTimeout(100);
});
after(async () => browser?.close());

interface StormResult {
    ticks: number;
    handled: number;
    longTasks: number[];
    framesBefore: number;
    framesAfter: number;
    logLines: number;
    nodesBefore: number;
    nodesAfter: number;
    drawMs: number;
}

async function counters(): Promise<Record<string, number>> {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
}

describe("events at 30 per second for ten seconds", () => {
    it("keeps the page responsive", async (t) => {
        // What the open window costs without events (the modulator cards' own timers), as the baseline.
        const idleStart = await counters();
        await page.waitForTimeout(3000);
        const idleEnd = await counters();
        const idlePerSecond = (name: string) => (idleEnd[name] - idleStart[name]) / (idleEnd.Timestamp - idleStart.Timestamp);
        const before = await counters();
        const result: StormResult = await page.evaluate(() => new Promise<StormResult>((resolve) => {
            const w = window as any;
            const mock = w.__mock;
            const longTasks: number[] = [];
            const stormStart = performance.now();
            new PerformanceObserver((list) => list.getEntries().forEach((e) => { longTasks.push(e.duration); (w.longTaskTimes ??= []).push(Math.round(e.startTime - stormStart)); })).observe({ type: "longtask", buffered: false });
            const framesBefore = w.vorq.eq.framesDrawn;
            const drawMsBefore = w.vorq.eq.drawMs;
            const handledBefore = w.vorq.events;
            const nodesBefore = document.getElementsByTagName("*").length;
            let ticks = 0;
            const timer = setInterval(() => {
                ticks++;
                const t = ticks / 30;
                // What the editor's timer sends on one tick: log lines, bands, a preset change now and then, spectra, two flags.
                mock.emit("backendLog", `Morph parameter changed: ${ticks % 128}`);
                mock.emit("backendLog", `Intensity parameter changed: ${(1 + Math.sin(t)).toFixed(2)}`);
                mock.emit("interpolatedState", Array.from({ length: 24 }, (_, i) => ({
                    freq: 30 * Math.pow(1.3, i) * (1 + 0.1 * Math.sin(t + i)), q: 0.7 + (i % 4) * 0.3,
                    gain: 9 * Math.sin(t * 2 + i), drive: (i % 3) * 0.4, satType: ["none", "tanh", "softclip", "hardclip", "tube"][i % 5] })));
                if (ticks % 45 === 0)
                    mock.emit("presetChanged", { name: "Basic 4-Band Morph", data: "{}" });
                const level = (i: number) => -20 - i * 0.6 + 8 * Math.sin(t * 3 + i / 3);
                mock.emit("spectrumData", { input: Array.from({ length: 64 }, (_, i) => level(i)), output: Array.from({ length: 64 }, (_, i) => level(i) - 2) });
                mock.emit("limiterActive", ticks % 20 < 10);
                mock.emit("bypassActive", false);
                mock.emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: ticks % 128 });
                if (ticks === 300) {
                    clearInterval(timer);
                    // Let the last frame and any queued work run.
                    setTimeout(() => requestAnimationFrame(() => resolve({
                        ticks, handled: w.vorq.events - handledBefore, longTasks, framesBefore, framesAfter: w.vorq.eq.framesDrawn,
                        logLines: w.vorq.log.lineCount, nodesBefore, nodesAfter: document.getElementsByTagName("*").length,
                        drawMs: w.vorq.eq.drawMs - drawMsBefore,
                    })), 100);
                }
            }, 33);
        }));

        const after = await counters();
        const seconds = after.Timestamp - before.Timestamp;
        // The events' share: what the storm cost beyond the idle window over the same time.
        const spent = (name: string) => Math.max(0, after[name] - before[name] - idlePerSecond(name) * seconds);
        assert.equal(result.ticks, 300);
        assert.equal(result.handled, 300 * 6 + Math.floor(300 / 45), "every event reached its handler");
        const worst = Math.max(0, ...result.longTasks);
        const frames = result.framesAfter - result.framesBefore;
        const cpuPerTick = (spent("ThreadTime") * 1000) / result.ticks;
        const scriptPerTick = (spent("ScriptDuration") * 1000) / result.ticks;
        const layoutsPerTick = spent("LayoutCount") / result.ticks;
        t.diagnostic(`idle ${(idlePerSecond("ThreadTime") * 1000 / 30).toFixed(2)} ms per 33 ms; events: CPU ${cpuPerTick.toFixed(2)} ms per tick (script ${scriptPerTick.toFixed(2)}, style ${(spent("RecalcStyleDuration") * 1000 / result.ticks).toFixed(2)}, `
                     + `layout ${(spent("LayoutDuration") * 1000 / result.ticks).toFixed(2)}), ${layoutsPerTick.toFixed(2)} layouts per tick; `
                     + `${frames} frames, ${(result.drawMs / Math.max(1, frames)).toFixed(2)} ms wall per EQ frame; `
                     + `wall clock, for the record: ${result.longTasks.length} tasks over 50 ms, longest ${worst.toFixed(0)} ms`);
        // A tick is 33 ms: to keep up the page must handle one in less, on one
        // core, with room to spare (about 14 ms here, most of it drawing the
        // display). Work that grows per event (a DOM rebuild, a relayout per
        // band, a redraw per event instead of per frame) goes past these bounds.
        assert.ok(cpuPerTick < 25, `${cpuPerTick.toFixed(2)} ms of the page's CPU per tick`);
        assert.ok(scriptPerTick < 12, `${scriptPerTick.toFixed(2)} ms of script per tick`);
        assert.ok(layoutsPerTick <= 2, `${layoutsPerTick.toFixed(2)} layouts per tick`);
        // Drawing follows frames, not events: at most one per tick, and it keeps going.
        assert.ok(frames >= 30 && frames <= result.ticks + 5, `${frames} frames for ${result.ticks} ticks`);
        assert.ok(result.logLines <= 500, `the log keeps at most 500 lines, has ${result.logLines}`);
        assert.ok(result.nodesAfter - result.nodesBefore <= 500 + 10, `DOM grew by ${result.nodesAfter - result.nodesBefore} elements`);

        // Still answering: a click right after the storm reaches the plug-in.
        await page.evaluate(() => (window as any).__mock.clear());
        await page.click('button[data-param="delta"]');
        const events = await page.evaluate(() => (window as any).__mock.relayEvents("__juce__toggledeltaToggle"));
        assert.deepEqual(events, [{ eventType: "valueChanged", value: true }]);
        assert.deepEqual(pageErrors(page), []);
    });
});
