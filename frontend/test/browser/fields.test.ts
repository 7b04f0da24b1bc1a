// Typed values outside the knobs: every band and modulator field reads what
// the knobs read, and sends only values the engine plays as they are, at the
// engine's own limits (the committed table the engine is checked against).

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Locator, Page } from "playwright-core";
import { frontendRoot, launch, openPage, pageErrors, startNewPreset } from "./harness";

type MockWindow = Window & { __mock: any };
type Range = [number | null, number | null];

const limits = JSON.parse(readFileSync(join(frontendRoot, "test", "fixtures", "engine-limits.json"), "utf8")) as {
    modulators: Record<string, Record<string, Range>>;
    band: Record<string, Range> & { freqHighestPerSampleRate: number };
};
// The lowest usual rate: a band's frequency plays up to this share of it.
const lowestRate = 44100;

let browser: Browser;
before(async () => { browser = await launch(); });
after(async () => browser?.close());

const callsOf = (page: Page, name: string) =>
    page.evaluate((n) => (window as unknown as MockWindow).__mock.callsOf(n).map((c: { params: unknown[] }) => c.params), name);

// Types into a field and leaves it; waits for the call it makes, never for a time.
async function type(page: Page, input: Locator, text: string, call: string): Promise<unknown[]> {
    const before = (await callsOf(page, call)).length;
    await input.fill(text);
    await input.press("Tab");
    await page.waitForFunction(([n, count]) => (window as unknown as MockWindow).__mock.callsOf(n).length > count, [call, before] as const);
    return (await callsOf(page, call)).at(-1);
}

// Types what the field must refuse; waits for the reason shown, then checks that nothing was sent.
async function refused(page: Page, input: Locator, text: string, call: string, reason: string): Promise<void> {
    const before = (await callsOf(page, call)).length;
    await input.fill(text);
    await input.press("Tab");
    await page.waitForFunction((t) => [...document.querySelectorAll(".toast-text")].some((e) => e.textContent === t), reason)
        .catch(async () => assert.fail(`no message "${reason}"; shown: ${JSON.stringify(await page.locator(".toast-text").allTextContents())}`));
    assert.equal((await callsOf(page, call)).length, before, `"${text}" sent nothing`);
}

// Presses a key that sends a value; waits for the call, then leaves the field
// with Tab: leaving sends nothing more. The value sent and shown.
async function stepped(page: Page, input: Locator, key: string, call: string): Promise<unknown[]> {
    const before = (await callsOf(page, call)).length;
    await input.press(key);
    await page.waitForFunction(([n, count]) => (window as unknown as MockWindow).__mock.callsOf(n).length > count, [call, before] as const);
    await input.press("Tab");
    const calls = await callsOf(page, call);
    assert.equal(calls.length, before + 1, `${key}, then Tab: one call`);
    return calls.at(-1)!;
}

// Types, presses Escape, then clicks outside the field: the field shows what
// it showed before and nothing reaches the plug-in.
async function cancelled(page: Page, input: Locator, text: string, call: string, outside: string): Promise<void> {
    const shown = await input.inputValue();
    const before = (await callsOf(page, call)).length;
    await input.fill(text);
    await input.press("Escape");
    assert.equal(await input.inputValue(), shown, `"${text}", Escape: shown`);
    await page.click(outside);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "the field was left");
    assert.equal((await callsOf(page, call)).length, before, `"${text}", Escape, a click outside: nothing sent`);
    assert.equal(await input.inputValue(), shown, `"${text}", Escape, a click outside: shown`);
}

// A field that plays only in some mode is typed in that mode (it is disabled otherwise).
const modeFor: Record<string, { select?: [string, string]; check?: string }> = {
    "lfo Rate (Hz)": { select: ["Rate mode", "Hz"] },
    "lfo Bars": { select: ["Rate mode", "Bars"] },
    "envelope Filter (Hz)": { check: "Filter" },
};
async function enterModeOf(card: Locator, kind: string, label: string): Promise<void> {
    const mode = modeFor[`${kind} ${label}`];
    if (mode?.select)
        await card.locator(`label.field:has(> span:text-is("${mode.select[0]}")) select`).selectOption({ label: mode.select[1] });
    if (mode?.check)
        await card.locator(`label.field:has(> span:text-is("${mode.check}")) input[type=checkbox]`).check();
}

