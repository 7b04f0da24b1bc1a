/*
 * Tests FrontEndAssets, which answers the editor's page requests from a zip archive in an Assets
 * folder beside the plugin module, with a fallback HTML file and a built-in error page behind it.
 * It also tests the MIME table, the path-to-entry mapping, archive checksums and the live spectrum
 * document. The fixture builds a throw-away bundle tree for each test. The helpers build archives
 * with juce::ZipFile::Builder, then patch fields of their ZIP headers in place to make damaged,
 * oversized or oddly named entries. Answers for hostile archives are computed in a child process
 * with a bounded address space.
 */
#include "ScopedLocale.h"
#include "core/VorqAudioProcessorWrapper.h"
#include "editor/AddressSpaceBound.h"
#include "editor/FrontEndAssets.h"
#include "editor/PageResources.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include <unistd.h>

namespace
{

using namespace Vorq;

// The bytes as a std::string, NULs included, so answers compare byte for byte.
std::string text (const std::vector<std::byte>& bytes)
{
    return { reinterpret_cast<const char*> (bytes.data()), bytes.size() };
}

// Entries deflated, or stored as they are with compression level 0.
juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, std::string>>& entries, int compressionLevel = 9)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), compressionLevel, name, {});
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Offset of an entry's central-directory header, whose sizes JUCE trusts.
size_t centralHeaderOffset (const juce::MemoryBlock& zip, int index = 0)
{
    const auto* bytes = static_cast<const uint8_t*> (zip.getData());
    // Scans backward from 22 bytes before the end, the fixed size of the end-of-central-directory
    // record without a comment, for that record's signature. If none is found it returns 0, the
    // archive's first byte.
    for (size_t i = zip.getSize() - 22; i > 0; --i)
    {
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x05 && bytes[i + 3] == 0x06)
        {
            // Offset 16 of the end record holds where the central directory starts. Each central
            // header is 46 fixed bytes plus its name, extra-field and comment lengths, stored at
            // 28, 30 and 32. Example: entry 0 named a.txt, with no extra field or comment, takes
            // 51 bytes, so entry 1's header starts 51 bytes later.
            auto header = (size_t) juce::ByteOrder::littleEndianInt (bytes + i + 16);
            for (int skipped = 0; skipped < index; ++skipped)
                header += 46u + juce::ByteOrder::littleEndianShort (bytes + header + 28)
                              + juce::ByteOrder::littleEndianShort (bytes + header + 30)
                              + juce::ByteOrder::littleEndianShort (bytes + header + 32);
            return header;
        }
    }
    return 0;
}

// Where an entry's local header and its (compressed) data begin.
size_t localHeaderOffset (const juce::MemoryBlock& zip, int index)
{
    // Offset 42 of a central header holds the position of the entry's local header in the file.
    return juce::ByteOrder::littleEndianInt (static_cast<const uint8_t*> (zip.getData()) + centralHeaderOffset (zip, index) + 42);
}

size_t dataOffset (const juce::MemoryBlock& zip, int index)
{
    const auto local = localHeaderOffset (zip, index);
    const auto* bytes = static_cast<const uint8_t*> (zip.getData()) + local;
    // A local header is 30 fixed bytes, then the name (length at 26) and the extra field (length
    // at 28); the data follows. Example: index.html with no extra field has its data 40 bytes
    // after its local header.
    return local + 30u + juce::ByteOrder::littleEndianShort (bytes + 26) + juce::ByteOrder::littleEndianShort (bytes + 28);
}

void setDeclaredSize (juce::MemoryBlock& zip, uint32_t size)
{
    // Rewrites only entry 0's uncompressed size, at offset 24 of its central header,
    // little-endian, byte by byte. The local header keeps the true size.
    auto* bytes = static_cast<uint8_t*> (zip.getData());
    const auto central = centralHeaderOffset (zip);
    bytes[central + 24] = (uint8_t) size;
    bytes[central + 25] = (uint8_t) (size >> 8);
    bytes[central + 26] = (uint8_t) (size >> 16);
    bytes[central + 27] = (uint8_t) (size >> 24);
}

// Gives an entry a name of other bytes of the same length, in its local and its directory
// header: JUCE's writer only writes names that are UTF-8, an archive from elsewhere need not.
void setEntryName (juce::MemoryBlock& zip, int index, const std::string& name)
{
    auto* bytes = static_cast<uint8_t*> (zip.getData());
    const auto central = centralHeaderOffset (zip, index);
    const auto local = localHeaderOffset (zip, index);
    // Both headers must already hold a name of this length, because the bytes are overwritten in
    // place and nothing after them moves. A failed ASSERT returns from this helper.
    ASSERT_EQ (juce::ByteOrder::littleEndianShort (bytes + central + 28), name.size());
    ASSERT_EQ (juce::ByteOrder::littleEndianShort (bytes + local + 26), name.size());
    std::memcpy (bytes + central + 46, name.data(), name.size());
    std::memcpy (bytes + local + 30, name.data(), name.size());
}

