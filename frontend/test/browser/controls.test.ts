// Every control round-trips through its relay: the plug-in's value shows on
// the page, and a change on the page reaches the plug-in inside one gesture.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, pageErrors } from "./harness";

type MockWindow = Window & { __mock: any };

let browser: Browser;
let page: Page;

before(async () => {
    browser = await launch();
    page = await openPage(browser);
});
after(async () => browser?.close());

const relayEvents = (relay: string) => page.evaluate((r) => (window as unknown as MockWindow).__mock.relayEvents(r), relay);
const clearMock = () => page.evaluate(() => (window as unknown as MockWindow).__mock.clear());
const emit = (id: string, payload: unknown) => page.evaluate(([i, p]) => (window as unknown as MockWindow).__mock.emit(i, p), [id, payload] as const);

// [parameter id, relay, value from the plug-in, text the page must show]
const knobs: [string, string, number, string][] = [
    ["gainScale", "gainScaleSlider", 2.5, "2.50x"],
    ["qScale", "qScaleSlider", -1.25, "-1.25"],
    ["driveScale", "driveScaleSlider", 0.5, "0.50x"],
    ["inputGain", "inputGainSlider", -6, "-6.0 dB"],
    ["outputGain", "outputGainSlider", 3.5, "3.5 dB"],
    ["mix", "mixSlider", 50, "50.0 %"],
    ["highpassFreq", "highpassFreqSlider", 250, "250 Hz"],
    ["lowpassFreq", "lowpassFreqSlider", 8000, "8.00 kHz"],
];

const ranges: Record<string, [number, number, number, number]> = {
    gainScaleSlider: [0, 3, 0.01, 1], qScaleSlider: [-3, 3, 0.01, 0], driveScaleSlider: [0, 3, 0.01, 0.1],
    inputGainSlider: [-24, 24, 0.1, 0], outputGainSlider: [-24, 24, 0.1, 0], mixSlider: [0, 100, 0.1, 100],
    highpassFreqSlider: [20, 20000, 1, 80], lowpassFreqSlider: [20, 20000, 1, 10000],
};

// Longer than the page waits to tell a click from a double-click.
const doubleClickWait = 400;

// Sends wheel events to a control as the browser would and waits for the
// gesture they make to end; returns what the relay received.
async function wheelOver(selector: string, relayName: string, events: { deltaY: number; deltaMode?: number; shiftKey?: boolean }[]) {
    const relay = `__juce__slider${relayName}`;
    await clearMock();
    await page.evaluate(([sel, list]) => {
        const el = document.querySelector(sel)!;
        const box = el.getBoundingClientRect();
        for (const e of list)
            el.dispatchEvent(new WheelEvent("wheel", { ...e, bubbles: true, cancelable: true,
                                                       clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 }));
    }, [selector, events] as const);
    await page.waitForFunction((r) => (window as unknown as MockWindow).__mock.relayEvents(r).some((e: { eventType: string }) => e.eventType === "sliderDragEnded"),
                               relay);
    return relayEvents(relay);
}

// One gesture: a start, values, an end; returns the last value.
function assertWheelGesture(events: Record<string, unknown>[], what: string): number {
    const types = events.map((e) => e.eventType);
    assert.equal(types[0], "sliderDragStarted", `${what}: ${JSON.stringify(events)}`);
    assert.equal(types.at(-1), "sliderDragEnded", `${what}: ${JSON.stringify(events)}`);
    assert.equal(types.filter((t) => t !== "valueChanged").length, 2, `${what}: one gesture, ${JSON.stringify(types)}`);
    return events.filter((e) => e.eventType === "valueChanged").at(-1)?.value as number;
}

function assertOneGesture(events: Record<string, unknown>[], what: string): number {
    const types = events.map((e) => e.eventType);
    assert.deepEqual(types, ["sliderDragStarted", "valueChanged", "sliderDragEnded"], `${what}: ${JSON.stringify(events)}`);
    return events[1].value as number;
}

