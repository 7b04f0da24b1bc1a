// Each button of the top bar and of the preset editor sends exactly its own
// call; the undo history is one for gestures and preset loads and the buttons
// follow it at once; leaving the editor never drops unsaved edits unasked;
// Morph and the display tell what plays and what is edited.

import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, pageErrors, reload, startNewPreset } from "./harness";

type MockWindow = Window & { __mock: any; vorq: any };

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
    page = await openPage(browser);
});
after(async () => browser?.close());

const mockEval = <T>(fn: (mock: any, arg: any) => T, arg?: unknown) =>
    page.evaluate(([body, a]) => new Function("mock", "arg", `return (${body})(mock, arg)`)((window as unknown as MockWindow).__mock, a),
                  [fn.toString(), arg] as const) as Promise<T>;
const callCount = () => mockEval((m) => m.calls.length);
// The calls that ask the plug-in to do something, from a mark on: reads
// (get..., has...) that timers and refreshes send are left out.
type Call = [string, any[]];
const commandsSince = (mark: number): Promise<Call[]> =>
    mockEval((m, from) => m.calls.slice(from).filter((c: any) => !/^(get|has)/.test(c.name)).map((c: any) => [c.name, c.params]), mark);
const relaySince = (mark: number, relay: string) =>
    mockEval((m, [from, id]) => m.sent.slice(from).filter((e: any) => e.eventId === id).map((e: any) => e.payload), [mark, relay]);
const sentCount = () => mockEval((m) => m.sent.length);
const answer = (name: string, reply: unknown) => mockEval((m, [n, r]) => { m.handlers[n] = () => r; }, [name, reply]);
const settle = () => page.waitForTimeout(80);
const button = (scope: string, text: string) => page.locator(`${scope} button:text-is("${text}")`);
const enabled = (label: string) => page.waitForFunction((l) => !(document.querySelector(`[aria-label="${l}"]`) as HTMLButtonElement).disabled, label,
                                                        { timeout: 3000 });

async function toastShown(text: string): Promise<string> {
    await page.waitForFunction((t) => [...document.querySelectorAll(".toast-text")].some((e) => e.textContent?.includes(t)), text, { timeout: 3000 })
        .catch(async () => assert.fail(`no message "${text}"; shown: ${JSON.stringify(await page.locator(".toast-text").allTextContents())}`));
    return (await page.locator(".toast-text").allTextContents()).find((t) => t.includes(text))!;
}

async function editCopy(): Promise<void> {
    await page.click(".edit-toggle");
    await page.click('.edit-start button:has-text("Edit a copy")');
    await page.waitForSelector(".edit-bar:not([hidden])");
    await settle();
}

async function createNew(name = "Night Drive", points = "5"): Promise<void> {
    await startNewPreset(page, name, points);
    await settle();
}

// One band edit from the keyboard: band 1 up by 0.5 dB.
async function editBand(): Promise<void> {
    await page.locator(".eq-canvas").focus();
    await page.keyboard.press("]");
    await page.keyboard.press("ArrowUp");
    await page.waitForTimeout(60);
}

// The tabs are drawn again once the plug-in has answered every call of the change.
async function clickAndWaitForTabs(text: string, tabs: number): Promise<void> {
    await button(".edit-bar", text).click();
    await page.waitForFunction((n) => document.querySelectorAll(".state-tab").length === n, tabs);
}

