// Reading the replies of the plug-in's native functions. Each reader turns a
// reply into a value the page can use or into an error message to show.

import { PresetDocument, parseJsonText, parsePresetObject, parsePresetText } from "./events";

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };
const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const fail = <T>(error: string): Result<T> => ({ ok: false, error });

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const int = (v: unknown, fallback = 0): number => Math.trunc(num(v, fallback));
const bool = (v: unknown, fallback = false): boolean => (typeof v === "boolean" ? v : fallback);

// The plug-in holds modulator settings as 32-bit floats and replies them
// widened to double, so 0.2 comes back as 0.200000002980232. Such a value is
// read as the shortest decimal that is the same 32-bit float: what was set,
// and exactly what plays.
export function fromSingle(value: number): number {
    const single = Math.fround(value);
    if (!Number.isFinite(single))
        return value;
    for (let digits = 1; digits < 9; ++digits) {
        const shortest = Number(single.toPrecision(digits));
        if (Math.fround(shortest) === single)
            return shortest;
    }
    return Number(single.toPrecision(9));
}
const single = (v: unknown, fallback = 0): number => fromSingle(num(v, fallback));

export interface PresetEntry {
    name: string;
    categoryPath: string[];
}

export function parsePresetList(reply: unknown): PresetEntry[] {
    if (!Array.isArray(reply))
        return [];
    const list: PresetEntry[] = [];
    for (const item of reply) {
        if (!isObject(item) || typeof item.name !== "string")
            continue;
        const path = Array.isArray(item.categoryPath) ? item.categoryPath.filter((c): c is string => typeof c === "string") : [];
        list.push({ name: item.name, categoryPath: path });
    }
    return list;
}

export interface PresetGroup {
    category: string;
    presets: PresetEntry[];
}

// Groups the list by category path, keeping the order in which categories and
// presets first appear.
export function groupPresets(list: readonly PresetEntry[]): PresetGroup[] {
    const groups = new Map<string, PresetEntry[]>();
    for (const entry of list) {
        const category = entry.categoryPath.length > 0 ? entry.categoryPath.join(" / ") : "Other";
        const group = groups.get(category) ?? [];
        group.push(entry);
        groups.set(category, group);
    }
    return [...groups].map(([category, presets]) => ({ category, presets }));
}

// Texts of the form {"error": "..."} that some functions reply instead of a document.
export function errorFromText(text: unknown): string | null {
    const parsed = parseJsonText(text);
    return isObject(parsed) && typeof parsed.error === "string" ? parsed.error : null;
}

// "loadPreset": the preset's document, "{}" for an unknown name, or an error text.
export function parseLoadPresetReply(reply: unknown): Result<PresetDocument | null> {
    if (typeof reply !== "string")
        return fail("The plug-in did not answer the preset request");
    const error = errorFromText(reply);
    if (error !== null)
        return fail(error);
    return ok(parsePresetText(reply));
}

export interface UndoState {
    canUndo: boolean;
    canRedo: boolean;
}

export function parseUndoState(reply: unknown): UndoState {
    return isObject(reply) ? { canUndo: bool(reply.canUndo), canRedo: bool(reply.canRedo) } : { canUndo: false, canRedo: false };
}

// "createNewPreset": the working preset's document as text, or an error text.
export function parseWorkingPresetReply(reply: unknown): Result<PresetDocument | null> {
    if (typeof reply !== "string")
        return fail("The plug-in did not answer");
    if (reply === "null")
        return ok(null);
    const error = errorFromText(reply);
    if (error !== null)
        return fail(error);
    const preset = parsePresetText(reply);
    return preset ? ok(preset) : fail("The plug-in sent an unreadable preset");
}

// "enterEditMode": the edit-mode document as an object, or void when there is
// nothing to edit.
export function parseEditModeReply(reply: unknown): Result<PresetDocument> {
    const preset = isObject(reply) ? parsePresetObject(reply) : null;
    return preset ? ok(preset) : fail("There is no preset to edit");
}

export interface EditModeStatus {
    isEditing: boolean;
    presetName: string;
    stateIndex: number;
}

export function parseEditModeStatus(reply: unknown): EditModeStatus {
    if (!isObject(reply))
        return { isEditing: false, presetName: "", stateIndex: 0 };
    return {
        isEditing: bool(reply.isEditing),
        presetName: typeof reply.presetName === "string" ? reply.presetName : "",
        stateIndex: int(reply.stateIndex),
    };
}

// "saveUserPreset": {"success", "path"} or {"success", "error"}.
export function parseSaveReply(reply: unknown): Result<string> {
    if (!isObject(reply))
        return fail("The plug-in did not answer the save request");
    if (reply.success === true)
        return ok(typeof reply.path === "string" ? reply.path : "");
    return fail(typeof reply.error === "string" && reply.error !== "" ? reply.error : "The preset could not be saved");
}

// "addState": the new state's index, or -1.
export function parseAddStateReply(reply: unknown): Result<number> {
    const index = typeof reply === "number" ? reply : -1;
    return index >= 0 ? ok(index) : fail("No state was added: the sound playing has a different number of bands than the preset");
}

// Replies of functions that answer true or false.
export function parseBoolReply(reply: unknown, failure: string): Result<true> {
    return reply === true ? ok(true) : fail(failure);
}

// ---- modulation ------------------------------------------------------------

export type ModulatorKind = "lfo" | "envelope" | "steps" | "mseg";
export const kindOfType: readonly ModulatorKind[] = ["lfo", "envelope", "steps", "mseg"];

export interface Target {
    targetId: string;
    depth: number;
}