describe("knobs", () => {
    for (const [id, relay, value, text] of knobs) {
        it(`${id}: shows the plug-in's value, steps up by key, resets on double-click`, async () => {
            const dial = page.locator(`.knob[data-param="${id}"] .knob-dial`);
            await emit(`__juce__slider${relay}`, { eventType: "valueChanged", value });
            assert.equal(await page.locator(`.knob[data-param="${id}"] .knob-readout`).textContent(), text);
            assert.equal(await dial.getAttribute("aria-valuetext"), text);

            const [start, end, interval, defaultValue] = ranges[relay];
            await clearMock();
            await dial.focus();
            await page.keyboard.press("ArrowUp");
            const sent = assertOneGesture(await relayEvents(`__juce__slider${relay}`), `${id} ArrowUp`);
            assert.ok(sent > value && sent <= value + (end - start) * 0.05 + interval, `${id}: ${value} -> ${sent}`);
            const steps = (sent - start) / interval;
            assert.ok(Math.abs(steps - Math.round(steps)) < 1e-6, `${id}: ${sent} is on the parameter's grid`);

            // The reset is one gesture straight to the default: the host must not
            // record a step from the double-click's first click.
            await clearMock();
            await dial.dblclick();
            await page.waitForTimeout(doubleClickWait);
            assert.deepEqual(await relayEvents(`__juce__slider${relay}`),
                             [{ eventType: "sliderDragStarted" }, { eventType: "valueChanged", value: defaultValue }, { eventType: "sliderDragEnded" }]);
        });
    }

    it("a drag is one gesture; Shift makes it finer", async () => {
        const dial = page.locator('.knob[data-param="mix"] .knob-dial');
        await emit("__juce__slidermixSlider", { eventType: "valueChanged", value: 50 });
        const box = (await dial.boundingBox())!;
        const drag = async (shift: boolean) => {
            await clearMock();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            if (shift)
                await page.keyboard.down("Shift");
            await page.mouse.down();
            for (let i = 1; i <= 4; ++i)
                await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - i * 10);
            await page.mouse.up();
            if (shift)
                await page.keyboard.up("Shift");
            const events = await relayEvents("__juce__slidermixSlider");
            assert.equal(events[0].eventType, "sliderDragStarted");
            assert.equal(events.at(-1).eventType, "sliderDragEnded");
            assert.equal(events.filter((e: Record<string, unknown>) => e.eventType === "sliderDragStarted").length, 1);
            const last = events.filter((e: Record<string, unknown>) => e.eventType === "valueChanged").at(-1).value as number;
            await emit("__juce__slidermixSlider", { eventType: "valueChanged", value: 50 });
            return last - 50;
        };
        const coarse = await drag(false);
        const fine = await drag(true);
        assert.ok(coarse > 0 && fine > 0 && fine < coarse / 4, `coarse ${coarse}, fine ${fine}`);
    });

    const notch = [{ deltaY: -100 }];
    const swipe = Array.from({ length: 25 }, () => ({ deltaY: -4 }));
    // [what, control, relay, value before, wheel events, value after]
    const wheels: [string, string, string, number, { deltaY: number; deltaMode?: number; shiftKey?: boolean }[], number][] = [
        ["a notch in pixels", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 0, notch, 1.2],
        ["a notch in lines", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 0, [{ deltaY: -3, deltaMode: 1 }], 1.2],
        ["a page down", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 0, [{ deltaY: 1, deltaMode: 2 }], -1.2],
        ["a trackpad swipe of 100 px", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 0, swipe, 1.2],
        ["a notch with Shift", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 0, [{ deltaY: -100, shiftKey: true }], 0.2],
        ["a trackpad swipe on Mix", '.knob[data-param="mix"] .knob-dial', "mixSlider", 50, swipe, 52.5],
        ["a notch on Morph", ".morph-track", "morphSlider", 64, notch, 69],
        ["a trackpad swipe on Morph", ".morph-track", "morphSlider", 64, swipe, 69],
        ["a swipe back and forth past the end", '.knob[data-param="inputGain"] .knob-dial', "inputGainSlider", 23,
         [{ deltaY: -1000 }, { deltaY: 100 }], 22.8],
    ];
    for (const [what, selector, relay, before, events, after] of wheels) {
        it(`wheel: ${what} moves ${relay.replace("Slider", "")} from ${before} to ${after} in one gesture`, async () => {
            await emit(`__juce__slider${relay}`, { eventType: "valueChanged", value: before });
            const sent = assertWheelGesture(await wheelOver(selector, relay, events), what);
            assert.ok(Math.abs(sent - after) < 1e-6, `${what}: ${before} -> ${sent}, expected ${after}`);
        });
    }

    it("wheel: a swipe moves a skewed frequency as far as the notch the same distance makes", async () => {
        const moved: number[] = [];
        for (const events of [notch, swipe]) {
            await emit("__juce__sliderhighpassFreqSlider", { eventType: "valueChanged", value: 80 });
            moved.push(assertWheelGesture(await wheelOver('.knob[data-param="highpassFreq"] .knob-dial', "highpassFreqSlider", events), "frequency"));
        }
        assert.ok(moved[0] > 80 && Math.abs(moved[0] - moved[1]) <= 1, `notch ${moved[0]}, swipe ${moved[1]}`);
    });

    it("a typed value beyond the range is set to the end and said so; text that is no number is refused with the reason", async () => {
        const readout = page.locator('.knob[data-param="inputGain"] .knob-readout');
        await emit("__juce__sliderinputGainSlider", { eventType: "valueChanged", value: 0 });
        await readout.click();
        await clearMock();
        await page.fill(".value-edit", "30 dB");
        await page.keyboard.press("Enter");
        assert.equal(assertOneGesture(await relayEvents("__juce__sliderinputGainSlider"), "beyond"), 24);
        assert.equal(await readout.textContent(), "24.0 dB");
        assert.match((await page.locator('.knob[data-param="inputGain"] .knob-message').textContent())!, /from -24\.0 dB to 24\.0 dB/);

        // "6k": a thousand only in Hz and ms, not 6000 dB set to 24.
        for (const text of ["loud", "6k"]) {
            await readout.click();
            await clearMock();
            await page.fill(".value-edit", text);
            await page.keyboard.press("Enter");
            assert.deepEqual(await relayEvents("__juce__sliderinputGainSlider"), [], text);
            assert.equal(await page.locator(".value-edit").getAttribute("aria-invalid"), "true", `${text}: the field stays open to mend`);
            assert.equal(await page.locator('.knob[data-param="inputGain"] .knob-message').textContent(),
                         `"${text}" is not a number: Input Gain stays 24.0 dB`);
            await page.keyboard.press("Escape");
            assert.equal(await readout.textContent(), "24.0 dB");
        }
    });

    it("a typed value is sent as one gesture", async () => {
        await page.click('.knob[data-param="inputGain"] .knob-readout');
        await clearMock();
        await page.fill(".value-edit", "-7.5 dB");
        await page.keyboard.press("Enter");
        assert.equal(assertOneGesture(await relayEvents("__juce__sliderinputGainSlider"), "typed"), -7.5);
        assert.equal(await page.locator('.knob[data-param="inputGain"] .knob-readout').textContent(), "-7.5 dB");
    });
});

