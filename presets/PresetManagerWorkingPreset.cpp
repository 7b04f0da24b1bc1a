#include "presets/PresetManager.h"

#if VORQ_EDITION_PRO

#include "platform/ConfinedFolder.h"
#include "presets/PresetDocumentName.h"
#include "presets/TextFileReplacement.h"
#include "presets/UserPresetPaths.h"
#include "presets/WrittenFileRemoval.h"

#include <climits>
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

    // The name of the preset a file's bytes hold; none when they hold no preset document.
    std::optional<juce::String> presetNameIn (const juce::MemoryBlock& bytes)
    {
        return PresetDocumentName::read (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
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
    workingPresetFileWritten.reset();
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
    workingPresetFileWritten.reset();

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
    workingPresetFileWritten.reset();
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

PresetManager::TargetCheck PresetManager::checkTarget (const Platform::ConfinedFolder& folder, const juce::String& fileName) const
{
    // Nothing there, or no regular file: a link is replaced, never written through.
    if (! folder.regularFileId (fileName).has_value())
        return {};

    // Read once: the file judged here is the one the save may replace, as it
    // is now, and nothing put there later.
    const auto& written = workingPresetFileWritten;
    const auto ownBytes = written.has_value() ? written->version.bytes.getSize() : 0;
    auto found = folder.readVersion (fileName, std::max (maxInspectedFileBytes, ownBytes));

    if (found.has_value() && written.has_value() && folder.getId() == written->folder
        && found->stamp == written->version.stamp && found->bytes == written->version.bytes)
        return { std::nullopt, std::move (found) };

    // Saving a preset of the same name again replaces its own file.
    const auto heldName = found.has_value() && found->bytes.getSize() <= maxInspectedFileBytes ? presetNameIn (found->bytes)
                                                                                                : std::nullopt;
    if (heldName == workingPreset.name)
        return { std::nullopt, std::move (found) };

    if (heldName.has_value())
        return { fileName + " holds the preset \"" + *heldName + "\", whose name gives the same file name; it is kept: choose another name", {} };
    return { fileName + " already exists and holds no preset named \"" + workingPreset.name + "\"; it is kept: choose another name", {} };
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

    const auto fileName = fileNameFor (workingPreset.name);
    if (fileName.getNumBytesAsUTF8() > (size_t) NAME_MAX)
        return juce::Result::fail (juce::String (nameTooLongMessage) + ": a file name has at most " + juce::String (NAME_MAX)
                                   + " bytes, this one would have " + juce::String (fileName.getNumBytesAsUTF8()));

    // Opened level by level without following links, so nothing below is
    // written or removed anywhere a link leads, even one placed meanwhile.
    Platform::ConfinedFolder folder (userFolder, *pieces);
    if (folder.getStatus() == Platform::ConfinedFolder::Status::leavesRoot)
        return juce::Result::fail (invalidCategoryPathMessage);
    if (folder.getStatus() != Platform::ConfinedFolder::Status::opened)
        return juce::Result::fail ("Failed to create directory: " + folder.getError());

    // Two names can give one file name: a user's other preset is never replaced.
    const auto target = checkTarget (folder, fileName);
    if (target.refusal.has_value())
    {
        folder.removeCreatedFolders();
        return juce::Result::fail (*target.refusal);
    }

    workingPreset.categoryPath.clear();
    workingPreset.categoryPath.addTokens (categoryPath, "/\\", {});

    // Whatever is put at the target while this save writes (another
    // instance's save, the user's own file) stays: only what was checked goes.
    auto written = replaceFileWithText (folder, fileName, presetToJson (workingPreset), target.found);
    if (written.outcome != TextFileWrite::Outcome::written)
    {
        // A failed save leaves the folder tree as it found it.
        folder.removeCreatedFolders();
        if (written.outcome == TextFileWrite::Outcome::nameTooLong)
            return juce::Result::fail (juce::String (nameTooLongMessage) + " for this folder: the file's path or name would be longer than the system allows");
        return juce::Result::fail ("Failed to write preset file");
    }

    // The previous version goes only once the new one is safely written, so a
    // failed save never leaves the preset in neither file nor list. Only the
    // file this working preset wrote itself goes, and only as it wrote it: a
    // file of the earlier name put there since, or written into since, is
    // someone else's (another instance's save of that name, the user's own),
    // even when it holds the same bytes.
    const auto folderId = folder.getId().value_or (Platform::ConfinedFolder::FileId {});
    if (workingPresetFileWritten.has_value() && workingPresetFileWritten->folder == folderId
        && workingPresetFileWritten->fileName != fileName)
        removeWrittenFile (folder, workingPresetFileWritten->fileName.toStdString(), workingPresetFileWritten->version);

    if (workingPresetOriginalName.isNotEmpty() && workingPresetOriginalName != workingPreset.name)
        removeFirstPresetNamed (workingPresetOriginalName);

    workingPresetFileWritten = WrittenFile { folderId, fileName, std::move (written.version) };
    workingPresetOriginalName = workingPreset.name;
    return juce::Result::ok();
}

} // namespace Vorq

#endif
