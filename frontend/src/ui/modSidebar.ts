// The modulation sidebar: a card per modulator with its settings, a live plot
// and its targets. Its open/closed state lives in the plug-in.

import { Bridge } from "../bridge/juce";
import { lfoValueAt, waveformNames } from "../dsp/lfo";
import { curveTypeNames, enginePoints, findSegment, isEngineOrder, msegValueAt, sameShape } from "../dsp/mseg";
import {
    EnvelopeModulator, LfoModulator, LiveValue, Modulator, ModulatorKind, MsegModulator, MsegPoint, StepModulator,
    parseLiveValue, parseModulators, parseNewId, parseOffsets, parseSidechain, sameModulator,
} from "../model/replies";
import { fitCanvas, h, setText, uniqueId } from "./dom";
import { Notifier } from "./notify";
import { holdsTypedText, valueField } from "./valueField";

interface KindFunctions {
    title: string;
    add: string;
    remove: string;
    addTarget: string;
    removeTarget: string;
    depth: string;
    value: string;
}

export const kindFunctions: Record<ModulatorKind, KindFunctions> = {
    lfo: { title: "LFO", add: "addModulator", remove: "removeModulator", addTarget: "addModulatorTarget",
           removeTarget: "removeModulatorTarget", depth: "setModulatorTargetDepth", value: "getModulatorLfoValue" },
    envelope: { title: "Envelope", add: "addEnvelopeFollower", remove: "removeEnvelopeFollower", addTarget: "addEnvelopeFollowerTarget",
                removeTarget: "removeEnvelopeFollowerTarget", depth: "setEnvelopeFollowerTargetDepth", value: "getEnvelopeFollowerValue" },
    steps: { title: "Steps", add: "addStepSequencer", remove: "removeStepSequencer", addTarget: "addStepSequencerTarget",
             removeTarget: "removeStepSequencerTarget", depth: "setStepSequencerTargetDepth", value: "getStepSequencerValue" },
    mseg: { title: "MSEG", add: "addMSEG", remove: "removeMSEG", addTarget: "addMSEGTarget",
            removeTarget: "removeMSEGTarget", depth: "setMSEGTargetDepth", value: "getMSEGValue" },
};

export const targetNames: Record<string, string> = { morph: "Morph", gain: "Intensity", q: "Sharpness", drive: "Drive" };
export const noteValueNames = ["1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars"];

// The config call of each kind, with every setting in the plug-in's order.
export function configCall(m: Modulator): [string, unknown[]] {
    switch (m.kind) {
        case "lfo":
            return ["setModulatorConfig", [m.id, m.rate, m.rateMode, m.syncedNoteValue, m.barCount, m.transportSync, m.phaseOffset, m.waveform, m.enabled]];
        case "envelope":
            return ["setEnvelopeFollowerConfig", [m.id, m.attackMs, m.releaseMs, m.sensitivity, m.detectionMode, m.enabled,
                                                  m.audioSource, m.filterEnabled, m.filterType, m.filterFrequency]];
        case "steps":
            return ["setStepSequencerConfig", [m.id, m.stepCount, m.glide, m.syncedNoteValue, m.transportSync, m.enabled]];
        case "mseg":
            return ["setMSEGConfig", [m.id, m.durationMs, m.syncedNoteValue, m.tempoSync, m.transportSync, m.loopMode, m.enabled]];
    }
}

// Settings that play only in some modes, by the name on their field: while
// they do not play they are disabled, and the tooltip says when they do.
const rateMode = (m: Modulator) => (m.kind === "lfo" ? m.rateMode : 0);
const filterOn = (m: Modulator) => m.kind === "envelope" && m.filterEnabled;
const tempoSynced = (m: Modulator) => m.kind === "mseg" && m.tempoSync;
const onlyWhen: Partial<Record<ModulatorKind, Record<string, [(m: Modulator) => boolean, string]>>> = {
    lfo: {
        "Rate (Hz)": [(m) => rateMode(m) !== 1 && rateMode(m) !== 2, "Plays when Rate mode is Hz"],
        Note: [(m) => rateMode(m) === 1, "Plays when Rate mode is Note"],
        Bars: [(m) => rateMode(m) === 2, "Plays when Rate mode is Bars"],
    },
    envelope: {
        "Filter type": [filterOn, "Plays when Filter is on"],
        "Filter (Hz)": [filterOn, "Plays when Filter is on"],
    },
    mseg: {
        "Length (ms)": [(m) => !tempoSynced(m), "Plays when Tempo sync is off"],
        Note: [tempoSynced, "Plays when Tempo sync is on"],
    },
};

const pollIntervalMs = 50;
// A state restore by the host (its undo, A/B compare, a project preset)
// replaces the modulators and tells the page nothing: the list is read again
// this often and the cards follow it.
const listIntervalMs = 300;

// The plug-in names a modulator by its kind and id: an LFO 1 and an Envelope 1 are two.
const keyOf = (m: { kind: ModulatorKind; id: number }) => `${m.kind} ${m.id}`;
const copyPoints = (points: readonly MsegPoint[]) => points.map((p) => ({ ...p }));

export class ModulationSidebar {
    readonly element: HTMLElement;
    readonly toggleButton: HTMLButtonElement;
    private readonly cards: HTMLElement;
    private readonly sidechain: HTMLElement;
    // One per card, in the list's order; each card edits its own object.
    private modulators: Modulator[] = [];
    private readonly live = new Map<string, LiveValue>();
    private readonly plots = new Map<Modulator, () => void>();
    private readonly cardElements = new Map<Modulator, HTMLElement>();
    // The point list each MSEG card last knew the plug-in to hold.
    private readonly shapes = new WeakMap<MsegModulator, MsegPoint[]>();
    // Cards whose point edit met a shape the host restored: shown anew, also under the pointer.
    private readonly outdated = new WeakSet<Modulator>();
    private collapsed = true;
    private polling = false;
    private listReadAt = -Infinity;
    // Calls that change something; a list asked for before one of them may not show it.
    private edits = 0;
    // The element a button went down on, until it is released.
    private pressed: Node | null = null;
    // The page's edits run one at a time, each reading what the plug-in holds when its turn comes.
    private editing: Promise<unknown> = Promise.resolve();
    private editsWaiting = 0;

