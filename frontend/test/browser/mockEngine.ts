// What the plug-in's editor timer sends about the sound, for the mock plug-in:
// the band points interpolated from the preset at the current Morph, and the
// two spectra as the analyser computes them. Written from the engine's rules,
// not from the page's code, so a page that reads them wrongly is caught.
//
// The function below is serialised into the page (and called directly by the
// unit tests): it must not use anything from its enclosing module.

export interface MockPoint {
    freq: number;
    q: number;
    gain: number;
    drive: number;
    satType: string;
}

export interface MockPreset {
    numPoints: number;
    states: MockPoint[][];
}

export interface MockSettings {
    morph: number;
    intensity: number;
    sharpness: number;
    scaleKey: number;
    scaleType: number;
}

export interface MockSignal {
    // Sines at a level in dB relative to full scale, plus white noise and a DC offset.
    tones: { freq: number; db: number }[];
    noiseDb: number;
    dc?: number;
}

export interface MockEngine {
    sampleRate: number;
    interpolate(preset: MockPreset | null, morph: number, scaleKey: number, scaleType: number): MockPoint[];
    bandPoints(preset: MockPreset | null, settings: MockSettings): MockPoint[];
    snap(freq: number, scaleKey: number, scaleType: number): number;
    bandBins(sampleRate: number): number[];
    analyse(samples: Float32Array, sampleRate: number): number[];
    synthesise(signal: MockSignal, sampleRate: number): Float32Array;
    signal: MockSignal;
    spectra(): { input: number[]; output: number[] };
    // The 33 ms timer: sends bands when they changed and spectra on every tick.
    start(source: () => { preset: MockPreset | null; settings: MockSettings; bypass: boolean }, emit: (id: string, payload: unknown) => void): void;
    stop(): void;
    running: boolean;
}

