// The window read at the sizes producers use: no text too small to read,
// every control named on screen or in its tooltip, nothing on top of anything
// else, nothing cut off, and a large window used for larger controls. A PNG
// of each size goes into test-output/ for a person to look at.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { frontendRoot, giveBand3TheWidestValues, launch, openPage, pageErrors, widestBand } from "./harness";
import { params } from "../../src/model/params";

let browser: Browser;
const out = join(frontendRoot, "test-output");

before(async () => {
    browser = await launch();
    mkdirSync(out, { recursive: true });
    // A size that fails writes no picture: none of an earlier run may stand in for it.
    for (const file of readdirSync(out))
        if (/^(window|editing|sidebar)-\d+x\d+\.png$/.test(file))
            rmSync(join(out, file));
});
after(async () => browser?.close());

interface Box { left: number; top: number; right: number; bottom: number }
interface Leaf { what: string; box: Box; font: number; clipped: boolean; hiddenBy: string | null }

// Everything a person reads or operates, with its box on screen: text by the
// box of its glyphs, controls by their own box.
async function leaves(page: Page): Promise<Leaf[]> {
    return page.evaluate(() => {
        const visible = (el: Element) => {
            const style = getComputedStyle(el);
            const r = el.getBoundingClientRect();
            return style.visibility !== "hidden" && Number(style.opacity) > 0.05 && r.width > 0 && r.height > 0
                && (el as HTMLElement).closest("[hidden]") === null
                && (el.closest("details:not([open])") === null || el.closest("summary") !== null);
        };
        const name = (el: Element) => {
            const cls = typeof el.className === "string" && el.className ? "." + el.className.split(" ").join(".") : "";
            return `${el.tagName.toLowerCase()}${cls} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 24)}"`;
        };
        const boxOf = (r: DOMRect) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        // The nearest ancestor that clips, and whether it hides part of the box.
        const hiddenBy = (el: Element, box: { left: number; top: number; right: number; bottom: number }) => {
            if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5)
                return "the window";
            for (let a = el.parentElement; a; a = a.parentElement) {
                const style = getComputedStyle(a);
                if (style.overflowX === "visible" && style.overflowY === "visible")
                    continue;
                const r = a.getBoundingClientRect();
                if (box.left < r.left - 0.5 || box.right > r.right + 0.5 || box.top < r.top - 0.5 || box.bottom > r.bottom + 0.5)
                    return name(a);
            }
            return null;
        };
        const result: { what: string; box: { left: number; top: number; right: number; bottom: number }; font: number; clipped: boolean; hiddenBy: string | null }[] = [];
        const controls = "button, select, input, [role=slider], .knob-dial";
        for (const el of document.querySelectorAll("body *")) {
            if (el.closest("svg") || el instanceof HTMLCanvasElement || !visible(el))
                continue;
            const control = el.matches(controls);
            const texts = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && (n.textContent ?? "").trim() !== "");
            if (!control && texts.length === 0)
                continue;
            let box = boxOf(el.getBoundingClientRect());
            if (!control) {
                const range = document.createRange();
                range.selectNodeContents(el);
                const r = [...texts].map((t) => { range.selectNodeContents(t); return range.getBoundingClientRect(); })
                    .reduce((a, b) => ({ left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) }),
                            { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity });
                box = r;
            }
            const clipped = (el instanceof HTMLInputElement && ["text", "number", "search"].includes(el.type)) || getComputedStyle(el).textOverflow === "ellipsis"
                ? el.scrollWidth > el.clientWidth + 1 : false;
            result.push({ what: name(el), box, font: parseFloat(getComputedStyle(el).fontSize), clipped, hiddenBy: hiddenBy(el, box) });
        }
        return result;
    });
}

const overlap = (a: Box, b: Box) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
const contains = (a: Box, b: Box) => a.left <= b.left + 0.5 && a.top <= b.top + 0.5 && a.right >= b.right - 0.5 && a.bottom >= b.bottom - 0.5;

function collisions(items: Leaf[]): string[] {
    const found: string[] = [];
    for (let i = 0; i < items.length; ++i)
        for (let j = i + 1; j < items.length; ++j) {
            const [a, b] = [items[i], items[j]];
            // Text inside its own control (a button's label) is not a collision.
            if (overlap(a.box, b.box) && !contains(a.box, b.box) && !contains(b.box, a.box))
                found.push(`${a.what} over ${b.what}`);
        }
    return found;
}

// Drawn labels hold no controls: any two that meet collide, the same box too.
function drawnCollisions(items: { what: string; box: Box }[]): string[] {
    const found: string[] = [];
    for (let i = 0; i < items.length; ++i)
        for (let j = i + 1; j < items.length; ++j)
            if (overlap(items[i].box, items[j].box))
                found.push(`${items[i].what} over ${items[j].what}`);
    return found;
}

