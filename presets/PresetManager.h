#pragma once

#include "presets/Preset.h"

#if VORQ_EDITION_PRO
 #include "platform/ConfinedFolder.h"
#endif

#include <functional>
#include <optional>

namespace Vorq
{

// The preset library of one processor and the preset JSON document.
class PresetManager
{
public:
    PresetManager() = default;

    // Reads a preset document; nothing when the text is not one. Hostile text
    // (deep nesting, overlong numbers, keys past JsonKeyLimits) also gives
    // nothing instead of reaching the parser.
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

    // Runs every removal from the list. Whoever holds pointers into the list
    // (the processor) installs one, lets go of them, runs the change and finds
    // its preset again afterwards; without a guard the change just runs.
    std::function<void (const std::function<void()>& change)> listChangeGuard;

    // Removes the first preset of exactly this name; false when there is none.
    bool removeFirstPresetNamed (const juce::String& name);

#if VORQ_EDITION_PRO
    //==========================================================================
    // The preset editor's working preset (message thread only). Readers on
    // other threads never see it: the processor publishes copies of it.
    void createWorkingPreset (const juce::String& name, int numPoints);
    void beginEditingPreset (const Preset* source);
    bool moveWorkingPresetState (int fromIndex, int toIndex);
    // Leaves no working preset behind.
    void discardWorkingPreset();

    static juce::String sanitiseFileName (const juce::String& name);
    // The file a save with this category path writes; an empty path without a
    // working preset or for a category path that would leave the folder.
    juce::File getWorkingPresetFile (const juce::String& categoryPath) const;
    juce::Result saveWorkingPreset (const juce::String& categoryPath);

    static constexpr const char* invalidCategoryPathMessage = "Invalid category path";
    // Every failure for a name whose file name or path is too long starts so.
    static constexpr const char* nameTooLongMessage = "Preset name is too long";
    // A file already at a save's target is read to find whose preset it holds
    // up to this size: every modulator at its limits takes about 0.85 MB,
    // each state of 16 points about 2.5 kB, so this holds hundreds of states.
    // A larger file counts as holding no preset of this name, unread. Reading
    // one of this size holds the message thread a few tens of milliseconds at
    // most, whatever its shape.
    static constexpr size_t maxInspectedFileBytes = 2 * 1024 * 1024;
#endif

    Preset workingPreset;
    juce::String workingPresetOriginalName;
    bool hasWorkingPreset = false;

private:
#if VORQ_EDITION_PRO
    // The file this working preset last wrote: the only file a rename may
    // remove, and one it may always replace, while it is still that file as
    // written.
    struct WrittenFile
    {
        Platform::ConfinedFolder::FileId folder;
        juce::String fileName;
        Platform::ConfinedFolder::FileVersion version;
    };
    std::optional<WrittenFile> workingPresetFileWritten;

    // What a save found at its target: why this working preset must not
    // replace it, or else what it may replace (none: no regular file).
    struct TargetCheck
    {
        std::optional<juce::String> refusal;
        std::optional<Platform::ConfinedFolder::FileVersion> found;
    };
    TargetCheck checkTarget (const Platform::ConfinedFolder& folder, const juce::String& fileName) const;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Vorq
