#pragma once

#include "presets/Preset.h"

#include <optional>

namespace Vorq
{

// The preset library of one processor and the preset JSON document.
class PresetManager
{
public:
    PresetManager() = default;

    // Reads a preset document; nothing when the text is not one. Hostile text
    // (deep nesting, overlong numbers) also gives nothing instead of reaching the parser.
    static std::optional<Preset> parsePresetJson (const juce::String& jsonText);
    static juce::String presetToJson (const Preset& preset);

    // Fills the list from the compiled-in factory documents, in resource order.
    void loadFactoryPresets();
    static juce::StringArray categoryPathFromFileName (const juce::String& fileName);

    // Exact, case-sensitive names; the first of equal names wins.
    const Preset* findPreset (const juce::String& name) const;
    juce::String getPresetJson (const juce::String& name) const;

    // "Vorq/User Presets" in the user's application-data folder; nothing is
    // created. Empty when that folder is unknown, so nothing is ever made
    // below the root or the working directory.
    static juce::File getUserPresetsFolder();
    static juce::File userPresetsFolderIn (const juce::File& applicationDataFolder);

    juce::Array<Preset> presets;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Vorq