describe("each button sends its own call", () => {
    beforeEach(() => reload(page));

    const loadAndWait = async () => {
        await page.click(".preset-button");
        await page.click('.preset-item[data-name="Warm Bass"]');
        await enabled("Undo");
    };
    const rows: { name: string; setup?: () => Promise<void>; act: () => Promise<void>; calls: [string, unknown[]][] }[] = [
        { name: "Undo", setup: loadAndWait, act: () => page.click('[aria-label="Undo"]'), calls: [["undo", []]] },
        { name: "Redo", setup: async () => { await loadAndWait(); await page.click('[aria-label="Undo"]'); await enabled("Redo"); },
          act: () => page.click('[aria-label="Redo"]'), calls: [["redo", []]] },
        { name: "Previous preset", act: () => page.click('[aria-label="Previous preset"]'), calls: [["loadPreset", ["Vocal Sheen"]]] },
        { name: "Next preset", act: () => page.click('[aria-label="Next preset"]'), calls: [["loadPreset", ["Clean Slate"]]] },
        { name: "the preset list button (opens the list only)", act: () => page.click(".preset-button"), calls: [] },
        { name: "a preset in the list", setup: () => page.click(".preset-button"), act: () => page.click('.preset-item[data-name="808 Shaper"]'),
          calls: [["loadPreset", ["808 Shaper"]]] },
        { name: "Rescan factory presets", setup: () => page.click(".preset-button"), act: () => button(".preset-tools", "Rescan factory presets").click(),
          calls: [["rescanPresets", []]] },
        { name: "Show user presets folder", setup: () => page.click(".preset-button"),
          act: () => button(".preset-tools", "Show user presets folder").click(), calls: [["revealUserPresetsFolder", []]] },
        { name: "Modulation", act: () => page.click(".mod-toggle"), calls: [["setModulationSidebarCollapsed", [false]]] },
        { name: "Edit (opens the start panel only)", act: () => page.click(".edit-toggle"), calls: [] },
        { name: "Edit a copy of this preset", setup: () => page.click(".edit-toggle"), act: () => button(".edit-start", "Edit a copy of this preset").click(),
          calls: [["enterEditMode", ["Basic 4-Band Morph"]]] },
        { name: "Create", setup: async () => { await page.click(".edit-toggle"); await page.fill(".new-name", "Pad"); await page.fill(".new-points", "6"); },
          act: () => button(".edit-start", "Create").click(), calls: [["createNewPreset", ["Pad", 6]], ["enterEditMode", []]] },
        { name: "Cancel", setup: () => page.click(".edit-toggle"), act: () => button(".edit-start", "Cancel").click(), calls: [] },
        { name: "a state tab", setup: editCopy, act: () => page.click('.state-tab[data-index="2"]'), calls: [["setEditStateIndex", [2]]] },
        // A band update that writes nothing (state -1) has the plug-in play the states as they now are.
        { name: "+ State", setup: editCopy, act: () => clickAndWaitForTabs("+ State", 4),
          calls: [["addState", []], ["updateEQPoint", [-1, -1, 0, 0, 0]], ["setEditStateIndex", [3]]] },
        { name: "− State", setup: async () => { await editCopy(); await page.click('.state-tab[data-index="1"]'); },
          act: () => clickAndWaitForTabs("− State", 2), calls: [["removeState", [1]], ["updateEQPoint", [-1, -1, 0, 0, 0]], ["setEditStateIndex", [1]]] },
        { name: "Update sound", setup: editCopy, act: () => button(".edit-bar", "Update sound").click(), calls: [["setEditMorphPreview", [false]]] },
        { name: "Save", setup: editCopy, act: () => button(".edit-bar", "Save").click(), calls: [["saveUserPreset", ["User"]]] },
        { name: "Done", setup: editCopy, act: () => button(".edit-bar", "Done").click(), calls: [["exitEditMode", []]] },
        { name: "Editing (top bar)", setup: editCopy, act: () => page.click(".edit-toggle"), calls: [["exitEditMode", []]] },
    ];
    for (const row of rows) {
        it(row.name, async () => {
            await row.setup?.();
            await settle();
            const mark = await callCount();
            await row.act();
            await settle();
            assert.deepEqual(await commandsSince(mark), row.calls);
        });
    }

    const relayRows: { name: string; setup?: () => Promise<void>; act: () => Promise<void>; relay: string; events: unknown[] }[] = [
        { name: "Bypass", act: () => page.click('button[data-param="bypass"]'), relay: "__juce__togglebypassToggle",
          events: [{ eventType: "valueChanged", value: true }] },
        { name: "Delta", act: () => page.click('button[data-param="delta"]'), relay: "__juce__toggledeltaToggle",
          events: [{ eventType: "valueChanged", value: true }] },
        { name: "Morph to the edited state (one gesture)", setup: async () => { await editCopy(); await page.click('.state-tab[data-index="1"]'); },
          act: () => page.click(".listen-move"), relay: "__juce__slidermorphSlider",
          events: [{ eventType: "sliderDragStarted" }, { eventType: "valueChanged", value: 64 }, { eventType: "sliderDragEnded" }] },
    ];
    for (const row of relayRows) {
        it(`${row.name}: its relay only, no native call`, async () => {
            await row.setup?.();
            await settle();
            const [mark, sent] = [await callCount(), await sentCount()];
            await row.act();
            await settle();
            assert.deepEqual(await relaySince(sent, row.relay), row.events);
            assert.deepEqual(await commandsSince(mark), []);
        });
    }
});

