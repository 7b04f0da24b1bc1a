// The window between the sizes the layout tests read whole: a sweep of widths
// and heights from 500 x 300 to 2560 x 1440, with the sizes on both sides of
// each of the layout's steps, in one page resized. At every size no text a
// control shows is cut or over other text, the top bar keeps one row, and the
// plot is never lower than in a window no larger; with the sidebar open and
// closed, editing and not.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { giveBand3TheWidestValues, launch, openPage, pageErrors } from "./harness";

let browser: Browser;
before(async () => { browser = await launch(); });
after(async () => browser?.close());

// The layout's steps are at widths 620, 760 and 800 and heights 420 and 480;
// the text stops shrinking below 800 x 476 and growing above 2080 x 1238;
// 1280 x 481 and 640 x 300 sit just past steps, where text is cut or the top
// bar wraps first.
const widths = [500, 560, 620, 621, 640, 700, 760, 761, 800, 801, 900, 1024, 1280, 1366, 1600, 2080, 2560];
const heights = [300, 340, 380, 400, 420, 421, 450, 476, 480, 481, 540, 600, 768, 900, 1238, 1440];

interface Reading { plot: number; faults: string[] }

// What a person would find wrong at the current size: text cut by its own box
// or by a box around it (one that scrolls may hide it vertically), text over
// other text (the sidebar lies over the page in a narrow window, so it is
// compared with itself), a menu narrower than its longest choice, a top bar
// on more than one row.
function read(): Reading {
    const faults: string[] = [];
    const shown = (el: Element) => {
        const r = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        return r.width > 0 && r.height > 0 && style.visibility !== "hidden" && el.closest("[hidden]") === null
            && (el.closest("details:not([open])") === null || el.closest("summary") !== null);
    };
    const name = (el: Element) => `${el.tagName.toLowerCase()}${typeof el.className === "string" && el.className ? "." + el.className.split(" ")[0] : ""}`
        + ` "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 30)}"`;
    // Each menu against the width a copy of it takes when left to size itself.
    const menus = [...document.querySelectorAll("select")].filter(shown).map((el) => {
        const free = el.cloneNode(true) as HTMLSelectElement;
        free.style.cssText = "position: absolute; left: 0; top: 0; width: auto; min-width: 0; max-width: none; flex: none; visibility: hidden";
        el.parentElement!.append(free);
        return [el, free];
    });
    for (const [el, free] of menus) {
        const [has, needs] = [el.getBoundingClientRect().width, free.getBoundingClientRect().width];
        if (has + 0.5 < needs)
            faults.push(`${name(el)} is ${has.toFixed(0)} px, its choices need ${needs.toFixed(0)}`);
    }
    for (const [, free] of menus)
        free.remove();
    const placed: { el: Element; box: DOMRect; side: boolean }[] = [];
    for (const el of document.querySelectorAll("body *")) {
        if (el.closest("svg") || el instanceof HTMLCanvasElement || !shown(el))
            continue;
        const style = getComputedStyle(el);
        const text = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && (n.textContent ?? "").trim() !== "");
        if ((el instanceof HTMLInputElement && ["text", "search"].includes(el.type))
                   || ((text.length > 0 || el instanceof HTMLButtonElement) && (style.overflowX !== "visible" || style.textOverflow === "ellipsis"))) {
            if (el.scrollWidth > el.clientWidth + 1)
                faults.push(`${name(el)} needs ${el.scrollWidth} px, shows ${el.clientWidth}`);
        }
        if (text.length === 0 && !el.matches("button, select, input"))
            continue;
        // The box of the text itself (a control's own box), against every box that clips it.
        const range = document.createRange();
        const box = text.length === 0 || el.matches("button, select, input") ? el.getBoundingClientRect()
            : text.map((t) => { range.selectNodeContents(t); return range.getBoundingClientRect(); })
                .reduce((a, b) => new DOMRect(Math.min(a.left, b.left), Math.min(a.top, b.top),
                                              Math.max(a.right, b.right) - Math.min(a.left, b.left), Math.max(a.bottom, b.bottom) - Math.min(a.top, b.top)));
        placed.push({ el, box, side: el.closest(".mod-sidebar") !== null });
        let scrolled = false;
        for (let a = el.parentElement; a; a = a.parentElement) {
            const s = getComputedStyle(a);
            if (s.overflowX === "visible" && s.overflowY === "visible")
                continue;
            // What a box that scrolls hides above or below it, scrolling shows.
            scrolled ||= s.overflowY === "auto" || s.overflowY === "scroll";
            const r = a.getBoundingClientRect();
            if (box.left < r.left - 0.5 || box.right > r.right + 0.5
                || (!scrolled && (box.top < r.top - 0.5 || box.bottom > r.bottom + 0.5))) {
                faults.push(`${name(el)} is cut by ${name(a)}`);
                break;
            }
        }
        if (box.left < -0.5 || box.right > innerWidth + 0.5 || (!scrolled && (box.top < -0.5 || box.bottom > innerHeight + 0.5)))
            faults.push(`${name(el)} is out of the window`);
    }
    // Text inside its own control is no collision.
    const inside = (a: DOMRect, b: DOMRect) => a.left <= b.left + 0.5 && a.top <= b.top + 0.5 && a.right >= b.right - 0.5 && a.bottom >= b.bottom - 0.5;
    for (const [i, a] of placed.entries())
        for (const b of placed.slice(i + 1))
            if (a.side === b.side && Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left) > 1
                && Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top) > 1 && !inside(a.box, b.box) && !inside(b.box, a.box))
                faults.push(`${name(a.el)} over ${name(b.el)}`);
    const tools = [...document.querySelector(".topbar")!.children].filter((c) => shown(c)).map((c) => c.getBoundingClientRect());
    if (Math.max(...tools.map((r) => r.top)) >= Math.min(...tools.map((r) => r.bottom)))
        faults.push("the top bar is on more than one row");
    return { plot: (window as any).vorq.eq.plotHeight as number, faults };
}

