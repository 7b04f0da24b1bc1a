// Input: a preset document's text. Both readers of one take it:
// - the document parser (factory presets and the page's preset data): a
//   document it reads must read back the same once written again;
// - the reader a save uses to learn whose preset a user's file holds: the
//   input is that file, and the working preset's save must keep it unless it
//   holds this very preset. The working preset takes the document's own name
//   where the parser finds one, so that saves replace as well as refuse. That
//   reader takes the name from the guard's walk instead of the parser's tree:
//   it must find the very name the parser gives.

#include "FuzzSupport.h"

#include "presets/PresetDocumentGuard.h"
#include "presets/PresetDocumentName.h"
#include "presets/PresetManager.h"
#include "presets/UserPresetPaths.h"

#include <cstring>
#include <optional>

namespace
{
    Vorq::PresetManager* manager = nullptr;
    juce::File userFolder;

    struct FileRemoval
    {
        juce::File file;
        ~FileRemoval() { file.deleteFile(); }
    };

    void expectDocumentReadsBackTheSame (const Vorq::Preset& preset)
    {
        const auto written = Vorq::PresetManager::presetToJson (preset);
        const auto reread = Vorq::PresetManager::parsePresetJson (written);
        if (! reread.has_value())
            VorqFuzz::fail ("a preset the parser read cannot be read once written", written);

        auto withCategory = *reread;
        withCategory.categoryPath = preset.categoryPath;
        const auto rewritten = Vorq::PresetManager::presetToJson (withCategory);
        if (rewritten != written)
            VorqFuzz::fail ("a written preset reads back as another", VorqFuzz::describeDifference (written, rewritten));
    }

    void expectTheNameTheParserGives (const juce::String& text)
    {
        std::optional<juce::String> parsersName;
        if (Vorq::PresetDocumentGuard::isSafeToParse (text))
            if (const auto name = juce::JSON::parse (text).getProperty ("preset", {}).getProperty ("name", {}); name.isString())
                parsersName = name.toString();

        if (const auto walked = Vorq::PresetDocumentName::read (text); walked != parsersName)
            VorqFuzz::fail ("the name read from the walk is not the one the parser gives",
                            "walk: " + walked.value_or ("(none)") + "\nparser: " + parsersName.value_or ("(none)"));
    }

    bool holdsExactly (const juce::File& file, const std::uint8_t* data, std::size_t size)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) && bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0);
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    manager = new Vorq::PresetManager();
    userFolder = Vorq::PresetManager::getUserPresetsFolder().getChildFile ("User");
    if (! userFolder.createDirectory())
        VorqFuzz::fail ("the user presets folder could not be made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = VorqFuzz::textOf (data, size);
    const auto parsed = Vorq::PresetManager::parsePresetJson (text);
    if (parsed.has_value())
        expectDocumentReadsBackTheSame (*parsed);
    expectTheNameTheParserGives (text);

    // The user's file sits where the save writes, its bytes exactly as given.
    auto name = parsed.has_value() && parsed->name.isNotEmpty() ? parsed->name : juce::String ("Fuzz");
    auto userFile = Vorq::UserPresetPaths::fileIn (userFolder, Vorq::PresetManager::sanitiseFileName (name) + ".json");
    if (! VorqFuzz::writeFile (userFile, data, size))
    {
        // A name no file can have: the save refuses it before reading anything.
        name = "Fuzz";
        userFile = userFolder.getChildFile ("Fuzz.json");
        if (! VorqFuzz::writeFile (userFile, data, size))
            VorqFuzz::fail ("the user's file could not be written");
    }
    const FileRemoval removal { userFile };
    manager->createWorkingPreset (name, 4);

    const auto result = manager->saveWorkingPreset ("User");
    if (result.failed())
    {
        if (! holdsExactly (userFile, data, size))
            VorqFuzz::fail ("a save that was refused changed the user's file", result.getErrorMessage());
        return 0;
    }

    // Replaced: the file must have held this very preset.
    if (! parsed.has_value() || parsed->name != name)
        VorqFuzz::fail ("a save replaced a file that holds no preset of its name");
    return 0;
}