    constructor(private readonly bridge: Bridge, private readonly notify: Notifier,
                private readonly showModulatedMorph: (value: number | null) => void, private readonly morphValue: () => number) {
        this.toggleButton = h("button", { type: "button", class: "toggle mod-toggle", "aria-expanded": "false",
                                          "aria-controls": "mod-sidebar", text: "Mod" });
        this.toggleButton.addEventListener("click", () => void this.setCollapsed(!this.collapsed));
        const adds = (Object.keys(kindFunctions) as ModulatorKind[]).map((kind) => {
            const b = h("button", { type: "button", class: "add-button", "data-kind": kind, text: `+ ${kindFunctions[kind].title}` });
            b.addEventListener("click", () => void this.add(kind));
            return b;
        });
        this.sidechain = h("div", { class: "sidechain", text: "" });
        this.cards = h("div", { class: "mod-cards" });
        this.element = h("aside", { class: "mod-sidebar", id: "mod-sidebar", hidden: true, "aria-label": "Modulation" },
                         h("div", { class: "mod-head" }, h("h2", { text: "Modulation" }), this.sidechain),
                         h("div", { class: "mod-adds" }, ...adds), this.cards);
        this.watchHands();
        window.setInterval(() => void this.poll(), pollIntervalMs);
    }

    private watchHands(): void {
        this.element.addEventListener("pointerdown", (e) => { this.pressed = e.target as Node; });
        const released = () => { this.pressed = null; };
        window.addEventListener("pointerup", released, true);
        window.addEventListener("pointercancel", released, true);
        // A release outside the window is seen on the next move.
        window.addEventListener("pointermove", (e) => { if (e.buttons === 0) released(); }, true);
    }

    // The cards under the user's hands, which a new list leaves as they are: a
    // button held down in one (a drag, a slider), or one of its fields holding
    // typed text that differs from the value it shows.
    private heldCards(): Set<Modulator> {
        const held = new Set<Modulator>();
        for (const [m, card] of this.cardElements) {
            if (this.outdated.has(m))
                continue;
            if ((this.pressed !== null && card.contains(this.pressed))
                || [...card.querySelectorAll<HTMLInputElement>("input[type=text]")].some(holdsTypedText))
                held.add(m);
        }
        return held;
    }

    get list(): readonly Modulator[] {
        return this.modulators;
    }

    async start(): Promise<void> {
        try {
            const collapsed = await this.bridge.call("getModulationSidebarCollapsed");
            this.applyCollapsed(collapsed !== false);
            await this.refresh();
        } catch (error) {
            this.notify.error(`Modulation is unavailable: ${(error as Error).message}`);
        }
    }

    async setCollapsed(collapsed: boolean): Promise<void> {
        this.applyCollapsed(collapsed);
        try {
            await this.bridge.call("setModulationSidebarCollapsed", collapsed);
        } catch (error) {
            this.notify.error((error as Error).message);
        }
        if (!collapsed)
            await this.refresh();
    }

    async refresh(): Promise<void> {
        this.show(parseModulators(await this.bridge.call("getModulators")));
        try {
            const connected = parseSidechain(await this.bridge.call("getSidechainStatus"));
            setText(this.sidechain, connected ? "Side-chain connected" : "No side-chain input");
        } catch {
            setText(this.sidechain, "");
        }
    }

    private applyCollapsed(collapsed: boolean): void {
        this.collapsed = collapsed;
        this.element.hidden = collapsed;
        this.toggleButton.setAttribute("aria-expanded", collapsed ? "false" : "true");
        this.toggleButton.setAttribute("aria-pressed", collapsed ? "false" : "true");
    }

    private async call(name: string, ...args: unknown[]): Promise<unknown> {
        ++this.edits;
        try {
            return await this.bridge.call(name, ...args);
        } catch (error) {
            this.notify.error((error as Error).message);
            return undefined;
        }
    }

    // Calls a function that answers true on success; anything else is shown.
    private async change(what: string, name: string, ...args: unknown[]): Promise<boolean> {
        const reply = await this.call(name, ...args);
        if (reply !== true) {
            this.notify.error(`${what} failed`);
            return false;
        }
        return true;
    }

    async add(kind: ModulatorKind): Promise<void> {
        const result = parseNewId(await this.call(kindFunctions[kind].add));
        if (!result.ok) {
            this.notify.error(result.error);
            return;
        }
        await this.refresh();
        this.cardOf({ kind, id: result.value })?.querySelector<HTMLElement>(".card-title")?.focus();
    }

    // The keyboard moves on as when the host removes the card (see show).
    private async remove(m: Modulator): Promise<void> {
        if (await this.change(`Removing ${kindFunctions[m.kind].title} ${m.id}`, kindFunctions[m.kind].remove, m.id))
            await this.refresh();
    }

    private cardOf(m: { kind: ModulatorKind; id: number }): HTMLElement | null {
        return this.cards.querySelector<HTMLElement>(`.mod-card[data-kind="${m.kind}"][data-id="${m.id}"]`);
    }

    // A list read while an edit waits for its turn does not show it yet.
    private inTurn<T>(work: () => Promise<T>): Promise<T> {
        ++this.edits;
        ++this.editsWaiting;
        const turn = this.editing.then(work, work).finally(() => { --this.editsWaiting; });
        this.editing = turn.catch(() => undefined);
        return turn;
    }

    // The plug-in's list as it is now, or null when it cannot be read (said so).
    private async readList(): Promise<Modulator[] | null> {
        try {
            return parseModulators(await this.bridge.call("getModulators"));
        } catch (error) {
            this.notify.error((error as Error).message);
            return null;
        }
    }

    // A restore by the host may have replaced the card's modulator (the card
    // follows the list only between the user's gestures): what the user set is
    // said not to have reached it, and the sidebar follows at once.
    private gone(m: Modulator, what: string): void {
        this.notify.error(`${what}: not set, ${this.owner(m)} is no longer in the plug-in (the host restored a session without it)`);
        this.listReadAt = -Infinity;
    }

