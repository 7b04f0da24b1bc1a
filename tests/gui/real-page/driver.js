// Uses the shipped page as a person would: it presses, drags and types on the
// page's own controls, waits for the page to show the result and measures what
// is drawn. Every step and observation goes to the window test through its
// report function; the test decides what passes.
(() => {
    "use strict";

    const backend = window.__JUCE__ && window.__JUCE__.backend;
    const now = () => Math.round(performance.now());

    // Our own native calls, with ids far above the page's: each side ignores
    // completions it did not ask for.
    let nextCall = 1000000;
    const pending = new Map();
    backend.addEventListener("__juce__complete", (payload) => {
        const resolve = payload && pending.get(payload.promiseId);
        if (resolve) {
            pending.delete(payload.promiseId);
            resolve(payload.result);
        }
    });
    const call = (name, ...params) => new Promise((resolve) => {
        const resultId = nextCall++;
        pending.set(resultId, resolve);
        backend.emitEvent("__juce__invoke", { name, params, resultId });
    });
    // Reports carry characters beyond ASCII as \uXXXX text, so what the test
    // reads does not depend on the bridge's text handling (the bridge window
    // test checks that on its own).
    const asciiOnly = (data) => JSON.parse(JSON.stringify(data === undefined ? null : data)
        .replace(/[\u0080-\uffff]/g, (c) => "\\\\u" + c.charCodeAt(0).toString(16).padStart(4, "0")));
    const report = (what, data) => call("vorqTestReport", what, asciiOnly(data));

    // What the plug-in sent, tagged with the step that was running.
    let phase = "loading";
    const presetNames = [];
    const bandLists = [];   // { phase, at, bands }
    backend.addEventListener("presetChanged", (p) => presetNames.push({ phase, name: p && p.name }));
    backend.addEventListener("interpolatedState", (p) => bandLists.push({ phase, at: now(), bands: p }));
    const bandsIn = (name) => bandLists.filter((b) => b.phase === name);
    const signature = (bands) => JSON.stringify(bands);

    // Script errors on the page from here on; the test expects none.
    const pageErrors = [];
    window.addEventListener("error", (e) => pageErrors.push(String(e.message)));
    window.addEventListener("unhandledrejection", (e) => pageErrors.push("rejection: " + String(e.reason && e.reason.stack || e.reason)));

    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    async function until(what, predicate, ms = 15000) {
        const end = performance.now() + ms;
        for (;;) {
            const value = predicate();
            if (value)
                return value;
            if (performance.now() > end)
                throw new Error(`waited ${ms} ms for ${what}`);
            await sleep(20);
        }
    }
    const $ = (selector, root = document) => root.querySelector(selector);
    const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];
    const shown = (el) => el !== null && !el.closest("[hidden]") && el.getClientRects().length > 0;

    // The point a person would press: the element's centre, which must show the
    // element itself (not cut off, not covered by another one).
    function centreOf(el) {
        el.scrollIntoView({ block: "nearest", inline: "nearest" });
        const r = el.getBoundingClientRect();
        const x = r.left + r.width / 2, y = r.top + r.height / 2;
        const top = document.elementFromPoint(x, y);
        if (!top || !(top === el || el.contains(top)))
            throw new Error(`${describe(el)} is covered at its centre by ${top ? describe(top) : "nothing"}`);
        return { x, y };
    }
    function describe(el) {
        const label = el.getAttribute("aria-label") || el.textContent.trim().slice(0, 30);
        return `<${el.tagName.toLowerCase()} class="${el.className}"> "${label}"`;
    }
    function pointer(el, type, x, y, buttons) {
        const init = { bubbles: true, cancelable: true, composed: true, view: window, clientX: x, clientY: y,
                       pointerId: 1, pointerType: "mouse", isPrimary: true, button: type.endsWith("move") ? -1 : 0, buttons };
        el.dispatchEvent(type.startsWith("pointer") ? new PointerEvent(type, init) : new MouseEvent(type, init));
    }
    function press(el) {
        const { x, y } = centreOf(el);
        pointer(el, "pointerdown", x, y, 1);
        pointer(el, "mousedown", x, y, 1);
        pointer(el, "pointerup", x, y, 0);
        pointer(el, "mouseup", x, y, 0);
        pointer(el, "click", x, y, 0);
    }
    // A form control changed as a person does it: the value, then its events.
    function enter(input, value, ...events) {
        centreOf(input);
        input.focus();
        input.value = String(value);
        for (const type of events)
            input.dispatchEvent(new Event(type, { bubbles: true }));
    }

    // The response curve as drawn: for each pixel column the mean height of the
    // pixels in the curve's own opaque colour. The spectra behind it move all
    // the time; this profile moves only with the curve.
    function curveProfile() {
        const canvas = $("canvas.eq-canvas");
        const { width, height } = canvas;
        const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
        const profile = new Array(width).fill(null);
        for (let x = 0; x < width; ++x) {
            let sum = 0, count = 0;
            for (let y = 0; y < height; ++y) {
                const i = (y * width + x) * 4;
                if (data[i + 3] >= 250 && Math.abs(data[i] - 39) <= 24 && Math.abs(data[i + 1] - 211) <= 24 && Math.abs(data[i + 2] - 255) <= 24) {
                    sum += y;
                    ++count;
                }
            }
            if (count > 0)
                profile[x] = sum / count;
        }
        return profile;
    }
    // Mean vertical distance in pixels over the columns both curves cover.
    function profileDistance(a, b) {
        let sum = 0, count = 0;
        for (let x = 0; x < Math.min(a.length, b.length); ++x)
            if (a[x] !== null && b[x] !== null) {
                sum += Math.abs(a[x] - b[x]);
                ++count;
            }
        return count === 0 ? Infinity : sum / count;
    }
    const coverage = (p) => p.filter((y) => y !== null).length / Math.max(1, p.length);

    const steps = [];
    let running = "starting";
    async function step(name, body) {
        running = name;
        phase = name;
        await report("step", { name });
        const started = now();
        const result = await body();
        steps.push({ name, ms: now() - started });
        return result;
    }

    async function run() {
        await step("page ready", async () => {
            await until("the page to show a preset and its curve", () =>
                $(".preset-button .preset-name") && $(".preset-button .preset-name").textContent !== "No preset"
                && bandLists.length > 0 && coverage(curveProfile()) > 0.5, 60000);
        });
        const first = $(".preset-button .preset-name").textContent;
        await report("ready", { preset: first, morph: Number($(".morph-track").getAttribute("aria-valuenow")) });

        const chosen = await step("choose a preset from another category", async () => {
            press($(".preset-button"));
            const panel = await until("the preset list to open", () => shown($(".preset-panel")) && $$(".preset-item").length > 0 && $(".preset-panel"));
            // The list is grouped: a category heading, then its presets.
            const groups = [];
            for (const el of $$(".preset-group, .preset-item", panel)) {
                if (el.classList.contains("preset-group"))
                    groups.push({ category: el.textContent, items: [] });
                else if (groups.length > 0)
                    groups[groups.length - 1].items.push(el);
            }
            const currentGroup = groups.find((g) => g.items.some((el) => el.dataset.name === first));
            const group = groups.find((g) => g !== currentGroup && g.items.length > 0);
            if (!group)
                throw new Error(`no other category among ${groups.map((g) => g.category).join(", ")}`);
            const item = group.items[0];
            const pick = { category: group.category, name: item.dataset.name, categories: groups.length,
                           from: { name: first, category: currentGroup ? currentGroup.category : null } };
            press(item);
            await until(`the page to show "${pick.name}"`, () =>
                $(".preset-button .preset-name").textContent === pick.name && !shown(panel)
                && presetNames.some((p) => p.phase === phase && p.name === pick.name)
                && bandsIn(phase).length > 0);
            return pick;
        });
        const shownCategory = $(".preset-button .preset-category").textContent;
        const ticks = $$(".morph-tick").length;
        await report("presetShown", { ...chosen, shownName: $(".preset-button .preset-name").textContent, shownCategory, ticks,
                                      presetChanged: presetNames.filter((p) => p.phase === running).map((p) => p.name),
                                      currentPresetName: await call("getCurrentPresetName") });

        const morph = await step("drag Morph", async () => {
            const track = $('.morph-track[role="slider"][aria-label="Morph"]');
            const before = Number(track.getAttribute("aria-valuenow"));
            const bandsBefore = signature(bandLists[bandLists.length - 1].bands);
            centreOf(track);
            const r = track.getBoundingClientRect();
            const y = r.top + r.height / 2;
            const at = (f) => r.left + f * r.width;
            // Press at a fifth of the strip, drag to seven tenths.
            pointer(track, "pointerdown", at(0.2), y, 1);
            for (let f = 0.3; f <= 0.71; f += 0.1) {
                pointer(track, "pointermove", at(f), y, 1);
                await sleep(16);
            }
            pointer(track, "pointerup", at(0.7), y, 0);
            await until("new bands after the drag", () => bandsIn(phase).some((b) => signature(b.bands) !== bandsBefore));
            return { before, after: Number(track.getAttribute("aria-valuenow")), readout: $(".morph-readout").textContent };
        });
        await report("morphMoved", morph);

        // While nothing modulates, the curve's profile holds still although the
        // spectra keep moving: the measure sees the curve only.
        const still = await step("watch the curve without modulation", async () => {
            // The drag's last values may still be on their way.
            await until("the bands to settle after the drag", () => now() - bandLists[bandLists.length - 1].at > 300);
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            const profiles = [];
            for (let i = 0; i < 5; ++i) {
                profiles.push(curveProfile());
                await sleep(120);
            }
            return { largest: Math.max(...profiles.slice(1).map((p) => profileDistance(profiles[0], p))),
                     coverage: coverage(profiles[0]) };
        });

        // Pro: adding or removing a state in the preset editor changes what
        // plays at this Morph. The plug-in must play the working preset as it
        // now is at once: the bands it sends then are those "Update sound"
        // (a recompute from the working preset) gives, not those from before.
        if ($(".edit-toggle")) {
            const changes = await step("edit a copy, add a state and remove it", async () => {
                press($(".edit-toggle"));
                press(await until("the editor's start panel", () => shown($(".edit-start"))
                    && $$(".edit-start button").find((b) => b.textContent.startsWith("Edit a copy"))));
                await until("the edit bar with the states and their bands", () => shown($(".edit-bar")) && $$(".state-tab").length >= 2
                    && bandsIn(phase).length > 0);
                const barButton = (text) => $$(".edit-bar button").find((b) => b.textContent === text);
                const results = [];
                for (const [name, text, delta] of [["add a state", "+ State", 1], ["remove the last state", "\u2212 State", -1]]) {
                    const tabs = $$(".state-tab").length;
                    // "− State" removes the selected state: the last, the one just added.
                    const last = $$(".state-tab")[tabs - 1];
                    if (last.getAttribute("aria-selected") !== "true")
                        press(last);
                    await until("the last state to be selected", () => $$(".state-tab")[tabs - 1].getAttribute("aria-selected") === "true");
                    const before = bandLists[bandLists.length - 1].bands;
                    phase = name;
                    press(barButton(text));
                    await until(`${tabs + delta} states`, () => $$(".state-tab").length === tabs + delta);
                    // Only a faulty plug-in lets this wait run out.
                    const banded = await until("bands after the change", () => bandsIn(name).length > 0, 5000).then(() => true, () => false);
                    const afterChange = bandLists[bandLists.length - 1].bands;
                    const plays = $(".edit-listen .listen-text").textContent;
                    phase = `${name}, then Update sound`;
                    press(barButton("Update sound"));
                    await until("the bands of Update sound", () => bandsIn(phase).length > 0);
                    results.push({ change: name, states: [tabs, tabs + delta], banded, before, afterChange,
                                   afterUpdate: bandsIn(phase)[0].bands, plays });
                }
                // Back to the working preset as copied: Done leaves at once, or asks when it cannot tell.
                phase = "leave the editor";
                press(barButton("Done"));
                const left = await until("the editor to close or ask", () => !shown($(".edit-bar"))
                    || $$('[role="alertdialog"] button').find((b) => b.textContent === "Discard"));
                if (left !== true)
                    press(left);
                await until("the editor to close", () => !shown($(".edit-bar")));
                return results;
            });
            await report("statesChanged", { changes });
        }

        const lfo = await step("add an LFO on Morph", async () => {
            const toggle = $(".mod-toggle");
            if (toggle.getAttribute("aria-expanded") !== "true")
                press(toggle);
            await until("the modulation sidebar to open", () => shown($("#mod-sidebar")) && ($(".mod-empty") || $(".mod-card")));
            const idsBefore = $$(".mod-card.kind-lfo").map((c) => c.dataset.id);
            press($('.add-button[data-kind="lfo"]'));
            const card = await until("a new LFO card", () => $$(".mod-card.kind-lfo").find((c) => !idsBefore.includes(c.dataset.id)));
            const id = card.dataset.id;
            const cardNow = () => $(`.mod-card[data-id="${id}"]`);

            enter($('.target-add select', card), "morph", "input", "change");
            press($(".target-add button", card));
            const depth = await until("the Morph target's depth control", () => cardNow() && $('input[aria-label^="Depth of Morph"]', cardNow()));
            enter(depth, 0.8, "input", "change");

            const field = (label) => $$("label.field", cardNow()).find((l) => l.textContent.trim().startsWith(label)).querySelector("input, select");
            enter(field("Rate (Hz)"), 2, "input", "change");
            const enabled = $("input.switch", cardNow());
            if (!enabled.checked)
                press(enabled);

            // The plug-in's own list says what the page achieved.
            const lfoOf = (reply) => {
                const list = (typeof reply === "string" ? JSON.parse(reply) : reply) || {};
                return (Array.isArray(list) ? list : list.lfos || []).find((m) => String(m.id) === id);
            };
            let modulators = null;
            const end = performance.now() + 10000;
            for (;;) {
                modulators = await call("getModulators");
                const m = lfoOf(modulators);
                const target = m && (m.targets || []).find((t) => t.targetId === "morph");
                if (m && m.enabled && Math.abs(m.rate - 2) < 1e-6 && target && Math.abs(target.depth - 0.8) < 1e-6)
                    break;
                if (performance.now() > end)
                    throw new Error(`the plug-in's modulators never showed the LFO as set: ${JSON.stringify(modulators)}`);
                await sleep(50);
            }
            return { id, modulators, depthShown: $(".depth-value", cardNow()).textContent, enabledShown: $("input.switch", cardNow()).checked };
        });
        await report("lfoAdded", lfo);

        const moving = await step("watch the curve move", async () => {
            const profiles = [];
            const ghosts = new Set();
            const distinct = () => profiles.filter((p, i) => profiles.slice(0, i).every((q) => profileDistance(p, q) > 1)).length;
            const bandShapes = () => new Set(bandsIn(phase).map((b) => signature(b.bands))).size;
            const largest = () => Math.max(0, ...profiles.slice(1).map((p) => profileDistance(profiles[0], p)));
            const started = now();
            await until("the curve to take three shapes, one at least 3 px from the first, while the LFO runs", () => {
                if (profiles.length === 0 || now() - started >= profiles.length * 100) {
                    profiles.push(curveProfile());
                    const ghost = $(".morph-ghost");
                    if (shown(ghost))
                        ghosts.add(ghost.style.transform);
                }
                return distinct() >= 3 && largest() > 3 && ghosts.size >= 3 && bandShapes() >= 3;
            }, 15000);
            const lists = bandsIn(phase);
            return { snapshots: profiles.length, distinctCurves: distinct(), largestDistance: largest(), ghostPositions: ghosts.size,
                     bandEvents: lists.length, distinctBandSets: bandShapes(),
                     bandSets: [...new Set(lists.map((b) => signature(b.bands)))].slice(0, 4).map((text) => JSON.parse(text)),
                     offsets: await call("getModulationOffsets") };
        });

        // The menus as this window lays them out (WebKitGTK, not Chromium): a
        // card of each kind, the main pane's and, in Pro, a band's Saturation.
        const menus = await step("read the menus", async () => {
            for (const kind of ["envelope", "steps", "mseg"]) {
                const before = $$(`.mod-card.kind-${kind}`).length;
                press($(`.add-button[data-kind="${kind}"]`));
                await until(`a new ${kind} card`, () => $$(`.mod-card.kind-${kind}`).length > before);
            }
            if ($(".edit-toggle")) {
                press($(".edit-toggle"));
                press(await until("the editor's start panel", () => shown($(".edit-start"))
                    && $$(".edit-start button").find((b) => b.textContent.startsWith("Edit a copy"))));
                await until("the edit bar", () => shown($(".edit-bar")));
                const canvas = $(".eq-canvas");
                canvas.focus();
                canvas.dispatchEvent(new KeyboardEvent("keydown", { key: "]", bubbles: true, cancelable: true }));
                await until("a band's Saturation menu", () => shown($(".point-inspector select")));
            }
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            // The height of a line of the menu's own text.
            const lineOf = (style) => {
                const probe = document.createElement("span");
                probe.textContent = "Hg";
                probe.style.cssText = "position: absolute; visibility: hidden; white-space: nowrap";
                probe.style.font = style.font;
                probe.style.lineHeight = style.lineHeight;
                document.body.append(probe);
                const height = probe.getBoundingClientRect().height;
                probe.remove();
                return height;
            };
            const read = (select) => {
                const style = getComputedStyle(select);
                const card = select.closest(".mod-card");
                return { where: card ? card.dataset.kind : select.closest(".point-inspector") ? "band" : "main",
                         name: select.getAttribute("aria-label"), text: select.selectedOptions[0] ? select.selectedOptions[0].textContent : "",
                         height: select.getBoundingClientRect().height, clientHeight: select.clientHeight, scrollHeight: select.scrollHeight,
                         padding: parseFloat(style.paddingTop) + parseFloat(style.paddingBottom), line: lineOf(style) };
            };
            return $$("select").filter(shown).map(read);
        });
        await report("menus", { menus });

        phase = "done";
        await report("done", { steps, still, moving, pageErrors });
    }

    // A thrown step is reported by name; nothing is retried.
    run().catch((error) => report("failed", { step: running, error: String((error && error.stack) || error), steps }));
})();