export function installMockEngine(): void {
    const f32 = Math.fround;
    const bands = 64;
    const fftSize = 2048;
    const bins = 1024;
    const ringSize = 5120;

    const scales = [
        [0, 2, 4, 5, 7, 9, 11],
        [0, 2, 3, 5, 7, 8, 10],
        [0, 2, 3, 5, 7, 8, 11],
        [0, 2, 4, 7, 9],
        [0, 3, 5, 7, 10],
        [0, 3, 5, 6, 7, 10],
    ];

    // Nearest note of the scale over three octaves around the frequency; a tie goes to the lower note.
    const snap = (freq: number, key: number, type: number): number => {
        const row = scales[type - 1];
        if (!row || !(freq > 0))
            return freq;
        const note = f32(12 * Math.log2(freq / 440) + 69);
        const base = Math.floor((note - key) / 12) * 12 - 12;
        let best = note, bestDistance = 1000;
        for (let octave = 0; octave < 3; ++octave) {
            for (const step of row) {
                const candidate = base + 12 * octave + step + key;
                const distance = Math.abs(note - candidate);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = candidate;
                }
            }
        }
        return f32(440 * Math.pow(2, (best - 69) / 12));
    };

    const playable = (p: MockPreset | null): p is MockPreset =>
        p !== null && p.states.length >= 2 && p.numPoints > 0 && p.states.every((s) => s.length === p.numPoints);

    // The two states around the Morph position, blended point by point.
    const interpolate = (preset: MockPreset | null, morph: number, scaleKey: number, scaleType: number): MockPoint[] => {
        if (!playable(preset))
            return [];
        const last = preset.states.length - 1;
        const position = f32(last * Math.min(1, Math.max(0, f32(morph / 127))));
        const lower = Math.min(last, Math.max(0, Math.floor(position)));
        const upper = Math.min(last, Math.max(0, Math.floor(position) + 1));
        const t = Math.min(1, Math.max(0, f32(position - lower)));
        const mix = (a: number, b: number) => f32(a + (b - a) * t);
        return preset.states[lower].map((a, i) => {
            const b = preset.states[upper][i];
            let freq = a.freq > 0 && b.freq > 0 ? f32(a.freq * Math.pow(b.freq / a.freq, t)) : mix(a.freq, b.freq);
            if (scaleType > 0 && freq > 0)
                freq = snap(freq, scaleKey, scaleType);
            return { freq, q: mix(a.q, b.q), gain: mix(a.gain, b.gain), drive: mix(a.drive, b.drive), satType: a.satType };
        });
    };

    // What "interpolatedState" carries: Intensity scales the gains, Sharpness the Qs (2 to its power).
    const bandPoints = (preset: MockPreset | null, s: MockSettings): MockPoint[] => {
        const qFactor = Math.pow(2, Math.min(3, Math.max(-3, s.sharpness)));
        const intensity = Math.min(3, Math.max(0, s.intensity));
        return interpolate(preset, s.morph, s.scaleKey, s.scaleType)
            .map((p) => ({ ...p, q: f32(p.q * qFactor), gain: f32(p.gain * intensity) }));
    };

    // First FFT bin of each of the 64 log-spaced bands from 20 Hz to 20 kHz.
    const bandFreqs = (() => {
        const lo = f32(Math.log10(20)), hi = f32(Math.log10(20000));
        return Array.from({ length: bands }, (_, i) => f32(Math.pow(10, f32(lo + f32(f32(i / 63) * f32(hi - lo))))));
    })();
    const bandBins = (rate: number): number[] =>
        bandFreqs.map((f) => {
            const bin = f32(f32(f * fftSize) / f32(rate));
            return bin >= bins - 1 ? bins - 1 : bin >= 0 ? Math.trunc(bin) : 0;
        });

    // In-place radix-2 transform of re/im, then magnitudes of bins 0 to 1023.
    const magnitudes = (frame: Float64Array): Float64Array => {
        const n = frame.length;
        const re = Float64Array.from(frame), im = new Float64Array(n);
        for (let i = 1, j = 0; i < n; ++i) {
            let bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j) {
                [re[i], re[j]] = [re[j], re[i]];
            }
        }
        for (let len = 2; len <= n; len <<= 1) {
            const angle = (-2 * Math.PI) / len;
            for (let i = 0; i < n; i += len) {
                for (let k = 0; k < len / 2; ++k) {
                    const wr = Math.cos(angle * k), wi = Math.sin(angle * k);
                    const a = i + k, b = a + len / 2;
                    const xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
                    re[b] = re[a] - xr;
                    im[b] = im[a] - xi;
                    re[a] += xr;
                    im[a] += xi;
                }
            }
        }
        const out = new Float64Array(bins);
        for (let k = 0; k < bins; ++k)
            out[k] = Math.hypot(re[k], im[k]);
        return out;
    };

    // Four unwindowed frames of the 5120-sample ring, magnitudes averaged per
    // band with a 4.5 dB per octave tilt; a band that owns no bin reads -90.
    const analyse = (ring: Float32Array, rate: number): number[] => {
        const sum = new Float64Array(bins);
        for (let start = 0; start < ringSize - 1024; start += 1024) {
            const m = magnitudes(Float64Array.from(ring.subarray(start, start + fftSize)));
            for (let k = 0; k < bins; ++k)
                sum[k] += m[k];
        }
        const first = bandBins(rate);
        return first.map((start, j) => {
            const end = j < bands - 1 ? first[j + 1] : bins;
            if (start >= end)
                return -90;
            let total = 0;
            for (let k = start; k < end; ++k)
                total += sum[k];
            const level = 20 * Math.log10(Math.max(1e-10, ((total / 8192) / (end - start)) * 2)) + 4.5 * Math.log2(bandFreqs[j] / 1000);
            return level < -90 ? -90 : Math.min(0, f32(level));
        });
    };

    const synthesise = (signal: MockSignal, rate: number): Float32Array => {
        const ring = new Float32Array(ringSize);
        let seed = 12345;
        const noise = () => {
            seed = (seed * 1103515245 + 12345) % 2147483648;
            return seed / 1073741824 - 1;
        };
        const noiseAmp = Math.pow(10, signal.noiseDb / 20);
        for (let n = 0; n < ringSize; ++n) {
            let v = (signal.dc ?? 0) + noiseAmp * noise();
            for (const tone of signal.tones)
                v += Math.pow(10, tone.db / 20) * Math.sin((2 * Math.PI * tone.freq * n) / rate);
            ring[n] = v;
        }
        return ring;
    };

    let timer = 0;
    let lastBands = "";
    let cached: { key: string; input: number[]; output: number[] } | null = null;

    const engine: MockEngine = {
        sampleRate: 48000,
        // A steady low tone over quiet noise, as a bass note through the plug-in.
        signal: { tones: [{ freq: 60, db: -12 }], noiseDb: -70 },
        interpolate,
        bandPoints,
        snap,
        bandBins,
        analyse,
        synthesise,
        spectra() {
            const key = JSON.stringify([this.signal, this.sampleRate]);
            if (cached?.key !== key) {
                const ring = synthesise(this.signal, this.sampleRate);
                const output = ring.map((v) => v * 0.7);
                cached = { key, input: analyse(ring, this.sampleRate), output: analyse(output, this.sampleRate) };
            }
            return { input: cached.input, output: cached.output };
        },
        running: false,
        start(source, emit) {
            this.stop();
            lastBands = "";
            this.running = true;
            const tick = () => {
                const now = source();
                const points = bandPoints(now.preset, now.settings);
                const text = JSON.stringify(points);
                // The plug-in leaves its bands alone when the preset cannot morph.
                if (points.length > 0 && text !== lastBands) {
                    lastBands = text;
                    emit("interpolatedState", points);
                }
                // While bypassed the analysers stop; the plug-in keeps sending their last spectra.
                emit("spectrumData", this.spectra());
            };
            timer = window.setInterval(tick, 33);
        },
        stop() {
            if (timer !== 0)
                window.clearInterval(timer);
            timer = 0;
            this.running = false;
        },
    };
    (globalThis as unknown as { __mockEngine: MockEngine }).__mockEngine = engine;
}
