// Pro: the preset editor. A working preset is created or copied, edited state
// by state while the engine previews it, and saved as a user preset. Every
// reply that says no is shown where the user acted.

import { Bridge, SliderRelay } from "../bridge/juce";
import { BandPoint, saturationNames } from "../dsp/curve";
import { PresetDocument } from "../model/events";
import {
    Result, parseAddStateReply, parseBoolReply, parseEditModeReply, parseEditModeStatus, parseSaveReply, parseWorkingPresetReply,
} from "../model/replies";
import { askChoice } from "./choiceDialog";
import { h, setText, uniqueId } from "./dom";
import { EditListen } from "./editListen";
import { EqDisplay } from "./eqDisplay";
import { limitPresetName } from "./nameLimit";
import { Notifier } from "./notify";
import { cancelOnEscape, valueField } from "./valueField";

export class PresetEditor {
    readonly element: HTMLElement;
    readonly toolbarButton: HTMLButtonElement;
    private readonly startPanel: HTMLElement;
    private readonly title: HTMLInputElement;
    private readonly tabs: HTMLElement;
    private readonly listen: EditListen;
    private readonly category: HTMLInputElement;
    private readonly message: HTMLElement;
    private readonly inspector: HTMLElement;
    private readonly newName: HTMLInputElement;
    private readonly newPoints: HTMLInputElement;
    private doc: PresetDocument | null = null;
    private stateIndex = 0;
    private selectedPoint = -1;
    private editing = false;
    private lastPointSend = 0;
    private pointTimer = 0;
    private pendingPoint: Promise<void> | null = null;
    // The working preset as last saved or entered; null when that is unknown
    // (a window opened while the plug-in was already editing).
    private savedSnapshot: string | null = null;
    onExit: () => Promise<void> | void = () => {};
    // Entering and leaving edit mode.
    onEditingChanged: (editing: boolean) => void = () => {};
    // The number of states shown on Morph changes with the working preset.
    onStatesChanged: () => void = () => {};
    currentPresetName: () => string = () => "";

