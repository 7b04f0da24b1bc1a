// The host may replace every modulator while the window is open (its own undo,
// A/B compare, a project preset) and no event tells the page. The open sidebar
// comes to show exactly what the plug-in holds, without disturbing a field
// being typed in or a control being dragged; collapsed, the modulated Morph
// position follows the restored routing.

import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import type { Browser, ElementHandle, Page } from "playwright-core";
import { launch, openPage, pageErrors, reload } from "./harness";

type MockWindow = Window & { __mock: any };
type Raw = Record<string, unknown>;

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
    page = await openPage(browser);
});
after(async () => browser?.close());

// Modulators as "getModulators" lists them, with the plug-in's defaults.
const lfo = (id: number, s: Raw = {}): Raw => ({ id, type: 0, bipolar: true, rate: 1, rateMode: 0, syncedNoteValue: 3, barCount: 1, transportSync: true,
                                              phaseOffset: 0, waveform: 0, enabled: true, targets: [], ...s });
const envelope = (id: number, s: Raw = {}): Raw => ({ id, type: 1, bipolar: false, attackMs: 10, releaseMs: 100, sensitivity: 1, detectionMode: 0,
                                                   enabled: true, audioSource: 0, filterEnabled: false, filterType: 0, filterFrequency: 100, targets: [], ...s });
const steps = (id: number, s: Raw = {}): Raw => ({ id, type: 2, bipolar: false, stepCount: 16, glide: 0.2, syncedNoteValue: 1, transportSync: false,
                                                enabled: true, stepValues: new Array(16).fill(0.5), targets: [], ...s });
const mseg = (id: number, s: Raw = {}): Raw => ({ id, type: 3, bipolar: false, durationMs: 1000, syncedNoteValue: 5, tempoSync: false, transportSync: false,
                                               loopMode: 1, enabled: true, targets: [],
                                               points: [{ time: 0, value: 0, curveType: 0, curveTension: 0 }, { time: 1, value: 1, curveType: 0, curveTension: 0 }], ...s });
const point = (time: number, value: number) => ({ time, value, curveType: 0, curveTension: 0 });

const callsOf = (name: string) => page.evaluate((n) => (window as unknown as MockWindow).__mock.callsOf(n).map((c: { params: unknown[] }) => c.params), name);

// Replaces the plug-in's modulators as a state restore does: no event, no reply.
const restore = (list: Raw[]) => page.evaluate((l) => { (window as unknown as MockWindow).__mock.state.modulators = l; }, list);

// The cards ("kind id") and the values of the controls named, as the sidebar shows them.
async function shown(labels: string[]): Promise<{ cards: string[]; empty: boolean; values: Record<string, string | null> }> {
    return page.evaluate((names) => {
        const value = (el: Element | undefined) => (el === undefined ? null
            : el instanceof HTMLInputElement && el.type === "checkbox" ? String(el.checked) : (el as HTMLInputElement).value);
        const all = [...document.querySelectorAll(".mod-cards [aria-label]")];
        return {
            cards: [...document.querySelectorAll<HTMLElement>(".mod-card")].map((c) => `${c.dataset.kind} ${c.dataset.id}`),
            empty: document.querySelector(".mod-empty") !== null,
            values: Object.fromEntries(names.map((n) => [n, value(all.find((el) => el.getAttribute("aria-label") === n))])),
        };
    }, labels);
}

// Waits (with a watchdog) until the sidebar shows `cards` with `values`, then compares.
async function expectShown(cards: string[], values: Record<string, string>): Promise<void> {
    const expected = { cards, empty: cards.length === 0, values };
    let now = await shown(Object.keys(values));
    for (const end = Date.now() + 3000; !isDeepStrictEqual(now, expected) && Date.now() < end; now = await shown(Object.keys(values)))
        await page.waitForTimeout(20);
    assert.deepEqual(now, expected);
}

// Waits until the page has polled LFO 1's live value `times` more times: its
// own clock, about 20 a second while the sidebar is open.
async function valuePolls(times: number): Promise<void> {
    const seen = (await callsOf("getModulatorLfoValue")).length;
    await page.waitForFunction((n) => (window as unknown as MockWindow).__mock.callsOf("getModulatorLfoValue").length >= n, seen + times, { timeout: 5000 });
}

