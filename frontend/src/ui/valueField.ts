// A typed number outside the knobs (band and modulator settings). It reads
// what the knobs read ("2k", "2 kHz", "−3 dB"), so what plays is what was
// typed or the nearest end of the range, and says which; text that is no
// number is refused with the reason and changes nothing.

import { decimalsForInterval, parseValueText } from "../model/params";
import { h } from "./dom";
import { Notifier } from "./notify";

export interface ValueFieldOptions {
    id: string;
    // The accessible name, also the start of every message.
    name: string;
    // The only unit that may follow the number ("Hz", "dB", "ms" or none).
    unit: string;
    min: number;
    max: number;
    step: number;
    whole?: boolean;
    value: number;
    format: (value: number) => string;
    commit: (value: number) => void;
    notify: Notifier;
}

// Up and Down step once, Page Up and Page Down ten times as far.
const stepKeys: Readonly<Record<string, number>> = { ArrowUp: 1, ArrowDown: -1, PageUp: 10, PageDown: -10 };

// Escape puts back what the field showed before typing. The browser may still
// send a change on leaving (the text differs from what it had on entering);
// each field's change handler sends nothing for the text it already holds.
export function cancelOnEscape(input: HTMLInputElement, shown: () => string): void {
    input.addEventListener("keydown", (e) => {
        if (e.key !== "Escape" || input.value === shown())
            return;
        e.preventDefault();
        input.value = shown();
        input.removeAttribute("aria-invalid");
        input.select();
    });
}

// What each field shows for its value, to tell text typed and not yet entered.
const shownTexts = new WeakMap<HTMLInputElement, () => string>();

// Whether the field holds typed text that differs from the value it shows:
// Escape, Enter, an arrow step or leaving the field end that.
export function holdsTypedText(input: HTMLInputElement): boolean {
    const shown = shownTexts.get(input);
    return shown !== undefined && input.value !== shown();
}

export function valueField(o: ValueFieldOptions): HTMLInputElement {
    const input = h("input", { id: o.id, type: "text", inputmode: "decimal", autocomplete: "off", spellcheck: "false",
                               class: "value-field", "aria-label": o.name, value: o.format(o.value) });
    let current = o.value;
    const range = () => `${o.format(o.min)} to ${o.format(o.max)}${o.whole ? " in whole numbers" : ""}`;
    const clamp = (v: number) => Math.min(o.max, Math.max(o.min, o.whole ? Math.round(v) : v));
    const set = (typed: number) => {
        const v = clamp(typed);
        if (v !== typed)
            o.notify.show(`${o.name} goes from ${range()}: set to ${o.format(v)}`);
        current = v;
        input.value = o.format(v);
        input.removeAttribute("aria-invalid");
        o.commit(v);
    };
    input.addEventListener("change", () => {
        // A key has already set what the field shows; leaving it sends nothing again.
        if (input.value === o.format(current))
            return;
        const typed = parseValueText(input.value, o.unit);
        if (typed === null) {
            const text = input.value.trim();
            const why = text === "" ? "not a number" : `"${text}" is ${o.unit ? `not a value in ${o.unit}` : "not a number"}`;
            o.notify.error(`${o.name}: ${why}, kept ${o.format(current)}`);
            input.value = o.format(current);
            return;
        }
        set(typed);
    });
    shownTexts.set(input, () => o.format(current));
    cancelOnEscape(input, () => o.format(current));
    // Keys step as a number field's do, from the value typed when the text
    // reads as one (taken within the range), else from the value set.
    input.addEventListener("keydown", (e) => {
        const steps = stepKeys[e.key];
        if (steps === undefined)
            return;
        e.preventDefault();
        const typed = parseValueText(input.value, o.unit);
        const from = typed === null ? current : clamp(typed);
        set(clamp(Number((from + steps * o.step).toFixed(decimalsForInterval(o.step)))));
    });
    return input;
}
