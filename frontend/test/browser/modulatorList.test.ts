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
const restore = (list: Raw[]) => page.evaluate((l) => (window as unknown as MockWindow).__mock.restore(l), list);
const modulatorsHeld = () => page.evaluate(() => (window as unknown as MockWindow).__mock.state.modulators);
const callCount = async (name: string) => (await callsOf(name)).length;
const newCall = (name: string, seen: number) =>
    page.waitForFunction(([n, s]) => (window as unknown as MockWindow).__mock.callsOf(n).length > s, [name, seen] as const, { timeout: 3000 });
const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label"));

// Selects the text of a field and types over it, without entering it.
async function typeInto(label: string, text: string): Promise<void> {
    await page.locator(`[aria-label="${label}"]`).click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
}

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
async function valuePolls(times: number, getter = "getModulatorLfoValue"): Promise<void> {
    const seen = (await callsOf(getter)).length;
    await page.waitForFunction(([g, n]) => (window as unknown as MockWindow).__mock.callsOf(g).length >= n, [getter, seen + times] as const, { timeout: 5000 });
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
            // Listed kind by kind, as the plug-in lists a restored state.
            cards: ["lfo 1", "envelope 3", "steps 2"],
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
            end: async () => {
                const seen = await callCount("setModulatorConfig");
                await page.keyboard.press("Enter");
                await newCall("setModulatorConfig", seen);
            },
            check: async (held) => {
                assert.deepEqual(await held.evaluate((el: HTMLInputElement) => [el.isConnected, el === document.activeElement, el.value, el.selectionStart]),
                                 [true, true, "7.5", 3], "the field, its text and the caret stay as typed");
            },
            then: async () => {
                // The typed rate, with the phase restored meanwhile.
                assert.deepEqual((await callsOf("setModulatorConfig")).at(-1), [1, 7.5, 0, 3, 1, true, 0.5, 0, true]);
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

describe("an edit typed across a state restored behind its card", () => {
    beforeEach(openWithThree);

    const morph = [{ targetId: "morph", depth: 0.5 }];
    // What the host restores, what the other cards show while the typed text waits, the call Enter
    // sends and what the plug-in then holds.
    const cases: { name: string; field: string; text: string; restored: Raw[]; following: Record<string, string>;
                   call: string; args: unknown[]; holds: Raw[] }[] = [
        {
            name: "LFO Rate",
            field: "LFO 1 Rate (Hz)",
            text: "7.5",
            restored: [lfo(1, { phaseOffset: 0.5, waveform: 3, targets: morph }), envelope(3, { sensitivity: 1.5 })],
            following: { "Envelope 3 Sensitivity": "1.5" },
            call: "setModulatorConfig",
            args: [1, 7.5, 0, 3, 1, true, 0.5, 3, true],
            holds: [lfo(1, { rate: 7.5, phaseOffset: 0.5, waveform: 3, targets: morph }), envelope(3, { sensitivity: 1.5 })],
        },
        {
            name: "LFO Phase",
            field: "LFO 1 Phase",
            text: "0.25",
            restored: [lfo(1, { rate: 2, waveform: 3, targets: morph }), steps(2, { glide: 0.5 })],
            following: { "Steps 2 Glide": "0.5" },
            call: "setModulatorConfig",
            args: [1, 2, 0, 3, 1, true, 0.25, 3, true],
            holds: [lfo(1, { rate: 2, phaseOffset: 0.25, waveform: 3, targets: morph }), steps(2, { glide: 0.5 })],
        },
        {
            name: "Envelope Attack",
            field: "Envelope 3 Attack (ms)",
            text: "25",
            restored: [lfo(1, { waveform: 2, targets: morph }), envelope(3, { sensitivity: 1.5, releaseMs: 300 })],
            following: { "LFO 1 Wave": "2" },
            call: "setEnvelopeFollowerConfig",
            args: [3, 25, 300, 1.5, 0, true, 0, false, 0, 100],
            holds: [lfo(1, { waveform: 2, targets: morph }), envelope(3, { attackMs: 25, releaseMs: 300, sensitivity: 1.5 })],
        },
    ];
    for (const c of cases) {
        it(`${c.name}: only the typed value changes, on the modulator restored`, async () => {
            await typeInto(c.field, c.text);
            await restore(c.restored);
            const kinds = c.restored.map((m) => `${["lfo", "envelope", "steps", "mseg"][m.type as number]} ${m.id}`);
            await expectShown(kinds, c.following);
            assert.equal(await page.locator(`[aria-label="${c.field}"]`).inputValue(), c.text, "the typed text waits in its field");
            const seen = await callCount(c.call);
            await page.keyboard.press("Enter");
            await newCall(c.call, seen);
            assert.deepEqual((await callsOf(c.call)).slice(seen), [c.args]);
            assert.deepEqual(await modulatorsHeld(), c.holds);
            assert.equal(await focusedLabel(), c.field, "the keyboard stays on the field");
            assert.deepEqual(pageErrors(page), []);
        });
    }

    it("a value typed for a modulator the restore removed is not sent, and the page says so", async () => {
        await typeInto("LFO 1 Rate (Hz)", "7.5");
        await restore([envelope(3)]);
        await valuePolls(20);
        assert.equal(await page.locator('[aria-label="LFO 1 Rate (Hz)"]').inputValue(), "7.5", "the card stays while its text waits");
        const seen = await callCount("setModulatorConfig");
        await page.keyboard.press("Enter");
        await page.locator(".toast-error").waitFor({ timeout: 3000 });
        assert.deepEqual(await page.locator(".toast-error .toast-text").allTextContents(),
                         ["LFO 1 Rate (Hz): not set, LFO 1 is no longer in the plug-in (the host restored a session without it)"]);
        await expectShown(["envelope 3"], {});
        assert.equal(await callCount("setModulatorConfig"), seen);
        assert.deepEqual(await modulatorsHeld(), [envelope(3)]);
        assert.deepEqual(pageErrors(page), []);
    });
});

describe("a field whose typed text was put back or stepped", () => {
    beforeEach(openWithThree);

    // The keyboard stays in the field, which shows its value again: the card follows a restore.
    const ends: { name: string; keys: () => Promise<void>; sent: unknown[] | null }[] = [
        { name: "Escape", keys: () => page.keyboard.press("Escape"), sent: null },
        { name: "an arrow step", keys: () => page.keyboard.press("ArrowUp"), sent: [1, 7.01, 0, 3, 1, true, 0, 0, true] },
        { name: "a Page step", keys: () => page.keyboard.press("PageDown"), sent: [1, 6.9, 0, 3, 1, true, 0, 0, true] },
    ];
    for (const e of ends) {
        it(`${e.name}: the card follows a restore`, async () => {
            const seen = await callCount("setModulatorConfig");
            await typeInto("LFO 1 Rate (Hz)", "7");
            await e.keys();
            if (e.sent) {
                await newCall("setModulatorConfig", seen);
                assert.deepEqual((await callsOf("setModulatorConfig")).slice(seen), [e.sent]);
            }
            await restore([lfo(1, { rate: 3, phaseOffset: 0.5, targets: [{ targetId: "morph", depth: 0.5 }] }), envelope(3)]);
            await expectShown(["lfo 1", "envelope 3"], { "LFO 1 Rate (Hz)": "3", "LFO 1 Phase": "0.5" });
            assert.equal(await focusedLabel(), "LFO 1 Rate (Hz)", "the keyboard stays on the field");
            assert.deepEqual(pageErrors(page), []);
        });
    }
});

describe("an MSEG point edit on a card the host restored another shape under", () => {
    const restoredPoints = [point(0, 0), point(0.3, 1), point(0.6, 0.2), point(1, 0.5)];

    beforeEach(async () => {
        await reload(page);
        await page.click(".mod-toggle");
        await page.click('.add-button[data-kind="mseg"]');
        await expectShown(["mseg 1"], { "MSEG 1 Loop": "1" });
    });

    // The last point of the card's two, at (1, 1), the second of the restored four.
    const endPoint = async () => {
        const box = (await page.locator(".kind-mseg .mod-plot").boundingBox())!;
        return { x: box.x + box.width - 5, y: box.y + 5, height: box.height };
    };
    // Restores and acts in one go, before the sidebar can read the list again.
    const restoreAnd = (act: string) => page.evaluate(([points, a]) => {
        const mock = (window as unknown as MockWindow).__mock;
        mock.restore([{ ...mock.state.modulators[0], points }]);
        const plot = document.querySelector(".kind-mseg .mod-plot")!;
        if (a === "key") {
            plot.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
        } else {
            const shape = document.querySelector<HTMLSelectElement>(".kind-mseg select.segment-shape")!;
            shape.value = "4";
            shape.dispatchEvent(new Event("change", { bubbles: true }));
        }
    }, [restoredPoints, act] as const);

    const gestures: { name: string; act: () => Promise<void> }[] = [
        {
            name: "a drag under way",
            act: async () => {
                const at = await endPoint();
                await page.mouse.move(at.x, at.y);
                await page.mouse.down();
                const seen = await callCount("updateMSEGPoint");
                await page.mouse.move(at.x, at.y + at.height * 0.2, { steps: 2 });
                await newCall("updateMSEGPoint", seen);
                await page.evaluate((points) => {
                    const mock = (window as unknown as MockWindow).__mock;
                    mock.restore([{ ...mock.state.modulators[0], points }]);
                }, restoredPoints);
                for (let i = 3; i <= 8; ++i) {
                    await page.mouse.move(at.x, at.y + at.height * i / 10);
                    await page.waitForTimeout(40);
                }
                await page.mouse.up();
            },
        },
        { name: "a key", act: async () => { await page.focus(".kind-mseg .mod-plot"); await restoreAnd("key"); } },
        { name: "the shape menu", act: () => restoreAnd("menu") },
    ];
    for (const g of gestures) {
        it(`${g.name}: the restored shape stays, and the card shows it`, async () => {
            await g.act();
            await page.waitForFunction(() => /of 4:/.test(document.querySelector(".kind-mseg .mod-plot")?.getAttribute("aria-valuetext") ?? ""),
                                       undefined, { timeout: 3000 });
            await valuePolls(10, "getMSEGValue");
            assert.deepEqual((await modulatorsHeld())[0].points, restoredPoints);
            assert.deepEqual(pageErrors(page), []);
        });
    }
});

describe("modulators that share an id", () => {
    beforeEach(async () => {
        await reload(page);
        await page.click(".mod-toggle");
    });

    it("an LFO 1 and an Envelope 1 each show their own live value", async () => {
        await restore([lfo(1), envelope(1)]);
        await expectShown(["lfo 1", "envelope 1"], {});
        await valuePolls(10);
        // The mock's LFOs sit at phase 0.25, value 0.5; its followers at envelope 0.4, value 0.3.
        const pixels = await page.evaluate(() => {
            const at = (selector: string, x: number, y: number) => {
                const canvas = document.querySelector<HTMLCanvasElement>(selector)!;
                const p = canvas.getContext("2d")!.getImageData(Math.floor(x * canvas.width), Math.floor(y * canvas.height), 1, 1).data;
                return [...p.slice(0, 3)];
            };
            const lfoCanvas = document.querySelector<HTMLCanvasElement>(".kind-lfo .mod-plot")!;
            const dotY = 0.5 - 0.5 * (0.5 - 4 / lfoCanvas.height);
            return { lfoDot: at(".kind-lfo .mod-plot", 0.25, dotY), envelopeValue: at(".kind-envelope .mod-plot", 0.28, 0.5),
                     envelopeLevel: at(".kind-envelope .mod-plot", 0.35, 0.5) };
        });
        assert.deepEqual(pixels.lfoDot, [255, 255, 255], "the LFO's dot at its own phase and value");
        assert.deepEqual(pixels.envelopeValue, [39, 211, 255], "the follower's value bar reaches its own value");
        assert.notDeepEqual(pixels.envelopeLevel, [39, 211, 255], "and no further");
        assert.deepEqual(pageErrors(page), []);
    });

    it("cards stay put for a list that repeats an id within a kind; the keyboard stays in its card", async () => {
        // The plug-in's list is outside input: set as it is, not as a restore would give it.
        await page.evaluate((l) => { (window as unknown as MockWindow).__mock.state.modulators = l; }, [lfo(1), lfo(1, { rate: 2 })]);
        await expectShown(["lfo 1", "lfo 1"], {});
        const cards = await page.locator(".mod-card").elementHandles();
        const field = page.locator(".mod-card").nth(1).locator('[aria-label="LFO 1 Rate (Hz)"]');
        await field.focus();
        const reads = await callCount("getModulators");
        await valuePolls(20);
        assert.ok(await callCount("getModulators") >= reads + 3, "the list was read again meanwhile");
        assert.deepEqual(await Promise.all(cards.map((c) => c.evaluate((el) => el.isConnected))), [true, true], "no card was built anew");
        assert.equal(await field.evaluate((el) => el === document.activeElement), true, "the keyboard stays in the second card");
        assert.deepEqual(pageErrors(page), []);
    });
});
