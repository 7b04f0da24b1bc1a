#pragma once

#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace Vorq
{

// One band point blended between two neighbouring preset states.
struct InterpolatedPoint
{
    float freq = 1000.0f;
    float q = 1.0f;
    float gain = 0.0f;
    float drive = 0.0f;
    SaturationType satType = SaturationType::none;  // the lower state's, shown to the page
    SaturationType satTypeA = SaturationType::none;
    SaturationType satTypeB = SaturationType::none;
    float satMix = 0.0f;                             // weight of curve B, 0 to 1
};

// Semitones above the key for Scale Types 1 to 6, ascending, padded with -1.
extern const std::array<std::array<int, 12>, 6> scaleIntervals;

// Nearest note of the scale to a fractional note number (MIDI numbering);
// midway between two scale notes the lower one wins.
float snapNoteToScale (float note, int scaleKey, int scaleType) noexcept;
// Frequencies that are not positive and finite, and Scale Types outside 1 to
// 6, come back unchanged.
float snapFrequencyToScale (float freq, int scaleKey, int scaleType) noexcept;

// Every preset a morph can read must be playable: at least two states, each
// of exactly numPoints points, numPoints above 0.
bool isMorphable (const Preset* preset) noexcept;

// Turns a Morph position into one row of band points. The fields are atomics
// because the update that reads them runs on several threads while the
// preset editor and the parameter listener set them; the presets they point
// to belong to the preset library and must outlive every interpolation.
struct MorphInterpolator
{
    std::atomic<const Preset*> preset { nullptr };
    std::atomic<const Preset*> overridePreset { nullptr };
    std::atomic<int> scaleKey { 0 };
    std::atomic<int> scaleType { 0 };

    // Empty when neither preset is set or the source cannot morph.
    juce::Array<InterpolatedPoint> getInterpolatedState (float morph) const;

    // The same into a caller's array, reusing its storage: the audio thread's
    // modulation refresh allocates nothing once the array has grown.
    void getInterpolatedState (float morph, juce::Array<InterpolatedPoint>& points) const;
};

} // namespace Vorq
