#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// The page's view over every modulator kind at once: the flat list it draws from, whether a
// control is modulated, and the four summed offsets.
juce::var getModulators (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var hasModulatorsFor (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getModulationOffsets (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
