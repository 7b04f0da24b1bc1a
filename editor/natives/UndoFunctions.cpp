#include "editor/natives/UndoFunctions.h"

#include "core/VorqAudioProcessor.h"

namespace Vorq
{

// The history is shared with the host's state save, which writes pending
// parameter values into it from the host's thread: every use holds the page-state mutex.
// Parameter values the state tree has not taken in yet (it does so on a timer)
// enter the history first, so undo acts on the gesture the user just made.

namespace
{
    void writePendingValues (VorqAudioProcessor& processor)
    {
        processor.parameterState.copyState();
    }
}

juce::var undo (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    writePendingValues (processor);
    return processor.undoManager.undo();
}

juce::var redo (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    writePendingValues (processor);
    return processor.undoManager.redo();
}

juce::var getUndoRedoState (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    bool canUndo = false, canRedo = false;
    {
        const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
        writePendingValues (processor);
        canUndo = processor.undoManager.canUndo();
        canRedo = processor.undoManager.canRedo();
    }

    auto* state = new juce::DynamicObject();
    state->setProperty ("canUndo", canUndo);
    state->setProperty ("canRedo", canRedo);
    return state;
}

} // namespace Vorq
