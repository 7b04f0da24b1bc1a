#include "presets/PresetManager.h"

#if VORQ_EDITION_PRO

#include "presets/TextFileReplacement.h"
#include "presets/UserPresetPaths.h"

#include <cmath>

namespace Vorq
{

namespace
{
    const juce::String editedSuffix (" (edited)");

    juce::String fileNameFor (const juce::String& presetName)
    {
        return PresetManager::sanitiseFileName (presetName) + ".json";
    }
} // namespace

void PresetManager::createWorkingPreset (const juce::String& name, int numPoints)
{
    workingPreset.name = name;
    workingPreset.numPoints = numPoints;
    workingPreset.categoryPath = juce::StringArray { "User" };

    // Evenly spaced on a log scale from 50 Hz to 12 kHz, computed in single precision.
    PresetState state;
    for (int i = 0; i < numPoints; ++i)
    {
        const float exponent = (float) i / (float) std::max (numPoints - 1, 1);
        state.add (EQPoint { 50.0f * std::pow (240.0f, exponent), 1.0f, 0.0f, 0.0f, SaturationType::none });
    }

    workingPreset.states.clearQuick();
    workingPreset.states.add (state);
    workingPreset.states.add (state);

    hasWorkingPreset = true;
    workingPresetOriginalName = name;
}

void PresetManager::beginEditingPreset (const Preset* source)
{
    if (source == nullptr)
        return;

    workingPreset.name = source->name;
    workingPreset.numPoints = source->numPoints;
    workingPreset.states = source->states;
    workingPreset.modulation = source->modulation;

    hasWorkingPreset = true;
    workingPresetOriginalName = source->name;

    if (! workingPreset.name.endsWith (editedSuffix))
        workingPreset.name << editedSuffix;
    workingPreset.categoryPath = juce::StringArray { "User" };
}

bool PresetManager::moveWorkingPresetState (int fromIndex, int toIndex)
{
    const int count = workingPreset.states.size();
    if (! hasWorkingPreset || ! juce::isPositiveAndBelow (fromIndex, count) || ! juce::isPositiveAndBelow (toIndex, count))
        return false;

    if (fromIndex != toIndex)
        workingPreset.states.move (fromIndex, toIndex);
    return true;
}

void PresetManager::discardWorkingPreset()
{
    workingPreset = Preset();
    workingPresetOriginalName = {};
    hasWorkingPreset = false;
}

juce::String PresetManager::sanitiseFileName (const juce::String& name)
{
    return name.replaceCharacters (" /\\:*?\"<>|", "----------");
}

juce::File PresetManager::getWorkingPresetFile (const juce::String& categoryPath) const
{
    if (! hasWorkingPreset)
        return {};

    const auto folder = UserPresetPaths::categoryFolder (getUserPresetsFolder(), categoryPath);
    if (! folder.has_value())
        return {};
    return UserPresetPaths::fileIn (*folder, fileNameFor (workingPreset.name));
}

juce::Result PresetManager::saveWorkingPreset (const juce::String& categoryPath)
{
    if (! hasWorkingPreset)
        return juce::Result::fail ("No working preset to save");
    if (workingPreset.name.isEmpty())
        return juce::Result::fail ("Preset name cannot be empty");

    // Without an application-data folder there is nowhere safe to write.
    const auto userFolder = getUserPresetsFolder();
    if (userFolder == juce::File())
        return juce::Result::fail ("Failed to create directory: the user's application-data folder is unknown");

    // The page chooses the category path: it may only name folders below ours.
    const auto folder = UserPresetPaths::categoryFolder (userFolder, categoryPath);
    if (! folder.has_value())
        return juce::Result::fail (invalidCategoryPathMessage);

    if (! folder->isDirectory())
    {
        const auto created = folder->createDirectory();
        if (created.failed())
            return juce::Result::fail ("Failed to create directory: " + created.getErrorMessage());
    }

    workingPreset.categoryPath.clear();
    workingPreset.categoryPath.addTokens (categoryPath, "/\\", {});

    const auto target = UserPresetPaths::fileIn (*folder, fileNameFor (workingPreset.name));
    const bool renamed = workingPresetOriginalName.isNotEmpty() && workingPresetOriginalName != workingPreset.name;
    if (renamed)
        removeFirstPresetNamed (workingPresetOriginalName);

    if (! replaceFileWithText (target, presetToJson (workingPreset)))
        return juce::Result::fail ("Failed to write preset file");

    // The previous version's file goes only once the new one is safely written,
    // so a failed save never leaves the preset in neither file.
    if (renamed)
    {
        const auto previous = UserPresetPaths::fileIn (*folder, fileNameFor (workingPresetOriginalName));
        if (previous != target && previous.existsAsFile())
            previous.deleteFile();
    }

    workingPresetOriginalName = workingPreset.name;
    return juce::Result::ok();
}

} // namespace Vorq

#endif