const engineClamp = ([lo, hi]: Range, v: number) => Math.min(hi ?? Infinity, Math.max(lo ?? -Infinity, v));
const tidy = (v: number) => Number(v.toPrecision(12));

// [kind, field label, setting, index of the value in the config call, a step below and above each limit]
const modulatorFields: [string, string, string, number, number][] = [
    ["lfo", "Rate (Hz)", "rate", 1, 0.01],
    ["lfo", "Bars", "barCount", 4, 1],
    ["lfo", "Phase", "phaseOffset", 6, 0.01],
    ["envelope", "Attack (ms)", "attackMs", 1, 0.1],
    ["envelope", "Release (ms)", "releaseMs", 2, 1],
    ["envelope", "Sensitivity", "sensitivity", 3, 0.1],
    ["envelope", "Filter (Hz)", "filterFrequency", 9, 1],
    ["steps", "Steps", "stepCount", 1, 1],
    ["steps", "Glide", "glide", 2, 0.01],
    ["mseg", "Length (ms)", "durationMs", 1, 10],
];
const configCalls: Record<string, [string, string]> = {
    lfo: ["addModulator", "setModulatorConfig"], envelope: ["addEnvelopeFollower", "setEnvelopeFollowerConfig"],
    steps: ["addStepSequencer", "setStepSequencerConfig"], mseg: ["addMSEG", "setMSEGConfig"],
};

