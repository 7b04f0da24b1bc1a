// Reading the plug-in's events. Payloads come from another program: every
// reader accepts anything and returns null (or nothing) for what it cannot use.

import { BandPoint, SaturationName, saturationNames } from "../dsp/curve";

export const spectrumBands = 64;
export const spectrumFloorDb = -90;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function finite(v: unknown, fallback: number): number {
    const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
    return Number.isFinite(n) ? n : fallback;
}

export function saturationFromName(v: unknown): SaturationName {
    const name = typeof v === "string" ? v.toLowerCase() : "";
    return (saturationNames as readonly string[]).includes(name) ? (name as SaturationName) : "none";
}

export function parseBandPoint(v: unknown): BandPoint {
    const o = isObject(v) ? v : {};
    return {
        freq: finite(o.freq, 1000),
        q: finite(o.q, 1),
        gain: finite(o.gain, 0),
        drive: finite(o.drive, 0),
        satType: saturationFromName(o.satType),
    };
}

// "interpolatedState": one object per band point.
export function parseInterpolatedState(payload: unknown): BandPoint[] | null {
    return Array.isArray(payload) ? payload.map(parseBandPoint) : null;
}

export interface PresetDocument {
    name: string;
    categoryPath: string[];
    numPoints: number;
    states: BandPoint[][];
}

export function parsePresetObject(v: unknown): PresetDocument | null {
    if (!isObject(v))
        return null;
    const states = Array.isArray(v.states)
        ? v.states.map((s) => (Array.isArray(s) ? s.map(parseBandPoint) : []))
        : [];
    return {
        name: typeof v.name === "string" ? v.name : "Unnamed",
        categoryPath: Array.isArray(v.categoryPath) ? v.categoryPath.filter((c): c is string => typeof c === "string") : [],
        numPoints: Math.trunc(finite(v.numPoints, 0)),
        states,
    };
}

export function parseJsonText(text: unknown): unknown {
    if (typeof text !== "string")
        return undefined;
    try {
        return JSON.parse(text);
    } catch {
        return undefined;
    }
}

// A preset document as text: {"preset": {...}}. "{}" (no such preset) gives null.
export function parsePresetText(text: unknown): PresetDocument | null {
    const root = parseJsonText(text);
    return isObject(root) ? parsePresetObject(root.preset) : null;
}

export interface PresetChange {
    name: string;
    preset: PresetDocument | null;
}

// "presetChanged": {"name", "data"}; an empty name means no preset is current.
export function parsePresetChanged(payload: unknown): PresetChange | null {
    if (!isObject(payload) || typeof payload.name !== "string")
        return null;
    return { name: payload.name, preset: parsePresetText(payload.data) };
}

// "spectrumData": {"input", "output"}, 64 levels in dB each. Writes into the
// caller's buffers (no allocation per event); missing values read as the floor.
export function readSpectrumInto(payload: unknown, input: Float32Array, output: Float32Array): boolean {
    if (!isObject(payload) || !Array.isArray(payload.input) || !Array.isArray(payload.output))
        return false;
    fillLevels(payload.input, input);
    fillLevels(payload.output, output);
    return true;
}

function fillLevels(source: unknown[], target: Float32Array): void {
    for (let i = 0; i < target.length; ++i) {
        const v = source[i];
        target[i] = typeof v === "number" && Number.isFinite(v) ? Math.max(spectrumFloorDb, Math.min(0, v)) : spectrumFloorDb;
    }
}

export function parseFlag(payload: unknown): boolean | null {
    return typeof payload === "boolean" ? payload : null;
}

export function parseLogLine(payload: unknown): string | null {
    return typeof payload === "string" ? payload : null;
}
