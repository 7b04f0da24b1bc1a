// The native functions from the page's side: each action calls the right
// function with the right arguments, and every reply shape, success or
// failure, ends up in front of the user.

import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, pageErrors, reload } from "./harness";

type MockWindow = Window & { __mock: any };

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
});
after(async () => browser?.close());

let pageIsPro = true;

async function fresh(isPro = true): Promise<void> {
    if (page && pageIsPro === isPro) {
        await reload(page);
        return;
    }
    if (page)
        await page.context().close();
    page = await openPage(browser, { isPro });
    pageIsPro = isPro;
}

const callsOf = (name: string) => page.evaluate((n) => (window as unknown as MockWindow).__mock.callsOf(n).map((c: { params: unknown[] }) => c.params), name);
// Replaces one native function's reply; the function body runs in the page.
const answer = (name: string, reply: unknown) =>
    page.evaluate(([n, r]) => { (window as unknown as MockWindow).__mock.handlers[n] = () => r; }, [name, reply] as const);
const answerVoid = (name: string) => page.evaluate((n) => { (window as unknown as MockWindow).__mock.handlers[n] = () => undefined; }, name);
const toastTexts = () => page.locator(".toast-text").allTextContents();
// An edit may take several round trips (a card reads the plug-in's list before it sends): wait
// until every call is answered and nothing but reads came for 40 ms, however slow the machine.
async function settle(): Promise<void> {
    await page.waitForTimeout(60);
    await page.waitForFunction(() => {
        const mock = (window as unknown as MockWindow).__mock;
        return mock.replied === mock.made && performance.now() - mock.lastChangeAt >= 40;
    }, undefined, { polling: 10, timeout: 5000 });
}

async function expectToast(text: string): Promise<void> {
    await page.waitForFunction((t) => [...document.querySelectorAll(".toast-text")].some((e) => e.textContent?.includes(t)), text, { timeout: 2000 })
        .catch(async () => assert.fail(`no message "${text}"; shown: ${JSON.stringify(await toastTexts())}`));
}

async function choosePreset(name: string): Promise<void> {
    await page.click(".preset-button");
    await page.click(`.preset-item[data-name="${name}"]`);
    await settle();
}

describe("presets and undo", () => {
    beforeEach(() => fresh());

    it("the browser lists the plug-in's presets by category and loads the chosen one", async () => {
        await page.click(".preset-button");
        assert.deepEqual(await page.locator(".preset-group").allTextContents(), ["General", "Bass", "Mix and Master", "Vocals"]);
        await page.click('.preset-item[data-name="808 Shaper"]');
        await settle();
        assert.deepEqual(await callsOf("loadPreset"), [["808 Shaper"]]);
        assert.equal(await page.locator(".preset-name").textContent(), "808 Shaper");
        assert.equal(await page.locator(".morph-tick").count(), 3, "the loaded preset's states are marked on Morph");
    });

    it("the panel rescans the list and shows the user presets folder", async () => {
        await answer("rescanPresets", [{ name: "Fresh One", categoryPath: ["New"] }]);
        await page.click(".preset-button");
        await page.click('.preset-tools button:has-text("Rescan")');
        await settle();
        assert.deepEqual(await page.locator(".preset-item").allTextContents(), ["Fresh One"]);
        await page.click('.preset-tools button:has-text("Show user presets folder")');
        await settle();
        assert.equal((await callsOf("revealUserPresetsFolder")).length, 1);
    });

    it("the arrows step through the list in order, wrapping round", async () => {
        await page.click('[aria-label="Previous preset"]');
        await settle();
        await page.click('[aria-label="Next preset"]');
        await settle();
        assert.deepEqual(await callsOf("loadPreset"), [["Vocal Sheen"], ["Basic 4-Band Morph"]]);
    });

    const loadReplies: [string, unknown, string][] = [
        ["an error text", JSON.stringify({ error: "No preset name provided" }), "No preset name provided"],
        ["{} for an unknown name", "{}", 'No preset is named "Warm Bass"'],
        ["no reply", undefined, "The plug-in did not answer the preset request"],
    ];
    for (const [why, reply, message] of loadReplies) {
        it(`loadPreset answering ${why} is shown`, async () => {
            if (reply === undefined)
                await answerVoid("loadPreset");
            else
                await answer("loadPreset", reply);
            await choosePreset("Warm Bass");
            await expectToast(message);
        });
    }

    it("presetChanged from the plug-in updates the name and the state marks", async () => {
        await page.evaluate(() => (window as unknown as MockWindow).__mock.emit("presetChanged", { name: "Vocal Sheen",
            data: JSON.stringify({ preset: { name: "Vocal Sheen", categoryPath: ["Vocals"], numPoints: 1, states: [[], [], [], [], []] } }) }));
        assert.equal(await page.locator(".preset-name").textContent(), "Vocal Sheen");
        assert.equal(await page.locator(".preset-category").textContent(), "Vocals /");
        assert.equal(await page.locator(".morph-tick").count(), 5);
        await page.evaluate(() => (window as unknown as MockWindow).__mock.emit("presetChanged", { name: "", data: "{}" }));
        assert.equal(await page.locator(".preset-name").textContent(), "No preset");
        assert.equal(await page.locator(".morph-tick").count(), 0);
    });

    it("a host restore under another preset: the name, the arrows and the list start from the restored one", async () => {
        await choosePreset("Air Presence");
        await page.waitForFunction(() => !(document.querySelector('[aria-label="Undo"]') as HTMLButtonElement).disabled);
        await page.evaluate(() => (window as unknown as MockWindow).__mock.restorePreset("Basic 4-Band Morph"));
        await page.waitForFunction(() => document.querySelector(".preset-name")?.textContent === "Basic 4-Band Morph", undefined, { timeout: 2000 })
            .catch(async () => assert.fail(`the button shows "${await page.locator(".preset-name").textContent()}"`));
        assert.equal(await page.locator(".preset-category").textContent(), "General /");
        // The restore cleared the plug-in's history.
        await page.waitForFunction(() => (document.querySelector('[aria-label="Undo"]') as HTMLButtonElement).disabled);
        await page.click(".preset-button");
        assert.deepEqual(await page.locator('.preset-item[aria-selected="true"]').allTextContents(), ["Basic 4-Band Morph"]);
        await page.keyboard.press("Escape");
        await page.click('[aria-label="Next preset"]');
        await settle();
        assert.deepEqual((await callsOf("loadPreset")).at(-1), ["Clean Slate"]);
    });

    it("undo and redo follow getUndoRedoState; a refused undo is said", async () => {
        const undo = page.locator('[aria-label="Undo"]'), redo = page.locator('[aria-label="Redo"]');
        assert.equal(await undo.isDisabled(), true);
        await choosePreset("Warm Bass");
        await page.waitForFunction(() => !(document.querySelector('[aria-label="Undo"]') as HTMLButtonElement).disabled);
        await undo.click();
        await page.waitForFunction(() => !(document.querySelector('[aria-label="Redo"]') as HTMLButtonElement).disabled);
        assert.equal(await redo.isDisabled(), false);
        await page.keyboard.press("Control+Shift+Z");
        await settle();
        assert.deepEqual((await callsOf("undo")).length, 1);
        assert.deepEqual((await callsOf("redo")).length, 1);
        await answer("undo", false);
        await page.keyboard.press("Control+Z");
        await expectToast("Nothing to undo");
    });
});