// The display lays itself out when it sees its new size; an observer made
// after its own hears of the size after it.
const settled = (page: Page) => page.evaluate(() => new Promise<void>((done) => {
    const observer = new ResizeObserver(() => {
        observer.disconnect();
        done();
    });
    observer.observe(document.querySelector(".eq-display")!);
}));

async function sweep(page: Page): Promise<Map<string, Reading>> {
    const readings = new Map<string, Reading>();
    for (const height of heights)
        for (const width of widths) {
            await page.setViewportSize({ width, height });
            await settled(page);
            readings.set(`${width}x${height}`, await page.evaluate(read));
        }
    return readings;
}

function check(readings: Map<string, Reading>): void {
    const faults = [...readings].flatMap(([size, r]) => r.faults.map((f) => `${size}: ${f}`));
    // Along each row and column of the grid: every window no larger has a plot no higher.
    const lower: string[] = [];
    for (const [i, height] of heights.entries())
        for (const [j, width] of widths.entries()) {
            const plot = readings.get(`${width}x${height}`)!.plot;
            for (const [w, h] of [[widths[j - 1], height], [width, heights[i - 1]]])
                if (w !== undefined && h !== undefined && readings.get(`${w}x${h}`)!.plot > plot + 0.5)
                    lower.push(`${width}x${height}: ${plot.toFixed(1)} px, ${w}x${h}: ${readings.get(`${w}x${h}`)!.plot.toFixed(1)} px`);
        }
    assert.deepEqual({ faults, lower }, { faults: [], lower: [] }, "text cut or over text, or the top bar wrapped; plots lower than in a smaller window");
}

async function openSidebar(page: Page): Promise<void> {
    await page.click(".mod-toggle");
    for (const kind of ["lfo", "envelope", "steps", "mseg"])
        await page.click(`.add-button[data-kind="${kind}"]`);
    await page.waitForFunction(() => document.querySelectorAll(".mod-card").length === 4);
}

// A copy of the preset edited with band 3 selected and given the widest values its fields show.
async function editBand(page: Page): Promise<void> {
    await page.click(".edit-toggle");
    await page.click('.edit-start button:has-text("Edit a copy")');
    await page.waitForSelector(".edit-bar:not([hidden])");
    await giveBand3TheWidestValues(page);
    await page.locator(".inspector-title").click();
}

const states: { name: string; isPro: boolean; sidebar: boolean; editing: boolean }[] = [];
for (const isPro of [true, false])
    for (const sidebar of [false, true])
        for (const editing of isPro ? [false, true] : [false])
            states.push({ name: `${isPro ? "Pro" : "Free"}, sidebar ${sidebar ? "open" : "closed"}${editing ? ", editing" : ""}`, isPro, sidebar, editing });

describe("every size between", { concurrency: true }, () => {
    for (const state of states)
        it(`${state.name}: no text cut or over text, one row of tools, a plot that grows with the window`, async () => {
            const page = await openPage(browser, { isPro: state.isPro, width: 1280, height: 800 });
            if (state.editing)
                await editBand(page);
            if (state.sidebar)
                await openSidebar(page);
            check(await sweep(page));
            assert.deepEqual(pageErrors(page), []);
            await page.context().close();
        });
});
