// The keyboard never falls to the page's body: after an action that rebuilds
// or hides the control it was on, it goes on to the natural next control. The
// preset search and the edit start panel answer Enter and Escape as dialogs
// do; settings that do not play are disabled; controls say whose they are.

import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, pageErrors, reload } from "./harness";

type MockWindow = Window & { __mock: any; vorq: any };

let browser: Browser;
const pages = new Map<boolean, Page>();

before(async () => {
    browser = await launch();
    for (const isPro of [true, false])
        pages.set(isPro, await openPage(browser, { isPro }));
});
after(async () => browser?.close());

const callsOf = (page: Page, name: string) =>
    page.evaluate((n) => (window as unknown as MockWindow).__mock.callsOf(n).map((c: { params: unknown[] }) => c.params), name);

// Waits until the control matching `selector` has the keyboard; says where it went instead.
async function expectFocus(page: Page, selector: string): Promise<void> {
    await page.waitForFunction((s) => document.activeElement?.matches(s) === true, selector, { timeout: 3000 }).catch(async () => {
        const at = await page.evaluate(() => {
            const el = document.activeElement;
            return el ? `${el.tagName.toLowerCase()} "${el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 30)}"` : "nothing";
        });
        assert.fail(`the keyboard should be on ${selector}, it is on ${at}`);
    });
}

async function openSidebar(page: Page, ...kinds: string[]): Promise<void> {
    await page.click(".mod-toggle");
    for (const [i, kind] of kinds.entries()) {
        await page.click(`.add-button[data-kind="${kind}"]`);
        await page.waitForFunction((n) => document.querySelectorAll(".mod-card").length === n, i + 1);
    }
}

async function addTargets(page: Page, count: number): Promise<void> {
    for (let i = 1; i <= count; ++i) {
        await page.click('[aria-label="Add the target to LFO 1"]');
        await page.waitForFunction((n) => document.querySelectorAll(".target-row").length === n, i);
    }
}

async function editCopy(page: Page): Promise<void> {
    await page.click(".edit-toggle");
    await page.click('.edit-start button:has-text("Edit a copy")');
    await page.waitForSelector(".edit-bar:not([hidden])");
}

async function press(page: Page, selector: string, key: string): Promise<void> {
    await page.focus(selector);
    await page.keyboard.press(key);
}

interface FocusCase {
    name: string;
    proOnly?: boolean;
    setup: (page: Page) => Promise<void>;
    act: (page: Page) => Promise<void>;
    focus: string;
    // The action itself reached the plug-in (or the page), so the focus check is about it.
    done?: (page: Page) => Promise<void>;
}

