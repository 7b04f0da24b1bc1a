#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Vorq
{

class VorqAudioProcessor;

// One preset load in the processor's undo history; never merged with another.
class PresetChangeAction final : public juce::UndoableAction
{
public:
    PresetChangeAction (VorqAudioProcessor& processor, juce::String oldPresetName, juce::String newPresetName);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

private:
    VorqAudioProcessor& processor;
    juce::String oldPresetName, newPresetName;
};

} // namespace Vorq
