#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// One routing of a modulator. Only "morph", "gain", "q" and "drive" act; other ids are kept as given.
struct ModulationTarget
{
    juce::String targetId;
    float depth = 0.0f;

    bool operator== (const ModulationTarget&) const = default;
};

} // namespace Vorq
