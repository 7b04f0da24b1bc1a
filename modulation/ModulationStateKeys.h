/*
 * Names every key of the modulation state object as shared juce::Identifier constants: the four
 * kind lists at the root, the settings of each modulator kind, target fields and MSEG point
 * fields. Being inline variables, each key is one object across all translation units. The `all`
 * array gathers their addresses so ModulationStateScan can build its set of known keys and tell
 * them apart from unknown ones.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace Vorq::ModulationStateKeys
{

// Every key of the modulation state object, as written and read.
inline const juce::Identifier lfos { "lfos" }, envelopeFollowers { "envelopeFollowers" },
    stepSequencers { "stepSequencers" }, msegs { "msegs" };
inline const juce::Identifier id { "id" }, targets { "targets" }, targetId { "targetId" }, depth { "depth" },
    enabled { "enabled" }, syncedNoteValue { "syncedNoteValue" }, transportSync { "transportSync" };
inline const juce::Identifier rate { "rate" }, rateMode { "rateMode" }, waveform { "waveform" },
    barCount { "barCount" }, phaseOffset { "phaseOffset" };
inline const juce::Identifier attackMs { "attackMs" }, releaseMs { "releaseMs" }, sensitivity { "sensitivity" },
    detectionMode { "detectionMode" }, audioSource { "audioSource" }, filterEnabled { "filterEnabled" },
    filterType { "filterType" }, filterFrequency { "filterFrequency" };
inline const juce::Identifier stepCount { "stepCount" }, glide { "glide" }, stepValues { "stepValues" };
inline const juce::Identifier durationMs { "durationMs" }, tempoSync { "tempoSync" }, loopMode { "loopMode" },
    points { "points" }, time { "time" }, value { "value" }, curveType { "curveType" },
    curveTension { "curveTension" };

// A key declared above but left out of this list counts as unknown under JsonKeyLimits when state
// text is scanned, so a state that uses it heavily could be refused.
inline const juce::Identifier* const all[] {
    &lfos, &envelopeFollowers, &stepSequencers, &msegs, &id, &targets, &targetId, &depth, &enabled,
    &syncedNoteValue, &transportSync, &rate, &rateMode, &waveform, &barCount, &phaseOffset, &attackMs,
    &releaseMs, &sensitivity, &detectionMode, &audioSource, &filterEnabled, &filterType, &filterFrequency,
    &stepCount, &glide, &stepValues, &durationMs, &tempoSync, &loopMode, &points, &time, &value, &curveType,
    &curveTension
};

} // namespace Vorq::ModulationStateKeys