const focusCases: FocusCase[] = [
    {
        name: "adding a modulation target: its depth",
        setup: (page) => openSidebar(page, "lfo"),
        act: (page) => press(page, '[aria-label="Add the target to LFO 1"]', "Enter"),
        focus: '[aria-label="Depth of Morph for LFO 1"]',
    },
    {
        name: "removing a target: the target now in its place",
        setup: async (page) => { await openSidebar(page, "lfo"); await addTargets(page, 2); },
        act: (page) => press(page, '[aria-label="Remove the Morph target of LFO 1"]', "Enter"),
        focus: '[aria-label="Remove the Intensity target of LFO 1"]',
    },
    {
        name: "removing the last target: the new-target menu",
        setup: async (page) => { await openSidebar(page, "lfo"); await addTargets(page, 1); },
        act: (page) => press(page, '[aria-label="Remove the Morph target of LFO 1"]', "Enter"),
        focus: '[aria-label="New target for LFO 1"]',
    },
    {
        name: "removing a modulator: the card now in its place",
        setup: (page) => openSidebar(page, "lfo", "steps"),
        act: (page) => press(page, '[aria-label="Remove LFO 1"]', "Enter"),
        focus: '.mod-card[data-id="2"] .card-title',
    },
    {
        name: "removing the last modulator: the add button of its kind",
        setup: (page) => openSidebar(page, "envelope"),
        act: (page) => press(page, '[aria-label="Remove Envelope 1"]', "Enter"),
        focus: '.add-button[data-kind="envelope"]',
    },
    {
        name: "moving a state with Alt+Right: the moved state's tab",
        proOnly: true,
        setup: editCopy,
        act: async (page) => { await page.focus('.state-tab[data-index="0"]'); await page.keyboard.press("Alt+ArrowRight"); },
        focus: '.state-tab[data-index="1"][aria-selected="true"]',
        done: async (page) => assert.deepEqual(await callsOf(page, "reorderState"), [[0, 1]]),
    },
    {
        name: "leaving the editor with Done: the Edit button",
        proOnly: true,
        setup: editCopy,
        act: (page) => press(page, '.edit-bar button:text-is("Done")', "Enter"),
        focus: ".edit-toggle",
        done: async (page) => assert.deepEqual(await callsOf(page, "exitEditMode"), [[]]),
    },
    {
        name: "loading a preset from the list by keyboard: the preset button",
        setup: async (page) => {
            await press(page, ".preset-button", "Enter");
            await expectFocus(page, ".preset-filter");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowDown");
            await expectFocus(page, '.preset-item[data-name="Clean Slate"]');
        },
        act: (page) => page.keyboard.press("Enter"),
        focus: ".preset-button",
        done: async (page) => assert.deepEqual(await callsOf(page, "loadPreset"), [["Clean Slate"]]),
    },
    {
        name: "Enter in a knob's value field: its read-out",
        setup: async (page) => { await page.click('[aria-label="Type a value for Mix"]'); await page.fill(".value-edit", "50"); },
        act: (page) => page.keyboard.press("Enter"),
        focus: '[aria-label="Type a value for Mix"]',
        done: (page) => page.waitForFunction(() => (window as unknown as MockWindow).vorq.slider("mix").scaled === 50).then(() => {}),
    },
    {
        name: "Escape in a knob's value field: its read-out",
        setup: async (page) => { await page.click('[aria-label="Type a value for Output Gain"]'); await page.fill(".value-edit", "3"); },
        act: (page) => page.keyboard.press("Escape"),
        focus: '[aria-label="Type a value for Output Gain"]',
        done: async (page) => assert.equal(await page.evaluate(() => (window as unknown as MockWindow).vorq.slider("outputGain").scaled), 0),
    },
];

