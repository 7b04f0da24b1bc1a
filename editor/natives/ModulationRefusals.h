#pragma once

#include "modulation/ModulationManager.h"

#include <juce_core/juce_core.h>

namespace Vorq::ModulationRefusals
{

// Backend log lines for the adds the manager refuses at its limits; the page gets false.
inline juce::String modulatorLine (const char* kind, int limit)
{
    return juce::String ("Refused to add ") + kind + ": the limit is " + juce::String (limit);
}

inline juce::String targetLine (const juce::String& targetId, const char* kind, int id)
{
    return "Refused to add target " + targetId + " to " + kind + " " + juce::String (id) + ": the limit is "
           + juce::String (ModulationManager::maximumTargetsPerModulator) + " targets";
}

} // namespace Vorq::ModulationRefusals
