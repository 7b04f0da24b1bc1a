// The LFO's waveforms as the engine plays them, for drawing: x is the phase in
// cycles after the phase offset, the result -1 to 1.

export const waveformNames = ["Sine", "Triangle", "Square", "Saw"] as const;

export function lfoWaveform(waveform: number, x: number): number {
    switch (waveform) {
        case 0: return Math.sin(2 * Math.PI * x);
        case 1:
            // 0 at the start of the cycle, 1 at a quarter, -1 at three quarters.
            if (x < 0.25)
                return 4 * x;
            if (x < 0.75)
                return 1 - 4 * (x - 0.25);
            return 4 * (x - 0.75) - 1;
        case 2: return x < 0.5 ? 1 : -1;
        case 3: return 2 * x - 1;
        default: return 0;
    }
}

// The value at a phase, with the offset added and wrapped as the engine does.
export function lfoValueAt(waveform: number, phase: number, phaseOffset: number): number {
    const x = phase + phaseOffset;
    return lfoWaveform(waveform, x - Math.floor(x));
}
