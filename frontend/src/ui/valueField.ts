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

export function valueField(o: ValueFieldOptions): HTMLInputElement {
    const input = h("input", { id: o.id, type: "text", inputmode: "decimal", autocomplete: "off", spellcheck: "false",
                               class: "value-field", "aria-label": o.name, value: o.format(o.value) });
    let current = o.value;
    const range = () => `${o.format(o.min)} to ${o.format(o.max)}${o.whole ? " in whole numbers" : ""}`;
    const set = (typed: number) => {
        const v = Math.min(o.max, Math.max(o.min, o.whole ? Math.round(typed) : typed));
        if (v !== typed)
            o.notify.show(`${o.name} goes from ${range()}: set to ${o.format(v)}`);
        current = v;
        input.value = o.format(v);
        input.removeAttribute("aria-invalid");
        o.commit(v);
    };
    input.addEventListener("change", () => {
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
    // Arrows step as a number field's do.
    input.addEventListener("keydown", (e) => {
        if (e.key !== "ArrowUp" && e.key !== "ArrowDown")
            return;
        e.preventDefault();
        const stepped = Number((current + (e.key === "ArrowUp" ? o.step : -o.step)).toFixed(decimalsForInterval(o.step)));
        set(Math.min(o.max, Math.max(o.min, stepped)));
    });
    return input;
}
