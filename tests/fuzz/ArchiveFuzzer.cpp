// Input: a zip archive, served as the page archive in the module's asset
// folder. The page's files are asked for as the browser asks: the page
// itself, the spectrum data, paths no page asks for and the entries the
// archive names. A browser's request is valid UTF-8: an entry name that is not
// is asked for by the characters JUCE reads in it, which the name compares
// equal to. No answer may exceed the size bound set for entries.
//
// A page is a few dozen files, a few megabytes in all. Each answer costs up
// to the entry bound, and a small archive can name thousands of entries or
// hold entries that each inflate to the bound: asking for all of them would
// make one input take a minute under the sanitizers. So the entries are asked
// for until 64 were, or the answers add up to 4 MiB.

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

    constexpr int maxEntryRequests = 64;
    constexpr juce::int64 maxAnsweredEntryBytes = 4 * 1024 * 1024;

    // The answer's size.
    juce::int64 expectWithinBound (const std::optional<Vorq::Resource>& answer, const juce::String& path)
    {
        const auto size = answer.has_value() ? (juce::int64) answer->data.size() : 0;
        if (size > Vorq::FrontEndAssets::maxEntryBytes)
            VorqFuzz::fail ("an answer exceeds the entry size bound", path);
        return size;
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
    for (const auto* path : fixedPaths)
        expectWithinBound (assets.getBundledResource (juce::CharPointer_UTF8 (path)), path);

    const auto names = requestableEntryNamesOf (data, size);
    juce::int64 answered = 0;
    for (int i = 0; i < juce::jmin (names.size(), maxEntryRequests) && answered < maxAnsweredEntryBytes; ++i)
    {
        const auto path = "/" + names[i];
        answered += expectWithinBound (assets.getBundledResource (path), path);
    }
    return 0;
}
