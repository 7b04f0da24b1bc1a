#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// The page's own script errors, handed to the module's crash reporter. Needs
// nothing of the processor: the reporter is the module's.
juce::var reportJsError (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
