/*
 * Keeps the preset list. loadFactoryPresets parses each compiled-in JSON resource and gives it a
 * category path derived from its file name. Lookups scan the list in order for an exact name. A
 * removal runs through listChangeGuard when one is installed, so holders of pointers into the list
 * can let go first.
 */
#include "presets/PresetManager.h"

#include "platform/Platform.h"

#include <BinaryData.h>

namespace Vorq
{

void PresetManager::loadFactoryPresets()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        // The check is case-sensitive: only resources whose original name ends exactly in ".json"
        // are read.
        if (! fileName.endsWith (".json"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr)
            continue;

        const auto text = juce::String::fromUTF8 (data, size);
        const auto categoryPath = categoryPathFromFileName (fileName);

        // A resource that does not parse is skipped without notice; the others keep resource
        // order.
        auto preset = parsePresetJson (text);
        if (! preset.has_value())
            continue;

        preset->categoryPath = categoryPath;
        presets.add (std::move (*preset));
    }
}

juce::StringArray PresetManager::categoryPathFromFileName (const juce::String& fileName)
{
    const auto extension = fileName.lastIndexOfIgnoreCase (".json");
    const auto stem = extension >= 0 ? fileName.substring (0, extension) : fileName;

    juce::StringArray parts;
    for (int start = 0;;)
    {
        // The stem is split on "--". For example, "Bass--Warm--Deep Sub.json" gives Bass, Warm and
        // Deep Sub, and after the last part is dropped, the path is Bass/Warm.
        const auto separator = stem.indexOf (start, "--");
        if (separator < 0)
        {
            parts.add (stem.substring (start));
            break;
        }

        parts.add (stem.substring (start, separator));
        start = separator + 2;
    }

    // A name without "--", such as "Init.json", yields one part and goes to "General".
    if (parts.size() < 2)
        return { "General" };

    // The last part names the file, not a category.
    parts.remove (parts.size() - 1);
    return parts;
}

const Preset* PresetManager::findPreset (const juce::String& name) const
{
    for (const auto& preset : presets)
        if (preset.name == name)
            return &preset;

    return nullptr;
}

bool PresetManager::removeFirstPresetNamed (const juce::String& name)
{
    for (int i = 0; i < presets.size(); ++i)
    {
        if (presets.getReference (i).name != name)
            continue;

        // Handed to the guard so that it runs the change itself; the return that follows means at
        // most the first match is removed.
        const auto remove = [this, i] { presets.remove (i); };
        if (listChangeGuard)
            listChangeGuard (remove);
        else
            remove();
        return true;
    }
    return false;
}

juce::String PresetManager::getPresetJson (const juce::String& name) const
{
    if (const auto* preset = findPreset (name))
        return presetToJson (*preset);

    // Unknown names give "{}", which holds no "preset" object, so parsePresetJson reads nothing
    // from it.
    return "{}";
}

} // namespace Vorq