for (const isPro of [true, false]) {
    const edition = isPro ? "Pro" : "Free";
    const page = () => pages.get(isPro)!;

    describe(`${edition}: the keyboard goes on to the next control`, () => {
        beforeEach(() => reload(page()));
        for (const c of focusCases.filter((c) => isPro || !c.proOnly)) {
            it(c.name, async () => {
                await c.setup(page());
                await c.act(page());
                await expectFocus(page(), c.focus);
                await c.done?.(page());
            });
        }
    });

    describe(`${edition}: the preset search`, () => {
        beforeEach(() => reload(page()));
        it("Enter loads the first match as the list shows it and gives the keyboard back to the preset button", async () => {
            await page().click(".preset-button");
            await page().fill(".preset-filter", "bass");
            await page().waitForFunction(() => document.querySelector(".preset-item")?.getAttribute("data-name") === "Warm Bass");
            await page().keyboard.press("Enter");
            await expectFocus(page(), ".preset-button");
            assert.equal(await page().locator(".preset-panel").isHidden(), true);
            await page().waitForFunction(() => (window as unknown as MockWindow).__mock.callsOf("loadPreset").length === 1);
            assert.deepEqual(await callsOf(page(), "loadPreset"), [["Warm Bass"]]);
        });

        it("Enter with nothing matching loads nothing and keeps the panel open", async () => {
            await page().click(".preset-button");
            await page().fill(".preset-filter", "no such preset");
            await page().waitForSelector(".preset-empty");
            await page().keyboard.press("Enter");
            await expectFocus(page(), ".preset-filter");
            assert.equal(await page().locator(".preset-panel").isVisible(), true);
            assert.deepEqual(await callsOf(page(), "loadPreset"), []);
        });
    });

    describe(`${edition}: settings that do not play are disabled, and say when they play`, () => {
        beforeEach(() => reload(page()));
        // [kind, the setting that decides, how to change it, disabled before, disabled after]
        const rows: [string, string, string | boolean, string[], string[]][] = [
            ["lfo", "Rate mode", "1", ["Note", "Bars"], ["Rate (Hz)", "Bars"]],
            ["lfo", "Rate mode", "2", ["Note", "Bars"], ["Rate (Hz)", "Note"]],
            ["envelope", "Filter", true, ["Filter type", "Filter (Hz)"], []],
            ["mseg", "Tempo sync", true, ["Note"], ["Length (ms)"]],
        ];
        const disabledFields = (kind: string) => page().evaluate((k) => [...document.querySelectorAll(`.mod-card[data-kind="${k}"] .mod-settings .field`)]
            .filter((f) => (f.querySelector("input, select") as HTMLInputElement).disabled)
            .map((f) => ({ name: f.querySelector("span")!.textContent!, why: (f as HTMLElement).title })), kind);
        for (const [kind, decider, to, asAdded, changed] of rows) {
            it(`${kind}: ${decider} ${to} disables ${changed.join(" and ") || "nothing"}`, async () => {
                await openSidebar(page(), kind);
                assert.deepEqual((await disabledFields(kind)).map((f) => f.name), asAdded, "as added");
                for (const f of await disabledFields(kind))
                    assert.match(f.why, /^Plays when /, `${f.name} says when it plays`);
                const card = page().locator(`.mod-card[data-kind="${kind}"]`);
                if (typeof to === "boolean")
                    await card.locator(`label.field.check:has-text("${decider}") input`).setChecked(to);
                else
                    await card.locator(`label.field:has-text("${decider}") select`).selectOption(to);
                await page().waitForFunction(([k, names]) => {
                    const shown = [...document.querySelectorAll(`.mod-card[data-kind="${k}"] .mod-settings .field`)]
                        .filter((f) => (f.querySelector("input, select") as HTMLInputElement).disabled).map((f) => f.querySelector("span")!.textContent);
                    return JSON.stringify(shown) === JSON.stringify(names);
                }, [kind, changed] as const, { timeout: 3000 }).catch(async () => assert.deepEqual((await disabledFields(kind)).map((f) => f.name), changed));
                // The cards are built again from the plug-in's settings: the same fields stay disabled.
                await page().click('.add-button[data-kind="steps"]');
                await page().waitForFunction(() => document.querySelectorAll(".mod-card").length === 2);
                assert.deepEqual((await disabledFields(kind)).map((f) => f.name), changed, "after the cards were built again");
            });
        }
    });

    describe(`${edition}: controls say whose they are`, () => {
        beforeEach(() => reload(page()));
        it("the display's range button and the log's Clear", async () => {
            await page().click(".log-summary");
            assert.equal(await page().getByRole("button", { name: "Clear the log", exact: true }).count(), 1);
            const range = page().getByRole("button", { name: "EQ display gain range ±24 dB", exact: true });
            assert.equal(await range.count(), 1);
            await range.click();
            assert.equal(await page().getByRole("button", { name: "EQ display gain range ±12 dB", exact: true }).count(), 1);
        });
    });

    it(`${edition}: no script error on the way`, () => assert.deepEqual(pageErrors(page()), []));
}

describe("Pro: the edit start panel", () => {
    const page = () => pages.get(true)!;
    beforeEach(() => reload(page()));

    it("Escape closes it and gives the keyboard back to the Edit button", async () => {
        await press(page(), ".edit-toggle", "Enter");
        await expectFocus(page(), ".new-name");
        await page().keyboard.press("Escape");
        await expectFocus(page(), ".edit-toggle");
        assert.equal(await page().locator(".edit-start").isHidden(), true);
    });

    it("a press outside closes it; a press inside does not", async () => {
        await page().click(".edit-toggle");
        await page().click(".new-points");
        assert.equal(await page().locator(".edit-start").isVisible(), true);
        await page().click(".morph-title");
        await page().waitForSelector(".edit-start", { state: "hidden", timeout: 3000 });
        assert.deepEqual(await callsOf(page(), "enterEditMode"), []);
    });

    it("Enter in the name field creates the preset and moves on to its name in the edit bar", async () => {
        await page().click(".edit-toggle");
        await page().fill(".new-name", "Night Drive");
        await page().fill(".new-points", "5");
        await press(page(), ".new-name", "Enter");
        await page().waitForSelector(".edit-bar:not([hidden])", { timeout: 3000 });
        assert.deepEqual(await callsOf(page(), "createNewPreset"), [["Night Drive", 5]]);
        await expectFocus(page(), ".edit-title");
    });

    it("the band inspector's saturation menu says whose it is", async () => {
        await editCopy(page());
        await page().focus(".eq-canvas");
        for (let i = 0; i < 3; ++i)
            await page().keyboard.press("]");
        await page().waitForFunction(() => document.querySelector(".inspector-title")?.textContent === "Band 3");
        assert.equal(await page().getByRole("combobox", { name: "Band 3 saturation", exact: true }).count(), 1);
    });
});