describe("one undo history, and the buttons follow it at once", () => {
    beforeEach(async () => {
        await reload(page);
        // Only what the page does after each change may update the buttons here.
        await page.evaluate(() => (window as unknown as MockWindow).vorq.undo.stopPolling());
    });

    const undoState = () => page.evaluate(() => ["Undo", "Redo"].map((l) => !(document.querySelector(`[aria-label="${l}"]`) as HTMLButtonElement).disabled));

    it("a Morph gesture, a preset load and a Bypass click undo in reverse order and redo again", async () => {
        await page.locator(".morph-track").focus();
        await page.keyboard.press("ArrowRight");
        await enabled("Undo");
        assert.equal(await page.locator(".morph-track").getAttribute("aria-valuenow"), "5");

        await page.click('[aria-label="Next preset"]');
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Clean Slate");
        await page.click('button[data-param="bypass"]');
        await settle();
        assert.deepEqual(await mockEval((m) => m.state.undo.map((s: any) => s.kind)), ["slider", "preset", "toggle"]);

        await page.click('[aria-label="Undo"]');
        await enabled("Redo");
        await page.waitForFunction(() => document.querySelector('button[data-param="bypass"]')?.getAttribute("aria-pressed") === "false");
        await page.click('[aria-label="Undo"]');
        // The plug-in says which preset is current again.
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Basic 4-Band Morph");
        await page.click('[aria-label="Undo"]');
        await page.waitForFunction(() => document.querySelector(".morph-track")?.getAttribute("aria-valuenow") === "0");
        await page.waitForFunction(() => (document.querySelector('[aria-label="Undo"]') as HTMLButtonElement).disabled);
        assert.deepEqual(await undoState(), [false, true]);

        await page.click('[aria-label="Redo"]');
        await page.waitForFunction(() => document.querySelector(".morph-track")?.getAttribute("aria-valuenow") === "5");
        await page.click('[aria-label="Redo"]');
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Clean Slate");
        assert.deepEqual(await undoState(), [true, true]);
    });

    const gestures: [string, () => Promise<void>][] = [
        ["a key on Morph", async () => { await page.locator(".morph-track").focus(); await page.keyboard.press("ArrowRight"); }],
        ["a click on Delta", () => page.click('button[data-param="delta"]')],
        ["a preset from the list", async () => { await page.click(".preset-button"); await page.click('.preset-item[data-name="Air Presence"]'); }],
        ["leaving the editor where Morph was moved to the edited state", async () => {
            await editCopy();
            await page.click('.state-tab[data-index="2"]');
            await page.click(".listen-move");
            await button(".edit-bar", "Done").click();
        }],
    ];
    for (const [what, act] of gestures) {
        it(`Undo lights up right after ${what}`, async () => {
            assert.deepEqual(await undoState(), [false, false]);
            await act();
            await enabled("Undo");
        });
    }

    it("the plug-in sends presetChanged after a load, its undo and its redo", async () => {
        await page.evaluate(() => {
            const seen: string[] = [];
            (window as any).__presetChanges = seen;
            (window as any).__JUCE__.backend.addEventListener("presetChanged", (p: { name: string }) => seen.push(p.name));
        });
        const changes = () => page.evaluate(() => (window as any).__presetChanges as string[]);
        await page.click('[aria-label="Next preset"]');
        await enabled("Undo");
        await page.click('[aria-label="Undo"]');
        await enabled("Redo");
        await page.click('[aria-label="Redo"]');
        await page.waitForFunction(() => (window as any).__presetChanges.length === 3);
        assert.deepEqual(await changes(), ["Clean Slate", "Basic 4-Band Morph", "Clean Slate"]);
    });
});