describe("Morph", () => {
    const morphEvents = () => relayEvents("__juce__slidermorphSlider");
    // Waits for the gesture on the strip to end: a click's ends once no second click can follow.
    const gestureEnded = () => page.waitForFunction(() => (window as unknown as MockWindow).__mock.relayEvents("__juce__slidermorphSlider")
        .some((e: { eventType: string }) => e.eventType === "sliderDragEnded"));

    it("shows the plug-in's value, takes keys, and a click on the strip moves it there at once", async () => {
        await emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 64 });
        const track = page.locator(".morph-track");
        assert.equal(await track.getAttribute("aria-valuenow"), "64");
        await clearMock();
        await track.focus();
        await page.keyboard.press("End");
        assert.equal(assertOneGesture(await morphEvents(), "End"), 127);
        await clearMock();
        // What the plug-in has heard when the button comes up: the move is made on the press.
        await page.evaluate(() => document.addEventListener("pointerup", () => {
            (window as unknown as { atRelease: unknown }).atRelease = (window as unknown as MockWindow).__mock.relayEvents("__juce__slidermorphSlider");
        }, { capture: true, once: true }));
        const box = (await track.boundingBox())!;
        await page.mouse.click(box.x + box.width * 0.25, box.y + box.height / 2);
        const atRelease = await page.evaluate(() => (window as unknown as { atRelease: { eventType: string; value?: number }[] }).atRelease);
        assert.deepEqual(atRelease.map((e) => e.eventType), ["sliderDragStarted", "valueChanged"], "moved on the press");
        assert.ok(Math.abs(atRelease[1].value! - 32) <= 1, `click at a quarter gives ${atRelease[1].value}`);
        await gestureEnded();
        assert.equal(assertOneGesture(await morphEvents(), "click"), atRelease[1].value);
    });

    it("a double-click resets it in one gesture: the first press moves it, the second resets it and ends", async () => {
        await emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 64 });
        const track = page.locator(".morph-track");
        const box = (await track.boundingBox())!;
        await clearMock();
        await page.mouse.dblclick(box.x + box.width * 0.8, box.y + box.height / 2);
        await gestureEnded();
        const events = await morphEvents();
        assert.deepEqual(events.map((e: Record<string, unknown>) => e.eventType),
                         ["sliderDragStarted", "valueChanged", "valueChanged", "sliderDragEnded"], JSON.stringify(events));
        assert.ok(Math.abs(events[1].value - 0.8 * 127) <= 2 && events[2].value === 0, JSON.stringify(events));
        assert.equal(await track.getAttribute("aria-valuenow"), "0");
        // Nothing of the double-click is left running: the next gesture is one of its own.
        await clearMock();
        await page.keyboard.press("End");
        assert.equal(assertOneGesture(await morphEvents(), "End after the double-click"), 127);
    });

    it("a drag from a press on the strip starts where it was pressed", async () => {
        await emit("__juce__slidermorphSlider", { eventType: "valueChanged", value: 0 });
        const box = (await page.locator(".morph-track").boundingBox())!;
        const y = box.y + box.height / 2;
        await clearMock();
        await page.mouse.move(box.x + box.width * 0.2, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.7, y, { steps: 5 });
        await page.mouse.up();
        const events = await relayEvents("__juce__slidermorphSlider");
        const values = events.filter((e: Record<string, unknown>) => e.eventType === "valueChanged").map((e: Record<string, unknown>) => e.value as number);
        assert.equal(events[0].eventType, "sliderDragStarted");
        assert.equal(events.at(-1).eventType, "sliderDragEnded");
        assert.ok(Math.abs(values[0] - 0.2 * 127) <= 2 && Math.abs(values.at(-1)! - 0.7 * 127) <= 2, JSON.stringify(values));
    });
});