// A path or name of raw bytes, kept as they are.
juce::String rawText (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Damages an entry's data in the middle, leaving the file list intact.
void flipDataBytes (juce::MemoryBlock& zip, int index, size_t dataLength)
{
    // Starts a quarter of the way into the data and flips at most 8 bytes, never past its end.
    // Example: 1000 data bytes change bytes 250 to 257, and 4 data bytes change bytes 1 to 3.
    auto* bytes = static_cast<uint8_t*> (zip.getData()) + dataOffset (zip, index) + dataLength / 4;
    for (size_t i = 0; i < std::min<size_t> (8, dataLength - dataLength / 4); ++i)
        bytes[i] ^= 0x5a;
}

// A module file inside a throw-away bundle tree: <root>/Vorq.vst3/Contents/x86_64-linux/Vorq.so
struct FrontEndAssetsTest : ::testing::Test
{
    // Members are initialised in declaration order, so each path is built from the one above it.
    juce::TemporaryFile tree { "vorq-assets" };
    juce::File root = tree.getFile();
    juce::File moduleFolder = root.getChildFile ("Vorq.vst3/Contents/x86_64-linux");
    juce::File moduleFile = moduleFolder.getChildFile ("Vorq.so");
    juce::File assetFolder = moduleFolder.getChildFile ("Assets");

    void SetUp() override
    {
        // createDirectory makes every missing folder down to the module's. The module itself is
        // only a text file at the right place.
        ASSERT_TRUE (moduleFolder.createDirectory());
        ASSERT_TRUE (moduleFile.replaceWithText ("not really a module"));
    }
    // Deletes the whole tree, including any archive or fallback a test wrote.
    void TearDown() override { root.deleteRecursively(); }

    void writeArchive (const juce::MemoryBlock& zip, juce::File folder = {})
    {
        // A default File means the Assets folder beside the module; one test passes an examples
        // folder instead.
        folder = folder == juce::File() ? assetFolder : folder;
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (FrontEndAssets::archiveName).replaceWithData (zip.getData(), zip.getSize()));
    }
    void writeFallback (const juce::String& html)
    {
        ASSERT_TRUE (assetFolder.createDirectory());
        ASSERT_TRUE (assetFolder.getChildFile (FrontEndAssets::fallbackPageName).replaceWithText (html));
    }

    FrontEndAssets assets() { return FrontEndAssets (moduleFile); }

    // What a fresh provider answers for the page and for "/app.js".
    std::string pageAndScript() const
    {
        // A new provider opens whatever archive is on disk now, while one already used keeps the
        // archive it first opened.
        FrontEndAssets provider (moduleFile);
        const auto page = provider.getBundledResource ("/");
        const auto script = provider.getBundledResource ("/app.js");
        return "page: " + (page ? text (page->data) : std::string ("none"))
             + ", script: " + (script ? text (script->data) : std::string ("none"));
    }

    // A hostile archive's answers, from a child process whose address space may
    // grow by 256 MiB: an unbounded allocation fails there at once, with a reason.
    void expectAnswersWithinBoundedMemory (const std::string& expected)
    {
        std::string answers;
        // In sanitizer builds the provider runs in this process, without a bound.
        if (VorqTest::addressSpaceBoundIsAvailable())
        {
            // 256u << 20 is 268,435,456 bytes of address space beyond what the child held at the
            // fork.
            const auto run = VorqTest::runWithinAddressSpace (256u << 20, [this] { return pageAndScript(); });
            // Checked before finished so that a blown bound reports its own message; any other
            // failure shows the child's output as the reason.
            ASSERT_NE (run.outcome, VorqTest::BoundedRun::Outcome::outOfMemory)
                << "the provider asked for more than 256 MiB for a small archive";
            ASSERT_EQ (run.outcome, VorqTest::BoundedRun::Outcome::finished) << run.output;
            answers = run.output;
        }
        else
        {
            answers = pageAndScript();
        }
        // Pages of a MiB: the start and the length tell enough.
        EXPECT_TRUE (answers == expected) << answers.substr (0, 120) << " (" << answers.size() << " bytes)";
    }
};

// What a provider answers when the archive gives nothing: the fallback file as the page and no
// script.
const std::string fallbackOnly = "page: <p>fallback</p>, script: none";