describe("Undo and Redo while editing", () => {
    beforeEach(() => reload(page));

    const buttons = () => page.evaluate(() => ["Undo", "Redo"].map((l) => {
        const b = document.querySelector(`[aria-label="${l}"]`) as HTMLButtonElement;
        return [b.disabled, b.title] as [boolean, string];
    }));

    it("are off with the reason: neither the buttons nor the shortcuts reach the plug-in's history; after Done they follow it again", async () => {
        // Something to undo and to redo from before editing.
        await page.click('[aria-label="Next preset"]');
        await page.click('[aria-label="Next preset"]');
        await page.waitForFunction(() => (window as unknown as MockWindow).__mock.state.undo.length === 2);
        await page.click('[aria-label="Undo"]');
        await enabled("Redo");
        await editCopy();
        const offWithReason = async () => {
            await page.evaluate(() => (window as unknown as MockWindow).vorq.undo.refresh());
            for (const [disabled, title] of await buttons()) {
                assert.equal(disabled, true);
                assert.match(title, /(Undo|Redo) is off while editing a preset: the editor's changes are not in the undo history/);
            }
        };
        await editBand();
        await offWithReason();
        const history = await mockEval((m) => JSON.stringify([m.state.undo, m.state.redo, m.state.currentPreset]));
        const mark = await callCount();
        await page.locator(".eq-canvas").focus();
        for (const keys of ["Control+Z", "Control+Shift+Z", "Control+Y"])
            await page.keyboard.press(keys);
        await toastShown("Undo is off while editing a preset");
        await toastShown("Redo is off while editing a preset");
        assert.deepEqual((await commandsSince(mark)).filter((c) => c[0] === "undo" || c[0] === "redo"), []);
        assert.equal(await mockEval((m) => JSON.stringify([m.state.undo, m.state.redo, m.state.currentPreset])), history);
        // A Morph gesture while editing is in the history, yet Undo stays off: a band edit after it would not be.
        await page.click('.state-tab[data-index="2"]');
        await page.click(".listen-move");
        await page.waitForFunction(() => (window as unknown as MockWindow).__mock.state.undo.length === 2);
        await offWithReason();

        await button(".edit-bar", "Done").click();
        await page.locator('[role="alertdialog"] button:text-is("Discard")').click();
        await page.waitForSelector(".edit-bar", { state: "hidden" });
        await enabled("Undo");
        // The Morph gesture cleared what could be redone.
        assert.deepEqual(await buttons(), [[false, "Undo (Ctrl+Z)"], [true, "Redo (Ctrl+Shift+Z)"]]);
        await page.locator(".eq-canvas").focus();
        await page.keyboard.press("Control+Z");
        // The last step is the Morph move made while editing: the producer sees Morph go back.
        await page.waitForFunction(() => document.querySelector(".morph-track")?.getAttribute("aria-valuenow") === "0");
    });
});

describe("loading a preset while editing", () => {
    beforeEach(() => reload(page));

    const question = () => page.locator('[role="alertdialog"]');
    const edited = ["updateEQPoint"];
    const presetName = () => page.locator(".preset-name").textContent();

    // [way, what it loads from "Basic 4-Band Morph", how]
    const ways: [string, string, () => Promise<void>][] = [
        ["a click in the list", "808 Shaper", async () => { await page.click(".preset-button"); await page.click('.preset-item[data-name="808 Shaper"]'); }],
        ["the next-preset button", "Clean Slate", () => page.click('[aria-label="Next preset"]')],
        ["the previous-preset button", "Vocal Sheen", () => page.click('[aria-label="Previous preset"]')],
        ["the keyboard in the list", "Clean Slate", async () => {
            await page.click(".preset-button");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("Enter");
        }],
        ["a search", "Warm Bass", async () => {
            await page.click(".preset-button");
            await page.fill(".preset-filter", "warm");
            await page.click(".preset-item");
        }],
    ];
    for (const [way, name, load] of ways) {
        it(`${way} with unsaved changes asks first: Keep editing loads nothing, Discard leaves the editor and loads`, async () => {
            await editCopy();
            await editBand();
            let mark = await callCount();
            await load();
            await question().waitFor();
            assert.match((await question().textContent()) ?? "", new RegExp(`not saved\\. Loading "${name}" leaves the editor`));
            await question().locator('button:text-is("Keep editing")').click();
            assert.equal(await question().count(), 0);
            assert.equal(await page.locator(".edit-bar").isVisible(), true);
            assert.equal(await presetName(), "Basic 4-Band Morph");
            assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])), []);

            mark = await callCount();
            await load();
            await question().locator('button:text-is("Discard")').click();
            await page.waitForFunction((n) => document.querySelector(".preset-name")?.textContent === n, name);
            assert.equal(await page.locator(".edit-bar").isVisible(), false);
            assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])), [["exitEditMode", []], ["loadPreset", [name]]]);
        });
    }

    it("Save saves, leaves and loads; a failed save stays in the editor and loads nothing", async () => {
        await editCopy();
        await editBand();
        await answer("saveUserPreset", { success: false, error: "Failed to write preset file" });
        let mark = await callCount();
        await page.click('[aria-label="Next preset"]');
        await question().locator('button:text-is("Save")').click();
        await toastShown("Failed to write preset file");
        assert.equal(await page.locator(".edit-bar").isVisible(), true);
        assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])), [["saveUserPreset", ["User"]]]);

        await mockEval((m) => { delete m.handlers.saveUserPreset; });
        mark = await callCount();
        await page.click('[aria-label="Next preset"]');
        await question().locator('button:text-is("Save")').click();
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Clean Slate");
        assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])),
                         [["saveUserPreset", ["User"]], ["exitEditMode", []], ["loadPreset", ["Clean Slate"]]]);
    });

    it("without unsaved changes it leaves the editor and loads without a question", async () => {
        await editCopy();
        const mark = await callCount();
        await page.click('[aria-label="Next preset"]');
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Clean Slate");
        assert.equal(await question().count(), 0);
        assert.equal(await page.locator(".edit-bar").isVisible(), false);
        assert.deepEqual(await commandsSince(mark), [["exitEditMode", []], ["loadPreset", ["Clean Slate"]]]);
        // The plug-in plays the loaded preset, not the working copy.
        assert.equal(await mockEval((m) => m.state.editing), false);
    });
});

