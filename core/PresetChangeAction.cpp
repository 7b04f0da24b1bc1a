/*
 * Makes a preset switch undoable by calling the processor's applyPreset with the new name on
 * perform and the old name on undo; each action counts as one unit and is never merged.
 */
#include "core/PresetChangeAction.h"

#include "core/VorqAudioProcessor.h"

namespace Vorq
{

PresetChangeAction::PresetChangeAction (VorqAudioProcessor& p, juce::String oldName, juce::String newName)
    : processor (p), oldPresetName (std::move (oldName)), newPresetName (std::move (newName))
{
}

bool PresetChangeAction::perform()
{
    processor.applyPreset (newPresetName);
    return true;
}

bool PresetChangeAction::undo()
{
    processor.applyPreset (oldPresetName);
    return true;
}

int PresetChangeAction::getSizeInUnits() { return 1; }

juce::UndoableAction* PresetChangeAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }

} // namespace Vorq