describe("modulation sidebar", () => {
    beforeEach(async () => {
        await fresh();
        await page.click(".mod-toggle");
        await settle();
    });

    it("opening it is stored in the plug-in", async () => {
        assert.deepEqual(await callsOf("setModulationSidebarCollapsed"), [[false]]);
        assert.equal(await page.locator(".mod-sidebar").isVisible(), true);
        await page.click(".mod-toggle");
        await settle();
        assert.deepEqual(await callsOf("setModulationSidebarCollapsed"), [[false], [true]]);
    });

    const kinds: [string, string, string, string, string, unknown[]][] = [
        ["lfo", "addModulator", "setModulatorConfig", "Wave", "2", [1, 1, 0, 3, 1, true, 0, 2, true]],
        ["envelope", "addEnvelopeFollower", "setEnvelopeFollowerConfig", "Detect", "1", [1, 10, 100, 1, 1, true, 0, false, 0, 100]],
        ["steps", "addStepSequencer", "setStepSequencerConfig", "Step length", "2", [1, 16, 0.2, 2, false, true]],
        ["mseg", "addMSEG", "setMSEGConfig", "Loop", "2", [1, 1000, 5, false, false, 2, true]],
    ];
    for (const [kind, add, config, field, option, expected] of kinds) {
        it(`${kind}: add, change a setting (all settings sent), add a target, set its depth, remove`, async () => {
            await page.click(`.add-button[data-kind="${kind}"]`);
            await settle();
            assert.deepEqual(await callsOf(add), [[]], "the add button calls its function once, with nothing");
            const card = page.locator(`.mod-card[data-kind="${kind}"]`);
            await card.locator(`label.field:has-text("${field}") select`).selectOption(option);
            await settle();
            assert.deepEqual((await callsOf(config)).at(-1), expected);

            await card.locator(".target-add select").selectOption("gain");
            await card.locator(".target-add button").click();
            await settle();
            const targetCall = { lfo: "addModulatorTarget", envelope: "addEnvelopeFollowerTarget", steps: "addStepSequencerTarget", mseg: "addMSEGTarget" }[kind]!;
            assert.deepEqual(await callsOf(targetCall), [[1, "gain", 0.5]]);
            const depth = card.locator('.target-row input[type="range"]');
            await depth.focus();
            await page.keyboard.press("ArrowRight");
            await settle();
            const depthCall = { lfo: "setModulatorTargetDepth", envelope: "setEnvelopeFollowerTargetDepth", steps: "setStepSequencerTargetDepth", mseg: "setMSEGTargetDepth" }[kind]!;
            assert.deepEqual(await callsOf(depthCall), [[1, "gain", 0.51]]);
            await card.locator(".target-row button").click();
            await settle();
            const removeTargetCall = { lfo: "removeModulatorTarget", envelope: "removeEnvelopeFollowerTarget", steps: "removeStepSequencerTarget", mseg: "removeMSEGTarget" }[kind]!;
            assert.deepEqual(await callsOf(removeTargetCall), [[1, "gain"]]);
            assert.equal(await card.locator(".target-row").count(), 0);

            // The enabled switch sends every setting again, with enabled off.
            await card.locator("input.switch").click();
            await settle();
            const off = [...expected];
            off[kind === "envelope" ? 5 : expected.length - 1] = false;
            assert.deepEqual((await callsOf(config)).at(-1), off);

            await card.locator(".card-head button").click();
            await settle();
            const removeCall = { lfo: "removeModulator", envelope: "removeEnvelopeFollower", steps: "removeStepSequencer", mseg: "removeMSEG" }[kind]!;
            assert.deepEqual(await callsOf(removeCall), [[1]]);
            assert.equal(await page.locator(".mod-card").count(), 0);
        });
    }

    // [kind, field, typed, config function, index of the value in its arguments, value sent and shown]
    const numbers: [string, string, string, string, number, number][] = [
        ["envelope", "Sensitivity", "10", "setEnvelopeFollowerConfig", 3, 2],
        ["envelope", "Attack (ms)", "0", "setEnvelopeFollowerConfig", 1, 0.1],
        ["lfo", "Rate (Hz)", "50", "setModulatorConfig", 1, 20],
        ["lfo", "Bars", "2.6", "setModulatorConfig", 4, 3],
        ["steps", "Steps", "40", "setStepSequencerConfig", 1, 32],
        ["steps", "Glide", "0.25", "setStepSequencerConfig", 2, 0.25],
        ["mseg", "Length (ms)", "5", "setMSEGConfig", 1, 10],
    ];
    // A setting that plays in one mode only is typed in that mode.
    const modeFor: Record<string, [string, string]> = { Bars: ["Rate mode", "2"] };
    for (const [kind, field, typed, config, at, sent] of numbers) {
        it(`${kind} ${field}: "${typed}" is sent and shown as ${sent}, what the engine plays`, async () => {
            await page.click(`.add-button[data-kind="${kind}"]`);
            await settle();
            if (modeFor[field])
                await page.locator(`.mod-card[data-kind="${kind}"] label.field:has-text("${modeFor[field][0]}") select`).selectOption(modeFor[field][1]);
            const input = page.locator(`.mod-card[data-kind="${kind}"] label.field:has-text("${field}") input`);
            await input.fill(typed);
            await input.press("Tab");
            await settle();
            const call = (await callsOf(config)).at(-1);
            assert.equal(call[at], sent, JSON.stringify(call));
            assert.equal(Number(await input.inputValue()), sent);
            if (String(sent) !== typed)
                await expectToast(`set to ${sent}`);
        });
    }

    it("a number field left empty is refused with the reason and keeps its value", async () => {
        await page.click('.add-button[data-kind="envelope"]');
        await settle();
        const input = page.locator('.mod-card label.field:has-text("Sensitivity") input');
        await input.fill("");
        await input.press("Tab");
        await expectToast("Envelope 1 Sensitivity: not a number, kept 1");
        assert.equal((await callsOf("setEnvelopeFollowerConfig")).length, 0);
        assert.equal(await input.inputValue(), "1");
    });

    it("every control says whose it is: no two share a name", async () => {
        for (const kind of ["lfo", "envelope", "steps", "mseg", "lfo"]) {
            await page.click(`.add-button[data-kind="${kind}"]`);
            await settle();
        }
        const names = await page.evaluate(() => {
            const nameOf = (el: Element) => {
                const label = el.getAttribute("aria-label");
                if (label)
                    return label;
                const by = el.getAttribute("aria-labelledby");
                if (by)
                    return by.split(" ").map((id) => document.getElementById(id)?.textContent ?? "").join(" ");
                const own = (el as HTMLInputElement).labels?.[0]?.textContent;
                return (own ?? el.textContent ?? "").trim();
            };
            const visible = (el: Element) => (el as HTMLElement).offsetParent !== null;
            return [...document.querySelectorAll("button, input, select, [role=slider], [tabindex='0']")].filter(visible).map(nameOf);
        });
        const repeated = names.filter((n, i) => names.indexOf(n) !== i);
        assert.deepEqual(repeated, [], `names used twice: ${JSON.stringify(repeated)}`);
        for (const name of ["New target for LFO 1", "Add the target to Steps 3", "MSEG 4 Note", "LFO 5 Follow transport", "Highpass Slope",
                            "Highpass Enabled"])
            assert.ok(names.includes(name), `"${name}" among ${JSON.stringify(names)}`);
    });

    it("step bars take the keyboard: Left and Right pick a step, Up and Down set it, End sets 1", async () => {
        await page.click('.add-button[data-kind="steps"]');
        await settle();
        const plot = page.locator(".kind-steps .mod-plot");
        await plot.focus();
        await page.keyboard.press("ArrowRight");
        await page.keyboard.press("ArrowRight");
        await page.keyboard.press("ArrowUp");
        await page.keyboard.press("Shift+ArrowDown");
        await page.keyboard.press("End");
        await page.keyboard.press("ArrowLeft");
        await page.keyboard.press("Home");
        await settle();
        assert.deepEqual(await callsOf("setStepSequencerStepValue"), [[1, 2, 0.55], [1, 2, 0.54], [1, 2, 1], [1, 1, 0]]);
        assert.equal(await plot.getAttribute("aria-valuetext"), "Step 2 of 16: 0.00");
    });

    // A Linear rise to the middle, an Ease out fall, a Hold, as the engine holds them.
    async function msegWithFourPoints(): Promise<{ at: (t: number, v: number) => { x: number; y: number } }> {
        await page.click('.add-button[data-kind="mseg"]');
        await settle();
        await page.evaluate(async () => {
            const w = window as unknown as MockWindow & { vorq: any };
            w.__mock.state.modulators[0].points = [{ time: 0, value: 0, curveType: 0, curveTension: 0 }, { time: 0.5, value: 1, curveType: 2, curveTension: 0 },
                                                   { time: 0.75, value: 0.5, curveType: 4, curveTension: 0 }, { time: 1, value: 0, curveType: 0, curveTension: 0 }];
            await w.vorq.sidebar.refresh();
            w.__mock.clear();
        });
        const box = (await page.locator(".kind-mseg .mod-plot").boundingBox())!;
        return { at: (t, v) => ({ x: box.x + 5 + t * (box.width - 10), y: box.y + box.height - 5 - v * (box.height - 10) }) };
    }

    it("MSEG: the shape menu follows the selected segment, and picking a shape sets that segment", async () => {
        const { at } = await msegWithFourPoints();
        const shape = page.locator(".kind-mseg select.segment-shape");
        assert.equal(await shape.inputValue(), "0");
        const p = at(0.62, 0.2);
        await page.mouse.click(p.x, p.y);
        await settle();
        assert.equal(await shape.inputValue(), "2", "the second segment is Ease out");
        assert.equal(await shape.getAttribute("aria-label"), "MSEG 1 shape of segment 2");
        await shape.selectOption("0");
        await settle();
        assert.deepEqual(await callsOf("updateMSEGPoint"), [[1, 1, 0.5, 1, 0, 0]]);
    });

    it("MSEG: dragging a Linear segment up bends it as Ease in from the same line; a Hold segment stays as it is", async () => {
        const { at } = await msegWithFourPoints();
        let p = at(0.25, 0.2);
        await page.mouse.move(p.x, p.y);
        await page.mouse.down();
        p = at(0.25, 0.4);
        await page.mouse.move(p.x, p.y, { steps: 3 });
        await page.mouse.up();
        await settle();
        const [id, index, time, value, type, tension] = (await callsOf("updateMSEGPoint")).at(-1);
        assert.deepEqual([id, index, time, value, type], [1, 0, 0, 0, 1]);
        assert.ok(tension < -0.8 && tension > -1, `bent above the line: tension ${tension}`);
        assert.equal(await page.locator(".kind-mseg select.segment-shape").inputValue(), "1");

        await page.evaluate(() => (window as unknown as MockWindow).__mock.clear());
        p = at(0.9, 0.1);
        await page.mouse.move(p.x, p.y);
        await page.mouse.down();
        p = at(0.9, 0.5);
        await page.mouse.move(p.x, p.y, { steps: 3 });
        await page.mouse.up();
        await settle();
        assert.deepEqual(await callsOf("updateMSEGPoint"), [], "a hold has no tension to change");
    });

    it("MSEG points take the keyboard: pick, move, add after, remove", async () => {
        await msegWithFourPoints();
        const plot = page.locator(".kind-mseg .mod-plot");
        await plot.focus();
        await page.keyboard.press("]");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Shift+ArrowLeft");
        await settle();
        assert.deepEqual(await callsOf("updateMSEGPoint"), [[1, 1, 0.5, 0.95, 2, 0], [1, 1, 0.49, 0.95, 2, 0]]);
        assert.equal(await plot.getAttribute("aria-valuetext"), "Point 2 of 4: time 0.49, value 0.95");
        await page.keyboard.press("+");
        await settle();
        const [added] = await callsOf("addMSEGPoint");
        assert.deepEqual(added.slice(0, 2), [1, 0.62], "half-way along the segment after the point");
        assert.ok(Math.abs(added[2] - 0.6125) < 0.001, `on the curve: ${added[2]}`);
        assert.deepEqual(added.slice(3), [0, 0]);
        assert.equal(await plot.evaluate((el) => el === document.activeElement), true, "the keyboard stays on the curve");
        await page.keyboard.press("Delete");
        await settle();
        assert.deepEqual(await callsOf("removeMSEGPoint"), [[1, 2]]);
    });

    it("live values are polled while the sidebar is open and a Morph target shows the modulated position", async () => {
        await page.click('.add-button[data-kind="lfo"]');
        await settle();
        await page.locator(".target-add select").selectOption("morph");
        await page.locator(".target-add button").click();
        await page.waitForTimeout(250);
        assert.ok((await callsOf("getModulatorLfoValue")).length >= 2);
        assert.equal(await page.locator(".morph-ghost").isVisible(), true);
    });

    it("the LFO plot draws the engine's waveform: a triangle starts at 0 and the live dot sits on the line", async () => {
        await answer("getModulatorLfoValue", { value: 1, phase: 0.25 });
        await page.click('.add-button[data-kind="lfo"]');
        await settle();
        await page.locator('.mod-card label.field:has-text("Wave") select').selectOption("1");
        await settle();
        const drawn = await page.evaluate(async () => {
            const canvas = document.querySelector(".kind-lfo .mod-plot") as HTMLCanvasElement;
            const proto = CanvasRenderingContext2D.prototype as unknown as Record<string, (...a: number[]) => unknown>;
            const names = ["moveTo", "lineTo", "arc"];
            const originals = names.map((n) => proto[n]);
            const seen: [string, number, number][] = [];
            names.forEach((n, i) => {
                proto[n] = function (this: CanvasRenderingContext2D, ...a: number[]) {
                    if (this.canvas === canvas)
                        seen.push([n, a[0], a[1]]);
                    return originals[i].apply(this, a);
                };
            });
            await new Promise((resolve) => setTimeout(resolve, 200));
            names.forEach((n, i) => { proto[n] = originals[i]; });
            return { seen, width: canvas.clientWidth, height: canvas.clientHeight };
        });
        const line = drawn.seen.filter(([n]) => n !== "arc");
        const dot = drawn.seen.filter(([n]) => n === "arc").at(-1)!;
        assert.ok(dot, "the live dot is drawn");
        const start = line.find(([n]) => n === "moveTo")!;
        assert.ok(Math.abs(start[2] - drawn.height / 2) < 0.5, `a triangle starts at 0 (mid-height): ${start[2]} of ${drawn.height}`);
        const under = line.reduce((best, p) => (Math.abs(p[1] - dot[1]) < Math.abs(best[1] - dot[1]) ? p : best));
        assert.ok(Math.abs(under[2] - dot[2]) < 1, `dot at ${dot[1]},${dot[2]}; line there at ${under[2]}`);
    });

    it("step values are drawn by dragging over the bars", async () => {
        await page.click('.add-button[data-kind="steps"]');
        await settle();
        const plot = page.locator(".kind-steps .mod-plot");
        const box = (await plot.boundingBox())!;
        await page.mouse.move(box.x + 2, box.y + box.height * 0.1);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.1, { steps: 4 });
        await page.mouse.up();
        await settle();
        const calls = await callsOf("setStepSequencerStepValue");
        assert.deepEqual(calls[0].slice(0, 2), [1, 0]);
        assert.ok(calls.length >= 3 && calls.every((c: number[]) => c[2] >= 0.85 && c[2] <= 0.95), JSON.stringify(calls));
    });

    it("MSEG points: double-click adds, a drag moves, double-click on a point removes", async () => {
        await page.click('.add-button[data-kind="mseg"]');
        await settle();
        const plot = page.locator(".kind-mseg .mod-plot");
        const box = (await plot.boundingBox())!;
        const at = (t: number, v: number) => ({ x: box.x + 5 + t * (box.width - 10), y: box.y + box.height - 5 - v * (box.height - 10) });
        let p = at(0.5, 0.8);
        await page.mouse.dblclick(p.x, p.y);
        await settle();
        const added = await callsOf("addMSEGPoint");
        assert.equal(added.length, 1);
        assert.ok(Math.abs(added[0][1] - 0.5) < 0.02 && Math.abs(added[0][2] - 0.8) < 0.03, JSON.stringify(added));
        p = at(0.5, 0.8);
        await page.mouse.move(p.x, p.y);
        await page.mouse.down();
        const q = at(0.6, 0.3);
        await page.mouse.move(q.x, q.y, { steps: 3 });
        await page.mouse.up();
        await settle();
        const moved = (await callsOf("updateMSEGPoint")).at(-1);
        assert.equal(moved[1], 1);
        assert.ok(Math.abs(moved[2] - 0.6) < 0.03 && Math.abs(moved[3] - 0.3) < 0.03, JSON.stringify(moved));
        await page.mouse.dblclick(q.x, q.y);
        await settle();
        assert.deepEqual((await callsOf("removeMSEGPoint")).at(-1), [1, 1]);
    });

    const failures: [string, string, unknown, string][] = [
        ["an add that answers nothing", "addModulator", undefined, "The modulator could not be added"],
        ["a refused setting", "setModulatorConfig", false, "Changing LFO 1 failed"],
    ];
    for (const [why, fn, reply, message] of failures) {
        it(`${why} is shown`, async () => {
            if (fn === "setModulatorConfig")
                await page.click('.add-button[data-kind="lfo"]');
            await settle();
            if (reply === undefined)
                await answerVoid(fn);
            else
                await answer(fn, reply);
            if (fn === "addModulator")
                await page.click('.add-button[data-kind="lfo"]');
            else
                await page.locator('.mod-card label.field:has-text("Wave") select').selectOption("1");
            await expectToast(message);
        });
    }
});

