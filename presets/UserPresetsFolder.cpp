#include "presets/PresetManager.h"

#include "platform/Platform.h"

namespace Vorq
{

juce::File PresetManager::getUserPresetsFolder()
{
    return userPresetsFolderIn (Platform::getUserApplicationDataFolder());
}

juce::File PresetManager::userPresetsFolderIn (const juce::File& applicationDataFolder)
{
    // A child of an empty juce::File is a folder below the root.
    if (applicationDataFolder == juce::File())
        return {};
    return applicationDataFolder.getChildFile ("Vorq").getChildFile ("User Presets");
}

} // namespace Vorq