describe("choices and switches", () => {
    const selects: [string, string, number][] = [
        ["oversamplingFactor", "oversamplingFactor", 3],
        ["highpassSlope", "highpassSlopeSlider", 3],
        ["lowpassSlope", "lowpassSlopeSlider", 0],
        ["scaleKey", "scaleKeySlider", 9],
        ["scaleType", "scaleTypeSlider", 6],
    ];
    for (const [id, relay, index] of selects) {
        it(`${id}: follows the plug-in and sends the chosen index`, async () => {
            const select = page.locator(`select[data-param="${id}"]`);
            await emit(`__juce__slider${relay}`, { eventType: "valueChanged", value: 2 });
            assert.equal(await select.inputValue(), "2");
            await clearMock();
            await select.selectOption(String(index));
            assert.equal(assertOneGesture(await relayEvents(`__juce__slider${relay}`), id), index);
        });
    }

    const toggles: [string, string][] = [
        ["bypass", "bypassToggle"], ["delta", "deltaToggle"], ["highpassEnabled", "highpassEnabledToggle"], ["lowpassEnabled", "lowpassEnabledToggle"],
    ];
    for (const [id, relay] of toggles) {
        it(`${id}: follows the plug-in and sends the flipped state`, async () => {
            const button = page.locator(`button[data-param="${id}"]`);
            await emit(`__juce__toggle${relay}`, { eventType: "valueChanged", value: true });
            assert.equal(await button.getAttribute("aria-pressed"), "true");
            await clearMock();
            await button.click();
            assert.deepEqual(await relayEvents(`__juce__toggle${relay}`), [{ eventType: "valueChanged", value: false }]);
            assert.equal(await button.getAttribute("aria-pressed"), "false");
        });
    }
});

describe("host integration", () => {
    it("hovering a control reports its parameter index, leaving it reports -1", async () => {
        await clearMock();
        await page.hover('.knob[data-param="lowpassFreq"] .knob-dial');
        await page.hover(".brand");
        const indices = (await page.evaluate(() => (window as unknown as MockWindow).__mock.sent
            .filter((e: { eventId: string }) => e.eventId === "__juce__controlParameterIndexChanged").map((e: { payload: number }) => e.payload)));
        assert.deepEqual(indices.slice(-2), [9, -1]);
    });

    it("the curve follows the high-pass switch and frequency", async () => {
        const at30 = () => page.evaluate(() => (window as any).vorq.eq.responseAt(30));
        await emit("__juce__togglehighpassEnabledToggle", { eventType: "valueChanged", value: false });
        await emit("interpolatedState", []);
        assert.ok(Math.abs(await at30()) < 0.01);
        await emit("__juce__sliderhighpassFreqSlider", { eventType: "valueChanged", value: 200 });
        await emit("__juce__togglehighpassEnabledToggle", { eventType: "valueChanged", value: true });
        assert.ok((await at30()) < -20, "an octave and more below a 12 dB/oct cut");
    });

    it("no script error on the way", () => assert.deepEqual(pageErrors(page), []));
});
