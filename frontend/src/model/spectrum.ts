// Where each spectrum level belongs. The analyser sums FFT bins into 64
// log-spaced bands: band j owns the bins from its first bin up to the next
// band's first bin. At low frequencies a band's nominal centre lies above the
// one bin it owns (at 48 kHz the band named 92.8 Hz measures 70.3 Hz), several
// bands own no bin at all (sent at the floor whatever the signal) and one owns
// only bin 0, which holds DC, not audio. So a level is drawn at the frequency
// of the bins it sums, bands without an audio bin are not drawn, and a band
// that owns bins reads the floor as silence.
//
// The page is not told the host's rate, but the spectra give it away: a band
// that owns no bin at a rate always reads exactly the floor there. The guess
// keeps a rate until a level contradicts it.

import { spectrumBands, spectrumFloorDb } from "./events";

const f32 = Math.fround;
const fftSize = 2048;
const usedBins = 1024;
// The rates a host may run at, the likelier first: a tie goes to the earlier.
export const candidateRates = [48000, 44100, 96000, 88200, 192000, 176400, 32000, 24000, 22050] as const;

export const spectrumCentres: readonly number[] = (() => {
    const lo = f32(Math.log10(20)), hi = f32(Math.log10(20000));
    return Array.from({ length: spectrumBands }, (_, i) => f32(Math.pow(10, f32(lo + f32(f32(i / (spectrumBands - 1)) * f32(hi - lo))))));
})();

// The first FFT bin of each band at a sample rate, as the analyser computes it.
export function firstBins(sampleRate: number): number[] {
    return spectrumCentres.map((freq) => {
        const bin = f32(f32(freq * fftSize) / f32(sampleRate));
        return bin >= usedBins - 1 ? usedBins - 1 : bin >= 0 ? Math.trunc(bin) : 0;
    });
}

// The frequency each band measures at a rate: the geometric centre of its
// audio bins (bin 0 left out), or 0 for a band with no audio bin.
export function measuredFrequencies(sampleRate: number): Float64Array {
    const first = firstBins(sampleRate);
    const binHz = sampleRate / fftSize;
    return Float64Array.from(first, (start, j) => {
        const from = Math.max(1, start);
        const last = (j < spectrumBands - 1 ? first[j + 1] : usedBins) - 1;
        return from > last ? 0 : Math.sqrt(from * last) * binHz;
    });
}

// Bands that own no bin at a rate: the analyser sends them at the floor.
export function bandsWithoutBin(sampleRate: number): number[] {
    const first = firstBins(sampleRate);
    return first.flatMap((start, j) => (start >= (j < spectrumBands - 1 ? first[j + 1] : usedBins) ? [j] : []));
}

interface RateLayout {
    rate: number;
    frequencies: Float64Array;
    withoutBin: readonly number[];
}

const layouts: readonly RateLayout[] = candidateRates.map((rate) => ({
    rate, frequencies: measuredFrequencies(rate), withoutBin: bandsWithoutBin(rate),
}));

export class SpectrumLayout {
    private layout = layouts[0];

    get sampleRate(): number {
        return this.layout.rate;
    }

    // Where band i is drawn; 0: not drawn.
    get frequencies(): Float64Array {
        return this.layout.frequencies;
    }

    // Takes one spectrum; true when the guessed rate changed. A rate is
    // wrong where a band it gives no bin reads above the floor; it is
    // doubtful where a band it gives a bin reads the floor between two
    // louder ones (a rate with more empty bands explains that). The rate kept
    // is the least wrong, then the least doubtful, then the one held.
    update(levels: ArrayLike<number>): boolean {
        const score = (layout: RateLayout) => contradictions(layout, levels) * (spectrumBands + 1) + holes(layout, levels);
        const held = score(this.layout);
        if (held === 0)
            return false;
        let best = this.layout, bestScore = held;
        for (const layout of layouts) {
            const s = score(layout);
            if (s < bestScore) {
                best = layout;
                bestScore = s;
            }
        }
        const changed = best !== this.layout;
        this.layout = best;
        return changed;
    }
}

function contradictions(layout: RateLayout, levels: ArrayLike<number>): number {
    let n = 0;
    for (const j of layout.withoutBin)
        if (levels[j] > spectrumFloorDb)
            n++;
    return n;
}

// Bands with audio bins at the floor while the next such bands on both sides
// read at least 10 dB over it.
function holes(layout: RateLayout, levels: ArrayLike<number>): number {
    const loud = spectrumFloorDb + 10;
    let n = 0, before = -1, at = -1;
    for (let j = 0; j < spectrumBands; ++j) {
        if (!(layout.frequencies[j] > 0))
            continue;
        if (at >= 0 && before >= 0 && !(levels[at] > spectrumFloorDb) && levels[before] > loud && levels[j] > loud)
            n++;
        before = at;
        at = j;
    }
    return n;
}