for (const isPro of [true, false]) {
    describe(`${isPro ? "Pro" : "Free"} edition: modulator fields`, () => {
        let page: Page;
        // One card of each kind.
        before(async () => {
            page = await openPage(browser, { isPro });
            await page.click(".mod-toggle");
            for (const kind of Object.keys(configCalls)) {
                await page.click(`.add-button[data-kind="${kind}"]`);
                await page.locator(`.mod-card[data-kind="${kind}"]`).waitFor();
            }
        });
        after(async () => page?.context().close());

        const card = async (kind: string): Promise<Locator> => page.locator(`.mod-card[data-kind="${kind}"]`);

        it("every number field of every kind has its engine range in the table", async () => {
            for (const kind of Object.keys(configCalls)) {
                const labels = await (await card(kind)).locator("label.field:has(input.value-field) > span").allTextContents();
                assert.deepEqual(labels.sort(), modulatorFields.filter((f) => f[0] === kind).map((f) => f[1]).sort(), kind);
            }
        });

        for (const [kind, label, setting, at, step] of modulatorFields) {
            const range = limits.modulators[kind][setting];
            it(`${kind} ${label}: at the engine's limits ${range.join(" and ")}, a step inside and outside, what is sent is what plays`, async () => {
                await enterModeOf(await card(kind), kind, label);
                const input = (await card(kind)).locator(`label.field:has(> span:text-is("${label}")) input`);
                // Each differs from what the field shows before it, so each is a change.
                const [lo, hi] = range;
                const typed = [...(lo === null ? [] : [lo - step, lo + step, lo]), ...(hi === null ? [] : [hi + step, hi - step, hi])].map(tidy);
                for (const value of typed) {
                    const call = await type(page, input, String(value), configCalls[kind][1]);
                    const expected = engineClamp(range, value);
                    assert.equal(call[at], expected, `typed ${value}: the engine plays ${expected}`);
                    assert.equal(Number(await input.inputValue()), expected, `typed ${value}: shown`);
                }
            });
        }

        // [kind, field label, typed, value sent, index in the config call]
        const forms: [string, string, string, number, number][] = [
            ["envelope", "Release (ms)", "1k", 1000, 2],
            ["envelope", "Release (ms)", "250 ms", 250, 2],
            ["envelope", "Filter (Hz)", "2 kHz", 2000, 9],
            ["envelope", "Filter (Hz)", "1.5k", 1500, 9],
            ["lfo", "Rate (Hz)", "0.5 Hz", 0.5, 1],
            ["lfo", "Phase", "\u2212.5", 0, 6],
        ];
        for (const [kind, label, text, sent, at] of forms) {
            it(`${kind} ${label}: "${text}" is read as the knobs read it`, async () => {
                await enterModeOf(await card(kind), kind, label);
                const input = (await card(kind)).locator(`label.field:has(> span:text-is("${label}")) input`);
                const call = await type(page, input, text, configCalls[kind][1]);
                assert.equal(call[at], sent);
                assert.equal(Number(await input.inputValue()), sent);
            });
        }

        it("Escape in any number field puts back its value and sends nothing, also once the field is left", async () => {
            for (const [kind, label] of modulatorFields) {
                const c = await card(kind);
                await enterModeOf(c, kind, label);
                await cancelled(page, c.locator(`label.field:has(> span:text-is("${label}")) input`), "7777", configCalls[kind][1], ".mod-head h2");
            }
        });

        // [kind, field label, typed, key, value sent, index in the config call]
        const keys: [string, string, string, string, number, number][] = [
            ["lfo", "Rate (Hz)", "2", "ArrowUp", 2.01, 1],
            ["lfo", "Bars", "2.4", "ArrowUp", 3, 4],
            ["lfo", "Bars", "40", "ArrowDown", 31, 4],
            ["envelope", "Attack (ms)", "-5", "ArrowUp", 0.2, 1],
            ["envelope", "Release (ms)", "1k", "ArrowDown", 999, 2],
            ["envelope", "Filter (Hz)", "1.5 kHz", "ArrowUp", 1501, 9],
            ["steps", "Glide", "0.5", "PageDown", 0.4, 2],
            ["mseg", "Length (ms)", "1000", "PageUp", 1100, 1],
        ];
        for (const [kind, label, text, key, sent, at] of keys) {
            it(`${kind} ${label}: "${text}" typed, ${key} plays ${sent}, stepped from what is typed within the range`, async () => {
                const c = await card(kind);
                await enterModeOf(c, kind, label);
                const input = c.locator(`label.field:has(> span:text-is("${label}")) input`);
                await input.fill(text);
                const call = await stepped(page, input, key, configCalls[kind][1]);
                assert.equal(call[at], sent);
                assert.equal(Number(await input.inputValue()), sent);
            });
        }

        it("text that is no value: an arrow steps from the value the field had", async () => {
            const input = (await card("lfo")).locator('label.field:has(> span:text-is("Phase")) input');
            await type(page, input, "0.25", "setModulatorConfig");
            await input.fill("late");
            const call = await stepped(page, input, "ArrowUp", "setModulatorConfig");
            assert.equal(call[6], 0.26);
            assert.equal(await input.inputValue(), "0.26");
        });

        it("text that is no value in the field's unit is refused with the reason and sends nothing", async () => {
            const envelope = await card("envelope");
            const input = envelope.locator('label.field:has(> span:text-is("Release (ms)")) input');
            const owner = await envelope.locator(".card-title").textContent();
            const shown = await input.inputValue();
            for (const text of ["2 s", "fast", "1..2"]) {
                await refused(page, input, text, "setEnvelopeFollowerConfig", `${owner} Release (ms): "${text}" is not a value in ms, kept ${shown}`);
                assert.equal(await input.inputValue(), shown);
            }
        });

        it("no script error on the way", () => assert.deepEqual(pageErrors(page), []));
    });
}

