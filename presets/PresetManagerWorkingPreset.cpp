#include "presets/PresetManager.h"

#if VORQ_EDITION_PRO

#include "platform/ConfinedFolder.h"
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
    const auto pieces = UserPresetPaths::categoryPieces (categoryPath);
    if (! pieces.has_value() || ! UserPresetPaths::categoryFolder (userFolder, categoryPath).has_value())
        return juce::Result::fail (invalidCategoryPathMessage);

    // Opened level by level without following links, so nothing below is
    // written or removed anywhere a link leads, even one placed meanwhile.
    Platform::ConfinedFolder folder (userFolder, *pieces);
    if (folder.getStatus() == Platform::ConfinedFolder::Status::leavesRoot)
        return juce::Result::fail (invalidCategoryPathMessage);
    if (folder.getStatus() != Platform::ConfinedFolder::Status::opened)
        return juce::Result::fail ("Failed to create directory: " + folder.getError());

    workingPreset.categoryPath.clear();
    workingPreset.categoryPath.addTokens (categoryPath, "/\\", {});

    const auto fileName = fileNameFor (workingPreset.name);
    if (! replaceFileWithText (folder, fileName, presetToJson (workingPreset)))
    {
        // A failed save leaves the folder tree as it found it.
        folder.removeCreatedFolders();
        return juce::Result::fail ("Failed to write preset file");
    }

    // The previous version goes only once the new one is safely written, so a
    // failed save never leaves the preset in neither file nor list.
    if (workingPresetOriginalName.isNotEmpty() && workingPresetOriginalName != workingPreset.name)
    {
        const auto previousName = fileNameFor (workingPresetOriginalName);
        if (previousName != fileName)
            folder.removeFile (previousName);
        removeFirstPresetNamed (workingPresetOriginalName);
    }

    workingPresetOriginalName = workingPreset.name;
    return juce::Result::ok();
}

} // namespace Vorq

#endif