    // One setting changed by the user, sent with every other setting as the
    // plug-in holds them now: the card's own copy may be from before a restore.
    private setSetting(m: Modulator, key: string, value: number | boolean, what: string): Promise<void> {
        (m as unknown as Record<string, number | boolean>)[key] = value;
        return this.inTurn(async () => {
            const list = await this.readList();
            const now = list?.find((x) => keyOf(x) === keyOf(m));
            if (!list)
                return;
            if (!now) {
                this.gone(m, what);
                return;
            }
            (now as unknown as Record<string, number | boolean>)[key] = value;
            const [name, args] = configCall(now);
            if (await this.change(`Changing ${this.owner(m)}`, name, ...args))
                this.listReadAt = -Infinity;
        });
    }

    private async poll(): Promise<void> {
        if (this.polling || !this.bridge.connected)
            return;
        this.polling = true;
        try {
            await this.followList();
            const morphTargeted = this.modulators.some((m) => m.enabled && m.targets.some((t) => t.targetId === "morph"));
            if (morphTargeted) {
                const offsets = parseOffsets(await this.bridge.call("getModulationOffsets"));
                this.showModulatedMorph(Math.min(127, Math.max(0, this.morphValue() + offsets.morph * 127)));
            } else {
                this.showModulatedMorph(null);
            }
            if (!this.collapsed) {
                const read = new Set<string>();
                for (const m of this.modulators) {
                    if (read.has(keyOf(m)))
                        continue;
                    read.add(keyOf(m));
                    const value = parseLiveValue(m.kind, await this.bridge.call(kindFunctions[m.kind].value, m.id));
                    if (value)
                        this.live.set(keyOf(m), value);
                }
                for (const draw of this.plots.values())
                    draw();
            }
        } catch {
            // A missing function was reported when the sidebar started.
        } finally {
            this.polling = false;
        }
    }

    // Also while collapsed: the Morph ghost follows the list. A reply asked for
    // before an edit may not show it, and is left for the next read.
    private async followList(): Promise<void> {
        const now = performance.now();
        if (now - this.listReadAt < listIntervalMs)
            return;
        this.listReadAt = now;
        const edits = this.edits;
        const list = parseModulators(await this.bridge.call("getModulators"));
        if (edits === this.edits && this.editsWaiting === 0)
            this.show(list);
    }

    // A card whose modulator is unchanged stays as it is, with its fields,
    // plot and focus, and so does a card under the user's hands, also when its
    // modulator is gone (what the user enters there is then said not to be
    // set); the others are built anew. Cards are matched by kind and id, in
    // order where a list repeats one.
    private show(list: Modulator[]): void {
        const held = this.heldCards();
        const shown = new Map<string, Modulator[]>();
        for (const m of this.modulators)
            shown.set(keyOf(m), [...shown.get(keyOf(m)) ?? [], m]);
        const successor = new Map<Modulator, Modulator>();
        const next = list.map((m) => {
            const old = shown.get(keyOf(m))?.shift();
            const kept = old && (held.has(old) || (!this.outdated.has(old) && sameModulator(old, m))) ? old : m;
            if (old)
                successor.set(old, kept);
            return kept;
        });
        this.modulators.forEach((m, i) => {
            if (held.has(m) && !next.includes(m))
                next.splice(Math.min(i, next.length), 0, m);
        });
        if (this.cards.hasChildNodes() && next.length === this.modulators.length && next.every((m, i) => m === this.modulators[i]))
            return;

        const focused = this.cards.contains(document.activeElement) ? document.activeElement as HTMLElement : null;
        const focusedAt = this.modulators.findIndex((m) => this.cardElements.get(m)?.contains(focused) === true);
        const owner = focusedAt >= 0 ? this.modulators[focusedAt] : null;
        const selection = focused instanceof HTMLInputElement && focused.type === "text" ? [focused.selectionStart, focused.selectionEnd] : null;

        const elements = new Map(this.cardElements);
        this.cardElements.clear();
        for (const m of next)
            this.cardElements.set(m, elements.get(m) ?? this.card(m));
        for (const m of [...this.plots.keys()])
            if (!this.cardElements.has(m)) {
                this.plots.delete(m);
                this.segmentViews.delete(m);
            }
        this.modulators = next;
        for (const key of this.live.keys())
            if (!next.some((m) => keyOf(m) === key))
                this.live.delete(key);

        const wanted: Node[] = next.length > 0 ? next.map((m) => this.cardElements.get(m)!)
            : [h("p", { class: "mod-empty", text: "No modulators. Add one above, then give it a target." })];
        const keep = new Set(wanted);
        for (const child of [...this.cards.childNodes])
            if (!keep.has(child))
                child.remove();
        let at = this.cards.firstChild;
        for (const node of wanted) {
            if (node === at)
                at = at.nextSibling;
            else
                this.cards.insertBefore(node, at);
        }

        if (focused && owner && document.activeElement !== focused)
            this.refocus(focused, successor.get(owner) ?? owner, focusedAt, selection);
    }

    // The keyboard stays where it was: on the same control when its card was
    // moved or built anew, else on its card's title; when the card is gone, on
    // the card now in its place (the one before it at the end), or on the add
    // button of its kind.
    private refocus(focused: HTMLElement, owner: Modulator, at: number, selection: (number | null)[] | null): void {
        let target: HTMLElement | null | undefined = focused.isConnected ? focused : null;
        const card = this.cardElements.get(owner);
        if (!target && card) {
            const label = focused.getAttribute("aria-label");
            target = [...card.querySelectorAll<HTMLElement>("[aria-label]")].find((el) => label !== null && el.getAttribute("aria-label") === label)
                ?? card.querySelector<HTMLElement>(".card-title");
        }
        if (!target) {
            const next = this.modulators[Math.min(at, this.modulators.length - 1)];
            target = next ? this.cardElements.get(next)?.querySelector<HTMLElement>(".card-title")
                          : this.element.querySelector<HTMLElement>(`.add-button[data-kind="${owner.kind}"]`);
        }
        target?.focus({ preventScroll: true });
        if (selection && target instanceof HTMLInputElement && target.type === "text" && target !== focused)
            target.setSelectionRange(selection[0], selection[1]);
    }

