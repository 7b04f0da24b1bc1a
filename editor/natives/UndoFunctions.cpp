#include "editor/natives/UndoFunctions.h"

#include "core/VorqAudioProcessor.h"

namespace Vorq
{

// The history is shared with the host's state save, which writes pending
// parameter values into it from the host's thread: every use holds the page-state mutex.

juce::var undo (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    return processor.undoManager.undo();
}

juce::var redo (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    return processor.undoManager.redo();
}

juce::var getUndoRedoState (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    bool canUndo = false, canRedo = false;
    {
        const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
        canUndo = processor.undoManager.canUndo();
        canRedo = processor.undoManager.canRedo();
    }

    auto* state = new juce::DynamicObject();
    state->setProperty ("canUndo", canUndo);
    state->setProperty ("canRedo", canRedo);
    return state;
}

} // namespace Vorq