describe("leaving the editor with unsaved changes", () => {
    beforeEach(() => reload(page));

    const question = () => page.locator('[role="alertdialog"]');

    const edits: [string, () => Promise<void>][] = [
        ["a band moved", editBand],
        // Done once the new state is shown as the one edited, whatever the machine's load.
        ["a state added", async () => {
            await button(".edit-bar", "+ State").click();
            await page.waitForSelector('.state-tab[data-index="3"][aria-selected="true"]');
        }],
        ["a new name typed", () => page.fill(".edit-title", "Renamed")],
    ];
    for (const [what, edit] of edits) {
        it(`${what}: Done asks; Escape keeps editing, Discard leaves without saving`, async () => {
            await editCopy();
            await edit();
            await settle();
            const mark = await callCount();
            // Leaving the title field commits the name; a band's last value may still be on its way.
            const edited = ["renameWorkingPreset", "updateEQPoint"];
            await button(".edit-bar", "Done").click();
            await question().waitFor();
            assert.match((await question().textContent()) ?? "", /not saved/);
            assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Save", "the answer buttons take the keyboard");
            await page.keyboard.press("Control+Z");
            await page.keyboard.press("Escape");
            assert.equal(await question().count(), 0);
            assert.equal(await page.locator(".edit-bar").isVisible(), true);
            assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])), []);

            await page.click(".edit-toggle");
            await question().waitFor();
            const order: string[] = [];
            for (let i = 0; i < 4; ++i) {
                await page.keyboard.press("Tab");
                order.push(await page.evaluate(() => document.activeElement?.textContent ?? ""));
            }
            assert.deepEqual(order, ["Discard", "Keep editing", "Save", "Discard"], "Tab stays within the question");
            await page.keyboard.press("Enter");
            await page.waitForSelector(".edit-bar", { state: "hidden" });
            assert.deepEqual((await commandsSince(mark)).filter((c) => !edited.includes(c[0])), [["exitEditMode", []]]);
        });
    }

    it("Save saves first, then leaves; a failed save stays in the editor", async () => {
        await editCopy();
        await editBand();
        await answer("saveUserPreset", { success: false, error: "Failed to write preset file" });
        let mark = await callCount();
        await button(".edit-bar", "Done").click();
        await question().locator('button:text-is("Save")').click();
        await toastShown("Failed to write preset file");
        assert.equal(await page.locator(".edit-bar").isVisible(), true);
        assert.deepEqual(await commandsSince(mark), [["saveUserPreset", ["User"]]]);

        await mockEval((m) => { delete m.handlers.saveUserPreset; });
        mark = await callCount();
        await button(".edit-bar", "Done").click();
        await question().locator('button:text-is("Save")').click();
        await page.waitForSelector(".edit-bar", { state: "hidden" });
        assert.deepEqual(await commandsSince(mark), [["saveUserPreset", ["User"]], ["exitEditMode", []]]);
    });

    it("a band edit still on its way is sent before the save", async () => {
        await editCopy();
        await page.locator(".eq-canvas").focus();
        await page.keyboard.press("]");
        // Two moves within 30 ms: the second waits for its turn.
        await page.keyboard.press("ArrowUp");
        await page.keyboard.press("ArrowUp");
        await button(".edit-bar", "Done").click();
        await question().locator('button:text-is("Save")').click();
        await page.waitForSelector(".edit-bar", { state: "hidden" });
        const calls = await commandsSince(0);
        const save = calls.findIndex((c) => c[0] === "saveUserPreset");
        const lastUpdate = calls.map((c) => c[0]).lastIndexOf("updateEQPoint");
        assert.ok(lastUpdate >= 0 && lastUpdate < save, JSON.stringify(calls));
        assert.equal(calls[lastUpdate][1][4], 1, "the last value, 1 dB, reached the plug-in");
    });

    it("after saving, or without changes, Done leaves at once", async () => {
        await editCopy();
        await editBand();
        await button(".edit-bar", "Save").click();
        await toastShown("Saved to");
        await button(".edit-bar", "Done").click();
        await page.waitForSelector(".edit-bar", { state: "hidden" });
        assert.equal(await question().count(), 0);
    });

    it("a window opened while the plug-in was editing asks, since it cannot know what was saved", async () => {
        await mockEval((m) => {
            m.state.working = { name: "Kept", categoryPath: ["User"], numPoints: 1, states: [[{ freq: 100, q: 1, gain: 0, drive: 0, satType: "none" }],
                                [{ freq: 200, q: 1, gain: 0, drive: 0, satType: "none" }]] };
            m.state.editing = true;
        });
        await page.evaluate(() => (window as unknown as MockWindow).vorq.editor.start());
        await button(".edit-bar", "Done").click();
        await question().waitFor();
        await question().locator('button:text-is("Keep editing")').click();
        assert.equal(await page.locator(".edit-bar").isVisible(), true);
    });
});