// The page's own modulators: LFO 1 routed to Morph, Steps 2, Envelope 3.
async function openWithThree(): Promise<void> {
    await reload(page);
    await page.click(".mod-toggle");
    for (const [i, kind] of ["lfo", "steps", "envelope"].entries()) {
        await page.click(`.add-button[data-kind="${kind}"]`);
        await page.waitForFunction((n) => document.querySelectorAll(".mod-card").length === n, i + 1);
    }
    await page.click('[aria-label="Add the target to LFO 1"]');
    await page.waitForSelector('[aria-label="Depth of Morph for LFO 1"]');
    await expectShown(["lfo 1", "steps 2", "envelope 3"], { "LFO 1 Bars": "1", "Depth of Morph for LFO 1": "0.5" });
}

describe("a state restored behind the open sidebar", () => {
    beforeEach(openWithThree);

    const cases: { name: string; list: Raw[]; cards: string[]; values: Record<string, string>;
                   edit?: { select: string; option: string; call: string; args: unknown[] } }[] = [
        {
            name: "other ids",
            list: [lfo(7, { rateMode: 2, barCount: 4, phaseOffset: 0.25, targets: [{ targetId: "morph", depth: 0.3 }] }),
                   mseg(8, { loopMode: 2, points: [point(0, 0), point(0.4, 1), point(1, 0)] })],
            cards: ["lfo 7", "mseg 8"],
            values: { "LFO 7 Rate mode": "2", "LFO 7 Bars": "4", "LFO 7 Phase": "0.25", "Depth of Morph for LFO 7": "0.3", "MSEG 8 Loop": "2" },
            // An edit goes to the modulator that plays, with the settings it holds.
            edit: { select: "LFO 7 Wave", option: "1", call: "setModulatorConfig", args: [7, 1, 2, 3, 4, true, 0.25, 1, true] },
        },
        {
            name: "fewer modulators",
            list: [envelope(3)],
            cards: ["envelope 3"],
            values: { "Envelope 3 Attack (ms)": "10" },
        },
        {
            name: "no modulators",
            list: [],
            cards: [],
            values: {},
        },
        {
            name: "the same ids with other settings and targets",
            list: [lfo(1, { rateMode: 2, barCount: 8, phaseOffset: 0.5, waveform: 3, enabled: false,
                            targets: [{ targetId: "morph", depth: -0.4 }, { targetId: "gain", depth: 0.2 }] }),
                   steps(2, { stepCount: 8, glide: 0.5, stepValues: new Array(8).fill(0.25) }), envelope(3, { sensitivity: 1.5 })],
            cards: ["lfo 1", "steps 2", "envelope 3"],
            values: { "LFO 1 Bars": "8", "LFO 1 Phase": "0.5", "LFO 1 Wave": "3", "LFO 1 enabled": "false", "Depth of Morph for LFO 1": "-0.4",
                      "Depth of Intensity for LFO 1": "0.2", "Steps 2 Steps": "8", "Steps 2 Glide": "0.5", "Envelope 3 Sensitivity": "1.5" },
            edit: { select: "Envelope 3 Detect", option: "1", call: "setEnvelopeFollowerConfig", args: [3, 10, 100, 1.5, 1, true, 0, false, 0, 100] },
        },
    ];
    for (const c of cases) {
        it(`${c.name}: the sidebar comes to show exactly them`, async () => {
            await restore(c.list);
            await expectShown(c.cards, c.values);
            if (c.edit) {
                await page.locator(`[aria-label="${c.edit.select}"]`).selectOption(c.edit.option);
                await page.waitForFunction((n) => (window as unknown as MockWindow).__mock.callsOf(n).length > 0, c.edit.call);
                assert.deepEqual((await callsOf(c.edit.call)).at(-1), c.edit.args);
            }
            assert.deepEqual(pageErrors(page), []);
        });
    }
});