    constructor(private readonly bridge: Bridge, private readonly notify: Notifier, private readonly eq: EqDisplay, morph: SliderRelay) {
        this.toolbarButton = h("button", { type: "button", class: "toggle edit-toggle", "aria-pressed": "false",
                                           "aria-haspopup": "dialog", text: "Edit" });
        this.toolbarButton.addEventListener("click", () => {
            if (this.editing)
                void this.finish();
            else
                this.toggleStartPanel();
        });

        const copy = h("button", { type: "button", class: "text-button", text: "Edit a copy of this preset" });
        copy.addEventListener("click", () => void this.editCopy());
        this.newName = h("input", { type: "text", class: "new-name", value: "My Preset", "aria-label": "New preset name" });
        limitPresetName(this.newName);
        this.newPoints = valueField({ id: uniqueId("new-points"), name: "Bands per state", unit: "", min: 2, max: 16, step: 1, whole: true,
                                      value: 4, format: String, commit: () => {},
                                      notify: this.notify });
        this.newPoints.classList.add("new-points");
        const create = h("button", { type: "button", class: "text-button primary", text: "Create" });
        create.addEventListener("click", () => void this.createNew());
        const cancel = h("button", { type: "button", class: "text-button", text: "Cancel" });
        cancel.addEventListener("click", () => this.toggleStartPanel(false));
        this.startPanel = h("div", { class: "edit-start", role: "dialog", "aria-label": "Start editing", hidden: true },
                            copy, h("div", { class: "edit-new" }, h("span", { text: "New:" }), this.newName, this.newPoints,
                                    h("span", { class: "hint", text: "bands" }), create), cancel);
        // Enter in the new preset's fields creates it; Escape or a press outside closes the panel.
        for (const field of [this.newName, this.newPoints])
            field.addEventListener("keydown", (e) => {
                if (e.key === "Enter") {
                    e.preventDefault();
                    void this.createNew();
                }
            });
        this.startPanel.addEventListener("keydown", (e) => {
            if (e.key === "Escape") {
                e.preventDefault();
                this.toggleStartPanel(false);
            }
        });
        document.addEventListener("pointerdown", (e) => {
            const target = e.target as Node;
            if (!this.startPanel.hidden && !this.startPanel.contains(target) && !this.toolbarButton.contains(target))
                this.toggleStartPanel(false);
        });

        this.title = h("input", { type: "text", class: "edit-title", "aria-label": "Preset name" });
        limitPresetName(this.title);
        this.title.addEventListener("change", () => {
            if (this.title.value !== (this.doc?.name ?? ""))
                void this.rename();
        });
        cancelOnEscape(this.title, () => this.doc?.name ?? "");
        this.tabs = h("div", { class: "state-tabs", role: "tablist", "aria-label": "States" });
        const addState = h("button", { type: "button", class: "text-button", text: "+ State" });
        addState.addEventListener("click", () => void this.addState());
        const removeState = h("button", { type: "button", class: "text-button", text: "− State" });
        removeState.addEventListener("click", () => void this.removeState(this.stateIndex));
        this.listen = new EditListen(morph);
        // The plug-in always plays the working preset while editing; switching
        // its "morph preview" off only recomputes the sound at the current Morph.
        const resync = h("button", { type: "button", class: "text-button", text: "Update sound",
                                     title: "Recomputes the sound from the working preset at the current Morph" });
        resync.addEventListener("click", () => void this.updateSound());
        this.category = h("input", { type: "text", class: "edit-category", value: "User", "aria-label": "Category" });
        let category = this.category.value;
        this.category.addEventListener("change", () => { category = this.category.value; });
        cancelOnEscape(this.category, () => category);
        const save = h("button", { type: "button", class: "text-button primary", text: "Save" });
        save.addEventListener("click", () => void this.save());
        const exit = h("button", { type: "button", class: "text-button", text: "Done" });
        exit.addEventListener("click", () => void this.finish());
        this.message = h("div", { class: "edit-message", role: "alert" });
        // Its row is kept whether it shows a hint or a band's fields, so the
        // display below never moves while a band is dragged.
        this.inspector = h("div", { class: "point-inspector" });

        this.element = h("div", { class: "preset-editor" }, this.startPanel,
            h("div", { class: "edit-bar", hidden: true },
              this.title, this.tabs, addState, removeState, this.listen.element, resync,
              h("span", { class: "spacer" }), this.category, save, exit),
            this.inspector, this.message);

        this.eq.editHandlers = {
            move: (index, p) => this.movePoint(index, p),
            select: (index) => {
                this.selectedPoint = index;
                this.renderInspector();
            },
        };
    }

    get isEditing(): boolean {
        return this.editing;
    }

    get workingPreset(): PresetDocument | null {
        return this.doc;
    }

    async start(): Promise<void> {
        try {
            const status = parseEditModeStatus(await this.bridge.call("getEditModeStatus"));
            if (status.isEditing) {
                await this.reload();
                this.enter(Math.max(0, status.stateIndex));
                // Whether the plug-in's working preset was saved is not known here: ask before leaving.
                this.savedSnapshot = null;
            }
        } catch {
            // Free edition: no editor functions.
        }
    }

    private show(result: Result<unknown>, success?: string): boolean {
        if (!result.ok) {
            setText(this.message, result.error);
            this.notify.error(result.error);
            return false;
        }
        setText(this.message, "");
        if (success)
            this.notify.show(success, "success");
        return true;
    }

    private async call(name: string, ...args: unknown[]): Promise<unknown> {
        try {
            return await this.bridge.call(name, ...args);
        } catch (error) {
            this.show({ ok: false, error: (error as Error).message });
            return undefined;
        }
    }

    // Closing gives the keyboard back to the Edit button when it was in the panel.
    private toggleStartPanel(open = this.startPanel.hidden): void {
        const hadFocus = this.startPanel.contains(document.activeElement);
        this.startPanel.hidden = !open;
        if (open)
            this.newName.focus();
        else if (hadFocus)
            this.toolbarButton.focus();
    }

