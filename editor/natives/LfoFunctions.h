#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// The page's LFO functions ("modulator" without a kind means an LFO). Each checks its argument
// count first and replies false (void for the live-value getter) to a shorter list.
juce::var addModulator (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeModulator (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setModulatorConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addModulatorTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeModulatorTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setModulatorTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getModulatorLfoValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
