/*
 * Turns the LFO's clamped settings, the host tempo and the elapsed time into a phase and an output
 * between -1 and 1. setSettings stores clamped copies of the info values. advance takes its
 * frequency from getFrequency, then either sets the phase from the song position while locked to
 * the transport or accumulates it, and shapes phase plus offset through waveformValue.
 */
#include "modulation/Lfo.h"

#include "modulation/ModulationMath.h"
#include "modulation/NoteValues.h"

#include <algorithm>
#include <cmath>

namespace Vorq
{

void Lfo::setSettings (const LfoInfo& info) noexcept
{
    const Settings defaults;
    settings.rate = ModulationMath::clampSetting (info.rate, minimumRate, maximumRate, defaults.rate);
    settings.waveform = info.waveform;
    settings.enabled = info.enabled;
    settings.rateMode = info.rateMode;
    settings.syncedNoteValue = clampNoteValueIndex (info.syncedNoteValue);
    settings.barCount = std::clamp (info.barCount, 1, maximumBarCount);
    settings.transportSync = info.transportSync;
    settings.phaseOffset = ModulationMath::clampSetting (info.phaseOffset, 0.0f, 1.0f, defaults.phaseOffset);
}

float Lfo::getFrequency (double bpm) const noexcept
{
    const auto beatsPerSecond = static_cast<float> (ModulationMath::usableTempo (bpm) / 60.0);

    switch (settings.rateMode)
    {
        case static_cast<int> (LfoRateMode::noteValue):
            return beatsPerSecond / noteValueBeatsAt (settings.syncedNoteValue);
        case static_cast<int> (LfoRateMode::bars):
            // barCount is clamped to 1 to 32 in setSettings. At 120 bpm, two bars give 2 beats per
            // second over 8 beats, which is 0.25 Hz.
            return beatsPerSecond / static_cast<float> (settings.barCount * 4);
        default:
            return settings.rate;
    }
}

void Lfo::advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    if (! settings.enabled)
    {
        value = 0.0f;
        return;
    }

    const auto tempo = ModulationMath::usableTempo (bpm);
    const auto frequency = getFrequency (tempo);

    if (ModulationMath::isLockedToTransport (settings.transportSync, isPlaying, ppqPosition))
    {
        // Quarter notes times seconds per beat: ppq 8 at 120 bpm is 4 s, so 0.25 Hz lands on phase
        // 1.0 and is wrapped.
        const auto songSeconds = ppqPosition * 60.0 / tempo;
        phase = ModulationMath::wrapToUnit (static_cast<double> (frequency) * songSeconds);
    }
    else
    {
        // One floor instead of subtracting 1 per cycle: the same result, and no loop a long
        // tick could stretch.
        phase += frequency * ModulationMath::usableElapsed (elapsedSeconds);

        if (phase >= 1.0f)
            phase = ModulationMath::wrapToUnit (phase);
    }

    // The offset shapes only the output and is never stored in phase, so changing it shifts the
    // wave without disturbing the running phase.
    value = waveformValue (settings.waveform, ModulationMath::wrapToUnit (phase + settings.phaseOffset));
}

float Lfo::waveformValue (int waveform, float x) noexcept
{
    switch (waveform)
    {
        case static_cast<int> (LfoWaveform::sine):
            return std::sin (6.2831855f * x);
        case static_cast<int> (LfoWaveform::triangle):
            // Rises from 0 to 1 at x 0.25 and falls to -1 at 0.75. For example, x 0.5 gives 1 - 4
            // * 0.25 = 0.
            if (x < 0.25f)
                return 4.0f * x;
            if (x < 0.75f)
                return 1.0f - 4.0f * (x - 0.25f);
            return 4.0f * (x - 0.75f) - 1.0f;
        case static_cast<int> (LfoWaveform::square):
            return x < 0.5f ? 1.0f : -1.0f;
        case static_cast<int> (LfoWaveform::saw):
            return 2.0f * x - 1.0f;
        default:
            return 0.0f;
    }
}

} // namespace Vorq