for (const isPro of [true, false]) {
    describe(`${isPro ? "Pro" : "Free"}: modulation settings as the plug-in holds them, and the targets that play`, () => {
        beforeEach(async () => {
            await fresh(isPro);
            await page.click(".mod-toggle");
            await settle();
        });

        // [kind, field, typed (null: the new card's own value), shown once the plug-in's list is read again]
        const singles: [string, string, string | null, string][] = [
            ["steps", "Glide", null, "0.2"],
            ["lfo", "Rate (Hz)", "0.3", "0.3"],
            ["lfo", "Phase", "0.1", "0.1"],
            ["envelope", "Attack (ms)", "0.7", "0.7"],
            ["envelope", "Sensitivity", "1.3", "1.3"],
        ];
        for (const [kind, field, typed, shown] of singles) {
            it(`${kind} ${field}${typed === null ? "" : ` set to ${typed}`} shows ${shown} after a refresh, not the plug-in's widened float`, async () => {
                await page.click(`.add-button[data-kind="${kind}"]`);
                await settle();
                const input = () => page.locator(`.mod-card[data-kind="${kind}"] label.field:has-text("${field}") input`);
                if (typed !== null) {
                    await input().fill(typed);
                    await input().press("Tab");
                    await settle();
                }
                await page.evaluate(() => (window as any).vorq.sidebar.refresh());
                assert.equal(await input().inputValue(), shown);
            });
        }

        it(`offers ${isPro ? "every target" : "only the targets Free plays"}; a Drive target kept from ${isPro ? "before" : "a Pro session"} says ${isPro ? "Drive" : "it is Pro's"}`, async () => {
            await page.click('.add-button[data-kind="lfo"]');
            await settle();
            const card = page.locator(".mod-card");
            const offered = await card.locator(".target-add select option").allTextContents();
            assert.deepEqual(offered, isPro ? ["Morph", "Intensity", "Sharpness", "Drive"] : ["Morph", "Intensity", "Sharpness"]);
            await page.evaluate(async () => {
                const w = window as any;
                w.__mock.state.modulators[0].targets.push({ targetId: "drive", depth: 0.5 });
                await w.vorq.sidebar.refresh();
            });
            const row = card.locator(".target-row");
            assert.equal(await row.locator("label").textContent(), isPro ? "Drive" : "Drive (Pro)");
            if (isPro)
                assert.equal(await row.getAttribute("title"), null);
            else
                assert.match((await row.getAttribute("title"))!, /Pro feature: Vorq Free plays no drive/);
        });
    });
}