describe("what plays and what is edited", () => {
    beforeEach(() => reload(page));

    const ticks = () => page.locator(".morph-tick").count();
    const readout = () => page.locator(".morph-readout").textContent();
    const setMorph = (value: number) => mockEval((m, v) => { m.params.morphSlider.value = v; m.emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: v }); }, value);

    it("Morph marks the working preset's states while editing and the listed preset's after", async () => {
        assert.equal(await ticks(), 3);
        await setMorph(32);
        await createNew("Two", "2");
        assert.equal(await ticks(), 2);
        assert.match((await readout()) ?? "", /state 1\.25$/);
        await button(".edit-bar", "+ State").click();
        await settle();
        assert.equal(await ticks(), 3);
        // A preset event from the plug-in while editing does not take the marks back.
        await mockEval((m) => m.emit("presetChanged", { name: "Warm Bass", data: JSON.stringify({ preset: { name: "Warm Bass", categoryPath: ["Bass"], numPoints: 1,
            states: [[], [], [], [], []] } }) }));
        assert.equal(await ticks(), 3);
        await button(".edit-bar", "Done").click();
        await page.locator('[role="alertdialog"] button:text-is("Discard")').click();
        await page.waitForSelector(".edit-bar", { state: "hidden" });
        await settle();
        assert.equal(await ticks(), 3, "the listed preset's three states again");

        await editCopy();
        await button(".edit-bar", "+ State").click();
        await button(".edit-bar", "+ State").click();
        await settle();
        assert.equal(await ticks(), 5);
    });

    // The plug-in does not recompute the sound when a state is added, removed
    // or moved: the page has it recomputed, so the bands it plays are the
    // working preset at Morph, the position the edit bar shows.
    const stateChanges: [string, number, () => Promise<void>, number, RegExp][] = [
        ["removing the last state", 127, async () => { await page.click('.state-tab[data-index="2"]'); await button(".edit-bar", "− State").click(); },
         2, /Plays: state 2\.00/],
        ["adding a state", 64, () => button(".edit-bar", "+ State").click(), 4, /Plays: state 2\.51/],
        ["moving the first state right", 0, async () => { await page.locator('.state-tab[data-index="0"]').focus(); await page.keyboard.press("Alt+ArrowRight"); },
         3, /Plays: state 1\.00/],
    ];
    for (const [what, morph, change, states, plays] of stateChanges) {
        it(`${what} at Morph ${morph}: the plug-in plays what the edit bar says`, async () => {
            await setMorph(morph);
            await editCopy();
            const before = await page.evaluate(() => JSON.stringify((window as unknown as MockWindow).vorq.bandPoints));
            await change();
            await page.waitForFunction((n) => document.querySelectorAll(".state-tab").length === n, states);
            await page.waitForFunction(() => {
                const w = window as unknown as MockWindow, m = w.__mock, p = m.params;
                const expected = m.engine.bandPoints(m.state.working, { morph: p.morphSlider.value, intensity: p.gainScaleSlider.value,
                    sharpness: p.qScaleSlider.value, scaleKey: p.scaleKeySlider.value, scaleType: p.scaleTypeSlider.value });
                const got = w.vorq.bandPoints;
                return expected.length > 0 && got.length === expected.length
                    && got.every((b: any, i: number) => Math.abs(b.freq - expected[i].freq) < 1e-3 && Math.abs(b.gain - expected[i].gain) < 1e-4
                                                         && Math.abs(b.q - expected[i].q) < 1e-5);
            }, null, { timeout: 3000 }).catch(async () => {
                const now = await page.evaluate(() => JSON.stringify((window as unknown as MockWindow).vorq.bandPoints));
                assert.fail(`the plug-in still plays ${now === before ? "the bands from before the change" : now}`);
            });
            assert.match((await page.locator(".edit-listen").textContent()) ?? "", plays);
        });
    }

    it("the edit bar says which curve plays and which state is edited, and Morph moves onto it as one undoable step", async () => {
        await editCopy();
        assert.equal(await page.getByText("Preview morph").count(), 0, "no switch that promises what the plug-in does not do");
        await page.click('.state-tab[data-index="2"]');
        await settle();
        const listen = page.locator(".edit-listen");
        assert.match((await listen.textContent()) ?? "", /Plays: state 1\.00.*Edits: state 3/);
        assert.equal(await page.locator(".listen-move").isDisabled(), false);
        await page.click(".listen-move");
        await settle();
        assert.equal(await page.locator(".morph-track").getAttribute("aria-valuenow"), "127");
        assert.match((await listen.textContent()) ?? "", /Plays: state 3\.00.*Edits: state 3/);
        assert.equal(await page.locator(".listen-move").isDisabled(), true, "nothing to move once Morph is on the edited state");
        assert.deepEqual(await mockEval((m) => m.state.undo), [{ kind: "slider", relay: "morphSlider", from: 0, to: 127 }]);
    });
});

