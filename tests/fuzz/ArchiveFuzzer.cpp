// Input: a zip archive, served as the page archive in the module's asset
// folder. The page's files are asked for as the browser asks: every entry the
// archive names, the page itself, the spectrum data and paths no page asks
// for. A browser's request is valid UTF-8: an entry name that is not is asked
// for by the characters JUCE reads in it, which the name compares equal to.
// No answer may exceed the size bound set for entries.

#include "FuzzSupport.h"

#include "editor/FrontEndAssets.h"

namespace
{
    juce::File assetFolder, archiveFile;

    const char* const fixedPaths[] {
        "/", "/index.html", "/spectrumData.json", "/data.txt", "/app.js", "/styles.css", "", "index.html", "//",
        "/assets/", "/a\\b.js", "/../index.html", "/./index.html", "/INDEX.HTML", "/index.html/", "/\xc3\xa9.js",
    };

    // The name as a page would ask for it: the characters JUCE reads in it (a
    // cut or overlong sequence reads as some character, or ends the text),
    // written as valid UTF-8. Nothing when it reads a character that is none.
    std::optional<juce::String> requestableName (const juce::String& name)
    {
        juce::String request;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c == 0)
                break;
            if (! juce::CharPointer_UTF32::canRepresent (c))
                return std::nullopt;
            request += c;
        }
        return request;
    }

    juce::StringArray requestableEntryNamesOf (const std::uint8_t* data, std::size_t size)
    {
        juce::StringArray names;
        juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (const auto* entry = zip.getEntry (i))
                if (const auto name = requestableName (entry->filename))
                    names.add (*name);
        return names;
    }

    void expectWithinBound (const std::optional<Vorq::Resource>& answer, const juce::String& path)
    {
        if (answer.has_value() && (juce::int64) answer->data.size() > Vorq::FrontEndAssets::maxEntryBytes)
            VorqFuzz::fail ("an answer exceeds the entry size bound", path);
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VorqFuzz::setUp();
    assetFolder = VorqFuzz::privateFolder().getChildFile ("Assets");
    archiveFile = assetFolder.getChildFile (Vorq::FrontEndAssets::archiveName);
    if (! assetFolder.createDirectory())
        VorqFuzz::fail ("the asset folder could not be made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! VorqFuzz::writeFile (archiveFile, data, size))
        VorqFuzz::fail ("the archive could not be written");

    // A new instance opens the archive afresh, as each loaded module does.
    Vorq::FrontEndAssets assets ({}, assetFolder);
    for (const auto& name : requestableEntryNamesOf (data, size))
    {
        const auto path = "/" + name;
        expectWithinBound (assets.getBundledResource (path), path);
    }
    for (const auto* path : fixedPaths)
        expectWithinBound (assets.getBundledResource (juce::CharPointer_UTF8 (path)), path);
    return 0;
}
