#pragma once

#include "modulation/StepSequencerInfo.h"

namespace Vorq
{

// The running step sequencer: clamped settings, step values, position and gliding output (0 to 1).
// Advanced at control rate by the modulation manager, under its lock.
class StepSequencer
{
public:
    struct Settings
    {
        StepValues stepValues = makeDefaultStepValues();
        int stepCount = 16;
        float glide = 0.2f;
        int syncedNoteValue = 1;
        bool transportSync = false;
        bool enabled = true;
    };

    // Takes the info part's settings and step values, clamped. The current step returns to 0 when
    // the new step count no longer holds it; value and step phase run on.
    void setSettings (const StepSequencerInfo& info) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    // Writes one step (0 to 31, also beyond the step count); returns false for any other index.
    bool setStepValue (int stepIndex, float newValue) noexcept;

    // Step values live in 0 to 1; a NaN becomes the default 0.5.
    static float clampStepValue (float stepValue) noexcept;

    void advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept;

    // Steps per second at this host tempo.
    float getRate (double bpm) const noexcept;

    // The glide's per-tick smoothing factor for a rate in steps per second.
    float getGlideCoefficient (float stepsPerSecond) const noexcept;

    float getValue() const noexcept { return value; }
    float getTargetValue() const noexcept { return targetValue; }
    int getCurrentStep() const noexcept { return currentStep; }
    float getStepPhase() const noexcept { return stepPhase; }

private:
    Settings settings;
    float value = 0.5f;
    float targetValue = 0.5f;
    int currentStep = 0;
    float stepPhase = 0.0f;
};

} // namespace Vorq