describe("preset editor (Pro)", () => {
    beforeEach(() => fresh());

    async function startNew(name = "Night Drive", points = "5"): Promise<void> {
        await page.click(".edit-toggle");
        await page.fill(".new-name", name);
        await page.fill(".new-points", points);
        await page.click('.edit-start button:has-text("Create")');
        await settle();
    }

    it("create, select a state, drag a band, add, move and remove states, rename, update the sound, save, leave", async () => {
        await startNew();
        assert.deepEqual(await callsOf("createNewPreset"), [["Night Drive", 5]]);
        assert.deepEqual(await callsOf("enterEditMode"), [[]]);
        assert.equal(await page.locator(".state-tab").count(), 2);
        assert.equal(await page.locator(".edit-title").inputValue(), "Night Drive");

        await page.click('.state-tab[data-index="1"]');
        await settle();
        assert.deepEqual((await callsOf("setEditStateIndex")).at(-1), [1]);

        // Drag the first band of state 2 on the curve.
        const points = await page.evaluate(() => (window as any).vorq.editor.workingPreset.states[1].map((p: any) => [p.freq, p.gain]));
        const handle = await page.evaluate(([f, g]) => { const eq = (window as any).vorq.eq; return [eq.xOf(f), eq.yOf(g)]; }, points[0]);
        const box = (await page.locator(".eq-canvas").boundingBox())!;
        await page.mouse.move(box.x + handle[0], box.y + handle[1]);
        await page.mouse.down();
        await page.mouse.move(box.x + handle[0] + 40, box.y + handle[1] - 40, { steps: 4 });
        await page.mouse.up();
        await page.waitForTimeout(100);
        const update = (await callsOf("updateEQPoint")).at(-1);
        assert.deepEqual(update.slice(0, 2), [1, 0]);
        assert.ok(update[2] > points[0][0] && update[4] > 0, `moved right and up: ${JSON.stringify(update)}`);
        assert.equal(update.length, 7);

        await page.click('.edit-bar button:has-text("+ State")');
        await settle();
        assert.equal(await page.locator(".state-tab").count(), 3);
        await page.locator('.state-tab[data-index="2"]').focus();
        await page.keyboard.press("Alt+ArrowLeft");
        await settle();
        assert.deepEqual(await callsOf("reorderState"), [[2, 1]]);
        await page.click('.edit-bar button:has-text("− State")');
        await settle();
        assert.deepEqual(await callsOf("removeState"), [[1]]);
        assert.equal(await page.locator(".state-tab").count(), 2);

        await page.fill(".edit-title", "Night Drive 2");
        await page.locator(".edit-title").press("Tab");
        await settle();
        assert.deepEqual(await callsOf("renameWorkingPreset"), [["Night Drive 2"]]);
        await page.click('.edit-bar button:has-text("Update sound")');
        await settle();
        assert.deepEqual(await callsOf("setEditMorphPreview"), [[false]]);

        await page.fill(".edit-category", "Synths");
        await page.click('.edit-bar button:has-text("Save")');
        await expectToast("Saved to /home/user/.config/Vorq/Presets/User/Night Drive 2.json");
        assert.deepEqual(await callsOf("saveUserPreset"), [["Synths"]]);

        await page.click('.edit-bar button:has-text("Done")');
        await settle();
        assert.equal((await callsOf("exitEditMode")).length, 1);
        assert.equal(await page.locator(".edit-bar").isVisible(), false);
    });

    it("the curve takes the keyboard while editing: pick a band, move it, change its Q", async () => {
        await startNew("Keys", "3");
        await page.locator(".eq-canvas").focus();
        await page.keyboard.press("]");
        await page.keyboard.press("]");
        await page.keyboard.press("ArrowUp");
        await page.waitForTimeout(80);
        await page.keyboard.press("+");
        await page.waitForTimeout(80);
        const updates = await callsOf("updateEQPoint");
        const [state, band, , q, gain] = updates.at(-1);
        assert.deepEqual([state, band, gain], [0, 1, 0.5]);
        assert.equal(q, 1.1);
        assert.equal(await page.locator(".inspector-title").textContent(), "Band 2");
    });

    it("the wheel over a band changes its Q by how far it turned: a trackpad swipe as a notch, Shift finer", async () => {
        await startNew("Wheel", "3");
        const qAfter = async (events: { deltaY: number; shiftKey?: boolean }[]) => {
            await page.evaluate(async (list) => {
                const eq = (window as any).vorq.eq;
                const p = (window as any).vorq.editor.workingPreset.states[0][1];
                p.q = 1;
                const canvas = document.querySelector(".eq-canvas")!;
                const box = canvas.getBoundingClientRect();
                for (const e of list)
                    canvas.dispatchEvent(new WheelEvent("wheel", { ...e, bubbles: true, cancelable: true,
                                                                   clientX: box.left + eq.xOf(p.freq), clientY: box.top + eq.yOf(p.gain) }));
                // The next burst starts from the stored Q again.
                await new Promise((resolve) => setTimeout(resolve, 350));
            }, events);
            const [state, band, , q] = (await callsOf("updateEQPoint")).at(-1);
            assert.deepEqual([state, band], [0, 1]);
            return q as number;
        };
        assert.equal(await qAfter([{ deltaY: -100 }]), 1.1);
        assert.equal(await qAfter(Array.from({ length: 25 }, () => ({ deltaY: -4 }))), 1.1);
        assert.equal(await qAfter([{ deltaY: 100 }]), 0.91);
        assert.equal(await qAfter([{ deltaY: -100, shiftKey: true }]), 1.02);
    });

    it("a band's fields keep to their ranges and refuse what is no number", async () => {
        await startNew("Ranges", "3");
        await page.locator(".eq-canvas").focus();
        await page.keyboard.press("]");
        await settle();
        const q = page.locator('.point-inspector label.field:has(span:text-is("Q")) input');
        await q.fill("0");
        await q.press("Tab");
        await settle();
        assert.equal((await callsOf("updateEQPoint")).at(-1)[3], 0.1);
        assert.equal(await q.inputValue(), "0.1");
        await expectToast("Band 1 Q goes from 0.1 to 40: set to 0.1");
        const gain = page.locator('.point-inspector label.field:has(span:text-is("Gain (dB)")) input');
        const before = (await callsOf("updateEQPoint")).length;
        await gain.fill("");
        await gain.press("Tab");
        await expectToast("Band 1 Gain (dB): not a number, kept 0");
        assert.equal((await callsOf("updateEQPoint")).length, before);
    });

    it("editing a copy sends the current preset's name", async () => {
        await page.click(".edit-toggle");
        await page.click('.edit-start button:has-text("Edit a copy")');
        await settle();
        assert.deepEqual(await callsOf("enterEditMode"), [["Basic 4-Band Morph"]]);
        assert.equal(await page.locator(".state-tab").count(), 3);
    });

    it("a window opened while the plug-in is editing comes back into the editor", async () => {
        await page.evaluate(async () => {
            const mock = (window as unknown as MockWindow).__mock;
            mock.state.working = { name: "Kept", categoryPath: ["User"], numPoints: 2, states: [[{ freq: 100, q: 1, gain: 0, drive: 0, satType: "none" }],
                                   [{ freq: 200, q: 1, gain: 0, drive: 0, satType: "none" }], [{ freq: 300, q: 1, gain: 0, drive: 0, satType: "none" }]] };
            mock.state.editing = true;
            mock.state.editStateIndex = 2;
            await (window as any).vorq.editor.start();
        });
        assert.equal(await page.locator(".edit-title").inputValue(), "Kept");
        assert.equal(await page.locator('.state-tab[aria-selected="true"]').textContent(), "3");
    });

    const refusals: [string, () => Promise<void>, string][] = [
        ["too few arguments", async () => { await answer("createNewPreset", '{"error": "Name and numPoints required"}'); await startNew(); },
         "Name and numPoints required"],
        // The field keeps to 2 to 16 itself; the plug-in's own refusal is still shown.
        ["a point count out of range", async () => { await answer("createNewPreset", '{"error": "numPoints must be between 2 and 16"}'); await startNew("X", "17"); },
         "numPoints must be between 2 and 16"],
        ["nothing to edit", async () => { await answerVoid("enterEditMode"); await page.click(".edit-toggle");
                                          await page.click('.edit-start button:has-text("Edit a copy")'); }, "There is no preset to edit"],
        ["a state that cannot be added", async () => { await startNew(); await answer("addState", -1);
                                                       await page.click('.edit-bar button:has-text("+ State")'); }, "No state was added"],
        ["the last two states", async () => { await startNew(); await page.click('.edit-bar button:has-text("− State")'); },
         "A preset keeps at least two states"],
        ["a refused move", async () => { await startNew(); await answer("reorderState", false);
                                         await page.locator('.state-tab[data-index="1"]').focus(); await page.keyboard.press("Alt+ArrowLeft"); },
         "The state could not be moved"],
        ["a refused state choice", async () => { await startNew(); await answer("setEditStateIndex", false); await page.click('.state-tab[data-index="1"]'); },
         "The state could not be selected"],
        ["a refused rename", async () => { await startNew(); await answer("renameWorkingPreset", false); await page.fill(".edit-title", "Y");
                                           await page.locator(".edit-title").press("Tab"); }, "The preset could not be renamed"],
        ["a refused sound update", async () => { await startNew(); await answer("setEditMorphPreview", false);
                                                 await page.click('.edit-bar button:has-text("Update sound")'); }, "The sound could not be updated"],
        ["an empty name on save", async () => { await startNew(); await page.fill(".edit-title", ""); await page.click('.edit-bar button:has-text("Save")'); },
         "Preset name cannot be empty"],
        ["a failed write", async () => { await startNew(); await answer("saveUserPreset", { success: false, error: "Failed to write preset file" });
                                         await page.click('.edit-bar button:has-text("Save")'); }, "Failed to write preset file"],
        ["nothing to save", async () => { await startNew(); await answer("saveUserPreset", { success: false, error: "No working preset to save" });
                                          await page.click('.edit-bar button:has-text("Save")'); }, "No working preset to save"],
        ["a refused band edit", async () => { await startNew(); await answer("updateEQPoint", false);
                                              await page.evaluate(() => (window as any).vorq.editor.sendPoint(0)); }, "The band could not be changed"],
    ];
    for (const [why, act, message] of refusals) {
        it(`${why}: "${message}" is shown in the editor and as a message`, async () => {
            await act();
            await expectToast(message);
            assert.ok((await page.locator(".edit-message").textContent())?.includes(message));
        });
    }
});