async function labelsOnTheDisplay(page: Page) {
    return page.evaluate(() => {
        const eq = (window as any).vorq.eq;
        const canvas = document.querySelector(".eq-canvas")!.getBoundingClientRect();
        const overlays = [...document.querySelectorAll(".eq-range, .sat-legend, .eq-readout")]
            .filter((el) => getComputedStyle(el).display !== "none" && el.getBoundingClientRect().width > 0)
            .map((el) => ({ what: el.className, box: el.getBoundingClientRect().toJSON() }));
        return {
            font: eq.labelFontPx as number,
            handle: eq.handleRadius as number,
            canvas: canvas.toJSON(),
            labels: (eq.labels as { kind: string; text: string; x: number; y: number; width: number; height: number }[]).map((l) => ({
                what: `${l.kind} label "${l.text}"`, text: l.text, kind: l.kind,
                box: { left: canvas.left + l.x, top: canvas.top + l.y, right: canvas.left + l.x + l.width, bottom: canvas.top + l.y + l.height },
            })),
            overlays,
        };
    });
}

// Menus narrower than their longest choice: each visible select against the
// width it takes when left to size itself.
async function narrowMenus(page: Page): Promise<string[]> {
    return page.evaluate(() => [...document.querySelectorAll("select")].filter((el) => el.getBoundingClientRect().width > 0
                                                                              && el.closest("[hidden]") === null).flatMap((el) => {
        const free = el.cloneNode(true) as HTMLSelectElement;
        free.style.cssText = "position: absolute; left: 0; top: 0; width: auto; min-width: 0; max-width: none; flex: none; visibility: hidden";
        el.parentElement!.append(free);
        const needs = free.getBoundingClientRect().width;
        free.remove();
        const has = el.getBoundingClientRect().width;
        return has + 0.5 < needs ? [`${el.getAttribute("aria-label") ?? el.id} is ${has.toFixed(0)} px, its choices need ${needs.toFixed(0)}`] : [];
    }));
}

// The checks of the display's drawn labels: none over another or over the
// buttons on the display, all inside it, both scales there.
function checkDisplayLabels(display: Awaited<ReturnType<typeof labelsOnTheDisplay>>, when: string): void {
    assert.deepEqual(drawnCollisions([...display.labels, ...display.overlays]), [], `display labels and the buttons over them ${when}`);
    for (const l of display.labels)
        assert.ok(contains(display.canvas, l.box), `${l.what} inside the display ${when}`);
    const frequencies = display.labels.filter((l) => l.kind === "frequency").map((l) => l.text);
    assert.ok(frequencies.includes("20 Hz") && frequencies.includes("20 kHz"), frequencies.join(", "));
    for (const text of frequencies)
        assert.match(text, /^(20|50|100|200|500) Hz$|^(1|2|5|10|20) kHz$/);
    assert.ok(display.labels.filter((l) => l.kind === "level").length >= 2, `the analyser has a scale ${when}`);
    assert.ok(display.labels.filter((l) => l.kind === "gain").length >= 3, `the curve has a scale ${when}`);
}

// Pro: edits a copy of the preset with band 3 picked from the keyboard and
// given the widest values its fields show, and checks what editing shows: the
// whole name, every field's whole value, the menus, the display's labels, and
// a plot that keeps most of the height it has outside the editor.
async function editBand3(page: Page, plotOutside: number, screenshot?: string): Promise<void> {
    await page.click(".edit-toggle");
    await page.click('.edit-start button:has-text("Edit a copy")');
    await page.waitForSelector(".edit-bar:not([hidden])");
    const title = await page.evaluate(() => {
        const input = document.querySelector(".edit-title") as HTMLInputElement;
        return { value: input.value, scroll: input.scrollWidth, client: input.clientWidth };
    });
    assert.equal(title.value, "Basic 4-Band Morph");
    assert.ok(title.scroll <= title.client, `the name needs ${title.scroll} px, the field shows ${title.client}`);

    await giveBand3TheWidestValues(page);
    await page.waitForFunction((want) => {
        const p = (window as any).vorq.editor.workingPreset.states[0][2];
        return p.freq === want.freq && p.gain === want.gain && p.q === want.q && p.drive === want.drive && p.satType === want.satType;
    }, widestBand);
    if (screenshot)
        await page.screenshot({ path: screenshot });

    const editing = await leaves(page);
    assert.deepEqual(editing.filter((l) => l.font < 9).map((l) => `${l.what} ${l.font} px`), [], "text below 9 px while editing");
    assert.deepEqual(editing.filter((l) => l.clipped || l.hiddenBy !== null).map((l) => `${l.what} (${l.clipped ? "clipped" : "hidden by " + l.hiddenBy})`),
                     [], "cut off while editing");
    assert.deepEqual(collisions(editing), [], "on top of each other while editing");
    const fields = await page.evaluate(() => [...document.querySelectorAll<HTMLInputElement>(".point-inspector input")]
        .map((el) => ({ what: `${el.getAttribute("aria-label")} "${el.value}"`, scroll: el.scrollWidth, client: el.clientWidth })));
    assert.equal(fields.length, 4, "the band's fields");
    assert.deepEqual(fields.filter((f) => f.scroll > f.client).map((f) => `${f.what} needs ${f.scroll} px, shows ${f.client}`), [],
                     "fields that do not show their whole value");
    assert.deepEqual(await narrowMenus(page), [], "menus narrower than their choices while editing");
    checkDisplayLabels(await labelsOnTheDisplay(page), "while editing");
    const plot = await page.evaluate(() => (window as any).vorq.eq.plotHeight as number);
    assert.ok(plot >= plotOutside * 0.6, `the plot is ${plot.toFixed(0)} px high while editing, ${plotOutside.toFixed(0)} px outside`);
    assert.ok(plot >= 72, `the plot is ${plot.toFixed(0)} px high while editing`);
}

