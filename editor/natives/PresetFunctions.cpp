#include "editor/natives/PresetFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "presets/PresetChangeAction.h"

namespace Vorq
{

juce::var loadPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return R"({"error": "No preset name provided"})";

    const auto name = args[0].toString();
    auto& history = processor.undoManager;
    history.beginNewTransaction();
    history.perform (new PresetChangeAction (processor, processor.currentPresetName, name), "Load Preset");

    const auto* preset = processor.presetManager.findPreset (name);
    return preset != nullptr ? PresetManager::presetToJson (*preset) : juce::String ("{}");
}

} // namespace Vorq
