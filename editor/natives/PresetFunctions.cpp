#include "editor/natives/PresetFunctions.h"

#include "core/PresetChangeAction.h"
#include "core/VorqAudioProcessor.h"

namespace Vorq
{

juce::var getPresetNames (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    juce::Array<juce::var> entries;
    for (const auto& preset : processor.presetManager.presets)
    {
        juce::Array<juce::var> categoryPath;
        for (const auto& category : preset.categoryPath)
            categoryPath.add (category);

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", preset.name);
        entry->setProperty ("categoryPath", categoryPath);
        entries.add (entry);
    }
    return entries;
}

juce::var getCurrentPresetName (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    return processor.getCurrentPresetName();
}

juce::var getCurrentPresetData (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto name = processor.getCurrentPresetName();
    if (name.isEmpty())
        return {};
    return processor.presetManager.getPresetJson (name);
}

juce::var loadPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return R"({"error": "No preset name provided"})";

    const auto name = args[0].toString();
    {
        const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
        auto& history = processor.undoManager;

        // Parameter values not yet written to the state tree enter the history
        // now, before the switch, in the order they happened.
        processor.parameterState.copyState();

        history.beginNewTransaction();
        history.perform (new PresetChangeAction (processor, processor.currentPresetName, name), "Load Preset");
        // Closed at once: host and automation changes written later start a
        // step of their own instead of joining the switch and being undone with it.
        history.beginNewTransaction();
    }

    const auto* preset = processor.presetManager.findPreset (name);
    return preset != nullptr ? PresetManager::presetToJson (*preset) : juce::String ("{}");
}

juce::var rescanPresets (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    // Only the factory presets are listed and they cannot change: nothing is re-read.
    processor.addBackendLog ("Presets rescanned");
    return getPresetNames (processor, args);
}

} // namespace Vorq