    private card(m: Modulator): HTMLElement {
        const f = kindFunctions[m.kind];
        const enabled = h("input", { type: "checkbox", class: "switch", "aria-label": `${f.title} ${m.id} enabled` }) as HTMLInputElement;
        enabled.checked = m.enabled;
        enabled.addEventListener("change", () => void this.setSetting(m, "enabled", enabled.checked, `${f.title} ${m.id} enabled`));
        const remove = h("button", { type: "button", class: "icon-button small", "aria-label": `Remove ${f.title} ${m.id}`, title: "Remove", text: "✕" });
        remove.addEventListener("click", () => void this.remove(m));
        const canvas = h("canvas", { class: "mod-plot", "aria-hidden": m.kind === "steps" || m.kind === "mseg" ? undefined : "true" });
        const settings = h("div", { class: "mod-settings" }, ...this.settings(m));
        const rules = onlyWhen[m.kind] ?? {};
        const applies = () => {
            for (const field of settings.querySelectorAll<HTMLElement>(".field")) {
                const rule = rules[field.querySelector("span")?.textContent ?? ""];
                const control = field.querySelector<HTMLInputElement | HTMLSelectElement>("input, select");
                if (!rule || !control)
                    continue;
                const on = rule[0](m);
                control.disabled = !on;
                field.classList.toggle("not-playing", !on);
                field.title = on ? "" : rule[1];
            }
        };
        applies();
        // The fields' own handlers have stored the change by the time it bubbles here.
        settings.addEventListener("change", applies);
        const card = h("section", { class: `mod-card kind-${m.kind}`, "data-id": m.id, "data-kind": m.kind },
                       h("div", { class: "card-head" }, h("span", { class: "card-title", tabindex: -1, text: `${f.title} ${m.id}` }), enabled, remove),
                       canvas, settings, this.targets(m));
        if (m.kind === "mseg")
            this.shapes.set(m, copyPoints(m.points));
        const draw = this.plotFor(m, canvas);
        this.plots.set(m, draw);
        requestAnimationFrame(draw);
        return card;
    }

    // "LFO 1", the owner every control's accessible name starts with.
    private owner(m: Modulator): string {
        return `${kindFunctions[m.kind].title} ${m.id}`;
    }

    // A number field with the range the engine plays: a value beyond it is set
    // to the nearest end and shown so; text that is no number is refused.
    private number(m: Modulator, label: string, key: string, min: number, max: number, step: number, whole = false): HTMLElement {
        const id = uniqueId("mod");
        const record = m as unknown as Record<string, number>;
        const input = valueField({
            id, name: `${this.owner(m)} ${label}`, unit: /\((\w+)\)$/.exec(label)?.[1] ?? "", min, max, step, whole, value: record[key],
            format: (v) => String(v),
            notify: this.notify,
            commit: (v) => void this.setSetting(m, key, v, `${this.owner(m)} ${label}`),
        });
        return h("label", { class: "field", for: id }, h("span", { text: label }), input);
    }

    private choice(m: Modulator, label: string, key: string, names: readonly string[]): HTMLElement {
        const id = uniqueId("mod");
        const select = h("select", { id, "aria-label": `${this.owner(m)} ${label}` }) as HTMLSelectElement;
        names.forEach((n, i) => select.append(h("option", { value: i, text: n })));
        select.value = String((m as unknown as Record<string, number>)[key]);
        select.addEventListener("change", () => void this.setSetting(m, key, Number(select.value), `${this.owner(m)} ${label}`));
        return h("label", { class: "field", for: id }, h("span", { text: label }), select);
    }

    private check(m: Modulator, label: string, key: string): HTMLElement {
        const id = uniqueId("mod");
        const box = h("input", { id, type: "checkbox", "aria-label": `${this.owner(m)} ${label}` }) as HTMLInputElement;
        box.checked = Boolean((m as unknown as Record<string, boolean>)[key]);
        box.addEventListener("change", () => void this.setSetting(m, key, box.checked, `${this.owner(m)} ${label}`));
        return h("label", { class: "field check", for: id }, box, h("span", { text: label }));
    }

    // Ranges are those the engine clamps to.
    private settings(m: Modulator): HTMLElement[] {
        switch (m.kind) {
            case "lfo":
                return [this.choice(m, "Wave", "waveform", waveformNames), this.choice(m, "Rate mode", "rateMode", ["Hz", "Note", "Bars"]),
                        this.number(m, "Rate (Hz)", "rate", 0.01, 20, 0.01), this.choice(m, "Note", "syncedNoteValue", noteValueNames),
                        this.number(m, "Bars", "barCount", 1, 32, 1, true), this.number(m, "Phase", "phaseOffset", 0, 1, 0.01),
                        this.check(m, "Follow transport", "transportSync")];
            case "envelope":
                return [this.number(m, "Attack (ms)", "attackMs", 0.1, 500, 0.1), this.number(m, "Release (ms)", "releaseMs", 1, 2000, 1),
                        this.number(m, "Sensitivity", "sensitivity", 0, 2, 0.1), this.choice(m, "Detect", "detectionMode", ["Peak", "RMS"]),
                        this.choice(m, "Source", "audioSource", ["Main input", "Side-chain"]), this.check(m, "Filter", "filterEnabled"),
                        this.choice(m, "Filter type", "filterType", ["High-pass", "Low-pass"]),
                        this.number(m, "Filter (Hz)", "filterFrequency", 20, 20000, 1)];
            case "steps":
                return [this.number(m, "Steps", "stepCount", 1, 32, 1, true), this.number(m, "Glide", "glide", 0, 1, 0.01),
                        this.choice(m, "Step length", "syncedNoteValue", noteValueNames), this.check(m, "Follow transport", "transportSync")];
            case "mseg":
                return [this.number(m, "Length (ms)", "durationMs", 10, 60000, 10), this.check(m, "Tempo sync", "tempoSync"),
                        this.choice(m, "Note", "syncedNoteValue", noteValueNames), this.choice(m, "Loop", "loopMode", ["One-shot", "Loop", "Ping-pong"]),
                        this.check(m, "Follow transport", "transportSync"), this.msegSegmentEditor(m)];
        }
    }

    // Free plays no drive: Drive is not offered as a target there, and a Drive
    // target kept from a Pro session is marked as Pro's, as the Drive knob is.
    private plays(targetId: string): boolean {
        return this.bridge.isPro || targetId !== "drive";
    }

