#pragma once

#include "modulation/ModulationManager.h"
#include "modulation/StepSequencerInfo.h"
#include "text/JsonKeyLimits.h"

namespace Vorq
{

// A look at a modulation state's JSON text before it is parsed, in one pass and in time linear
// in its length, without building anything: a state past the limits is refused before a single
// modulator of it is built. The counts are those ModulationManager::fromVar checks (modulators
// of each kind, targets of each modulator), so a refusal reads the same as its own.
//
// It also refuses text that holds more values than any state within the limits could (JUCE's
// parser builds every value), and text whose keys are past JsonKeyLimits for the state's keys.
// Text that is no JSON passes: the parser decides about it.
struct ModulationStateScan
{
    // Objects, arrays, numbers, strings and literals (keys aside) in the largest state the limits
    // admit: each modulator with all its keys and a full target list, each step sequencer with
    // its 32 steps and each MSEG with all its points.
    static constexpr int largestStateValues =
        1 + 4                                                                          // root and lists
        + ModulationManager::maximumLfos * (1 + 10)
        + ModulationManager::maximumEnvelopeFollowers * (1 + 11)
        + ModulationManager::maximumStepSequencers * (1 + 8 + maximumStepCount)
        + ModulationManager::maximumMsegs * (1 + 9 + ModulationManager::maximumMsegPoints * (1 + 4))
        + (ModulationManager::maximumLfos + ModulationManager::maximumEnvelopeFollowers
           + ModulationManager::maximumStepSequencers + ModulationManager::maximumMsegs)
              * ModulationManager::maximumTargetsPerModulator * (1 + 2);

    // Twice that leaves room for keys a later version adds; nothing the module wrote comes near.
    static constexpr int maximumValues = 2 * largestStateValues;

    static constexpr int maximumUnknownKeys = JsonKeyLimits::maximumUnknownKeys;

    // Empty when the text may be parsed; else why it is refused, for the backend log.
    static juce::String refusalOf (const juce::String& jsonText);
};

} // namespace Vorq