    async editCopy(): Promise<void> {
        const result = parseEditModeReply(await this.call("enterEditMode", this.currentPresetName()));
        if (!this.show(result))
            return;
        await this.reload();
        this.enter(0);
        this.savedSnapshot = this.snapshot();
    }

    async createNew(): Promise<void> {
        const created = parseWorkingPresetReply(await this.call("createNewPreset", this.newName.value, Number(this.newPoints.value)));
        if (!this.show(created))
            return;
        const entered = parseEditModeReply(await this.call("enterEditMode"));
        if (!this.show(entered))
            return;
        await this.reload();
        this.enter(0);
        this.savedSnapshot = this.snapshot();
    }

    // The working preset as saving would write it, the title as typed included.
    private snapshot(): string {
        return JSON.stringify({ name: this.title.value, numPoints: this.doc?.numPoints, states: this.doc?.states });
    }

    get hasUnsavedChanges(): boolean {
        return this.editing && (this.savedSnapshot === null || this.snapshot() !== this.savedSnapshot);
    }

    private enter(stateIndex: number): void {
        // Started from the panel: the keyboard moves on to the working preset's name.
        const fromPanel = this.startPanel.contains(document.activeElement);
        this.editing = true;
        this.onEditingChanged(true);
        this.startPanel.hidden = true;
        this.element.querySelector<HTMLElement>(".edit-bar")!.hidden = false;
        this.toolbarButton.setAttribute("aria-pressed", "true");
        setText(this.toolbarButton, "Editing");
        this.title.value = this.doc?.name ?? "";
        this.stateIndex = Math.min(stateIndex, Math.max(0, (this.doc?.states.length ?? 1) - 1));
        this.render();
        if (fromPanel)
            this.title.focus();
    }

    // Reads the working preset back from the plug-in, the one source of truth.
    private async reload(): Promise<void> {
        const result = parseWorkingPresetReply(await this.call("getWorkingPreset"));
        if (this.show(result))
            this.doc = result.ok ? result.value : null;
    }

    private render(): void {
        const states = this.doc?.states ?? [];
        this.stateIndex = Math.min(this.stateIndex, Math.max(0, states.length - 1));
        const fragment = document.createDocumentFragment();
        states.forEach((_, i) => {
            const tab = h("button", { type: "button", role: "tab", class: "state-tab", draggable: "true", "data-index": i,
                                      "aria-selected": i === this.stateIndex ? "true" : "false", tabindex: i === this.stateIndex ? 0 : -1,
                                      title: "Click to edit; drag or Alt+arrow to move", text: String(i + 1) });
            tab.addEventListener("click", () => void this.selectState(i));
            tab.addEventListener("keydown", (e) => this.tabKey(e, i));
            tab.addEventListener("dragstart", (e) => e.dataTransfer?.setData("text/plain", String(i)));
            tab.addEventListener("dragover", (e) => e.preventDefault());
            tab.addEventListener("drop", (e) => {
                e.preventDefault();
                const from = Number(e.dataTransfer?.getData("text/plain"));
                if (Number.isInteger(from) && from !== i)
                    void this.reorder(from, i);
            });
            fragment.append(tab);
        });
        // The tabs are built anew: the keyboard stays on the selected one (a moved state's, after Alt+arrow).
        const tabHadFocus = this.tabs.contains(document.activeElement);
        this.tabs.replaceChildren(fragment);
        if (tabHadFocus)
            this.tabs.querySelector<HTMLElement>('[aria-selected="true"]')?.focus();
        this.eq.setEditPoints(this.editing && states[this.stateIndex] ? states[this.stateIndex] : null, this.selectedPoint);
        this.listen.show(states.length, this.stateIndex);
        this.renderInspector();
        this.onStatesChanged();
    }

    private tabKey(e: KeyboardEvent, i: number): void {
        const count = this.doc?.states.length ?? 0;
        if (e.key !== "ArrowLeft" && e.key !== "ArrowRight")
            return;
        e.preventDefault();
        const to = Math.min(count - 1, Math.max(0, i + (e.key === "ArrowRight" ? 1 : -1)));
        if (to === i)
            return;
        if (e.altKey)
            void this.reorder(i, to);
        else
            void this.selectState(to).then(() => this.tabs.querySelector<HTMLElement>(`[data-index="${to}"]`)?.focus());
    }

