#pragma once

#include "modulation/LfoInfo.h"

namespace Vorq
{

// The running LFO: clamped copies of its settings plus phase and output (-1 to 1).
// Advanced at control rate by the modulation manager, under its lock.
class Lfo
{
public:
    struct Settings
    {
        float rate = 1.0f;
        int waveform = static_cast<int> (LfoWaveform::sine);
        bool enabled = true;
        int rateMode = static_cast<int> (LfoRateMode::hertz);
        int syncedNoteValue = 3;
        int barCount = 1;
        bool transportSync = true;
        float phaseOffset = 0.0f;
    };

    static constexpr float minimumRate = 0.01f;
    static constexpr float maximumRate = 20.0f;
    static constexpr int maximumBarCount = 32;

    // Takes the info part's settings, clamped; phase and value run on.
    void setSettings (const LfoInfo& info) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept;

    // Cycles per second at this host tempo.
    float getFrequency (double bpm) const noexcept;

    float getValue() const noexcept { return value; }
    float getPhase() const noexcept { return phase; }

    static float waveformValue (int waveform, float x) noexcept;

private:
    Settings settings;
    float phase = 0.0f;
    float value = 0.0f;
};

} // namespace Vorq