describe("a state restored while the user's hands are on a card", () => {
    beforeEach(openWithThree);

    // What the host restores meanwhile: LFO 1 with another phase (still routed to Morph), a new envelope.
    const restored = [lfo(1, { phaseOffset: 0.5, targets: [{ targetId: "morph", depth: 0.5 }] }), envelope(9)];

    const gestures: { name: string; label: string; begin: () => Promise<void>; end: () => Promise<void>;
                      check: (held: ElementHandle) => Promise<void>; then: () => Promise<void> }[] = [
        {
            name: "typing in a field",
            label: "LFO 1 Rate (Hz)",
            begin: async () => {
                await page.locator('[aria-label="LFO 1 Rate (Hz)"]').click();
                await page.keyboard.press("Control+A");
                await page.keyboard.type("7.5");
            },
            end: () => page.keyboard.press("Enter"),
            check: async (held) => {
                assert.deepEqual(await held.evaluate((el: HTMLInputElement) => [el.isConnected, el === document.activeElement, el.value, el.selectionStart]),
                                 [true, true, "7.5", 3], "the field, its text and the caret stay as typed");
            },
            then: async () => {
                const sent = (await callsOf("setModulatorConfig")).at(-1);
                assert.deepEqual(sent.slice(0, 2), [1, 7.5], "the typed rate reaches LFO 1");
                await expectShown(["lfo 1", "envelope 9"], { "LFO 1 Rate (Hz)": "7.5" });
                assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "LFO 1 Rate (Hz)", "the keyboard stays on the field");
            },
        },
        {
            name: "dragging a depth slider",
            label: "Depth of Morph for LFO 1",
            begin: async () => {
                const box = (await page.locator('[aria-label="Depth of Morph for LFO 1"]').boundingBox())!;
                await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
                await page.mouse.down();
                await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 2 });
            },
            end: async () => {
                const box = (await page.locator('[aria-label="Depth of Morph for LFO 1"]').boundingBox())!;
                await page.mouse.move(box.x + box.width * 0.9, box.y + box.height / 2, { steps: 3 });
                await page.mouse.up();
            },
            check: async (held) => {
                assert.equal(await held.evaluate((el) => el.isConnected), true, "the slider under the pointer is still the one dragged");
            },
            then: async () => {
                const depth = (await callsOf("setModulatorTargetDepth")).at(-1);
                assert.ok(depth[2] > 0.7, `the drag reached ${depth[2]}`);
                await expectShown(["lfo 1", "envelope 9"], { "LFO 1 Phase": "0.5", "Depth of Morph for LFO 1": String(depth[2]) });
            },
        },
    ];
    for (const g of gestures) {
        it(`${g.name} is not disturbed; the sidebar follows once it ends`, async () => {
            await g.begin();
            const held = await page.locator(`[aria-label="${g.label}"]`).elementHandle();
            await restore(restored);
            // A second of polling, long enough for the sidebar to have followed the list several times over.
            await valuePolls(20);
            await g.check(held!);
            await g.end();
            await g.then();
            assert.deepEqual(pageErrors(page), []);
        });
    }
});

describe("an edit made while the list is being read", () => {
    beforeEach(openWithThree);

    it("is not undone by the list's reply, which was built before it", async () => {
        const card = await page.locator(".mod-card.kind-lfo").elementHandle();
        // The next read of the list: its reply is built, then the user picks a wave before it arrives.
        await page.evaluate(() => {
            const mock = (window as unknown as MockWindow).__mock;
            mock.handlers.getModulators = () => {
                const reply = JSON.parse(JSON.stringify(mock.state.modulators));
                delete mock.handlers.getModulators;
                const wave = [...document.querySelectorAll("select")].find((el) => el.getAttribute("aria-label") === "LFO 1 Wave")!;
                wave.value = "2";
                wave.dispatchEvent(new Event("change", { bubbles: true }));
                return reply;
            };
        });
        await page.waitForFunction(() => (window as unknown as MockWindow).__mock.handlers.getModulators === undefined, undefined, { timeout: 3000 });
        await valuePolls(20);
        assert.deepEqual((await callsOf("setModulatorConfig")).at(-1), [1, 1, 0, 3, 1, true, 0, 2, true]);
        assert.deepEqual(await card!.evaluate((el) => [el.isConnected, el.querySelector<HTMLSelectElement>('[aria-label="LFO 1 Wave"]')!.value]),
                         [true, "2"], "the card stays as the user left it");
        assert.deepEqual(pageErrors(page), []);
    });
});

describe("a state restored while the sidebar is collapsed", () => {
    it("the modulated Morph position follows the restored routing", async () => {
        await reload(page);
        assert.equal(await page.locator(".mod-sidebar").isVisible(), false);
        const ghost = page.locator(".morph-ghost");
        assert.equal(await ghost.isVisible(), false);
        await restore([lfo(4, { targets: [{ targetId: "morph", depth: 0.5 }] })]);
        await ghost.waitFor({ state: "visible", timeout: 3000 });
        await restore([]);
        await ghost.waitFor({ state: "hidden", timeout: 3000 });
        assert.deepEqual(pageErrors(page), []);
    });
});
