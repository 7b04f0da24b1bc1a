/*
 * Serves the editor's web front end from a zip archive found in the asset folder, and checks each
 * entry against the CRC-32 its central directory records before handing back its bytes with a
 * content type. getBundledResource turns a request path into an entry name, opens the archive
 * once, then readEntry looks the entry up, bounds its size, reads exactly that many bytes and
 * compares checksums. The archive stream, the juce::ZipFile and the checksums are set up under
 * call_once and read under archiveReadMutex. If index.html cannot be served, a fallback page from
 * the asset folder is used, or else an inline error page.
 */
#include "editor/FrontEndAssets.h"

#include "text/Utf8.h"
#include "platform/Platform.h"

#include <map>

namespace Vorq
{
namespace
{
    // Guards assetFolderForTesting, which may be set from one thread while forThisModule reads it
    // on another.
    std::mutex overrideMutex;
    juce::File assetFolderForTesting;

    std::optional<Resource> textResource (const juce::String& text, const juce::String& mimeType)
    {
        juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        // The text goes through a memory stream so it takes the same byte copy as a file does.
        return Resource { FrontEndAssets::streamToBytes (stream), FrontEndAssets::contentTypeFor (mimeType) };
    }

    bool namesFolder (const juce::String& entryName)
    {
        // Names ending in a separator are folder entries and are never served.
        return entryName.endsWithChar ('/') || entryName.endsWithChar ('\\');
    }

    // As juce::ZipFile::getIndexOfFileName, among the entries whose names are well-formed UTF-8
    // only: JUCE compares a cut character at the end of a name equal to a whole one, and its
    // string code walks such a name past its end.
    int indexOfEntry (const juce::ZipFile& archive, const juce::String& name)
    {
        // Returns the first match in directory order.
        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (const auto* entry = archive.getEntry (i); entry != nullptr && isWellFormedUtf8 (entry->filename.toRawUTF8())
                                                          && entry->filename == name)
                return i;
        return -1;
    }

    // Exactly length bytes, or none when the stream gives fewer (damaged or
    // truncated data) or more (a declared size that lies): never a padded
    // answer, and never more read than was declared.
    std::optional<std::vector<std::byte>> readExactly (juce::InputStream& stream, size_t length)
    {
        // The caller has already bounded length by maxEntryBytes, so this allocation is bounded
        // too.
        std::vector<std::byte> bytes (length);
        size_t filled = 0;
        while (filled < length)
        {
            // Reads at most 64 KiB per call, which keeps the count in range of read's int
            // argument.
            const auto got = stream.read (bytes.data() + filled, (int) std::min<size_t> (length - filled, 65536));
            if (got <= 0)
                return {};
            filled += (size_t) got;
        }
        // One more byte read must fail, or the entry holds more than its declared size and is
        // rejected.
        std::byte beyond {};
        if (stream.read (&beyond, 1) > 0)
            return {};
        return bytes;
    }
}

FrontEndAssets::FrontEndAssets (juce::File module, juce::File assetFolder)
    : moduleFile (std::move (module)), assetFolderOverride (std::move (assetFolder))
{
}

FrontEndAssets::~FrontEndAssets() = default;

FrontEndAssets& FrontEndAssets::forThisModule()
{
    // A function-local static: thread-safe first use, destroyed when the module unloads.
    static FrontEndAssets instance (Platform::getCurrentModuleFile(), []
    {
        const std::lock_guard<std::mutex> lock (overrideMutex);
        return assetFolderForTesting;
    }());
    return instance;
}

void FrontEndAssets::setAssetFolderForTesting (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex);
    assetFolderForTesting = folder;
}

juce::String FrontEndAssets::entryNameForPath (const juce::String& path)
{
    // Cut at its first '/' by JUCE's string code, a path that is not well-formed UTF-8 could
    // name an entry it does not spell.
    if (! isWellFormedUtf8 (path.toRawUTF8()))
        return {};
    // The root path serves the start page.
    if (path == "/")
        return "index.html";
    // Everything after the first slash is the entry name: "/css/app.css" gives "css/app.css"; a
    // path with no slash gives an empty name, which readEntry refuses.
    const auto slash = path.indexOfChar ('/');
    return slash < 0 ? juce::String() : path.substring (slash + 1);
}

juce::String FrontEndAssets::getMimeTypeForExtension (const juce::String& extension)
{
    static const std::map<juce::String, juce::String> table {
        { "htm", "text/html" },
        { "html", "text/html" },
        { "txt", "text/plain" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "svg", "image/svg+xml" },
        { "ico", "image/vnd.microsoft.icon" },
        { "json", "application/json" },
        { "png", "image/png" },
        { "css", "text/css" },
        { "map", "application/json" },
        { "js", "text/javascript" },
        { "woff2", "font/woff2" },
    };
    // Matching is case-insensitive: "PNG" gives "image/png"; an unknown extension gives an empty
    // type.
    const auto found = table.find (extension.toLowerCase());
    return found != table.end() ? found->second : juce::String();
}

juce::String FrontEndAssets::contentTypeFor (const juce::String& mimeType)
{
    // Text types get an explicit charset, since the bytes served are UTF-8.
    if (mimeType.startsWith ("text/") || mimeType == "application/json" || mimeType == "image/svg+xml")
        return mimeType + "; charset=utf-8";
    return mimeType;
}

std::vector<std::byte> FrontEndAssets::streamToBytes (juce::InputStream& stream)
{
    const auto length = stream.getTotalLength();
    // A stream with no known or non-zero length yields no bytes.
    if (length <= 0)
        return {};
    std::vector<std::byte> bytes ((size_t) length);
    stream.setPosition (0);
    stream.read (bytes.data(), (size_t) length);
    return bytes;
}