    private targetName(targetId: string): string {
        const name = targetNames[targetId] ?? targetId;
        return this.plays(targetId) ? name : `${name} (Pro)`;
    }

    private targets(m: Modulator): HTMLElement {
        const f = kindFunctions[m.kind];
        const owner = this.owner(m);
        const rows = m.targets.map((t) => {
            const id = uniqueId("depth");
            const name = this.targetName(t.targetId);
            const depth = h("input", { id, type: "range", min: -1, max: 1, step: 0.01, value: String(t.depth),
                                       "aria-label": `Depth of ${name} for ${owner}` }) as HTMLInputElement;
            const shown = h("span", { class: "depth-value", text: t.depth.toFixed(2) });
            depth.addEventListener("input", () => {
                t.depth = Number(depth.value);
                setText(shown, t.depth.toFixed(2));
                void this.change("Changing the depth", f.depth, m.id, t.targetId, t.depth);
            });
            depth.addEventListener("dblclick", () => {
                depth.value = "0";
                depth.dispatchEvent(new Event("input"));
            });
            const remove = h("button", { type: "button", class: "icon-button small", "aria-label": `Remove the ${name} target of ${owner}`, text: "✕" });
            remove.addEventListener("click", async () => {
                if (!(await this.change("Removing the target", f.removeTarget, m.id, t.targetId)))
                    return;
                await this.refresh();
                // The keyboard stays in the targets: on the row now in this one's place, else the new-target menu.
                const card = this.cardOf(m);
                const removes = [...card?.querySelectorAll<HTMLElement>(".target-row .icon-button") ?? []];
                (removes[Math.min(m.targets.findIndex((x) => x.targetId === t.targetId), removes.length - 1)]
                    ?? card?.querySelector<HTMLElement>(".target-add select"))?.focus();
            });
            const why = this.plays(t.targetId) ? undefined
                : "Drive is a Pro feature: Vorq Free plays no drive, so this target does nothing. It is kept and saved with the session.";
            return h("div", { class: "target-row", title: why }, h("label", { for: id, text: name }), depth, shown, remove);
        });
        const free = Object.keys(targetNames).filter((id) => this.plays(id) && !m.targets.some((t) => t.targetId === id));
        const picker = h("select", { "aria-label": `New target for ${owner}` }) as HTMLSelectElement;
        free.forEach((id) => picker.append(h("option", { value: id, text: this.targetName(id) })));
        const add = h("button", { type: "button", class: "text-button", text: "+ Target", "aria-label": `Add the target to ${owner}`,
                                  disabled: free.length === 0 });
        add.addEventListener("click", async () => {
            const target = picker.value;
            if (!(await this.change("Adding the target", f.addTarget, m.id, target, 0.5)))
                return;
            await this.refresh();
            // The new target's depth is what is set next.
            const index = this.modulators.find((x) => x.kind === m.kind && x.id === m.id)?.targets.findIndex((x) => x.targetId === target) ?? -1;
            this.cardOf(m)?.querySelectorAll<HTMLElement>(".target-row input[type=range]")[index]?.focus();
        });
        return h("div", { class: "mod-targets" }, ...rows, free.length > 0 ? h("div", { class: "target-add" }, picker, add) : null);
    }

    // ---- plots -------------------------------------------------------------

    private plotFor(m: Modulator, canvas: HTMLCanvasElement): () => void {
        switch (m.kind) {
            case "lfo": return () => this.drawLfo(m, canvas);
            case "envelope": return () => this.drawEnvelope(m, canvas);
            case "steps": {
                this.attachStepEditing(m, canvas);
                return () => this.drawSteps(m, canvas);
            }
            case "mseg": {
                this.attachMsegEditing(m, canvas);
                return () => this.drawMseg(m, canvas);
            }
        }
    }

    private begin(canvas: HTMLCanvasElement): { ctx: CanvasRenderingContext2D; w: number; hgt: number } | null {
        const fit = fitCanvas(canvas);
        const ctx = canvas.getContext("2d");
        if (!ctx)
            return null;
        ctx.setTransform(fit.ratio, 0, 0, fit.ratio, 0, 0);
        ctx.clearRect(0, 0, fit.width, fit.height);
        ctx.fillStyle = "#0e0e1a";
        ctx.fillRect(0, 0, fit.width, fit.height);
        return { ctx, w: fit.width, hgt: fit.height };
    }

    private drawLfo(m: LfoModulator, canvas: HTMLCanvasElement): void {
        const c = this.begin(canvas);
        if (!c)
            return;
        const { ctx, w, hgt } = c;
        const wave = (p: number) => lfoValueAt(m.waveform, p, m.phaseOffset);
        ctx.strokeStyle = "#27d3ff";
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        for (let i = 0; i <= 100; ++i) {
            const y = hgt / 2 - wave(i / 100) * (hgt / 2 - 4);
            if (i === 0) ctx.moveTo((i / 100) * w, y); else ctx.lineTo((i / 100) * w, y);
        }
        ctx.stroke();
        const live = this.live.get(keyOf(m));
        if (live) {
            ctx.fillStyle = "#ffffff";
            ctx.beginPath();
            ctx.arc(live.phase * w, hgt / 2 - live.value * (hgt / 2 - 4), 3.5, 0, Math.PI * 2);
            ctx.fill();
        }
    }

    private drawEnvelope(m: EnvelopeModulator, canvas: HTMLCanvasElement): void {
        const c = this.begin(canvas);
        if (!c)
            return;
        const { ctx, w, hgt } = c;
        const live = this.live.get(keyOf(m));
        const level = Math.min(1, Math.max(0, live?.phase ?? 0));
        const value = Math.min(1, Math.max(0, live?.value ?? 0));
        ctx.fillStyle = "rgba(39, 211, 255, 0.25)";
        ctx.fillRect(0, hgt * 0.2, level * w, hgt * 0.6);
        ctx.fillStyle = "#27d3ff";
        ctx.fillRect(0, hgt * 0.4, value * w, hgt * 0.2);
    }