describe("Pro edition: band fields", () => {
    let page: Page;
    // A new working preset with its first band selected.
    before(async () => {
        page = await openPage(browser, { isPro: true });
        await startNewPreset(page, "Fields");
        await page.locator(".state-tab").first().waitFor();
        await page.locator(".eq-canvas").focus();
        await page.keyboard.press("]");
        await page.locator(".point-inspector label.field").first().waitFor();
    });
    after(async () => page?.context().close());

    const bandField = async (label: string): Promise<Locator> =>
        page.locator(`.point-inspector label.field:has(> span:text-is("${label}")) input`);

    // [field label, band setting, index in updateEQPoint, step, the engine's limits the field shares]
    const bandFields: [string, string, number, number, "low" | "none"][] = [
        ["Freq (Hz)", "freq", 2, 1, "low"],
        ["Q", "q", 3, 0.01, "low"],
        ["Gain (dB)", "gain", 4, 0.1, "none"],
        ["Drive", "drive", 5, 0.01, "none"],
    ];
    for (const [label, setting, at, step, shared] of bandFields) {
        const range: Range = setting === "freq" ? [limits.band.freq[0], limits.band.freqHighestPerSampleRate * lowestRate]
            : limits.band[setting] ?? [null, null];
        it(`${label}: the field's range lies within what the engine plays${shared === "low" ? `, down to its least ${range[0]}` : ""}`, async () => {
            const input = await bandField(label);
            const typed = [-1e7, 1e7, ...(shared === "low" ? [range[0]! - step, range[0]! + step, range[0]!].map(tidy) : [])];
            for (const value of typed) {
                const call = await type(page, input, String(value), "updateEQPoint");
                const sent = call[at] as number;
                assert.equal(engineClamp(range, sent), sent, `typed ${value}: sent ${sent}, which the engine plays as ${engineClamp(range, sent)}`);
                assert.equal(Number(await input.inputValue()), sent, `typed ${value}: shown`);
                if (value !== -1e7 && value !== 1e7)
                    assert.equal(sent, engineClamp(range, value), `typed ${value}`);
            }
        });
    }

    // [field label, typed, value sent, index in updateEQPoint]
    const forms: [string, string, number, number][] = [
        ["Freq (Hz)", "2k", 2000, 2],
        ["Freq (Hz)", "2 kHz", 2000, 2],
        ["Freq (Hz)", "440 hz", 440, 2],
        ["Gain (dB)", "\u22123 dB", -3, 4],
        ["Gain (dB)", "+4.5dB", 4.5, 4],
        ["Q", "2.5", 2.5, 3],
    ];
    for (const [label, text, sent, at] of forms) {
        it(`${label}: "${text}" plays ${sent}, as a knob reads it`, async () => {
            const input = await bandField(label);
            const call = await type(page, input, text, "updateEQPoint");
            assert.equal(call[at], sent);
            assert.equal(Number(await input.inputValue()), sent);
        });
    }

    it("Escape in a band's field, the preset's name or its category puts back what it showed and sends nothing", async () => {
        for (const [label] of bandFields)
            await cancelled(page, await bandField(label), "5555", "updateEQPoint", ".inspector-title");
        await cancelled(page, page.locator(".edit-title"), "Renamed", "renameWorkingPreset", ".inspector-title");
        await cancelled(page, page.locator(".edit-category"), "Drums", "saveUserPreset", ".inspector-title");
    });

    it("Escape in the category puts back the category entered before, not the first one, and Save sends it", async () => {
        const category = page.locator(".edit-category");
        // Entered by leaving the field, or by Enter while staying in it.
        for (const [entered, key] of [["Drums", "Tab"], ["Keys", "Enter"]]) {
            await category.fill(entered);
            await category.press(key);
            await category.fill("Bass");
            await category.press("Escape");
            assert.equal(await category.inputValue(), entered, `entered with ${key}`);
        }
        await page.click(".inspector-title");
        const before = (await callsOf(page, "saveUserPreset")).length;
        await page.click('.edit-bar button:text-is("Save")');
        await page.waitForFunction((count) => (window as unknown as MockWindow).__mock.callsOf("saveUserPreset").length > count, before);
        assert.deepEqual((await callsOf(page, "saveUserPreset")).at(-1), ["Keys"]);
    });

    // [field label, typed, key, value sent, index in updateEQPoint]
    const keys: [string, string, string, number, number][] = [
        ["Gain (dB)", "6", "ArrowUp", 6.1, 4],
        ["Gain (dB)", "\u22123 dB", "ArrowDown", -3.1, 4],
        ["Gain (dB)", "-30", "PageUp", -23, 4],
        ["Freq (Hz)", "5000", "ArrowDown", 4999, 2],
        ["Freq (Hz)", "2k", "PageUp", 2010, 2],
        ["Q", "50", "ArrowDown", 39.99, 3],
        ["Drive", "1.5", "PageDown", 1.4, 5],
    ];
    for (const [label, text, key, sent, at] of keys) {
        it(`${label}: "${text}" typed, ${key} plays ${sent}, stepped from what is typed within the range`, async () => {
            const input = await bandField(label);
            await input.fill(text);
            const call = await stepped(page, input, key, "updateEQPoint");
            assert.equal(call[at], sent);
            assert.equal(Number(await input.inputValue()), sent);
        });
    }

    // [field label, typed, its unit]: another unit, or "k" where it is no thousand.
    const foreign: [string, string, string][] = [["Freq (Hz)", "3 dB", "Hz"], ["Gain (dB)", "6k", "dB"], ["Gain (dB)", "2 kdB", "dB"]];
    for (const [label, text, unit] of foreign) {
        it(`${label}: "${text}" is refused with the reason and plays nothing`, async () => {
            const input = await bandField(label);
            const shown = await input.inputValue();
            await refused(page, input, text, "updateEQPoint", `Band 1 ${label}: "${text}" is not a value in ${unit}, kept ${shown}`);
            assert.equal(await input.inputValue(), shown);
        });
    }

    it("a knob's value field takes the typographic minus too", async () => {
        await page.click('.knob[data-param="inputGain"] .knob-readout');
        await page.evaluate(() => (window as unknown as MockWindow).__mock.clear());
        await page.fill(".value-edit", "\u22127.5 dB");
        await page.keyboard.press("Enter");
        const values = await page.evaluate(() => (window as unknown as MockWindow).__mock.relayEvents("__juce__sliderinputGainSlider")
            .filter((e: { eventType: string }) => e.eventType === "valueChanged").map((e: { value: number }) => e.value));
        assert.deepEqual(values, [-7.5]);
    });

    it("no script error on the way", () => assert.deepEqual(pageErrors(page), []));
});

