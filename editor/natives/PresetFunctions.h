#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// Handlers of the page's preset functions: plain functions of the processor and
// the page's argument list, returning the reply. The browser maps names to them.
juce::var getPresetNames (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getCurrentPresetName (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getCurrentPresetData (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var loadPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var rescanPresets (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
