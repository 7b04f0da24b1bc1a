#pragma once

#include "editor/ArchiveChecksums.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <mutex>
#include <optional>

namespace Vorq
{

using Resource = juce::WebBrowserComponent::Resource;

// The page's files: the front-end archive in the "Assets" folder next to the
// module, a fallback page beside it and a built-in error page.
//
// Threads: the browser asks on the message thread, but the instance is
// module-wide, so the archive is opened under a once-flag and entries are read
// under a mutex (juce::ZipFile positions its one shared stream while opening an
// entry without a lock of its own). Everything else is read-only after the
// first request.
class FrontEndAssets
{
public:
    // moduleFile: the plug-in module whose "Assets" folder (or the nearest
    // "examples" folder's) is searched. assetFolder, when given, is used
    // instead of that search.
    explicit FrontEndAssets (juce::File moduleFile, juce::File assetFolder = {});
    ~FrontEndAssets();

    // The instance of the loaded module, created on first use and released
    // when the module is unloaded. Its asset folder is the test override when
    // one was set before the first use, else the search from the module file.
    static FrontEndAssets& forThisModule();
    static void setAssetFolderForTesting (const juce::File& folder);

    // Archive entry, else the fallback or error page for the page itself,
    // "testdata" for data.txt, else nothing. An entry that is oversized, whose
    // data is damaged (short, too long, wrong checksum) or whose name is not
    // well-formed UTF-8 counts as missing.
    std::optional<Resource> getBundledResource (const juce::String& path);

    std::unique_ptr<juce::InputStream> openAssetStream (const juce::String& fileName) const;
    juce::File findExamplesFolder() const;
    juce::File getAssetFolder() const;

    // The archive's entry name for a request path: "/" is the page, otherwise
    // the text after the first "/"; a path without "/", or one that is not
    // well-formed UTF-8, names nothing.
    static juce::String entryNameForPath (const juce::String& path);
    static juce::String getMimeTypeForExtension (const juce::String& extension);
    // The type an answer is served with: text types say they are UTF-8, since
    // the browser would otherwise read "…" in the page as three Latin-1 signs.
    static juce::String contentTypeFor (const juce::String& mimeType);
    // All bytes of the stream, its full declared length (an unread tail stays zero).
    static std::vector<std::byte> streamToBytes (juce::InputStream& stream);
    static const juce::String& errorPage();

    static constexpr const char* archiveName = "vorq-gui-" VORQ_VERSION_STRING ".zip";
    static constexpr const char* fallbackPageName = "webviewplugin-gui-fallback.html";
    // An entry declared larger than this is refused like a missing one, before
    // anything is allocated. The browser bridge hands each answer over as a
    // JSON array of one number per byte, on the message thread: about fifty
    // bytes of host memory per byte served, so 1 MiB already costs the host
    // some 130 MB. The page's largest file is 73 KB (89 KB in all): room to
    // grow more than tenfold.
    static constexpr juce::int64 maxEntryBytes = 1024 * 1024;

private:
    void openArchiveOnce();
    std::optional<Resource> readEntry (const juce::String& entryName);

    const juce::File moduleFile, assetFolderOverride;

    std::once_flag archiveOpened;
    // Declared before the directory: the directory reads this stream and goes first.
    std::unique_ptr<juce::InputStream> archiveStream;
    std::unique_ptr<juce::ZipFile> archive;
    ArchiveChecksums checksums;
    std::mutex archiveReadMutex;

    JUCE_DECLARE_NON_COPYABLE (FrontEndAssets)
};

} // namespace Vorq