    private drawSteps(m: StepModulator, canvas: HTMLCanvasElement): void {
        const c = this.begin(canvas);
        if (!c)
            return;
        const { ctx, w, hgt } = c;
        const count = Math.max(1, Math.min(32, m.stepCount));
        const live = this.live.get(keyOf(m));
        const bar = w / count;
        for (let i = 0; i < count; ++i) {
            const v = m.stepValues[i] ?? 0.5;
            ctx.fillStyle = live && live.step === i ? "#27d3ff" : "rgba(39, 211, 255, 0.45)";
            ctx.fillRect(i * bar + 1, hgt - v * (hgt - 2), Math.max(1, bar - 2), v * (hgt - 2));
        }
        const selected = this.selectedStep.get(keyOf(m)) ?? 0;
        if (document.activeElement === canvas && selected < count) {
            ctx.strokeStyle = "#ffd866";
            ctx.lineWidth = 1.5;
            ctx.strokeRect(selected * bar + 0.75, 0.75, Math.max(1, bar - 1.5), hgt - 1.5);
        }
    }

    private setStep(m: StepModulator, index: number, value: number): void {
        if (m.stepValues[index] === value)
            return;
        while (m.stepValues.length <= index)
            m.stepValues.push(0.5);
        m.stepValues[index] = value;
        this.plots.get(m)?.();
        void this.change("Setting the step", "setStepSequencerStepValue", m.id, index, value);
    }

    // Drawn with the pointer, or from the keyboard: Left and Right pick a
    // step, Up and Down change it (Shift for fine), Home and End set 0 and 1.
    private attachStepEditing(m: StepModulator, canvas: HTMLCanvasElement): void {
        const owner = this.owner(m);
        const count = () => Math.max(1, Math.min(32, m.stepCount));
        const describe = () => {
            const index = Math.min(count() - 1, this.selectedStep.get(keyOf(m)) ?? 0);
            const value = m.stepValues[index] ?? 0.5;
            canvas.setAttribute("aria-valuenow", String(value));
            canvas.setAttribute("aria-valuetext", `Step ${index + 1} of ${count()}: ${value.toFixed(2)}`);
        };
        canvas.setAttribute("role", "slider");
        canvas.setAttribute("tabindex", "0");
        canvas.setAttribute("aria-label", `${owner} step values: drag to draw, or Left and Right to pick a step, Up and Down to set it`);
        canvas.setAttribute("aria-valuemin", "0");
        canvas.setAttribute("aria-valuemax", "1");
        describe();
        const setFrom = (e: PointerEvent) => {
            const rect = canvas.getBoundingClientRect();
            const index = Math.min(count() - 1, Math.max(0, Math.floor(((e.clientX - rect.left) / rect.width) * count())));
            const value = Math.round(Math.min(1, Math.max(0, 1 - (e.clientY - rect.top) / rect.height)) * 100) / 100;
            this.selectedStep.set(keyOf(m), index);
            this.setStep(m, index, value);
            describe();
        };
        canvas.addEventListener("pointerdown", (e) => {
            canvas.setPointerCapture(e.pointerId);
            setFrom(e);
            const move = (ev: PointerEvent) => setFrom(ev);
            const up = () => {
                canvas.removeEventListener("pointermove", move);
                canvas.removeEventListener("pointerup", up);
            };
            canvas.addEventListener("pointermove", move);
            canvas.addEventListener("pointerup", up);
        });
        canvas.addEventListener("keydown", (e) => {
            const index = Math.min(count() - 1, this.selectedStep.get(keyOf(m)) ?? 0);
            const value = m.stepValues[index] ?? 0.5;
            const step = e.shiftKey ? 0.01 : 0.05;
            const set = (v: number) => this.setStep(m, index, Math.round(Math.min(1, Math.max(0, v)) * 100) / 100);
            switch (e.key) {
                case "ArrowLeft": this.selectedStep.set(keyOf(m), (index + count() - 1) % count()); break;
                case "ArrowRight": this.selectedStep.set(keyOf(m), (index + 1) % count()); break;
                case "ArrowUp": set(value + step); break;
                case "ArrowDown": set(value - step); break;
                case "Home": set(0); break;
                case "End": set(1); break;
                default: return;
            }
            e.preventDefault();
            describe();
            this.plots.get(m)?.();
        });
        canvas.addEventListener("focus", () => this.plots.get(m)?.());
        canvas.addEventListener("blur", () => this.plots.get(m)?.());
    }

    private readonly selectedStep = new Map<string, number>();
    private readonly selectedSegment = new Map<string, number>();
    private readonly selectedPoint = new Map<string, number>();
    private readonly segmentViews = new Map<Modulator, () => void>();

    private selectSegment(m: MsegModulator, segment: number): void {
        this.selectedSegment.set(keyOf(m), segment);
        this.segmentViews.get(m)?.();
    }

    // The shape menu shows the selected segment's shape (what the engine plays:
    // an unknown type plays as Linear) and sets it.
    private msegSegmentEditor(m: MsegModulator): HTMLElement {
        const id = uniqueId("mod");
        const select = h("select", { id, class: "segment-shape" }) as HTMLSelectElement;
        curveTypeNames.forEach((n, i) => select.append(h("option", { value: i, text: n })));
        const caption = h("span", {});
        const show = () => {
            const index = this.selectedSegment.get(keyOf(m)) ?? 0;
            const type = enginePoints(m.points)[index]?.curveType ?? 0;
            select.value = String(type >= 0 && type < curveTypeNames.length ? type : 0);
            setText(caption, `Shape of segment ${index + 1}`);
            select.setAttribute("aria-label", `${this.owner(m)} shape of segment ${index + 1}`);
        };
        this.segmentViews.set(m, show);
        show();
        select.addEventListener("change", () => {
            const index = this.selectedSegment.get(keyOf(m)) ?? 0;
            const type = Number(select.value);
            void this.editShape(m, `${this.owner(m)} shape of segment ${index + 1}`, async () => {
                const p = m.points[index];
                if (!p)
                    return false;
                p.curveType = type;
                this.plots.get(m)?.();
                return this.sendShape(m, "Changing the segment", "updateMSEGPoint", m.id, index, p.time, p.value, p.curveType, p.curveTension);
            });
        });
        return h("label", { class: "field", for: id }, caption, select);
    }