describe("grabbing a band handle", () => {
    const sizes: [number, number][] = [[1280, 800], [1024, 768], [500, 300]];
    for (const [width, height] of sizes) {
        it(`${width} x ${height}: the display keeps its box and a 1 px move is 1 px of gain`, async () => {
            const sized = await openPage(browser, { width, height });
            try {
                await startNewPreset(sized, "Grab", "4");
                await sized.waitForTimeout(80);
                const canvas = sized.locator(".eq-canvas");
                const before = (await canvas.boundingBox())!;
                const [hx, hy, dbPerPx] = await sized.evaluate(() => {
                    const { eq, editor } = (window as unknown as MockWindow).vorq;
                    const p = editor.workingPreset.states[0][1];
                    return [eq.xOf(p.freq), eq.yOf(p.gain), eq.dbOf(0) - eq.dbOf(1)];
                });
                // Grabbed a little off its centre, as a hand does.
                const x = before.x + hx + 2, y = before.y + hy + 3;
                await sized.mouse.move(x, y);
                await sized.mouse.down();
                const grabbed = (await canvas.boundingBox())!;
                await sized.mouse.move(x, y - 1);
                await sized.waitForTimeout(80);
                await sized.mouse.up();
                await sized.waitForTimeout(80);
                const released = (await canvas.boundingBox())!;
                assert.deepEqual(grabbed, before, "grab");
                assert.deepEqual(released, before, "release");
                const update = await sized.evaluate(() => (window as unknown as MockWindow).__mock.callsOf("updateEQPoint").at(-1)?.params);
                assert.ok(update, "the band was sent");
                assert.equal(update[1], 1);
                assert.ok(Math.abs(update[4] - dbPerPx) <= 0.06, `gain ${update[4]} dB after 1 px; 1 px is ${dbPerPx.toFixed(2)} dB`);
                assert.deepEqual(pageErrors(sized), []);
            } finally {
                await sized.context().close();
            }
        });
    }
});