const sizes: [number, number][] = [[500, 300], [1024, 768], [1280, 800], [2560, 1440]];

describe("readable at every size", () => {
    for (const [width, height] of sizes) {
        for (const isPro of [true, false]) {
            it(`${isPro ? "Pro" : "Free"} ${width} x ${height}: text of 9 px or more, named controls, no collision, nothing cut off`, async () => {
                const page = await openPage(browser, { width, height, isPro });
                // Morph moved by the host: the plug-in sends the bands at the new position.
                await page.evaluate(() => {
                    const mock = (window as any).__mock;
                    mock.params.morphSlider.value = 48;
                    mock.emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 48 });
                });
                // Band 1 sits at 100 Hz at Morph 0 and above it at 48.
                await page.waitForFunction(() => (window as any).vorq.eq.displayedPoints[0]?.freq > 100 && (window as any).vorq.eq.labels.length > 0);
                if (isPro)
                    await page.screenshot({ path: join(out, `window-${width}x${height}.png`) });

                const items = await leaves(page);
                const small = items.filter((l) => l.font < 9).map((l) => `${l.what} ${l.font} px`);
                assert.deepEqual(small, [], "text below 9 px");
                const cut = items.filter((l) => l.clipped || l.hiddenBy !== null).map((l) => `${l.what} (${l.clipped ? "clipped" : "hidden by " + l.hiddenBy})`);
                assert.deepEqual(cut, [], "cut off or out of view");
                assert.deepEqual(collisions(items), [], "on top of each other");

                // Every parameter's control says what it is, on screen or in its tooltip.
                const named = await page.evaluate((names) => Object.entries(names).flatMap(([id, name]) => {
                    return [...document.querySelectorAll(`[data-param="${id}"]`)].filter((el) => {
                        const shown = (el as HTMLElement).innerText ?? "";
                        const tip = (el.closest("[title]") as HTMLElement | null)?.title ?? "";
                        return !shown.includes(name as string) && !tip.includes(name as string);
                    }).map(() => `${id} (${name})`);
                }), Object.fromEntries(Object.values(params).map((p) => [p.id, p.name])));
                assert.deepEqual(named, [], "controls without their name");

                const display = await labelsOnTheDisplay(page);
                assert.ok(display.font >= 9, `display text ${display.font} px`);
                checkDisplayLabels(display, "");
                assert.deepEqual(await narrowMenus(page), [], "menus narrower than their choices");
                const plot = await page.evaluate(() => (window as any).vorq.eq.plotHeight as number);

                // The modulation sidebar, with one card of each kind, reads as well.
                await page.click(".mod-toggle");
                for (const kind of ["lfo", "envelope", "steps", "mseg"])
                    await page.click(`.add-button[data-kind="${kind}"]`);
                await page.waitForFunction(() => document.querySelectorAll(".mod-card").length === 4);
                if (isPro)
                    await page.screenshot({ path: join(out, `sidebar-${width}x${height}.png`) });
                const withSidebar = await leaves(page);
                assert.deepEqual(withSidebar.filter((l) => l.font < 9).map((l) => `${l.what} ${l.font} px`), [], "text below 9 px in the sidebar");
                // Beside the sidebar (a narrow window lays it over the page instead),
                // the control groups keep one row and still read.
                const rows = await page.evaluate(() => new Set([...document.querySelectorAll(".control-row > *")]
                    .map((el) => Math.round(el.getBoundingClientRect().top))).size);
                assert.equal(rows, 1, "control groups on more than one row with the sidebar open");
                if (width > 760) {
                    const sidebarLeft = await page.evaluate(() => document.querySelector(".mod-sidebar")!.getBoundingClientRect().left);
                    const beside = withSidebar.filter((l) => l.box.right <= sidebarLeft + 0.5);
                    assert.deepEqual(beside.filter((l) => l.clipped || l.hiddenBy !== null).map((l) => l.what), [], "cut off beside the sidebar");
                    assert.deepEqual(collisions(beside), [], "on top of each other beside the sidebar");
                }
                await page.click(".mod-toggle");

                if (isPro)
                    await editBand3(page, plot, join(out, `editing-${width}x${height}.png`));
                assert.deepEqual(pageErrors(page), []);
                await page.context().close();
            });
        }
    }

    // A narrow tall window, where the text stops shrinking at 9 px, and one
    // just too high for the low window's editing rows.
    for (const [width, height] of [[500, 600], [1280, 481]] as const) {
        it(`Pro ${width} x ${height}: editing with a band selected shows every field and menu whole`, async () => {
            const page = await openPage(browser, { width, height });
            await page.waitForFunction(() => (window as any).vorq.eq.labels.length > 0);
            await editBand3(page, await page.evaluate(() => (window as any).vorq.eq.plotHeight as number));
            assert.deepEqual(pageErrors(page), []);
            await page.context().close();
        });
    }

    it("a large window grows the knobs, the display and the handles", async () => {
        const measure = async (width: number, height: number) => {
            const page = await openPage(browser, { width, height });
            const m = await page.evaluate(() => {
                const box = (sel: string) => document.querySelector(sel)!.getBoundingClientRect();
                const row = [...document.querySelectorAll(".control-row > *")].map((el) => el.getBoundingClientRect());
                return {
                    dial: box(".knob-dial").width, display: box(".eq-canvas").height, handle: (window as any).vorq.eq.handleRadius as number,
                    rowUsed: (Math.max(...row.map((r) => r.right)) - Math.min(...row.map((r) => r.left))) / box(".controls").width,
                    morph: box(".morph-track").height,
                };
            });
            await page.context().close();
            return m;
        };
        const [normal, large] = [await measure(1280, 800), await measure(2560, 1440)];
        assert.ok(large.dial >= normal.dial * 1.4, `knob ${normal.dial} -> ${large.dial} px`);
        assert.ok(large.handle >= normal.handle * 1.4, `handle ${normal.handle} -> ${large.handle} px`);
        assert.ok(large.display >= normal.display * 1.6, `display ${normal.display} -> ${large.display} px high`);
        assert.ok(large.morph >= normal.morph * 1.4, `Morph ${normal.morph} -> ${large.morph} px high`);
        assert.ok(large.rowUsed >= 0.9, `the controls take ${(large.rowUsed * 100).toFixed(0)} % of the row`);
    });
});