TEST_F (FrontEndAssetsTest, ServesArchiveEntriesByPathWithTheirMimeTypes)
{
    writeArchive (makeZip ({ { "index.html", "<p>page</p>" },
                             { "assets/App.JS", "upper" },
                             { "assets\\app.js", "backslashed" },
                             { "fonts/a.woff", "woff" },
                             { "fonts/b.woff2", "woff2" },
                             { "LICENSE", "licence" },
                             { "img/logo.PNG", "png" },
                             { "nested/deeper/style.css", "css" },
                             { "img/icon.svg", "svg" },
                             { "data/table.json", "json" },
                             { "app.js.map", "map" },
                             { "notes.TXT", "txt" },
                             { "old.htm", "htm" },
                             { "img/photo.jpg", "jpg" } }));
    // One provider serves every case, so the archive is opened once for all of them.
    FrontEndAssets provider (moduleFile);

    // Text says it is UTF-8, so the browser never reads it as Latin-1.
    struct Case { const char* path; const char* body; const char* mime; };
    // Text types get a charset and binary ones do not, while an extension outside the table gives
    // an empty type (woff, or no extension). /data.txt is not in this archive, yet it answers
    // testdata.
    const Case cases[] = {
        { "/", "<p>page</p>", "text/html; charset=utf-8" },
        { "/index.html", "<p>page</p>", "text/html; charset=utf-8" },
        { "/assets/App.JS", "upper", "text/javascript; charset=utf-8" },
        { "/assets/app.js", "backslashed", "text/javascript; charset=utf-8" },
        { "/fonts/a.woff", "woff", "" },
        { "/fonts/b.woff2", "woff2", "font/woff2" },
        { "/LICENSE", "licence", "" },
        { "/img/logo.PNG", "png", "image/png" },
        { "/nested/deeper/style.css", "css", "text/css; charset=utf-8" },
        { "/img/icon.svg", "svg", "image/svg+xml; charset=utf-8" },
        { "/data/table.json", "json", "application/json; charset=utf-8" },
        { "/app.js.map", "map", "application/json; charset=utf-8" },
        { "/notes.TXT", "txt", "text/plain; charset=utf-8" },
        { "/old.htm", "htm", "text/html; charset=utf-8" },
        { "/img/photo.jpg", "jpg", "image/jpeg" },
        { "/data.txt", "testdata", "text/html; charset=utf-8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto answer = provider.getBundledResource (c.path);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (text (answer->data), c.body);
        EXPECT_EQ (answer->mimeType, c.mime);
    }

    // Lookup is exact and case-sensitive. Nothing is found for a path without its leading slash,
    // an empty path or a folder.
    for (const char* missing : { "/app.js", "/assets/APP.js", "index.html", "", "/assets/" })
        EXPECT_FALSE (provider.getBundledResource (missing).has_value()) << missing;
}

TEST_F (FrontEndAssetsTest, MimeTableHasItsThirteenExtensionsCaseInsensitively)
{
    // The table gives bare types, and served answers add the charset for text. For example, css
    // maps to text/css here, but style.css is served above as text/css; charset=utf-8. A trailing
    // space or an unlisted extension gives an empty string.
    const std::pair<const char*, const char*> table[] = {
        { "htm", "text/html" }, { "html", "text/html" }, { "txt", "text/plain" }, { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" }, { "svg", "image/svg+xml" }, { "ico", "image/vnd.microsoft.icon" },
        { "json", "application/json" }, { "png", "image/png" }, { "css", "text/css" },
        { "map", "application/json" }, { "js", "text/javascript" }, { "woff2", "font/woff2" },
        { "JS", "text/javascript" }, { "Html", "text/html" },
        { "woff", "" }, { "mjs", "" }, { "wasm", "" }, { "", "" }, { "js ", "" },
    };
    for (const auto& [extension, mime] : table)
        EXPECT_EQ (FrontEndAssets::getMimeTypeForExtension (extension), mime) << extension;
}

TEST_F (FrontEndAssetsTest, WithoutArchiveThePageFallsBackToTheFileThenTheErrorPage)
{
    {
        // With no archive and no fallback file, the page is the built-in error page.
        FrontEndAssets provider (moduleFile);
        const auto page = provider.getBundledResource ("/");
        ASSERT_TRUE (page.has_value());
        EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
        EXPECT_EQ (page->data.size(), 359u);
        EXPECT_EQ (text (page->data), FrontEndAssets::errorPage().toStdString());
        EXPECT_FALSE (provider.getBundledResource ("/app.js").has_value());
        // data.txt is answered even with no archive at all.
        EXPECT_EQ (text (provider.getBundledResource ("/data.txt")->data), "testdata");
    }

    // Once a fallback file exists, both / and /index.html answer it.
    writeFallback ("<p>fallback</p>");
    FrontEndAssets provider (moduleFile);
    // Looked up on every request for the page, not once.
    EXPECT_EQ (text (provider.getBundledResource ("/index.html")->data), "<p>fallback</p>");
    writeFallback ("<p>changed</p>");
    const auto page = provider.getBundledResource ("/");
    EXPECT_EQ (text (page->data), "<p>changed</p>");
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
}

TEST_F (FrontEndAssetsTest, ErrorPageBytes)
{
    const auto& page = FrontEndAssets::errorPage();
    // The page is fixed text: its UTF-8 length, its seven lines, its LF-only endings and the
    // missing newline after the last line are all pinned.
    EXPECT_EQ (page.getNumBytesAsUTF8(), 359u);
    const auto lines = juce::StringArray::fromLines (page);
    ASSERT_EQ (lines.size(), 7);
    EXPECT_EQ (lines[0], "<!DOCTYPE html>");
    EXPECT_EQ (lines[2], "<body style=\"background:#12121f;color:#e0e0e0;font-family:sans-serif;padding:40px;text-align:center;\">");
    EXPECT_EQ (lines[4], "<p>The plugin frontend assets (vorq-gui-0.1.7.zip) were not found in the bundle.</p>");
    EXPECT_EQ (lines[6], "</body></html>");
    EXPECT_FALSE (page.containsChar ('\r'));
    EXPECT_FALSE (page.endsWithChar ('\n'));
}

TEST_F (FrontEndAssetsTest, ArchiveWithoutThePageUsesTheFallbacksAndKeepsItsOwnEntries)
{
    // The archive lacks index.html, so the page comes from the fallback file. The archive's own
    // data.txt replaces the built-in testdata and takes text/plain from its extension.
    writeArchive (makeZip ({ { "app.js", "js" }, { "data.txt", "from archive" } }));
    writeFallback ("<p>fallback</p>");
    FrontEndAssets provider (moduleFile);
    EXPECT_EQ (text (provider.getBundledResource ("/")->data), "<p>fallback</p>");
    EXPECT_EQ (text (provider.getBundledResource ("/data.txt")->data), "from archive");
    EXPECT_EQ (provider.getBundledResource ("/data.txt")->mimeType, "text/plain; charset=utf-8");
}

TEST_F (FrontEndAssetsTest, RequestsNeverReachTheFileSystem)
{
    // The archive also holds a folder entry, assets/, and secret files sit both at the tree root
    // and beside the module.
    writeArchive (makeZip ({ { "index.html", "page" }, { "assets/app.js", "js" }, { "assets/", "" } }));
    writeFallback ("<p>fallback</p>");
    ASSERT_TRUE (root.getChildFile ("secret.txt").replaceWithText ("secret"));
    ASSERT_TRUE (moduleFolder.getChildFile ("secret.txt").replaceWithText ("secret"));
    FrontEndAssets provider (moduleFile);

    // Parent steps, percent-encoded dots and separators, absolute paths, the names of the asset
    // files themselves, an encoded NUL, folder paths and two paths of over 80,000 characters must
    // all get no answer.
    const juce::String hostile[] = {
        "/../secret.txt",
        "/../../secret.txt",
        "/assets/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/..%2Fsecret.txt",
        "/assets%2Fapp.js",
        "/assets%5Capp.js",
        "//" + moduleFolder.getChildFile ("secret.txt").getFullPathName(),
        "/" + moduleFolder.getChildFile ("secret.txt").getFullPathName(),
        "/" + juce::String (FrontEndAssets::fallbackPageName),
        "/" + juce::String (FrontEndAssets::archiveName),
        "/index.html%00.png",
        "/assets/",
        "/assets",
        "/" + juce::String::repeatedString ("a/", 40000) + "app.js",
        "/" + juce::String::repeatedString ("../", 40000) + "secret.txt",
    };
    for (const auto& path : hostile)
    {
        SCOPED_TRACE (path.substring (0, 80));
        EXPECT_FALSE (provider.getBundledResource (path).has_value());
    }
    // A path with a NUL is cut at it by the string type before it gets here.
    const char withNul[] = "/data.txt\0/../secret.txt";
    // The request that arrives is therefore /data.txt, which answers testdata.
    EXPECT_EQ (text (provider.getBundledResource (juce::String (withNul, sizeof (withNul)))->data), "testdata");
}

TEST_F (FrontEndAssetsTest, DamagedArchivesGiveTheFallbackWithBoundedMemory)
{
    // A healthy archive with a 4096-byte page and a script, from which the truncated copy is cut.
    auto good = makeZip ({ { "index.html", std::string (4096, 'x') }, { "app.js", "js" } });

    auto truncated = good;
    // Half the bytes remain, so the end-of-central-directory record is lost.
    truncated.setSize (good.getSize() / 2);

    juce::MemoryBlock garbage (5000);
    // Seed 7 makes the 5000 random bytes the same on every run.
    juce::Random random (7);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // Declares 4 GiB: refused before anything is allocated.
    auto bomb = makeZip ({ { "index.html", std::string (1 << 20, '\0') } });
    // 1 MiB of zeros deflates to a small entry, while its central header now declares far more.
    setDeclaredSize (bomb, 0xfffffff0u);

    const std::pair<const char*, juce::MemoryBlock> archives[] = {
        { "empty file", {} }, { "truncated", truncated }, { "random bytes", garbage }, { "bomb", bomb },
    };
    for (const auto& [what, zip] : archives)
    {
        SCOPED_TRACE (what);
        // Without a bound, the bomb would be tried in this process, so sanitizer builds skip it.
        if (! VorqTest::addressSpaceBoundIsAvailable() && juce::String (what) == "bomb")
        {
            std::cout << "note: no address-space bound in a sanitizer build, the bomb is left to the plain build\n";
            continue;
        }
        // Each case starts from a fresh bundle tree: the old one is deleted and SetUp runs again,
        // so no archive or fallback from an earlier case remains.
        root.getChildFile ("Vorq.vst3").deleteRecursively();
        SetUp();
        writeArchive (zip);
        writeFallback ("<p>fallback</p>");
        // Every damaged archive must yield the fallback page and no script.
        expectAnswersWithinBoundedMemory (fallbackOnly);
    }
}

TEST_F (FrontEndAssetsTest, EntriesPastTheCapOrTheirDeclaredSizeAreRefused)
{
    // Entries up to maxEntryBytes inclusive are served: exactly the cap passes, one byte more is
    // refused.
    const auto cap = (size_t) FrontEndAssets::maxEntryBytes;
    struct Case { const char* what; size_t length; uint32_t declared; bool served; };
    // A declared size of 0 leaves the header as built. Otherwise setDeclaredSize makes the
    // directory understate the real size; for example, 1 MiB of page is declared as 10 bytes.
    const Case cases[] = {
        { "exactly the cap", cap, 0, true },
        { "one byte past the cap", cap + 1, 0, false },
        { "inflates past a small declared size", 1 << 20, 10, false },
        { "declared within the cap, inflates far past it", 4 * cap, 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.getChildFile ("Vorq.vst3").deleteRecursively();
        SetUp();
        const std::string page (c.length, 'z');
        auto zip = makeZip ({ { "index.html", page } });
        if (c.declared != 0)
            setDeclaredSize (zip, c.declared);
        writeArchive (zip);
        writeFallback ("<p>fallback</p>");
        // Served means the whole page comes back byte for byte; refused means the fallback and no
        // script.
        expectAnswersWithinBoundedMemory (c.served ? "page: " + page + ", script: none" : fallbackOnly);
    }
}

TEST_F (FrontEndAssetsTest, DamagedEntryDataCountsAsAMissingEntry)
{
    // Text long enough that its deflated form has a middle to damage.
    juce::String page;
    // Appends numbered lines until the text reaches 20000 characters.
    for (int line = 0; page.length() < 20000; ++line)
        page << "<p>line " << line << " of the page</p>\n";
    const auto pageText = page.toStdString();

    // Compression 9 deflates and 0 stores; damaged picks which entry gets its bytes flipped, 0 for
    // the page and 1 for the script.
    struct Case { const char* what; int compression; int damaged; };
    const Case cases[] = {
        { "deflated page", 9, 0 },
        { "stored page (only the checksum shows it)", 0, 0 },
        { "deflated script", 9, 1 },
        { "stored script", 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.getChildFile ("Vorq.vst3").deleteRecursively();
        SetUp();
        const std::string script (3000, 'j');
        auto zip = makeZip ({ { "index.html", pageText }, { "app.js", script } }, c.compression);
        // Offset 20 of the central header is the entry's compressed size, the length of its data
        // as stored.
        const auto storedLength = juce::ByteOrder::littleEndianInt (static_cast<const uint8_t*> (zip.getData())
                                                                    + centralHeaderOffset (zip, c.damaged) + 20);
        flipDataBytes (zip, c.damaged, storedLength);
        writeArchive (zip);
        writeFallback ("<p>fallback</p>");
        // A damaged page falls back while the intact script is still served. A damaged script is
        // simply missing while the page is served.
        EXPECT_EQ (pageAndScript(), "page: " + (c.damaged == 0 ? std::string ("<p>fallback</p>") : pageText)
                                    + ", script: " + (c.damaged == 1 ? std::string ("none") : script));
    }

    // Without a fallback file the page is the error page, as without an archive.
    assetFolder.getChildFile (FrontEndAssets::fallbackPageName).deleteFile();
    auto zip = makeZip ({ { "index.html", pageText } });
    flipDataBytes (zip, 0, juce::ByteOrder::littleEndianInt (static_cast<const uint8_t*> (zip.getData()) + centralHeaderOffset (zip) + 20));
    writeArchive (zip);
    EXPECT_EQ (text (FrontEndAssets (moduleFile).getBundledResource ("/")->data), FrontEndAssets::errorPage().toStdString());
}

// A name whose last character is cut or stray: JUCE's string code walks it past its end (the
// type's lookup and the cut at the last '/' measure it) and compares it equal to a name with a
// whole character there. Such an entry is never served nor taken for another; the letters before
// the name move its end to each place in the string's buffer.
TEST_F (FrontEndAssetsTest, AnEntryWhoseNameIsNotWellFormedUtf8IsNeverServedNorMatched)
{
    // Every case runs under each of readerLocales and for folder prefixes of zero to three
    // letters. The entry is written under a placeholder of '~' of the same byte length, then
    // renamed in place with setEntryName. readsAs holds the well-formed name the comparison would
    // take it for.
    struct Case { const char* what; std::string ending, readsAs; };
    const Case cases[] {
        { "two bytes of three", "\xe4\xb8", "\xc4\xb8" },
        { "three bytes of four", "\xf0\x90\x80", "\xd0\x80" },
        { "a lead byte alone", "\xe4", "\x04" },
        { "a byte that starts no character", "\xff", "\x07" },
        { "a stray continuation byte", "\xa2", "\"" },
    };
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        // A locale the machine lacks fails the test instead of quietly testing the default.
        ASSERT_TRUE (scoped.wasApplied()) << locale;

        for (const auto& c : cases)
        {
            for (const std::string folder : { "", "a/", "ab/", "abc/" })
            {
                SCOPED_TRACE (std::string (c.what) + ", " + locale + ", in \"" + folder + "\"");
                root.getChildFile ("Vorq.vst3").deleteRecursively();
                SetUp();
                const auto cutName = folder + "app.js" + c.ending;
                auto zip = makeZip ({ { folder + "app.js" + std::string (c.ending.size(), '~'), "cut" }, { "index.html", "page" } });
                setEntryName (zip, 0, cutName);
                writeArchive (zip);
                FrontEndAssets provider (moduleFile);

                EXPECT_FALSE (provider.getBundledResource (rawText ("/" + folder + "app.js" + c.readsAs)).has_value());
                EXPECT_FALSE (provider.getBundledResource (rawText ("/" + cutName)).has_value());
                // The page still answers, so the archive itself opened and only the malformed
                // entry is shut out.
                EXPECT_EQ (text (provider.getBundledResource ("/")->data), "page");
            }
        }
    }
}

// The whole name wins over a cut one listed before it that JUCE's comparison takes for the same;
// and a request path that is not well-formed UTF-8 names nothing, not the entry it reads as.
TEST_F (FrontEndAssetsTest, OnlyWellFormedNamesAndPathsMatch)
{
    // cut has as many bytes as whole, 8, so the placeholder app.js~~ can be renamed to it in
    // place.
    const std::string whole = "app.js\xc4\xb8", cut = "app.js\xe4\xb8";
    auto zip = makeZip ({ { "app.js~~", "cut" }, { whole, "whole" } });
    setEntryName (zip, 0, cut);
    writeArchive (zip);
    FrontEndAssets provider (moduleFile);

    const auto answer = provider.getBundledResource (rawText ("/" + whole));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (text (answer->data), "whole");
    // The name's extension ends in bytes outside the table, so the type is empty.
    EXPECT_EQ (answer->mimeType, "");

    // A second archive holding only the well-formed name and a page, for the request-path checks.
    writeArchive (makeZip ({ { whole, "whole" }, { "index.html", "page" } }));
    FrontEndAssets second (moduleFile);
    // The last hides the '/' from the cut that makes the entry name, the first is copied by JUCE
    // into fewer bytes than it has.
    const std::string paths[] { "/abcde\xf0\x90\x80", "/" + cut, "\xe4\xb8/xindex.html" };
    // None of these malformed request paths may find the well-formed entry or the page.
    for (const auto& path : paths)
        EXPECT_FALSE (second.getBundledResource (rawText (path)).has_value()) << ::testing::PrintToString (path);
    // The well-formed path still works on the same provider.
    EXPECT_EQ (text (second.getBundledResource (rawText ("/" + whole))->data), "whole");
}

TEST_F (FrontEndAssetsTest, AnArchiveTruncatedAfterItsFirstReadServesTheFallback)
{
    // The script comes first in the file, the page after it.
    auto zip = makeZip ({ { "app.js", "js" }, { "index.html", std::string (3000, 'p') } });
    writeArchive (zip);
    writeFallback ("<p>fallback</p>");
    FrontEndAssets provider (moduleFile);
    // The first request opens the archive and reads its file list.
    ASSERT_EQ (text (provider.getBundledResource ("/app.js")->data), "js");

    // Cut in place: the open archive keeps its file list but loses the page's data.
    const auto archiveFile = assetFolder.getChildFile (FrontEndAssets::archiveName);
    // Truncates the file on disk to 4 bytes into the data of entry 1, the page.
    ASSERT_EQ (::truncate (archiveFile.getFullPathName().toRawUTF8(), (off_t) dataOffset (zip, 1) + 4), 0);

    // The page's data now ends early, which counts as a missing entry, so the fallback answers.
    const auto page = provider.getBundledResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (text (page->data), "<p>fallback</p>");
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
    // The script's data lies before the cut, so it is still served.
    EXPECT_EQ (text (provider.getBundledResource ("/app.js")->data), "js");
}

TEST_F (FrontEndAssetsTest, ArchiveIsOpenedOnceForTheLifeOfTheProvider)
{
    FrontEndAssets provider (moduleFile);
    // With no archive at the first request, the page is the error page.
    EXPECT_EQ (text (provider.getBundledResource ("/")->data), FrontEndAssets::errorPage().toStdString());
    // Missing at the first request: stays missing.
    writeArchive (makeZip ({ { "index.html", "late" } }));
    // This provider does not look for the archive written since.
    EXPECT_EQ (text (provider.getBundledResource ("/")->data), FrontEndAssets::errorPage().toStdString());

    FrontEndAssets second (moduleFile);
    // A new provider finds it.
    EXPECT_EQ (text (second.getBundledResource ("/")->data), "late");
    // Not re-read: replacing the file does not change what the open archive serves.
    writeArchive (makeZip ({ { "index.html", "newer" } }));
    EXPECT_EQ (text (second.getBundledResource ("/")->data), "late");
}

// Eight threads make 20 requests each for a 100,000-byte script, on a provider no request has
// reached yet. Any answer that is not exactly that script is counted.
TEST_F (FrontEndAssetsTest, FirstUseFromManyThreadsOpensOneArchive)
{
    writeArchive (makeZip ({ { "index.html", "page" }, { "app.js", std::string (100000, 'j') } }));
    FrontEndAssets provider (moduleFile);
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 20; ++i)
                if (text (provider.getBundledResource ("/app.js")->data) != std::string (100000, 'j'))
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (wrong.load(), 0);
}

TEST_F (FrontEndAssetsTest, ExamplesFolderIsSearchedWhenNoAssetsLieBesideTheModule)
{
    // There is no Assets folder beside the module, but root/examples/Assets exists. Going up from
    // the module passes Contents, then Vorq.vst3, then root.
    const auto examples = root.getChildFile ("examples");
    writeArchive (makeZip ({ { "index.html", "from examples" } }), examples.getChildFile ("Assets"));
    FrontEndAssets provider (moduleFile);
    // findExamplesFolder and getAssetFolder both point into the examples tree, and the archive
    // there is served.
    EXPECT_EQ (provider.findExamplesFolder(), examples);
    EXPECT_EQ (provider.getAssetFolder(), examples.getChildFile ("Assets"));
    EXPECT_EQ (text (provider.getBundledResource ("/")->data), "from examples");
}

TEST_F (FrontEndAssetsTest, ExamplesFolderSearchRules)
{
    // Beside the module.
    ASSERT_TRUE (moduleFolder.getChildFile ("examples").createDirectory());
    // An examples folder beside the module is the one found.
    EXPECT_EQ (FrontEndAssets (moduleFile).findExamplesFolder(), moduleFolder.getChildFile ("examples"));
    moduleFolder.getChildFile ("examples").deleteRecursively();

    // The module inside a folder named "examples".
    const auto inside = root.getChildFile ("examples/plugin/Vorq.so");
    ASSERT_TRUE (inside.create());
    // A module in examples/plugin gives the examples folder itself.
    EXPECT_EQ (FrontEndAssets (inside).findExamplesFolder(), root.getChildFile ("examples"));

    // Nothing within 15 levels: the 15th ancestor of the module file.
    auto deep = root.getChildFile ("d");
    // Twenty nested levels below root/d, so the root/examples made above lies beyond the search.
    for (int i = 0; i < 20; ++i)
        deep = deep.getChildFile ("level" + juce::String (i));
    const auto deepModule = deep.getChildFile ("Vorq.so");
    ASSERT_TRUE (deepModule.create());
    auto expected = deepModule;
    // Going up fifteen parents from the module file, level19 is the first and level5 the
    // fifteenth, so the answer is root/d/level0/…/level5.
    for (int i = 0; i < 15; ++i)
        expected = expected.getParentDirectory();
    EXPECT_EQ (FrontEndAssets (deepModule).findExamplesFolder(), expected);
}

TEST_F (FrontEndAssetsTest, SpectrumDocumentIsLiveUnlessTheArchiveHasOne)
{
    VorqAudioProcessorWrapper processor;
    {
        // Filled under spectrumLock, which the reader also takes: input band b holds -1.2 - b, and
        // output band b holds -50 + b.
        const juce::SpinLock::ScopedLockType lock (processor.spectrumLock);
        for (size_t band = 0; band < processor.inputSpectrum.size(); ++band)
        {
            processor.inputSpectrum[band] = -1.2f - (float) band;
            processor.outputSpectrum[band] = -50.0f + (float) band;
        }
    }
    writeArchive (makeZip ({ { "index.html", "page" } }));
    FrontEndAssets provider (moduleFile);

    // answerPageRequest serves the spectrum document from the processor when the archive has no
    // entry of that name.
    const auto answer = answerPageRequest (provider, processor, "/spectrumData.json");
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->mimeType, "application/json; charset=utf-8");
    const auto json = text (answer->data);
    // No trailing NUL is among the bytes sent.
    EXPECT_NE (json.back(), '\0');
    const auto parsed = juce::JSON::parse (juce::String (json));
    ASSERT_TRUE (parsed.getDynamicObject() != nullptr);
    // The keys come in the order input, then output, with 64 bands each.
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().getName (0).toString(), "input");
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().getName (1).toString(), "output");
    ASSERT_EQ (parsed["input"].size(), 64);
    ASSERT_EQ (parsed["output"].size(), 64);
    // Widened from 32 bits, then written with at most 15 decimals.
    EXPECT_NEAR ((double) parsed["input"][0], (double) -1.2f, 1e-14);
    // -1.2f widened to double is not -1.2, and the document keeps that difference instead of
    // rounding to the float's shortest decimal.
    EXPECT_NE ((double) parsed["input"][0], -1.2);
    EXPECT_NEAR ((double) parsed["input"][63], (double) (-1.2f - 63.0f), 1e-13);
    // Output band 5 is -50 + 5 = -45, exact in both float and double.
    EXPECT_EQ ((double) parsed["output"][5], -45.0);
    // The writer's default form: several lines.
    EXPECT_NE (json.find ('\n'), std::string::npos);

    // Only that one JSON name is live; other names go to the archive, which lacks them.
    EXPECT_FALSE (answerPageRequest (provider, processor, "/other.json").has_value());

    writeArchive (makeZip ({ { "spectrumData.json", "{\"from\":\"archive\"}" } }));
    FrontEndAssets withEntry (moduleFile);
    // An archive entry of the same name takes precedence over the live document.
    EXPECT_EQ (text (answerPageRequest (withEntry, processor, "/spectrumData.json")->data), "{\"from\":\"archive\"}");
}