const juce::String& FrontEndAssets::errorPage()
{
    // Built once on first use and kept for the module's lifetime.
    static const juce::String page = juce::StringArray {
        "<!DOCTYPE html>",
        "<html><head><title>Error</title></head>",
        "<body style=\"background:#12121f;color:#e0e0e0;font-family:sans-serif;padding:40px;text-align:center;\">",
        "<h1>Frontend Not Found</h1>",
        "<p>The plugin frontend assets (" + juce::String (archiveName) + ") were not found in the bundle.</p>",
        "<p>Please ensure the frontend has been built and packaged correctly.</p>",
        "</body></html>",
    }.joinIntoString ("\n");
    return page;
}

juce::File FrontEndAssets::findExamplesFolder() const
{
    // Tries an "examples" folder next to the module first, then walks up to 15 ancestors, stopping
    // at one named "examples" or one that has an "examples" child. If none is found, the last
    // ancestor reached is returned, and the caller looks for "Assets" inside it.
    auto current = moduleFile;
    if (const auto beside = current.getParentDirectory().getChildFile ("examples"); beside.exists())
        return beside;

    for (int round = 0; round < 15; ++round)
    {
        if (current.getFileName() == "examples")
            return current;
        if (const auto sibling = current.getParentDirectory().getChildFile ("examples"); sibling.exists())
            return sibling;
        current = current.getParentDirectory();
    }
    return current;
}

juce::File FrontEndAssets::getAssetFolder() const
{
    // A non-empty override always wins over the folders searched on disk.
    if (assetFolderOverride != juce::File())
        return assetFolderOverride;

    const auto beside = moduleFile.getParentDirectory().getChildFile ("Assets");
    if (beside.getFullPathName().isNotEmpty() && beside.isDirectory())
        return beside;
    return findExamplesFolder().getChildFile ("Assets");
}

std::unique_ptr<juce::InputStream> FrontEndAssets::openAssetStream (const juce::String& fileName) const
{
    const auto file = getAssetFolder().getChildFile (fileName);
    // An empty path or a missing file gives no stream, as does a file that fails to open.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};
    return stream;
}

void FrontEndAssets::openArchiveOnce()
{
    // Runs once even when it fails, so a missing archive is not searched for again and archive
    // stays null.
    std::call_once (archiveOpened, [this]
    {
        archiveStream = openAssetStream (archiveName);
        if (archiveStream != nullptr)
        {
            // The ZipFile is told not to own the stream, which archiveStream keeps; the checksums
            // are then read from the same stream.
            archive = std::make_unique<juce::ZipFile> (archiveStream.get(), false);
            checksums = ArchiveChecksums::read (*archiveStream);
        }
    });
}

std::optional<Resource> FrontEndAssets::readEntry (const juce::String& entryName)
{
    // No archive, an empty name or a folder name all count as a missing entry.
    if (archive == nullptr || entryName.isEmpty() || namesFolder (entryName))
        return {};

    // One read at a time, because every entry shares the one ZipFile and its stream.
    const std::lock_guard<std::mutex> lock (archiveReadMutex);
    auto index = indexOfEntry (*archive, entryName);
    if (index < 0)
        index = indexOfEntry (*archive, entryName.replaceCharacter ('/', '\\'));
    if (index < 0)
        return {};

    // The declared size bounds what is read and is checked before anything is
    // allocated. Damaged data counts as a missing entry, so the page falls back
    // as it does without an archive instead of showing an empty window.
    const auto* entry = archive->getEntry (index);
    if (entry == nullptr || entry->uncompressedSize < 0 || entry->uncompressedSize > maxEntryBytes)
        return {};
    // The checksum must exist for this same index and name, so an entry that ArchiveChecksums
    // could not match is not served unchecked.
    const auto expectedCrc = checksums.find (index, entry->filename);
    if (! expectedCrc.has_value())
        return {};

    const std::unique_ptr<juce::InputStream> stream (archive->createStreamForEntry (index));
    if (stream == nullptr)
        return {};
    auto bytes = readExactly (*stream, (size_t) entry->uncompressedSize);
    if (! bytes.has_value() || ArchiveChecksums::crc32 (bytes->data(), bytes->size()) != *expectedCrc)
        return {};

    // Keeps the part after the last '/' or '\', then takes the part after the last dot as the
    // extension: "js/Main.JS" gives "JS", then "text/javascript". A name with no dot is used whole
    // as the extension and usually maps to an empty type.
    const auto fileName = entry->filename.fromLastOccurrenceOf ("/", false, false)
                                         .fromLastOccurrenceOf ("\\", false, false);
    const auto extension = fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false)
                                                       : fileName;
    return Resource { std::move (*bytes), contentTypeFor (getMimeTypeForExtension (extension)) };
}

std::optional<Resource> FrontEndAssets::getBundledResource (const juce::String& path)
{
    const auto entryName = entryNameForPath (path);
    openArchiveOnce();

    if (auto found = readEntry (entryName))
        return found;

    // Only the start page has a fallback: the fallback page from the asset folder, or else the
    // inline error page.
    if (entryName == "index.html")
    {
        if (auto fallback = openAssetStream (fallbackPageName))
            return Resource { streamToBytes (*fallback), contentTypeFor ("text/html") };
        return textResource (errorPage(), "text/html");
    }
    // This fixed name answers with fixed text even without an archive.
    if (entryName == "data.txt")
        return textResource ("testdata", "text/html");
    return {};
}

} // namespace Vorq
