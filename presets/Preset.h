#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// Stored as a 32-bit integer in memory and as a lower-case name in JSON.
enum class SaturationType : juce::int32
{
    none = 0,
    tanh = 1,
    softclip = 2,
    hardclip = 3,
    tube = 4
};

SaturationType saturationTypeFromString (const juce::String& text);
juce::String saturationTypeToString (SaturationType type);

// One band point of a preset state and of the page's band snapshot.
struct EQPoint
{
    float freq = 1000.0f;
    float q = 1.0f;
    float gain = 0.0f;
    float drive = 0.0f;
    SaturationType satType = SaturationType::none;
};

// The point as preset documents, the page's events and its replies spell it:
// freq, q, gain, drive, satType, in that order.
juce::var eqPointToVar (const EQPoint& point);

using PresetState = juce::Array<EQPoint>;

// The states as an array of arrays of points, as documents and the page spell them.
juce::var presetStatesToVar (const juce::Array<PresetState>& states);

// Holds whatever a document said: playability (two states or more, each of
// numPoints points) is checked by whoever plays it, not here.
struct Preset
{
    juce::String name;
    juce::StringArray categoryPath;
    int numPoints = 0;
    juce::Array<PresetState> states;
    juce::var modulation;
};

} // namespace Vorq
