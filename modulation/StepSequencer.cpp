/*
 * Turns the info part into clamped settings, then on each control tick moves a step phase, picks
 * the step it lands on and glides the output toward that step's value. When locked to the
 * transport the position comes from the host's beat position; otherwise it accumulates elapsed
 * time at getRate's steps per second.
 */
#include "modulation/StepSequencer.h"

#include "modulation/ModulationMath.h"
#include "modulation/NoteValues.h"

#include <algorithm>
#include <cmath>

namespace Vorq
{

float StepSequencer::clampStepValue (float stepValue) noexcept
{
    return ModulationMath::clampSetting (stepValue, 0.0f, 1.0f, 0.5f);
}

void StepSequencer::setSettings (const StepSequencerInfo& info) noexcept
{
    const Settings defaults;

    // Every one of the 32 slots is written, so steps beyond the step count keep their values.
    for (size_t i = 0; i < settings.stepValues.size(); ++i)
        settings.stepValues[i] = clampStepValue (info.stepValues[i]);

    settings.stepCount = std::clamp (info.stepCount, 1, maximumStepCount);
    settings.glide = ModulationMath::clampSetting (info.glide, 0.0f, 1.0f, defaults.glide);
    settings.syncedNoteValue = clampNoteValueIndex (info.syncedNoteValue);
    settings.transportSync = info.transportSync;
    settings.enabled = info.enabled;

    if (currentStep >= settings.stepCount)
        currentStep = 0;
}

bool StepSequencer::setStepValue (int stepIndex, float newValue) noexcept
{
    if (stepIndex < 0 || stepIndex >= maximumStepCount)
        return false;

    settings.stepValues[static_cast<size_t> (stepIndex)] = clampStepValue (newValue);
    return true;
}

float StepSequencer::getRate (double bpm) const noexcept
{
    const auto beatsPerSecond = static_cast<float> (ModulationMath::usableTempo (bpm) / 60.0);
    // For example, 120 bpm taken as is gives 2 beats a second; note value 1 (a quarter beat) then
    // gives 8 steps a second.
    return beatsPerSecond / noteValueBeatsAt (settings.syncedNoteValue);
}

float StepSequencer::getGlideCoefficient (float stepsPerSecond) const noexcept
{
    // T counts control ticks (30 per second): after glide x one step the rest of the way is e^-3.
    const auto ticks = (1.0f / std::max (0.001f, stepsPerSecond)) * settings.glide * 30.0f;
    // At 8 steps a second and glide 0.2, ticks is 0.125 × 0.2 × 30 = 0.75, so k = e^-4, about
    // 0.018. The 0.001 floors keep both divisions finite.
    return std::exp (-3.0f / std::max (0.001f, ticks));
}

void StepSequencer::advance (float elapsedSeconds, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    if (! settings.enabled)
    {
        // A disabled sequencer outputs 0 and its position stays where it was.
        value = 0.0f;
        return;
    }

    const auto beats = noteValueBeatsAt (settings.syncedNoteValue);
    const auto rate = getRate (bpm);
    const auto stepCount = static_cast<double> (settings.stepCount);

    if (ModulationMath::isLockedToTransport (settings.transportSync, isPlaying, ppqPosition))
    {
        // The position counts steps: beat 3.0 at a quarter beat per step is step 12 of 16, with
        // phase 0.
        const auto position = ppqPosition / static_cast<double> (beats);
        stepPhase = ModulationMath::wrapToUnit (position);
        currentStep = static_cast<int> (std::fmod (std::floor (position), stepCount));
    }
    else
    {
        stepPhase += rate * ModulationMath::usableElapsed (elapsedSeconds);

        if (stepPhase >= 1.0f)
        {
            // All the steps a long tick passes at once, wrapped at the step count.
            const auto passed = std::floor (static_cast<double> (stepPhase));
            stepPhase = ModulationMath::wrapToUnit (stepPhase);
            // For example, step 14 of 16 with phase 3.4 passes 3 steps and lands on step 1.
            currentStep = static_cast<int> (std::fmod (currentStep + std::fmod (passed, stepCount), stepCount));
        }
    }

    // A negative beat position gives a negative fmod, which this clamps to step 0.
    currentStep = std::clamp (currentStep, 0, settings.stepCount - 1);
    targetValue = settings.stepValues[static_cast<size_t> (currentStep)];

    if (settings.glide > 0.001f)
    {
        const auto k = getGlideCoefficient (rate);
        // One-pole smoothing: each tick keeps a share k of the previous output.
        value = (1.0f - k) * targetValue + k * value;
    }
    else
    {
        value = targetValue;
    }
}

} // namespace Vorq
