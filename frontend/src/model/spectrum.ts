// Which spectrum levels carry a measurement. The analyser sums FFT bins into
// 64 log-spaced bands; at low frequencies several bands share one bin, and a
// band that owns no bin is sent as the floor (-90 dB) whatever the signal. The
// page does not know the host's rate, so a floor reading counts as "no
// measurement" in a band that owns no bin at any usual rate; anywhere else
// the floor is a real level (silence) and is drawn as such.

import { spectrumBands, spectrumFloorDb } from "./events";

const f32 = Math.fround;
const fftSize = 2048;
const usedBins = 1024;
export const usualSampleRates = [44100, 48000, 88200, 96000, 176400, 192000] as const;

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

export function bandsWithoutBin(sampleRate: number): number[] {
    const first = firstBins(sampleRate);
    const empty: number[] = [];
    first.forEach((start, j) => {
        if (start >= (j < spectrumBands - 1 ? first[j + 1] : usedBins))
            empty.push(j);
    });
    return empty;
}

const mayLackBin: readonly boolean[] = (() => {
    const flags = new Array<boolean>(spectrumBands).fill(false);
    for (const rate of usualSampleRates)
        for (const j of bandsWithoutBin(rate))
            flags[j] = true;
    return flags;
})();

// True when a band's level is a measurement (silence included).
export function isMeasured(band: number, level: number): boolean {
    return level > spectrumFloorDb || !mayLackBin[band];
}
