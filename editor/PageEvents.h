#pragma once

#include "core/VorqAudioProcessor.h"

#include <functional>

namespace Vorq
{

// Assembles the page events of one editor tick from the processor's live state.
// The caller decides what an emit does (the browser drops it while hidden); the
// steps around each emit run the same either way, so nothing that happened while
// the page could not see it is replayed later.
//
// Message thread only. The band-snapshot and spectrum locks are tried once and
// held only while copying into buffers kept here, so a tick never waits for the
// audio thread and, once warmed up, does not allocate under a lock.
class PageEvents
{
public:
    using Emit = std::function<void (const juce::Identifier& event, const juce::var& payload)>;

    PageEvents();

    void tick (VorqAudioProcessor& processor, const Emit& emit);

    static juce::var bandPointsToVar (const juce::Array<EQPoint>& points);
    static juce::var spectraToVar (const VorqAudioProcessor::SpectrumLevels& input,
                                   const VorqAudioProcessor::SpectrumLevels& output);

    static inline const juce::Identifier backendLog { "backendLog" }, interpolatedState { "interpolatedState" },
                                         presetChanged { "presetChanged" }, spectrumData { "spectrumData" },
                                         limiterActive { "limiterActive" }, bypassActive { "bypassActive" };

private:
    juce::Array<EQPoint> snapshotCopy;
    VorqAudioProcessor::SpectrumLevels inputLevels {}, outputLevels {};
};

} // namespace Vorq
