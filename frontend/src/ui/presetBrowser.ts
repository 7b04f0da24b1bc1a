// The preset browser: the list by category from the plug-in, the current
// preset from its events, stepping with the arrow buttons.

import { Bridge } from "../bridge/juce";
import { PresetDocument } from "../model/events";
import { PresetEntry, groupPresets, parseLoadPresetReply, parsePresetList } from "../model/replies";
import { h, setText } from "./dom";
import { Notifier } from "./notify";

export class PresetBrowser {
    readonly element: HTMLElement;
    private readonly button: HTMLButtonElement;
    private readonly category: HTMLElement;
    private readonly name: HTMLElement;
    private readonly panel: HTMLElement;
    private readonly filter: HTMLInputElement;
    private readonly list: HTMLElement;
    private presets: PresetEntry[] = [];
    private current = "";
    onLoaded: (preset: PresetDocument | null) => void = () => {};
    // Asked before any load (list, arrows, keyboard): false keeps the preset as it is.
    beforeLoad: (name: string) => Promise<boolean> = async () => true;

    constructor(private readonly bridge: Bridge, private readonly notify: Notifier) {
        this.category = h("span", { class: "preset-category" });
        this.name = h("span", { class: "preset-name", text: "No preset" });
        this.button = h("button", { type: "button", class: "preset-button", "aria-haspopup": "listbox", "aria-expanded": "false",
                                    title: "Choose a preset" }, this.category, this.name, h("span", { class: "caret", text: "▾" }));
        const prev = h("button", { type: "button", class: "icon-button", "aria-label": "Previous preset", title: "Previous preset", text: "‹" });
        const next = h("button", { type: "button", class: "icon-button", "aria-label": "Next preset", title: "Next preset", text: "›" });
        this.filter = h("input", { type: "search", class: "preset-filter", placeholder: "Search presets", "aria-label": "Search presets" });
        this.list = h("div", { class: "preset-list", role: "listbox", "aria-label": "Presets" });
        // The list holds the factory presets only: saved presets are files the
        // plug-in writes but never lists, so the panel says where they are.
        const rescan = h("button", { type: "button", class: "text-button", text: "Rescan factory presets",
                                     title: "Reads the factory preset list again. Presets you save are not listed." });
        rescan.addEventListener("click", () => void this.refresh("rescanPresets"));
        const reveal = h("button", { type: "button", class: "text-button", text: "Show user presets folder" });
        reveal.addEventListener("click", async () => {
            try {
                if ((await this.bridge.call("revealUserPresetsFolder")) !== true)
                    this.notify.error("The user presets folder could not be shown");
            } catch (error) {
                this.notify.error((error as Error).message);
            }
        });
        this.panel = h("div", { class: "preset-panel", hidden: true }, this.filter, this.list,
                       h("p", { class: "preset-note", text: "Factory presets. Presets you save are files in the user presets folder; they are not listed here." }),
                       h("div", { class: "preset-tools" }, rescan, reveal));
        this.element = h("div", { class: "preset-browser" }, this.button, prev, next, this.panel);

        this.button.addEventListener("click", () => this.toggle());
        prev.addEventListener("click", () => this.step(-1));
        next.addEventListener("click", () => this.step(1));
        this.filter.addEventListener("input", () => this.renderList());
        // Enter in the search loads the first match, as the list shows it.
        this.filter.addEventListener("keydown", (e) => {
            const first = this.list.querySelector<HTMLElement>(".preset-item");
            if (e.key === "Enter" && first) {
                e.preventDefault();
                this.choose(first.dataset.name ?? "");
            }
        });
        this.panel.addEventListener("keydown", (e) => this.panelKey(e));
        document.addEventListener("pointerdown", (e) => {
            if (!this.panel.hidden && !this.element.contains(e.target as Node))
                this.close();
        });
    }

    get currentName(): string {
        return this.current;
    }

    get presetNames(): readonly PresetEntry[] {
        return this.presets;
    }

    async refresh(source: "getPresetNames" | "rescanPresets" = "getPresetNames"): Promise<void> {
        try {
            this.presets = parsePresetList(await this.bridge.call(source));
        } catch (error) {
            this.notify.error(`Presets could not be listed: ${(error as Error).message}`);
        }
        this.renderList();
        this.renderCurrent();
    }

    setCurrent(name: string): void {
        this.current = name;
        this.renderCurrent();
    }

    async load(name: string): Promise<void> {
        if (!(await this.beforeLoad(name)))
            return;
        let reply: unknown;
        try {
            reply = await this.bridge.call("loadPreset", name);
        } catch (error) {
            this.notify.error(`The preset could not be loaded: ${(error as Error).message}`);
            return;
        }
        const result = parseLoadPresetReply(reply);
        if (!result.ok) {
            this.notify.error(result.error);
            return;
        }
        if (result.value === null)
            this.notify.error(`No preset is named "${name}"`);
        this.setCurrent(name);
        this.onLoaded(result.value);
    }

    // Steps in the order the list shows: grouped by category, as first met.
    private step(direction: number): void {
        const shown = groupPresets(this.presets).flatMap((g) => g.presets);
        if (shown.length === 0)
            return;
        const index = shown.findIndex((p) => p.name === this.current);
        const next = index < 0 ? (direction > 0 ? 0 : shown.length - 1)
                               : (index + direction + shown.length) % shown.length;
        void this.load(shown[next].name);
    }

    private toggle(): void {
        if (this.panel.hidden)
            this.open();
        else
            this.close();
    }

