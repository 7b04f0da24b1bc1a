#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// Handlers of the page's undo and redo, over the processor's one history of
// parameter gestures and preset loads. Message thread; each returns its reply.
juce::var undo (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var redo (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getUndoRedoState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

} // namespace Vorq