    async selectState(index: number): Promise<void> {
        if (!this.show(parseBoolReply(await this.call("setEditStateIndex", index), "The state could not be selected")))
            return;
        this.stateIndex = index;
        this.render();
    }

    async addState(): Promise<void> {
        const result = parseAddStateReply(await this.call("addState"));
        if (!this.show(result))
            return;
        await this.playWorkingPreset();
        await this.reload();
        await this.selectState(result.ok ? result.value : 0);
    }

    async removeState(index: number): Promise<void> {
        if (!this.show(parseBoolReply(await this.call("removeState", index), "A preset keeps at least two states")))
            return;
        await this.playWorkingPreset();
        await this.reload();
        await this.selectState(Math.max(0, Math.min(index, (this.doc?.states.length ?? 1) - 1)));
    }

    async reorder(from: number, to: number): Promise<void> {
        if (!this.show(parseBoolReply(await this.call("reorderState", from, to), "The state could not be moved")))
            return;
        await this.playWorkingPreset();
        await this.reload();
        await this.selectState(to);
    }

    // Adding, removing and moving states leave the sound as it was: the
    // plug-in recomputes it on a band update, also one that writes nothing
    // (no state -1), so what plays is the working preset at Morph again.
    private async playWorkingPreset(): Promise<void> {
        this.show(parseBoolReply(await this.call("updateEQPoint", -1, -1, 0, 0, 0), "The sound could not be updated"));
    }

    async updateSound(): Promise<void> {
        this.show(parseBoolReply(await this.call("setEditMorphPreview", false), "The sound could not be updated"));
    }

    async rename(): Promise<void> {
        const name = this.title.value;
        if (this.show(parseBoolReply(await this.call("renameWorkingPreset", name), "The preset could not be renamed")) && this.doc)
            this.doc.name = name;
    }

    async save(): Promise<boolean> {
        await this.flushPoint();
        if (this.title.value !== (this.doc?.name ?? ""))
            await this.rename();
        const result = parseSaveReply(await this.call("saveUserPreset", this.category.value));
        if (!this.show(result))
            return false;
        this.savedSnapshot = this.snapshot();
        // The plug-in writes user presets but never lists them.
        const where = result.ok && result.value !== "" ? `Saved to ${result.value}.` : "Saved in the user presets folder.";
        this.notify.show(`${where} The preset list holds the factory presets only, so this preset is not listed there: `
                         + "find its file in the user presets folder.", "success", 10000);
        return true;
    }

    // Done (or the top bar's Editing button): unsaved changes are not thrown away unasked.
    async finish(): Promise<void> {
        await this.leave("Leaving the editor discards them.");
    }

    // Leaves the editor, first asking what becomes of unsaved changes (what
    // leaving does to them is said in the question); false when the producer
    // keeps editing or the save failed.
    async leave(consequence: string): Promise<boolean> {
        if (!this.editing)
            return true;
        await this.flushPoint();
        if (this.hasUnsavedChanges) {
            const name = this.title.value.trim() === "" ? "The working preset" : `"${this.title.value}"`;
            const answer = await askChoice("Unsaved changes", `${name} has changes that are not saved. ${consequence}`,
                                           [{ id: "save", label: "Save", primary: true }, { id: "discard", label: "Discard" },
                                            { id: "keep", label: "Keep editing" }], "keep");
            if (answer === "keep" || (answer === "save" && !(await this.save())))
                return false;
        }
        await this.exit();
        return true;
    }