TEST_F (FrontEndAssetsTest, SpectrumDocumentWaitsForTheLock)
{
    VorqAudioProcessorWrapper processor;
    FrontEndAssets provider (moduleFile);
    std::atomic<bool> answered { false };
    std::optional<Resource> answer;
    // The lock is held before the reader starts, so the reader must block.
    processor.spectrumLock.enter();
    std::thread reader ([&]
    {
        answer = answerPageRequest (provider, processor, "/spectrumData.json");
        answered = true;
    });
    juce::Thread::sleep (50);
    // After the 50 ms sleep the reader must not have answered yet.
    EXPECT_FALSE (answered.load());
    // Written while the lock is still held, so seeing 6.0 in the answer shows the read happened
    // after exit.
    processor.inputSpectrum[0] = 6.0f;
    processor.spectrumLock.exit();
    reader.join();
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ ((double) juce::JSON::parse (juce::String (text (answer->data)))["input"][0], 6.0);
}

TEST (ArchiveChecksums, StandardCheckValues)
{
    // The standard CRC-32 check value for the nine digits; empty input gives 0.
    EXPECT_EQ (ArchiveChecksums::crc32 ("123456789", 9), 0xcbf43926u);
    EXPECT_EQ (ArchiveChecksums::crc32 ("", 0), 0u);
    // The directory's records line up with juce::ZipFile's entries by index and name.
    const auto zip = makeZip ({ { "a.txt", "alpha" }, { "b/c.txt", "beta" } });
    juce::MemoryInputStream stream (zip, false);
    // Parses the archive's central directory from the stream.
    const auto checksums = ArchiveChecksums::read (stream);
    EXPECT_EQ (checksums.find (0, "a.txt"), ArchiveChecksums::crc32 ("alpha", 5));
    EXPECT_EQ (checksums.find (1, "b/c.txt"), ArchiveChecksums::crc32 ("beta", 4));
    // A record is found only when index and name both match. A wrong name, an index past the end
    // or a negative index give nothing.
    EXPECT_FALSE (checksums.find (1, "a.txt").has_value());
    EXPECT_FALSE (checksums.find (2, "a.txt").has_value());
    EXPECT_FALSE (checksums.find (-1, "a.txt").has_value());
}

TEST (PageRequestPaths, EntryNames)
{
    // The entry name is whatever follows the first '/', and / alone means index.html. A path
    // without '/' gives an empty name. Examples: x/y gives y, and //x gives /x.
    const std::pair<const char*, const char*> cases[] = {
        { "/", "index.html" }, { "/index.html", "index.html" }, { "/assets/app.js", "assets/app.js" },
        { "//x", "/x" }, { "app.js", "" }, { "", "" }, { "x/y", "y" },
    };
    for (const auto& [path, entry] : cases)
        EXPECT_EQ (FrontEndAssets::entryNameForPath (path), entry) << path;
}

} // namespace
