/*
 * Declares the handlers for the page's step-sequencer calls. Each one takes the processor and the
 * page's argument list and returns its reply as a juce::var, so every entry in this file has the
 * same shape.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// A forward declaration is enough here because the handlers take the processor only by reference.
class VorqAudioProcessor;

// The page's step-sequencer functions. The step-value getter answers 0.5, the default step,
// whenever it cannot read one.
juce::var addStepSequencer (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeStepSequencer (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setStepSequencerConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setStepSequencerStepValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getStepSequencerStepValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addStepSequencerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeStepSequencerTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setStepSequencerTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getStepSequencerValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
