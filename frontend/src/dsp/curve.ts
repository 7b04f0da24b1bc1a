// The EQ curve as the engine plays it: each band's peak filter built by the
// same rule as the band engine (frequency within 20 Hz and 0.49 x the sample
// rate, Q at least 0.1, gain taken from the 0.1 dB table, settings in single
// precision and coefficients in double), plus the high-pass and low-pass cascades.

const f32 = Math.fround;

export const maxPlayedBands = 24;

export interface BandPoint {
    freq: number;
    q: number;
    gain: number;
    drive: number;
    satType: SaturationName;
}

export type SaturationName = "none" | "tanh" | "softclip" | "hardclip" | "tube";
export const saturationNames: readonly SaturationName[] = ["none", "tanh", "softclip", "hardclip", "tube"];

// Normalised biquad: b0, b1, b2, a1, a2 (a0 = 1).
export type Biquad = [number, number, number, number, number];

const gainTable = (() => {
    const table = new Float32Array(2049);
    const tenth = f32(0.1);
    for (let i = 0; i < table.length; ++i) {
        const e = f32(f32(f32(i - 1024) * tenth) / 20);
        table[i] = f32(Math.pow(10, e));
    }
    return table;
})();

// The linear factor the engine uses for a gain in dB: the 0.1 dB step at or
// below it, held at +-102.4 dB.
export function tableGainFactor(gainDb: number): number {
    if (Number.isNaN(gainDb))
        return gainTable[0];
    const index = Math.trunc(f32(f32(f32(gainDb) + f32(102.4)) * 10));
    return gainTable[Math.min(2048, Math.max(0, index))];
}

function normalise(b0: number, b1: number, b2: number, a0: number, a1: number, a2: number): Biquad {
    const inv = 1 / a0;
    return [b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv];
}

export function clampBandFrequency(sampleRate: number, freq: number): number {
    const f = f32(freq);
    if (f < 20)
        return 20;
    return Math.min(f, f32(0.49 * sampleRate));
}

export function peakBiquad(sampleRate: number, freq: number, q: number, gainDb: number): Biquad {
    const frequency = clampBandFrequency(sampleRate, freq);
    const Q = f32(q) >= f32(0.1) ? f32(q) : f32(0.1);
    const A = Math.sqrt(tableGainFactor(gainDb));
    const omega = (2 * Math.PI * Math.max(frequency, 2)) / sampleRate;
    const alpha = Math.sin(omega) / (Q * 2);
    const c2 = -2 * Math.cos(omega);
    const alphaTimesA = alpha * A;
    const alphaOverA = alpha / A;
    return normalise(1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA);
}

export function firstOrderHighPass(sampleRate: number, freq: number): Biquad {
    const n = Math.tan((Math.PI * f32(freq)) / sampleRate);
    return normalise(1, -1, 0, n + 1, n - 1, 0);
}

export function firstOrderLowPass(sampleRate: number, freq: number): Biquad {
    const n = Math.tan((Math.PI * f32(freq)) / sampleRate);
    return normalise(n, n, 0, n + 1, n - 1, 0);
}

const cutQ = f32(0.707);

export function secondOrderHighPass(sampleRate: number, freq: number): Biquad {
    const n = Math.tan((Math.PI * f32(freq)) / sampleRate);
    const nSquared = n * n;
    const invQ = 1 / cutQ;
    const c1 = 1 / (1 + invQ * n + nSquared);
    return normalise(c1, c1 * -2, c1, 1, c1 * 2 * (nSquared - 1), c1 * (1 - invQ * n + nSquared));
}

export function secondOrderLowPass(sampleRate: number, freq: number): Biquad {
    const n = 1 / Math.tan((Math.PI * f32(freq)) / sampleRate);
    const nSquared = n * n;
    const invQ = 1 / cutQ;
    const c1 = 1 / (1 + invQ * n + nSquared);
    return normalise(c1, c1 * 2, c1, 1, c1 * 2 * (1 - nSquared), c1 * (1 - invQ * n + nSquared));
}

// Squared magnitude at angular frequency w, given cos w and cos 2w.
function magnitudeSquared(c: Biquad, cosW: number, cos2W: number): number {
    const [b0, b1, b2, a1, a2] = c;
    const num = b0 * b0 + b1 * b1 + b2 * b2 + 2 * (b0 * b1 + b1 * b2) * cosW + 2 * b0 * b2 * cos2W;
    const den = 1 + a1 * a1 + a2 * a2 + 2 * (a1 + a1 * a2) * cosW + 2 * a2 * cos2W;
    return num / den;
}

export function biquadMagnitudeDb(c: Biquad, frequency: number, sampleRate: number): number {
    const w = (2 * Math.PI * frequency) / sampleRate;
    return 10 * Math.log10(Math.max(1e-30, magnitudeSquared(c, Math.cos(w), Math.cos(2 * w))));
}

export interface CutFilter {
    enabled: boolean;
    freq: number;
    slopeIndex: number; // 0: 6 dB/oct (one first-order stage); 1..3: 1, 2 or 4 biquads
}

export function cutStages(kind: "highpass" | "lowpass", filter: CutFilter, sampleRate: number): Biquad[] {
    if (!filter.enabled)
        return [];
    const freq = Math.min(Math.max(f32(filter.freq), 1), sampleRate * 0.5 - 1);
    const slope = Math.min(3, Math.max(0, Math.round(filter.slopeIndex)));
    if (slope === 0)
        return [kind === "highpass" ? firstOrderHighPass(sampleRate, freq) : firstOrderLowPass(sampleRate, freq)];
    const stage = kind === "highpass" ? secondOrderHighPass(sampleRate, freq) : secondOrderLowPass(sampleRate, freq);
    return new Array<Biquad>(Math.pow(2, slope) / 2).fill(stage);
}

// Evaluates whole responses on a fixed frequency grid; the grid's cosines
// are computed once, so a redraw costs only multiplications.
export class ResponseGrid {
    readonly frequencies: Float64Array;
    private readonly cosW: Float64Array;
    private readonly cos2W: Float64Array;

    constructor(frequencies: ArrayLike<number>, readonly sampleRate: number) {
        this.frequencies = Float64Array.from(frequencies);
        this.cosW = new Float64Array(this.frequencies.length);
        this.cos2W = new Float64Array(this.frequencies.length);
        for (let i = 0; i < this.frequencies.length; ++i) {
            const w = (2 * Math.PI * Math.min(this.frequencies[i], sampleRate / 2)) / sampleRate;
            this.cosW[i] = Math.cos(w);
            this.cos2W[i] = Math.cos(2 * w);
        }
    }

    // out[i] = summed response in dB at frequencies[i].
    sum(filters: readonly Biquad[], out: Float64Array): Float64Array {
        out.fill(0);
        for (const c of filters)
            this.add(c, out);
        return out;
    }

    add(c: Biquad, out: Float64Array): void {
        for (let i = 0; i < out.length; ++i)
            out[i] += 10 * Math.log10(Math.max(1e-30, magnitudeSquared(c, this.cosW[i], this.cos2W[i])));
    }
}

export function bandBiquads(points: readonly BandPoint[], sampleRate: number): Biquad[] {
    return points.slice(0, maxPlayedBands).map((p) => peakBiquad(sampleRate, p.freq, p.q, p.gain));
}

export function logFrequencies(lo: number, hi: number, count: number): Float64Array {
    const out = new Float64Array(count);
    const ratio = Math.log(hi / lo);
    for (let i = 0; i < count; ++i)
        out[i] = lo * Math.exp((ratio * i) / Math.max(1, count - 1));
    return out;
}