export interface LfoModulator {
    kind: "lfo";
    id: number;
    enabled: boolean;
    targets: Target[];
    rate: number;
    rateMode: number;
    syncedNoteValue: number;
    barCount: number;
    transportSync: boolean;
    phaseOffset: number;
    waveform: number;
}

export interface EnvelopeModulator {
    kind: "envelope";
    id: number;
    enabled: boolean;
    targets: Target[];
    attackMs: number;
    releaseMs: number;
    sensitivity: number;
    detectionMode: number;
    audioSource: number;
    filterEnabled: boolean;
    filterType: number;
    filterFrequency: number;
}

export interface StepModulator {
    kind: "steps";
    id: number;
    enabled: boolean;
    targets: Target[];
    stepCount: number;
    glide: number;
    syncedNoteValue: number;
    transportSync: boolean;
    stepValues: number[];
}

export interface MsegPoint {
    time: number;
    value: number;
    curveType: number;
    curveTension: number;
}

export interface MsegModulator {
    kind: "mseg";
    id: number;
    enabled: boolean;
    targets: Target[];
    durationMs: number;
    syncedNoteValue: number;
    tempoSync: boolean;
    transportSync: boolean;
    loopMode: number;
    points: MsegPoint[];
}

export type Modulator = LfoModulator | EnvelopeModulator | StepModulator | MsegModulator;

function parseTargets(v: unknown): Target[] {
    if (!Array.isArray(v))
        return [];
    return v.filter(isObject).map((t) => ({ targetId: typeof t.targetId === "string" ? t.targetId : String(t.targetId ?? ""), depth: single(t.depth) }));
}

export function parseMsegPoints(v: unknown): MsegPoint[] {
    if (!Array.isArray(v))
        return [];
    return v.filter(isObject).map((p) => ({ time: single(p.time), value: single(p.value), curveType: int(p.curveType), curveTension: single(p.curveTension) }));
}

export function parseModulator(v: unknown): Modulator | null {
    if (!isObject(v) || typeof v.id !== "number")
        return null;
    const base = { id: int(v.id), enabled: bool(v.enabled, true), targets: parseTargets(v.targets) };
    switch (v.type) {
        case 0:
            return { kind: "lfo", ...base, rate: single(v.rate, 1), rateMode: int(v.rateMode), syncedNoteValue: int(v.syncedNoteValue, 3),
                     barCount: int(v.barCount, 1), transportSync: bool(v.transportSync, true), phaseOffset: single(v.phaseOffset),
                     waveform: int(v.waveform) };
        case 1:
            return { kind: "envelope", ...base, attackMs: single(v.attackMs, 10), releaseMs: single(v.releaseMs, 100),
                     sensitivity: single(v.sensitivity, 1), detectionMode: int(v.detectionMode), audioSource: int(v.audioSource),
                     filterEnabled: bool(v.filterEnabled), filterType: int(v.filterType), filterFrequency: single(v.filterFrequency, 100) };
        case 2:
            return { kind: "steps", ...base, stepCount: int(v.stepCount, 16), glide: single(v.glide, 0.2), syncedNoteValue: int(v.syncedNoteValue, 1),
                     transportSync: bool(v.transportSync), stepValues: Array.isArray(v.stepValues) ? v.stepValues.map((s) => single(s, 0.5)) : [] };
        case 3:
            return { kind: "mseg", ...base, durationMs: single(v.durationMs, 1000), syncedNoteValue: int(v.syncedNoteValue, 5),
                     tempoSync: bool(v.tempoSync), transportSync: bool(v.transportSync), loopMode: int(v.loopMode, 1),
                     points: parseMsegPoints(v.points) };
        default:
            return null;
    }
}

export function parseModulators(reply: unknown): Modulator[] {
    if (!Array.isArray(reply))
        return [];
    return reply.map(parseModulator).filter((m): m is Modulator => m !== null);
}

// Whether two modulators read from the list are the same: kind, id, every
// setting, target, step value and point.
export function sameModulator(a: Modulator, b: Modulator): boolean {
    return sameData(a, b);
}

function sameData(a: unknown, b: unknown): boolean {
    if (a === b)
        return true;
    if (Array.isArray(a))
        return Array.isArray(b) && a.length === b.length && a.every((x, i) => sameData(x, b[i]));
    if (!isObject(a) || !isObject(b))
        return false;
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => k in b && sameData(a[k], b[k]));
}

// Live values of the getters; void (short list) gives null.
export interface LiveValue {
    value: number;
    phase: number;
    step: number;
}

export function parseLiveValue(kind: ModulatorKind, reply: unknown): LiveValue | null {
    if (!isObject(reply))
        return null;
    switch (kind) {
        case "lfo": return { value: num(reply.value), phase: num(reply.phase), step: 0 };
        case "envelope": return { value: num(reply.value), phase: num(reply.envelope), step: 0 };
        case "steps": return { value: num(reply.value), phase: num(reply.stepPhase), step: int(reply.currentStep) };
        case "mseg": return { value: num(reply.value), phase: num(reply.phase), step: int(reply.currentSegment) };
    }
}

export interface ModulationOffsets {
    morph: number;
    gain: number;
    q: number;
    drive: number;
}

export function parseOffsets(reply: unknown): ModulationOffsets {
    const o = isObject(reply) ? reply : {};
    return { morph: num(o.morph), gain: num(o.gain), q: num(o.q), drive: num(o.drive) };
}

export function parseNewId(reply: unknown): Result<number> {
    return typeof reply === "number" && Number.isInteger(reply) ? ok(reply) : fail("The modulator could not be added");
}

export function parseSidechain(reply: unknown): boolean {
    return isObject(reply) && reply.connected === true;
}