    // Point edits address points by index, so one is made only on the shape
    // the plug-in holds now: when a restore by the host has replaced it, the
    // edit is dropped and the card shows the restored shape. The page's list
    // must also be the order the engine plays; a stored list out of order is
    // sent back sorted first. The edit runs in the same turn, after the check.
    private editShape(m: MsegModulator, what: string, edit: () => Promise<boolean> = async () => true): Promise<boolean> {
        return this.inTurn(async () => {
            const list = await this.readList();
            if (!list)
                return false;
            const now = list.find((x) => keyOf(x) === keyOf(m));
            if (!now) {
                this.gone(m, what);
                return false;
            }
            if (this.outdated.has(m) || now.kind !== "mseg" || !sameShape(now.points, this.shapes.get(m) ?? [])) {
                this.outdated.add(m);
                this.show(list);
                return false;
            }
            if (!isEngineOrder(m.points)) {
                m.points = enginePoints(m.points);
                if (!(await this.sendShape(m, "Setting the points", "setMSEGPoints", m.id, copyPoints(m.points))))
                    return false;
            }
            return edit();
        });
    }

    // A point call; once it is in, the plug-in holds the points as they were when it was sent.
    private async sendShape(m: MsegModulator, what: string, name: string, ...args: unknown[]): Promise<boolean> {
        const sent = copyPoints(m.points);
        const ok = await this.change(what, name, ...args);
        if (ok)
            this.shapes.set(m, sent);
        return ok;
    }

    private drawMseg(m: MsegModulator, canvas: HTMLCanvasElement): void {
        const c = this.begin(canvas);
        if (!c)
            return;
        const { ctx, w, hgt } = c;
        const pts = enginePoints(m.points);
        const pad = 5;
        const X = (t: number) => pad + t * (w - 2 * pad), Y = (v: number) => hgt - pad - v * (hgt - 2 * pad);
        const selected = this.selectedSegment.get(keyOf(m)) ?? -1;
        if (selected >= 0 && selected < pts.length - 1) {
            ctx.fillStyle = "rgba(255,255,255,0.05)";
            ctx.fillRect(X(pts[selected].time), 0, X(pts[selected + 1].time) - X(pts[selected].time), hgt);
        }
        ctx.strokeStyle = "#27d3ff";
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        for (let i = 0; i <= 200; ++i) {
            const t = i / 200;
            const y = Y(msegValueAt(pts, t));
            if (i === 0) ctx.moveTo(X(t), y); else ctx.lineTo(X(t), y);
        }
        ctx.stroke();
        const focused = document.activeElement === canvas ? this.selectedPoint.get(keyOf(m)) ?? 0 : -1;
        pts.forEach((p, i) => {
            ctx.fillStyle = i === focused ? "#ffd866" : "#12121f";
            ctx.strokeStyle = "#ffffff";
            ctx.beginPath();
            ctx.arc(X(p.time), Y(p.value), 3.5, 0, Math.PI * 2);
            ctx.fill();
            ctx.stroke();
        });
        const live = this.live.get(keyOf(m));
        if (live) {
            ctx.strokeStyle = "rgba(255,255,255,0.4)";
            ctx.beginPath();
            ctx.moveTo(X(live.phase), 0);
            ctx.lineTo(X(live.phase), hgt);
            ctx.stroke();
        }
    }

    private sendPoint(m: MsegModulator, index: number): Promise<boolean> {
        const pt = m.points[index];
        return this.sendShape(m, "Moving the point", "updateMSEGPoint", m.id, index, pt.time, pt.value, pt.curveType, pt.curveTension);
    }

