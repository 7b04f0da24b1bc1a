#pragma once

#include "modulation/ModulationManager.h"
#include "modulation/ModulationStateKeys.h"

namespace Vorq::ModulationStateLimits
{

// The four kinds as a state lists them, with their limits; a bare array is a list of LFOs.
struct Kind
{
    const juce::Identifier& key;
    const char* name;
    int limit;
};

inline const Kind kinds[] { { ModulationStateKeys::lfos, "LFOs", ModulationManager::maximumLfos },
                            { ModulationStateKeys::envelopeFollowers, "envelope followers", ModulationManager::maximumEnvelopeFollowers },
                            { ModulationStateKeys::stepSequencers, "step sequencers", ModulationManager::maximumStepSequencers },
                            { ModulationStateKeys::msegs, "MSEGs", ModulationManager::maximumMsegs } };

// What a refusal says, for the backend log.
inline juce::String tooMany (const Kind& kind, int count)
{
    return juce::String (count) + " " + kind.name + ", at most " + juce::String (kind.limit);
}

inline juce::String tooManyTargets (const Kind& kind, int count)
{
    return juce::String (kind.name) + " with " + juce::String (count) + " targets, at most "
           + juce::String (ModulationManager::maximumTargetsPerModulator) + " each";
}

} // namespace Vorq::ModulationStateLimits