describe("a refusal during a drag", () => {
    beforeEach(() => reload(page));

    it("shows its message over the display without moving it", async () => {
        await createNew("Refused", "4");
        await answer("updateEQPoint", false);
        const canvas = page.locator(".eq-canvas");
        const before = (await canvas.boundingBox())!;
        const [hx, hy] = await page.evaluate(() => {
            const { eq, editor } = (window as unknown as MockWindow).vorq;
            const p = editor.workingPreset.states[0][2];
            return [eq.xOf(p.freq), eq.yOf(p.gain)];
        });
        await page.mouse.move(before.x + hx, before.y + hy);
        await page.mouse.down();
        await page.mouse.move(before.x + hx, before.y + hy - 10, { steps: 2 });
        await page.waitForFunction(() => document.querySelector(".edit-message")?.textContent === "The band could not be changed");
        assert.deepEqual(await canvas.boundingBox(), before);
        await page.mouse.up();
    });
});

describe("presets: order and where saved ones go", () => {
    beforeEach(() => reload(page));

    it("‹ and › step through the presets exactly in the order the list shows", async () => {
        await page.click(".preset-button");
        const shown = await page.locator(".preset-item").evaluateAll((items) => items.map((i) => (i as HTMLElement).dataset.name));
        await page.keyboard.press("Escape");
        const forward: string[] = [];
        for (let i = 0; i < shown.length; ++i) {
            await page.click('[aria-label="Next preset"]');
            await settle();
            forward.push(await page.locator(".preset-name").textContent() ?? "");
        }
        assert.deepEqual(forward, [...shown.slice(1), shown[0]]);
        const backward: string[] = [];
        for (let i = 0; i < 2; ++i) {
            await page.click('[aria-label="Previous preset"]');
            await settle();
            backward.push(await page.locator(".preset-name").textContent() ?? "");
        }
        assert.deepEqual(backward, [shown.at(-1), shown.at(-2)]);
    });

    it("the save message says where the file went and that the list holds factory presets; the list says so too", async () => {
        await createNew("Keeper", "3");
        await button(".edit-bar", "Save").click();
        const message = await toastShown("Saved to");
        assert.ok(message.includes("/home/user/.config/Vorq/Presets/User/Keeper.json"), message);
        assert.match(message, /factory presets/);
        assert.match(message, /user presets folder/);
        await page.click(".preset-button");
        assert.match((await page.locator(".preset-note").textContent()) ?? "", /Factory presets.*not listed/);
        const rescan = (await page.locator(".preset-tools button").first().textContent()) ?? "";
        assert.match(rescan, /factory/i, "rescanning is for the factory list");
    });

    it("the name fields stop at the longest name that saves (250 bytes of UTF-8)", async () => {
        await page.click(".edit-toggle");
        const cases: [string, number][] = [["a", 250], ["é", 125], ["音", 83], ["🎹", 62]];
        for (const [character, longest] of cases) {
            await page.fill(".new-name", character.repeat(longest + 5));
            assert.equal(await page.inputValue(".new-name"), character.repeat(longest), character);
        }
        // Typing at the limit adds nothing; a character that still fits is taken.
        await page.fill(".new-name", "a".repeat(249));
        await page.focus(".new-name");
        await page.keyboard.press("Home");
        await page.keyboard.type("é");
        assert.equal(await page.inputValue(".new-name"), "a".repeat(249));
        await page.keyboard.type("zq");
        assert.equal(await page.inputValue(".new-name"), "z" + "a".repeat(249));

        await page.fill(".new-name", "音".repeat(85));
        await page.fill(".new-points", "3");
        const mark = await callCount();
        await button(".edit-start", "Create").click();
        await page.waitForSelector(".edit-bar:not([hidden])");
        await settle();
        assert.deepEqual((await commandsSince(mark))[0], ["createNewPreset", ["音".repeat(83), 3]]);

        await page.fill(".edit-title", "é".repeat(200));
        assert.equal(await page.inputValue(".edit-title"), "é".repeat(125));
    });

    it("no script error on the way", () => assert.deepEqual(pageErrors(page), []));
});