describe("Free edition", () => {
    before(() => fresh(false));

    it("has no preset editor and says Drive and Oversampling are Pro", async () => {
        assert.equal(await page.locator(".edit-toggle").count(), 0);
        assert.equal(await page.locator(".brand-edition").textContent(), "FREE");
        assert.equal(await page.locator('.knob[data-param="driveScale"] .knob-note').textContent(), "Pro");
        assert.equal((await callsOf("getEditModeStatus")).length, 0, "no call to a function the Free edition lacks");
    });

    it("shows what Free plays: Oversampling Off and Drive 0 whatever the parameters hold, and takes no input there", async () => {
        const emit = (id: string, payload: unknown) => page.evaluate(([i, p]) => (window as unknown as MockWindow).__mock.emit(i, p), [id, payload] as const);
        await emit("__juce__sliderdriveScaleSlider", { eventType: "valueChanged", value: 2.5 });
        await emit("__juce__slideroversamplingFactor", { eventType: "valueChanged", value: 3 });
        const drive = page.locator('.knob[data-param="driveScale"]');
        assert.equal(await drive.locator(".knob-readout").textContent(), "0.00x");
        assert.equal(await drive.locator(".knob-dial").getAttribute("aria-disabled"), "true");
        assert.match((await drive.getAttribute("title"))!, /Pro feature: Vorq Free plays 0.*kept and saved/);
        const os = page.locator('select[data-param="oversamplingFactor"]');
        assert.equal(await os.inputValue(), "0");
        assert.equal(await os.isDisabled(), true);
        await page.evaluate(() => (window as unknown as MockWindow).__mock.clear());
        await drive.locator(".knob-dial").focus();
        await page.keyboard.press("ArrowUp");
        await drive.locator(".knob-dial").dblclick({ force: true });
        await page.waitForTimeout(100);
        assert.deepEqual(await page.evaluate(() => (window as unknown as MockWindow).__mock.relayEvents("__juce__sliderdriveScaleSlider")), []);
    });

    it("band handles carry no saturation marks: Free plays none", async () => {
        const drawn = await page.evaluate(async () => {
            const eq = (window as any).vorq.eq;
            const canvas = document.querySelector(".eq-canvas");
            const proto = CanvasRenderingContext2D.prototype as unknown as Record<string, (...a: unknown[]) => unknown>;
            const names = ["arc", "rect", "roundRect", "stroke"];
            const originals = names.map((n) => proto[n]);
            const draw = eq.draw;
            let calls: string[] = [];
            // Each frame's calls, with the band it drew: the frame that drew a band is the one to read.
            const frames: { bands: string; calls: string[] }[] = [];
            names.forEach((n, i) => {
                proto[n] = function (this: CanvasRenderingContext2D, ...a: unknown[]) {
                    if (this.canvas === canvas)
                        calls.push(n === "stroke" ? `stroke ${this.strokeStyle}` : n);
                    return originals[i].apply(this, a);
                };
            });
            eq.draw = function (...a: unknown[]) {
                calls = [];
                const result = draw.apply(this, a);
                frames.push({ bands: JSON.stringify(eq.displayedPoints), calls });
                return result;
            };
            const result: Record<string, string[]> = {};
            try {
                for (const satType of ["tanh", "hardclip", "tube"]) {
                    const band = [{ freq: 1000, q: 1, gain: 0, drive: 2, satType }];
                    (window as any).__mock.emit("interpolatedState", band);
                    const bands = JSON.stringify(band);
                    while (!frames.some((f) => f.bands === bands))
                        await new Promise((resolve) => requestAnimationFrame(resolve));
                    result[satType] = frames.find((f) => f.bands === bands)!.calls.filter((c) => c !== "stroke #27d3ff" && !c.startsWith("stroke rgba"));
                }
            } finally {
                names.forEach((n, i) => { proto[n] = originals[i]; });
                delete eq.draw;
            }
            return { result, legend: document.querySelectorAll(".sat-legend").length };
        });
        const plain = ["arc", "stroke #7fd4ff"];
        assert.deepEqual(drawn.result, { tanh: plain, hardclip: plain, tube: plain });
        assert.equal(drawn.legend, 0, "no legend of saturation types");
    });

    it("no script error on the way", () => assert.deepEqual(pageErrors(page), []));
});
