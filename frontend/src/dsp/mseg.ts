// The MSEG's curve as the engine plays it, for drawing.

import { MsegPoint } from "../model/replies";

export const curveTypeNames = ["Linear", "Ease in", "Ease out", "S-curve", "Hold"] as const;

export function shapeSegment(t: number, curveType: number, tension: number): number {
    switch (curveType) {
        // Math.pow(0, 0) is 1, as the engine's power function gives.
        case 1: return Math.pow(t, 2 + 2 * tension);
        case 2: return 1 - Math.pow(1 - t, 2 - 2 * tension);
        case 3: {
            const k = 4 * Math.abs(tension) + 2;
            return (Math.tanh((2 * t - 1) * k) * 0.5) / Math.tanh(k) + 0.5;
        }
        case 4: return 0;
        default: return t;
    }
}

// The points the engine plays: sorted by time, first at 0 and last at 1.
export function enginePoints(points: readonly MsegPoint[]): MsegPoint[] {
    if (points.length === 0)
        return [{ time: 0, value: 0, curveType: 0, curveTension: 0 }, { time: 1, value: 1, curveType: 0, curveTension: 0 }];
    const sorted = points.map((p) => ({ ...p })).sort((a, b) => a.time - b.time);
    sorted[0].time = 0;
    if (sorted.length >= 2)
        sorted[sorted.length - 1].time = 1;
    return sorted;
}

export function findSegment(points: readonly MsegPoint[], x: number): number {
    if (points.length < 2)
        return 0;
    for (let i = 0; i < points.length - 1; ++i)
        if (points[i].time <= x && x < points[i + 1].time)
            return i;
    return points.length - 2;
}

export function msegValueAt(points: readonly MsegPoint[], x: number): number {
    if (points.length === 0)
        return 0;
    if (points.length === 1)
        return points[0].value;
    const clamped = Math.min(1, Math.max(0, x));
    const i = findSegment(points, clamped);
    const a = points[i], b = points[i + 1];
    if (b.time - a.time <= 0)
        return a.value;
    const t = shapeSegment((clamped - a.time) / (b.time - a.time), a.curveType, a.curveTension);
    return a.value + (b.value - a.value) * t;
}

export function isEngineOrder(points: readonly MsegPoint[]): boolean {
    if (points.length < 2)
        return false;
    for (let i = 1; i < points.length; ++i)
        if (points[i].time < points[i - 1].time)
            return false;
    return points[0].time === 0 && points[points.length - 1].time === 1;
}

// Whether two point lists are one shape as the plug-in holds it: in order,
// each coordinate as a 32-bit float.
export function sameShape(a: readonly MsegPoint[], b: readonly MsegPoint[]): boolean {
    const same = (x: number, y: number) => Math.fround(x) === Math.fround(y);
    return a.length === b.length && a.every((p, i) => same(p.time, b[i].time) && same(p.value, b[i].value)
                                                       && p.curveType === b[i].curveType && same(p.curveTension, b[i].curveTension));
}
