/*
 * Replaces a file in a ConfinedFolder with text. It writes a hidden temporary file beside the
 * target, then has the folder swap it in, but only over the version found earlier. Temporary names
 * take the form "." + stem + " " + eight lowercase hex digits + ".tmp". isTemporaryFileName
 * recognises that form, and removeStaleTemporaryFiles deletes regular files of that form older
 * than a minute before each write. Every file operation is made relative to the folder's
 * descriptor. The result gives the outcome and, on success, the exact bytes written with their
 * stamp.
 */
#include "presets/TextFileReplacement.h"

#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vorq
{
namespace
{
    // Together these form the fixed tail that isTemporaryFileName checks, so changing one changes
    // which files get swept.
    const std::string marker (" ");
    const std::string extension (".tmp");
    constexpr std::size_t hexDigits = 8;
    // Long enough that no save still running, in this process or another, owns it.
    constexpr std::time_t staleAfterSeconds = 60;

    // Empty unless setBeforeReplacingHookForTesting installs one.
    std::function<void()> beforeReplacingHook;

    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    bool isLowerHex (char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }

    bool isPlainName (const std::string& name)
    {
        // Without a slash, "." or "..", openat resolves the name directly inside the folder.
        return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos;
    }

    void removeStaleTemporaryFiles (int folder)
    {
        // A second descriptor is opened because closedir closes the one fdopendir takes; the
        // folder's own descriptor stays open.
        const int listing = openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return;
        DIR* entries = fdopendir (listing);
        if (entries == nullptr)
        {
            close (listing);
            return;
        }
        // Names are collected first and removed only after the listing is closed.
        std::vector<std::string> names;
        while (const auto* entry = readdir (entries))
            if (isTemporaryFileName (entry->d_name))
                names.emplace_back (entry->d_name);
        closedir (entries);

        const auto now = std::time (nullptr);
        for (const auto& name : names)
        {
            // Only plain files: a folder or a link of that name is not ours.
            struct stat file {};
            // The link itself is examined, not its target. A regular file last modified 61 seconds
            // ago goes; one modified 60 seconds ago stays.
            if (fstatat (folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (file.st_mode)
                && now - file.st_mtime > staleAfterSeconds)
                unlinkat (folder, name.c_str(), 0);
        }
    }

    // O_EXCL and O_NOFOLLOW: nothing already there, a link least of all, is opened.
    int createTemporaryFile (int folder, const std::string& fileName, std::string& temporaryName)
    {
        // Each attempt draws a new random name, and only a name that is already taken is retried.
        // Any other error, or 16 collisions, returns -1 with errno set.
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            temporaryName = temporaryFileNameFor (fileName, (juce::uint32) juce::Random::getSystemRandom().nextInt());
            const int file = openat (folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (file >= 0 || errno != EEXIST)
                return file;
        }
        return -1;
    }

    bool writeAll (int file, const char* data, std::size_t size)
    {
        while (size > 0)
        {
            // write may take fewer bytes than asked, so the loop advances; EINTR retries, while
            // zero or any other error fails.
            const auto written = write (file, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (std::size_t) written;
        }
        return true;
    }
} // namespace

TextFileWrite replaceFileWithText (const Platform::ConfinedFolder& folder, const juce::String& fileName, const juce::String& text,
                                   const std::optional<Platform::ConfinedFolder::FileVersion>& found)
{
    using Outcome = TextFileWrite::Outcome;
    const int directory = folder.descriptor();
    const auto name = fileName.toStdString();
    if (directory < 0 || ! isPlainName (name))
        return {};

    if (beforeReplacingHook)
        beforeReplacingHook();

    // The file must stay reachable by its path, as the folder is.
    if (name.size() > (std::size_t) NAME_MAX
        || folder.getPath().getFullPathName().getNumBytesAsUTF8() + 1 + name.size() >= (std::size_t) PATH_MAX)
        return { Outcome::nameTooLong };

    // Each save sweeps the folder, so temporary files left by an interrupted save go on a later
    // save there.
    removeStaleTemporaryFiles (directory);

    TextFileWrite written { Outcome::written };
    {
        // The text is encoded once as UTF-8 with CRLF line ends and no byte-order mark. These same
        // bytes are written and kept in the returned version, and the inner scope ends the stream
        // before they are read.
        juce::MemoryOutputStream bytes (written.version.bytes, false);
        bytes.writeText (text, false, false, "\r\n");
    }

    std::string temporaryName;
    const int file = createTemporaryFile (directory, name, temporaryName);
    if (file < 0)
        return { errno == ENAMETOOLONG ? Outcome::nameTooLong : Outcome::failed };

    // Stamped once the last byte is in: the rename changes none of it.
    const auto& content = written.version.bytes;
    // The stamp is taken only after every byte is written; a failed write leaves no stamp.
    const auto stamp = writeAll (file, static_cast<const char*> (content.getData()), content.getSize())
                           ? Platform::ConfinedFolder::stampOf (file)
                           : std::nullopt;
    const bool closed = close (file) == 0;
    if (! stamp.has_value() || ! closed)
    {
        // After any write or close failure, the temporary file is removed, so no partial file
        // stays.
        unlinkat (directory, temporaryName.c_str(), 0);
        return {};
    }

    using Replacement = Platform::ConfinedFolder::Replacement;
    // Passing found lets the folder replace only the file checked earlier, or fill an empty
    // target.
    const auto replacement = folder.replaceWithTemporary (temporaryName, name, found);
    if (replacement == Replacement::replaced)
    {
        written.version.stamp = *stamp;
        return written;
    }
    return { replacement == Replacement::failed && errno == ENAMETOOLONG ? Outcome::nameTooLong : Outcome::failed };
}

std::string temporaryFileNameFor (const std::string& fileName, juce::uint32 random)
{
    // The dot, the marker, the digits and the extension add 14 bytes to the
    // name; shortened, it ends before a whole character.
    auto stem = fileName;
    // With a NAME_MAX of 255, for example, the stem keeps at most 241 bytes.
    const auto room = (std::size_t) NAME_MAX - (1 + marker.size() + hexDigits + extension.size());
    stem.resize (lengthCutToWholeCharacters (stem.data(), stem.size(), room));

    char digits[hexDigits + 1];
    // %08x always gives exactly eight lowercase hex digits, which isTemporaryFileName requires;
    // the ninth byte holds the terminator.
    std::snprintf (digits, sizeof (digits), "%08x", (unsigned int) random);
    return "." + stem + marker + digits + extension;
}

bool isTemporaryFileName (const std::string& name)
{
    const auto tail = marker.size() + hexDigits + extension.size();
    // The name needs at least a dot and one stem byte before the 13-byte tail.
    if (name.size() < 2 + tail || name.front() != '.' || ! endsWith (name, extension))
        return false;

    // digitsAt is the index of the first hex digit, and the marker must sit just before it.
    const auto digitsAt = name.size() - hexDigits - extension.size();
    return name.compare (digitsAt - marker.size(), marker.size(), marker) == 0
        && std::all_of (name.begin() + (std::ptrdiff_t) digitsAt, name.end() - (std::ptrdiff_t) extension.size(), isLowerHex);
}

void setBeforeReplacingHookForTesting (std::function<void()> hook)
{
    beforeReplacingHook = std::move (hook);
}

} // namespace Vorq