describe("Pro edition: band handles", () => {
    let page: Page;
    before(async () => {
        page = await openPage(browser, { isPro: true });
        await startNewPreset(page, "Handles");
        await page.locator(".state-tab").first().waitFor();
    });
    after(async () => page?.context().close());

    it("the hint names a Q drag that reaches the page under Linux window managers, and Ctrl+Shift-drag changes only Q", async () => {
        assert.match((await page.locator(".point-inspector .hint").textContent())!, /Ctrl\+Shift-drag for Q/);
        const grab = await page.evaluate(() => {
            const eq = (window as any).vorq.eq;
            const p = (window as any).vorq.editor.workingPreset.states[0][1];
            const box = document.querySelector(".eq-canvas")!.getBoundingClientRect();
            return { x: box.left + eq.xOf(p.freq), y: box.top + eq.yOf(p.gain), freq: p.freq, q: p.q, gain: p.gain };
        });
        await page.keyboard.down("Control");
        await page.keyboard.down("Shift");
        await page.mouse.move(grab.x, grab.y);
        await page.mouse.down();
        await page.mouse.move(grab.x, grab.y - 40, { steps: 8 });
        await page.mouse.up();
        await page.keyboard.up("Shift");
        await page.keyboard.up("Control");
        // The plug-in has what the page holds once the last update of the drag is out.
        await page.waitForFunction(() => {
            const p = (window as any).vorq.editor.workingPreset.states[0][1];
            const last = (window as unknown as MockWindow).__mock.callsOf("updateEQPoint").at(-1)?.params;
            return last !== undefined && last[2] === p.freq && last[3] === p.q && last[4] === p.gain;
        });
        const [, band, freq, q, gain] = (await callsOf(page, "updateEQPoint")).at(-1) as number[];
        assert.deepEqual([band, freq, gain], [1, grab.freq, grab.gain], "the band stays where it was");
        assert.ok(q > grab.q * 1.5, `Q ${grab.q} -> ${q}`);
    });
});