    // A vertical drag on a segment bends it. Tension acts on the eased and S
    // shapes only: a Linear segment becomes Ease in at tension -0.5, the same
    // straight line, which the drag then bends; a Hold segment stays flat.
    private attachMsegEditing(m: MsegModulator, canvas: HTMLCanvasElement): void {
        const owner = this.owner(m);
        canvas.setAttribute("role", "slider");
        canvas.setAttribute("tabindex", "0");
        canvas.setAttribute("aria-label", `${owner} curve: drag points, double-click to add or remove, drag a segment up or down to bend it; `
                            + "from the keyboard [ and ] pick a point, arrows move it (Shift for fine), + adds one after it, Delete removes it");
        canvas.setAttribute("aria-valuemin", "0");
        canvas.setAttribute("aria-valuemax", "1");
        const describe = () => {
            const pts = enginePoints(m.points);
            const index = Math.min(pts.length - 1, this.selectedPoint.get(keyOf(m)) ?? 0);
            const p = pts[index];
            canvas.setAttribute("aria-valuenow", String(p.value));
            canvas.setAttribute("aria-valuetext", `Point ${index + 1} of ${pts.length}: time ${p.time.toFixed(2)}, value ${p.value.toFixed(2)}`);
        };
        describe();
        const pad = 5;
        const pos = (e: MouseEvent) => {
            const rect = canvas.getBoundingClientRect();
            return { t: (e.clientX - rect.left - pad) / Math.max(1, rect.width - 2 * pad),
                     v: 1 - (e.clientY - rect.top - pad) / Math.max(1, rect.height - 2 * pad),
                     px: rect.width - 2 * pad, py: rect.height - 2 * pad };
        };
        const pointAt = (e: MouseEvent) => {
            const p = pos(e);
            return enginePoints(m.points).findIndex((q) => Math.abs(q.time - p.t) * p.px < 7 && Math.abs(q.value - p.v) * p.py < 7);
        };
        const what = `${owner} curve`;
        canvas.addEventListener("dblclick", (e) => {
            void this.editShape(m, what, async () => {
                const index = pointAt(e);
                const p = pos(e);
                const ok = index >= 0
                    ? await this.change("Removing the point", "removeMSEGPoint", m.id, index)
                    : await this.change("Adding the point", "addMSEGPoint", m.id, Math.min(1, Math.max(0, p.t)), Math.min(1, Math.max(0, p.v)), 0, 0);
                if (ok)
                    await this.refresh();
                return ok;
            });
        });
        // The gesture starts once the shape is known to be the plug-in's; the
        // pointer's last move until then is where it starts from.
        const drag = (e: PointerEvent) => {
            const index = pointAt(e);
            const start = pos(e);
            const segment = index >= 0 ? -1 : findSegment(m.points, Math.min(1, Math.max(0, start.t)));
            if (segment >= 0)
                this.selectSegment(m, segment);
            if (index >= 0) {
                this.selectedPoint.set(keyOf(m), index);
                describe();
            }
            const next = segment >= 0 ? m.points[segment + 1] : undefined;
            // Up bends the curve up whichever way the segment runs.
            const direction = segment >= 0 && next && next.value < m.points[segment].value ? -1 : 1;
            let tension0 = segment >= 0 ? m.points[segment].curveTension : 0;
            let changed = false;
            let lastSent = 0;
            // At most one send waits for its turn, and it sends the point as it is then.
            let waiting = false;
            let dropped = false;
            const send = (i: number) => {
                if (waiting || dropped)
                    return;
                waiting = true;
                void this.editShape(m, what, () => {
                    waiting = false;
                    return this.sendPoint(m, i);
                }).then((ok) => { dropped ||= !ok; });
            };
            const move = (ev: PointerEvent) => {
                if (dropped)
                    return;
                const p = pos(ev);
                let i = index;
                if (index >= 0) {
                    const pt = m.points[index];
                    const last = m.points.length - 1;
                    // Ends stay at 0 and 1; inner points stay between their neighbours.
                    pt.time = index === 0 ? 0 : index === last ? 1
                        : Math.min(m.points[index + 1].time, Math.max(m.points[index - 1].time, p.t));
                    pt.value = Math.min(1, Math.max(0, p.v));
                } else if (segment >= 0) {
                    i = segment;
                    const pt = m.points[segment];
                    if (pt.curveType === 4)
                        return;
                    if (!(pt.curveType >= 1 && pt.curveType <= 3)) {
                        pt.curveType = 1;
                        pt.curveTension = -0.5;
                        tension0 = -0.5;
                        this.segmentViews.get(m)?.();
                    }
                    pt.curveTension = Math.min(1, Math.max(-1, tension0 - (p.v - start.v) * 2 * direction));
                } else {
                    return;
                }
                changed = true;
                this.plots.get(m)?.();
                describe();
                const now = performance.now();
                if (now - lastSent > 30) {
                    lastSent = now;
                    send(i);
                }
            };
            const end = () => {
                const i = index >= 0 ? index : segment;
                if (changed && m.points[i])
                    send(i);
            };
            this.plots.get(m)?.();
            return { move, end };
        };
        canvas.addEventListener("pointerdown", (e) => {
            if (e.detail > 1)
                return;
            canvas.setPointerCapture(e.pointerId);
            let gesture: ReturnType<typeof drag> | null = null;
            let lastMove: PointerEvent | null = null;
            let released = false;
            const move = (ev: PointerEvent) => {
                lastMove = ev;
                gesture?.move(ev);
            };
            const up = () => {
                canvas.removeEventListener("pointermove", move);
                canvas.removeEventListener("pointerup", up);
                released = true;
                gesture?.end();
            };
            canvas.addEventListener("pointermove", move);
            canvas.addEventListener("pointerup", up);
            void this.editShape(m, what).then((ok) => {
                if (!ok) {
                    up();
                    return;
                }
                gesture = drag(e);
                if (lastMove)
                    gesture.move(lastMove);
                if (released)
                    gesture.end();
            });
        });
        canvas.addEventListener("keydown", (e) => this.msegKey(m, e, describe));
        canvas.addEventListener("focus", () => this.plots.get(m)?.());
        canvas.addEventListener("blur", () => this.plots.get(m)?.());
    }

    private msegKey(m: MsegModulator, e: KeyboardEvent, describe: () => void): void {
        const keys = ["[", "]", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "+", "=", "Insert", "Delete", "Backspace"];
        if (!keys.includes(e.key))
            return;
        e.preventDefault();
        const key = e.key;
        const step = e.shiftKey ? 0.01 : 0.05;
        void this.editShape(m, `${this.owner(m)} curve`, async () => {
            const pts = m.points;
            const index = Math.min(pts.length - 1, this.selectedPoint.get(keyOf(m)) ?? 0);
            const round = (v: number) => Math.round(v * 1000) / 1000;
            const p = pts[index];
            let ok = true;
            switch (key) {
                case "[":
                case "]": {
                    const next = (index + (key === "]" ? 1 : -1) + pts.length) % pts.length;
                    this.selectedPoint.set(keyOf(m), next);
                    this.selectSegment(m, Math.min(next, pts.length - 2));
                    break;
                }
                case "ArrowUp":
                case "ArrowDown":
                    p.value = round(Math.min(1, Math.max(0, p.value + (key === "ArrowUp" ? step : -step))));
                    this.plots.get(m)?.();
                    ok = await this.sendPoint(m, index);
                    break;
                case "ArrowLeft":
                case "ArrowRight": {
                    // The ends stay at 0 and 1; an inner point stays between its neighbours.
                    if (index === 0 || index === pts.length - 1)
                        break;
                    const t = p.time + (key === "ArrowRight" ? step : -step);
                    p.time = round(Math.min(pts[index + 1].time, Math.max(pts[index - 1].time, t)));
                    this.plots.get(m)?.();
                    ok = await this.sendPoint(m, index);
                    break;
                }
                case "+":
                case "=":
                case "Insert": {
                    const segment = Math.min(index, pts.length - 2);
                    const time = (pts[segment].time + pts[segment + 1].time) / 2;
                    const value = msegValueAt(pts, time);
                    ok = await this.change("Adding the point", "addMSEGPoint", m.id, round(time), round(value), 0, 0);
                    if (ok) {
                        this.selectedPoint.set(keyOf(m), segment + 1);
                        await this.refresh();
                        this.focusPlot(m);
                    }
                    return ok;
                }
                case "Delete":
                case "Backspace":
                    ok = pts.length > 2 && await this.change("Removing the point", "removeMSEGPoint", m.id, index);
                    if (ok) {
                        this.selectedPoint.set(keyOf(m), Math.max(0, index - 1));
                        await this.refresh();
                        this.focusPlot(m);
                    }
                    return ok;
            }
            describe();
            this.plots.get(m)?.();
            return ok;
        });
    }

    // Cards are built again after a change; the keyboard stays on the plot.
    private focusPlot(m: Modulator): void {
        this.cards.querySelector<HTMLElement>(`.mod-card[data-kind="${m.kind}"][data-id="${m.id}"] .mod-plot`)?.focus();
    }
}