describe("the display's own controls", () => {
    it("the range button covers no label at any range; Morph's thumb stays on its track at both ends", async () => {
        const page = await openPage(browser, { width: 1024, height: 768 });
        for (let i = 0; i < 3; ++i) {
            const display = await labelsOnTheDisplay(page);
            const range = display.overlays.find((o) => o.what.includes("eq-range"))!;
            const under = display.labels.filter((l) => overlap(l.box, range.box)).map((l) => l.text);
            assert.deepEqual(under, [], `labels under the range button at range ${i}`);
            await page.click(".eq-range");
            await page.waitForFunction((text) => document.querySelector(".eq-range")!.textContent === text, ["±12 dB", "±6 dB", "±24 dB"][i]);
        }
        for (const value of [0, 127]) {
            await page.evaluate((v) => (window as any).__mock.emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: v }), value);
            const [thumb, track] = await page.evaluate(() => [".morph-thumb", ".morph-track"].map((s) => document.querySelector(s)!.getBoundingClientRect().toJSON()));
            assert.ok(thumb.left >= track.left - 0.5 && thumb.right <= track.right + 0.5, `Morph ${value}: thumb ${thumb.left}-${thumb.right} on ${track.left}-${track.right}`);
        }
        await page.context().close();
    });

    it("a display too low for its scales leaves labels out rather than draw one over another", async () => {
        const page = await openPage(browser, { width: 1024, height: 768 });
        await page.evaluate(() => {
            (document.querySelector(".eq-wrap") as HTMLElement).style.cssText = "flex: none; height: 46px; min-height: 0";
        });
        await page.waitForFunction(() => (window as any).vorq.eq.plotHeight < 20);
        const display = await labelsOnTheDisplay(page);
        assert.deepEqual(drawnCollisions(display.labels), [], "labels on top of each other");
        assert.ok(display.labels.some((l) => l.text === "0 dB" && l.kind === "gain"), display.labels.map((l) => l.what).join(", "));
        await page.context().close();
    });
});