    private open(): void {
        this.panel.hidden = false;
        this.button.setAttribute("aria-expanded", "true");
        this.renderList();
        const selected = this.list.querySelector<HTMLElement>("[aria-selected=true]") ?? this.list.querySelector<HTMLElement>(".preset-item");
        selected?.scrollIntoView({ block: "center" });
        this.filter.focus();
    }

    // The keyboard goes back to the preset button when it was in the panel:
    // a hidden panel would leave it nowhere.
    private close(): void {
        const hadFocus = this.panel.contains(document.activeElement);
        this.panel.hidden = true;
        this.button.setAttribute("aria-expanded", "false");
        if (hadFocus)
            this.button.focus();
    }

    private choose(name: string): void {
        this.close();
        void this.load(name);
    }

    private panelKey(e: KeyboardEvent): void {
        const items = [...this.list.querySelectorAll<HTMLElement>(".preset-item")];
        const at = items.indexOf(document.activeElement as HTMLElement);
        if (e.key === "Escape") {
            this.close();
        } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            const next = at < 0 ? 0 : Math.min(items.length - 1, Math.max(0, at + (e.key === "ArrowDown" ? 1 : -1)));
            items[next]?.focus();
        }
    }

    private renderCurrent(): void {
        const entry = this.presets.find((p) => p.name === this.current);
        setText(this.category, entry && entry.categoryPath.length > 0 ? entry.categoryPath.join(" / ") + " /" : "");
        setText(this.name, this.current === "" ? "No preset" : this.current);
        for (const item of this.list.querySelectorAll<HTMLElement>(".preset-item"))
            item.setAttribute("aria-selected", item.dataset.name === this.current ? "true" : "false");
    }

    private renderList(): void {
        if (this.panel.hidden)
            return;
        const needle = this.filter.value.trim().toLowerCase();
        const shown = needle === "" ? this.presets
                                    : this.presets.filter((p) => (p.name + " " + p.categoryPath.join(" ")).toLowerCase().includes(needle));
        const fragment = document.createDocumentFragment();
        for (const group of groupPresets(shown)) {
            fragment.append(h("div", { class: "preset-group", role: "presentation", text: group.category }));
            for (const preset of group.presets) {
                const item = h("button", { type: "button", class: "preset-item", role: "option", "data-name": preset.name,
                                           "aria-selected": preset.name === this.current ? "true" : "false", text: preset.name });
                item.addEventListener("click", () => this.choose(preset.name));
                fragment.append(item);
            }
        }
        if (shown.length === 0)
            fragment.append(h("div", { class: "preset-empty", text: this.presets.length === 0 ? "No presets" : "Nothing matches" }));
        this.list.replaceChildren(fragment);
    }
}

export class UndoRedo {
    readonly element: HTMLElement;
    private readonly undoButton: HTMLButtonElement;
    private readonly redoButton: HTMLButtonElement;
    private pollTimer = 0;
    private followUpTimer = 0;
    private offReason: ((which: "Undo" | "Redo") => string) | null = null;

    constructor(private readonly bridge: Bridge, private readonly notify: Notifier,
                private readonly parse: (reply: unknown) => { canUndo: boolean; canRedo: boolean }) {
        this.undoButton = h("button", { type: "button", class: "icon-button", "aria-label": "Undo", title: "Undo (Ctrl+Z)", text: "↶", disabled: true });
        this.redoButton = h("button", { type: "button", class: "icon-button", "aria-label": "Redo", title: "Redo (Ctrl+Shift+Z)", text: "↷", disabled: true });
        this.element = h("div", { class: "undo-redo" }, this.undoButton, this.redoButton);
        this.undoButton.addEventListener("click", () => void this.run("undo"));
        this.redoButton.addEventListener("click", () => void this.run("redo"));
    }

    // Off (with the reason in the tooltip) while the page does something the
    // plug-in's history does not hold; null turns them back on.
    setOff(reason: ((which: "Undo" | "Redo") => string) | null): void {
        this.offReason = reason;
        void this.refresh();
    }

    async run(which: "undo" | "redo"): Promise<void> {
        if (this.offReason) {
            this.notify.show(this.offReason(which === "undo" ? "Undo" : "Redo"));
            return;
        }
        try {
            const reply = await this.bridge.call(which);
            if (reply !== true)
                this.notify.show(which === "undo" ? "Nothing to undo" : "Nothing to redo");
        } catch (error) {
            this.notify.error((error as Error).message);
        }
        await this.refresh();
    }

    // After a gesture ends: ask at once, and again once the plug-in's parameter
    // tree has written the change into its history (that runs on its own timer,
    // up to half a second later).
    refreshAfterGesture(): void {
        void this.refresh();
        window.clearTimeout(this.followUpTimer);
        this.followUpTimer = window.setTimeout(() => void this.refresh(), 600);
    }

    // Host automation also lands in the history; a slow poll catches it.
    startPolling(intervalMs: number): void {
        this.stopPolling();
        this.pollTimer = window.setInterval(() => void this.refresh(), intervalMs);
    }

    stopPolling(): void {
        window.clearInterval(this.pollTimer);
        window.clearTimeout(this.followUpTimer);
    }

    async refresh(): Promise<void> {
        let state = { canUndo: false, canRedo: false };
        if (!this.offReason) {
            try {
                state = this.parse(await this.bridge.call("getUndoRedoState"));
            } catch {
                // Nothing known to undo.
            }
        }
        // Turned off while the answer was on its way: it stays off.
        const reason = this.offReason;
        this.undoButton.disabled = reason !== null || !state.canUndo;
        this.redoButton.disabled = reason !== null || !state.canRedo;
        this.undoButton.title = reason ? reason("Undo") : "Undo (Ctrl+Z)";
        this.redoButton.title = reason ? reason("Redo") : "Redo (Ctrl+Shift+Z)";
    }
}
