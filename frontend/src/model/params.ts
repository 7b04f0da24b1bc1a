// The plug-in's 18 parameters as the page sees them: the relay that carries
// each one, the range it has until the relay reports its own, and how its
// value reads.

export type ParamKind = "float" | "choice" | "bool";

export interface ParamMeta {
    id: string;
    relay: string;
    name: string;
    kind: ParamKind;
    start: number;
    end: number;
    interval: number;
    skew: number;
    defaultValue: number;
    label: string;
    choices?: readonly string[];
    index: number;
}

export const oversamplingChoices = ["Off", "2x", "4x", "8x", "16x"] as const;
export const slopeChoices = ["6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct"] as const;
export const keyChoices = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"] as const;
export const scaleTypeChoices = ["Off", "Major", "Minor", "Harmonic Min", "Penta Maj", "Penta Min", "Blues"] as const;

const float = (index: number, id: string, name: string, start: number, end: number, interval: number, skew: number,
               defaultValue: number, label: string, relay = id + "Slider"): ParamMeta =>
    ({ id, relay, name, kind: "float", start, end, interval, skew, defaultValue, label, index });

const choice = (index: number, id: string, name: string, choices: readonly string[], defaultValue: number,
                relay = id + "Slider"): ParamMeta =>
    ({ id, relay, name, kind: "choice", start: 0, end: choices.length - 1, interval: 1, skew: 1, defaultValue, label: "",
       choices, index });

const toggle = (index: number, id: string, name: string, relay = id + "Toggle"): ParamMeta =>
    ({ id, relay, name, kind: "bool", start: 0, end: 1, interval: 1, skew: 1, defaultValue: 0, label: "", index });

export const params = {
    morph: float(0, "morph", "Morph", 0, 127, 1, 1, 0, ""),
    gainScale: float(1, "gainScale", "Intensity", 0, 3, 0.01, 1, 1, "x"),
    qScale: float(2, "qScale", "Sharpness", -3, 3, 0.01, 1, 0, ""),
    driveScale: float(3, "driveScale", "Drive", 0, 3, 0.01, 1, 0.1, "x"),
    inputGain: float(4, "inputGain", "Input Gain", -24, 24, 0.1, 1, 0, "dB"),
    outputGain: float(5, "outputGain", "Output Gain", -24, 24, 0.1, 1, 0, "dB"),
    mix: float(6, "mix", "Mix", 0, 100, 0.1, 1, 100, "%"),
    oversamplingFactor: choice(7, "oversamplingFactor", "Oversampling", oversamplingChoices, 1, "oversamplingFactor"),
    highpassFreq: float(8, "highpassFreq", "Highpass Freq", 20, 20000, 1, 0.3, 80, "Hz"),
    lowpassFreq: float(9, "lowpassFreq", "Lowpass Freq", 20, 20000, 1, 0.3, 10000, "Hz"),
    highpassSlope: choice(10, "highpassSlope", "Highpass Slope", slopeChoices, 1),
    lowpassSlope: choice(11, "lowpassSlope", "Lowpass Slope", slopeChoices, 1),
    highpassEnabled: toggle(12, "highpassEnabled", "Highpass Enabled"),
    lowpassEnabled: toggle(13, "lowpassEnabled", "Lowpass Enabled"),
    bypass: toggle(14, "bypass", "Bypass"),
    delta: toggle(15, "delta", "Delta"),
    scaleKey: choice(16, "scaleKey", "Scale Key", keyChoices, 0),
    scaleType: choice(17, "scaleType", "Scale Type", scaleTypeChoices, 0),
} as const;

export type ParamId = keyof typeof params;

// Decimal places the parameter's own text form uses: those of its step.
export function decimalsForInterval(interval: number): number {
    if (!(interval > 0) || interval >= 1)
        return 0;
    const text = interval.toPrecision(6).replace(/0+$/, "");
    const dot = text.indexOf(".");
    return dot < 0 ? 0 : text.length - dot - 1;
}

export function formatFrequency(hz: number): string {
    if (!Number.isFinite(hz))
        return "-";
    if (hz >= 1000) {
        const k = hz / 1000;
        return `${k.toFixed(k >= 10 ? 1 : 2)} kHz`;
    }
    return `${Math.round(hz)} Hz`;
}

// The value as a user reads it, with its unit.
export function formatParamValue(meta: ParamMeta, value: number, label = meta.label, interval = meta.interval): string {
    if (meta.kind === "bool")
        return value >= 0.5 ? "On" : "Off";
    if (meta.kind === "choice") {
        const index = Math.round(value);
        return meta.choices?.[index] ?? String(index);
    }
    if (label === "Hz")
        return formatFrequency(value);
    const text = value.toFixed(decimalsForInterval(interval));
    const clean = /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
    if (label === "")
        return clean;
    return label === "%" || label === "x" ? `${clean}${label === "%" ? " %" : "x"}` : `${clean} ${label}`;
}

// Units where "k" reads as a thousand: kHz, and in milliseconds "1.5k" is
// 1500 ms, a second and a half. Nowhere else does "k" make sense ("6k" dB).
const thousandUnits = new Set(["hz", "ms"]);

// Reads a number as a user types it into any value field, knob or not:
// "2k", "2 kHz", "-3 dB" or "−3 dB" (the typographic minus), "45 %". Only
// the field's own unit may follow the number; null for anything else.
export function parseValueText(text: string, unit: string): number | null {
    const trimmed = text.trim().toLowerCase().replace(/\u2212/g, "-");
    const match = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*(k)?/.exec(trimmed);
    if (!match)
        return null;
    // "12abc" is no value.
    const rest = trimmed.slice(match[0].length).trim();
    if (rest !== "" && rest !== unit.toLowerCase())
        return null;
    if (match[2] === "k" && !thousandUnits.has(unit.toLowerCase()))
        return null;
    const value = Number(match[1]) * (match[2] === "k" ? 1000 : 1);
    return Number.isFinite(value) ? value : null;
}

// Reads what a user typed into a knob's value field: units, "k" for kHz and choice names allowed.
export function parseParamText(meta: ParamMeta, text: string): number | null {
    if (meta.kind === "choice") {
        const trimmed = text.trim().toLowerCase();
        const index = meta.choices?.findIndex((c) => c.toLowerCase() === trimmed) ?? -1;
        if (index >= 0)
            return index;
    }
    return parseValueText(text, meta.label);
}
