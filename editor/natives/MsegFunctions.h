/*
 * Declares the page's MSEG handlers as free functions that take the processor and the page's
 * argument list and return the reply as a juce::var.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// A forward declaration is enough because the processor appears here only by reference.
class VorqAudioProcessor;

// The page's MSEG functions: settings, the breakpoint list, routing and the live position.
juce::var addMSEG (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeMSEG (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setMSEGConfig (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
// Takes the MSEG id and then one array of point objects, whereas addMSEGPoint takes the id and a
// point's four fields as separate arguments.
juce::var setMSEGPoints (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var updateMSEGPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addMSEGTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeMSEGTarget (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setMSEGTargetDepth (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getMSEGValue (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