    // Leaves edit mode at once; the plug-in discards the working preset.
    async exit(): Promise<void> {
        await this.call("exitEditMode");
        const hadFocus = this.element.contains(document.activeElement);
        this.editing = false;
        this.doc = null;
        this.selectedPoint = -1;
        this.element.querySelector<HTMLElement>(".edit-bar")!.hidden = true;
        this.toolbarButton.setAttribute("aria-pressed", "false");
        setText(this.toolbarButton, "Edit");
        setText(this.message, "");
        this.savedSnapshot = null;
        this.eq.setEditPoints(null);
        this.renderInspector();
        this.onEditingChanged(false);
        // The edit bar is hidden: the keyboard goes back to the Edit button.
        if (hadFocus)
            this.toolbarButton.focus();
        await this.onExit();
    }

    private movePoint(index: number, p: { freq: number; gain: number; q: number }): void {
        const point = this.doc?.states[this.stateIndex]?.[index];
        if (!point)
            return;
        Object.assign(point, p);
        this.selectedPoint = index;
        // At most one update per 30 ms while dragging, and always the last one.
        window.clearTimeout(this.pointTimer);
        this.pointTimer = 0;
        const send = () => {
            this.pointTimer = 0;
            this.lastPointSend = performance.now();
            this.pendingPoint = this.sendPoint(index);
        };
        if (performance.now() - this.lastPointSend > 30)
            send();
        else
            this.pointTimer = window.setTimeout(send, 30);
        this.renderInspector();
    }

    // A band update still waiting for its turn goes out now, and is answered.
    private async flushPoint(): Promise<void> {
        if (this.pointTimer !== 0) {
            window.clearTimeout(this.pointTimer);
            this.pointTimer = 0;
            this.pendingPoint = this.sendPoint(this.selectedPoint);
        }
        await this.pendingPoint;
    }

    async sendPoint(index: number): Promise<void> {
        const point = this.doc?.states[this.stateIndex]?.[index];
        if (!point)
            return;
        const reply = await this.call("updateEQPoint", this.stateIndex, index, point.freq, point.q, point.gain, point.drive, point.satType);
        this.show(parseBoolReply(reply, "The band could not be changed"));
    }

    private renderInspector(): void {
        const point = this.editing ? this.doc?.states[this.stateIndex]?.[this.selectedPoint] : undefined;
        if (!point) {
            this.inspector.replaceChildren(this.editing ? h("span", { class: "hint", text: "Drag a band on the curve (wheel or Ctrl+Shift-drag for Q). Click one to edit its values." }) : "");
            return;
        }
        // Ranges: the display's frequencies and gains, the engine's least Q, the
        // factory presets' drive; each lies within what the engine plays.
        const field = (label: string, unit: string, key: "freq" | "gain" | "q" | "drive", step: number, min: number, max: number) => {
            const id = uniqueId("point");
            const input = valueField({
                id, name: `Band ${this.selectedPoint + 1} ${label}`, unit, min, max, step, value: point[key],
                format: (v) => String(Math.round(v * 100) / 100),
                notify: this.notify,
                commit: (v) => {
                    point[key] = v;
                    this.eq.setEditPoints(this.doc!.states[this.stateIndex], this.selectedPoint);
                    void this.sendPoint(this.selectedPoint);
                },
            });
            return h("label", { class: "field", for: id }, h("span", { text: label }), input);
        };
        const satId = uniqueId("point");
        const sat = h("select", { id: satId, "aria-label": `Band ${this.selectedPoint + 1} saturation` }) as HTMLSelectElement;
        saturationNames.forEach((n) => sat.append(h("option", { value: n, text: n })));
        sat.value = point.satType;
        sat.addEventListener("change", () => {
            point.satType = sat.value as BandPoint["satType"];
            this.eq.setEditPoints(this.doc!.states[this.stateIndex], this.selectedPoint);
            void this.sendPoint(this.selectedPoint);
        });
        this.inspector.replaceChildren(h("span", { class: "inspector-title", text: `Band ${this.selectedPoint + 1}` }),
            field("Freq (Hz)", "Hz", "freq", 1, 20, 20000), field("Gain (dB)", "dB", "gain", 0.1, -24, 24),
            field("Q", "", "q", 0.01, 0.1, 40), field("Drive", "", "drive", 0.01, 0, 3),
            h("label", { class: "field", for: satId }, h("span", { text: "Saturation" }), sat));
    }
}
