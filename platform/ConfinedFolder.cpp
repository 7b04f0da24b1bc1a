#include "platform/ConfinedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Vorq::Platform
{
namespace
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // No link followed, no wait on a pipe or device, never a controlling terminal.
    constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

    std::function<void()> beforeRemovingHook;

    // Reads an open file to its end, handing each piece and its offset to take;
    // the number of bytes read, or none when a read or take failed or the file
    // held more than maxBytes, whatever its size said.
    template <typename Take>
    std::optional<size_t> readAll (int file, size_t maxBytes, Take&& take)
    {
        char chunk[16384];
        size_t total = 0;
        for (;;)
        {
            const auto got = read (file, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                return total;
            if (got < 0 || total + (size_t) got > maxBytes || ! take (chunk, (size_t) got, total))
                return std::nullopt;
            total += (size_t) got;
        }
    }

    // The file system's handle of an open file (type and bytes), which unlike
    // the inode number is not given again to the next new file; empty where
    // the file system has none.
    std::vector<unsigned char> handleOf (int file)
    {
        alignas (file_handle) unsigned char storage[sizeof (file_handle) + MAX_HANDLE_SZ] {};
        auto* handle = reinterpret_cast<file_handle*> (storage);
        handle->handle_bytes = MAX_HANDLE_SZ;
        int mountId = 0;
        if (name_to_handle_at (file, "", handle, &mountId, AT_EMPTY_PATH) != 0)
            return {};

        std::vector<unsigned char> bytes (sizeof (handle->handle_type) + handle->handle_bytes);
        std::memcpy (bytes.data(), &handle->handle_type, sizeof (handle->handle_type));
        std::memcpy (bytes.data() + sizeof (handle->handle_type), handle->f_handle, handle->handle_bytes);
        return bytes;
    }

    bool sameTime (const timespec& a, const timespec& b) noexcept
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    bool isPlainName (const std::string& name)
    {
        return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos;
    }

    juce::File childByName (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + name);
    }

    bool fitsInAPath (const juce::File& file)
    {
        // The system's limit counts the terminating zero.
        return file.getFullPathName().getNumBytesAsUTF8() < (size_t) PATH_MAX;
    }
} // namespace

ConfinedFolder::ConfinedFolder (const juce::File& root, const juce::StringArray& pieces)
    : path (root)
{
    std::vector<std::string> names;
    for (const auto& piece : pieces)
    {
        names.push_back (piece.toStdString());
        if (! isPlainName (names.back()))
        {
            status = Status::leavesRoot;
            return;
        }
        path = childByName (path, piece);
    }

    // Walking by descriptor could go deeper than any path can name; the
    // folder would then be out of reach for everything else.
    if (root == juce::File() || ! fitsInAPath (path))
    {
        fail (root == juce::File() ? ENOENT : ENAMETOOLONG);
        return;
    }

    if (createRoot (root))
    {
        folder = open (root.getFullPathName().toRawUTF8(), folderFlags);
        if (folder < 0)
            fail (errno);
    }

    status = folder < 0 ? Status::failed : Status::opened;
    for (const auto& name : names)
        if (status == Status::opened)
            status = openPiece (name);

    if (status != Status::opened)
        removeCreatedFolders();
}

ConfinedFolder::~ConfinedFolder()
{
    if (folder >= 0)
        close (folder);
}

bool ConfinedFolder::createRoot (const juce::File& root)
{
    juce::Array<juce::File> missing;
    for (auto level = root; ! level.isDirectory(); level = level.getParentDirectory())
    {
        missing.insert (0, level);
        if (level.getParentDirectory() == level)
            break;
    }

    for (const auto& level : missing)
    {
        if (mkdir (level.getFullPathName().toRawUTF8(), 0777) == 0)
        {
            createdRootFolders.add (level);
            continue;
        }
        const int mkdirError = errno;
        if (mkdirError != EEXIST || ! level.isDirectory())
        {
            fail (mkdirError);
            return false;
        }
    }
    return true;
}

ConfinedFolder::Status ConfinedFolder::openPiece (const std::string& piece)
{
    struct stat parent {};
    if (fstat (folder, &parent) != 0)
    {
        fail (errno);
        return Status::failed;
    }

    const bool created = mkdirat (folder, piece.c_str(), 0777) == 0;
    if (! created && errno != EEXIST)
    {
        fail (errno);
        return Status::failed;
    }

    // O_NOFOLLOW: a link there, even one put in place just now, is never entered.
    const int next = openat (folder, piece.c_str(), folderFlags | O_NOFOLLOW);
    if (next < 0)
    {
        const int openError = errno;
        if (created)
            createdButNotOpened = piece;

        struct stat entry {};
        if (openError == ELOOP
            || (fstatat (folder, piece.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (entry.st_mode)))
            return Status::leavesRoot;

        fail (openError);
        return Status::failed;
    }

    levels.push_back ({ piece, parent.st_dev, parent.st_ino, created });
    close (folder);
    folder = next;
    return Status::opened;
}

void ConfinedFolder::fail (int errorNumber)
{
    status = Status::failed;
    error = juce::String (std::generic_category().message (errorNumber));
}

bool ConfinedFolder::FileStamp::operator== (const FileStamp& other) const noexcept
{
    return id == other.id && handle == other.handle && size == other.size && sameTime (modified, other.modified);
}

std::optional<ConfinedFolder::FileStamp> ConfinedFolder::stampOf (int file)
{
    struct stat entry {};
    if (file < 0 || fstat (file, &entry) != 0 || ! S_ISREG (entry.st_mode))
        return std::nullopt;
    return FileStamp { { entry.st_dev, entry.st_ino }, handleOf (file), entry.st_size, entry.st_mtim };
}

std::optional<ConfinedFolder::FileId> ConfinedFolder::getId() const
{
    struct stat entry {};
    if (folder < 0 || fstat (folder, &entry) != 0)
        return std::nullopt;
    return FileId { entry.st_dev, entry.st_ino };
}

std::optional<ConfinedFolder::FileId> ConfinedFolder::regularFileId (const juce::String& name) const
{
    const auto bytes = name.toStdString();
    struct stat entry {};
    if (folder < 0 || ! isPlainName (bytes) || fstatat (folder, bytes.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0
        || ! S_ISREG (entry.st_mode))
        return std::nullopt;
    return FileId { entry.st_dev, entry.st_ino };
}

std::optional<juce::MemoryBlock> ConfinedFolder::readRegularFile (const juce::String& name, size_t maxBytes) const
{
    const auto bytes = name.toStdString();
    if (folder < 0 || ! isPlainName (bytes))
        return std::nullopt;
    const int file = openat (folder, bytes.c_str(), readFlags);
    if (file < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    struct stat entry {};
    if (fstat (file, &entry) == 0 && S_ISREG (entry.st_mode) && entry.st_size >= 0 && (size_t) entry.st_size <= maxBytes)
    {
        juce::MemoryOutputStream block;
        block.preallocate ((size_t) entry.st_size);
        if (readAll (file, maxBytes, [&block] (const char* piece, size_t length, size_t) { return block.write (piece, length); }))
            content = block.getMemoryBlock();
    }
    close (file);
    return content;
}

int ConfinedFolder::openVersion (const std::string& name, const FileVersion& version) const
{
    if (folder < 0 || ! isPlainName (name))
        return -1;
    const int file = openat (folder, name.c_str(), readFlags);
    if (file < 0)
        return -1;

    // The stamp again after reading: nothing was written into it meanwhile.
    const auto* expected = static_cast<const char*> (version.bytes.getData());
    const auto sameBytes = [expected] (const char* piece, size_t length, size_t offset)
    {
        return std::memcmp (piece, expected + offset, length) == 0;
    };
    if (stampOf (file) == version.stamp && readAll (file, version.bytes.getSize(), sameBytes) == version.bytes.getSize()
        && stampOf (file) == version.stamp)
        return file;

    close (file);
    return -1;
}

bool ConfinedFolder::holdsVersion (const juce::String& name, const FileVersion& version) const
{
    const int file = openVersion (name.toStdString(), version);
    if (file < 0)
        return false;
    close (file);
    return true;
}

bool ConfinedFolder::removeVersion (const juce::String& name, const FileVersion& version) const
{
    const auto bytes = name.toStdString();
    const int file = openVersion (bytes, version);
    if (file < 0)
        return false;

    if (beforeRemovingHook)
        beforeRemovingHook();

    // Nothing removes a file by its descriptor, so the last step before the
    // removal makes sure the name still leads to the file just checked,
    // unwritten since. While it is open here its inode number cannot pass to
    // another file.
    struct stat named {};
    const bool removed = fstatat (folder, bytes.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (named.st_mode)
                         && FileId { named.st_dev, named.st_ino } == version.stamp.id && named.st_size == version.stamp.size
                         && sameTime (named.st_mtim, version.stamp.modified)
                         && unlinkat (folder, bytes.c_str(), 0) == 0;
    close (file);
    return removed;
}

void ConfinedFolder::setBeforeRemovingHookForTesting (std::function<void()> hook)
{
    beforeRemovingHook = std::move (hook);
}

void ConfinedFolder::removeCreatedFolders()
{
    int current = folder;
    folder = -1;

    if (current >= 0 && ! createdButNotOpened.empty())
        unlinkat (current, createdButNotOpened.c_str(), AT_REMOVEDIR);

    // Up through "..", never by name from the root: each parent must still be
    // the folder the level was made in. rmdir removes only empty folders.
    const auto firstCreated = std::find_if (levels.begin(), levels.end(), [] (const Level& l) { return l.created; })
                              - levels.begin();
    while (current >= 0 && (std::ptrdiff_t) levels.size() > firstCreated)
    {
        const auto level = levels.back();
        levels.pop_back();

        const int parent = openat (current, "..", folderFlags);
        close (current);
        current = parent;

        struct stat ids {};
        if (parent < 0 || fstat (parent, &ids) != 0 || ids.st_dev != level.parentDevice || ids.st_ino != level.parentInode)
            break;
        if (level.created && unlinkat (parent, level.name.c_str(), AT_REMOVEDIR) != 0)
            break;
    }
    if (current >= 0)
        close (current);

    for (int i = createdRootFolders.size(); --i >= 0;)
        if (rmdir (createdRootFolders.getReference (i).getFullPathName().toRawUTF8()) != 0)
            break;

    levels.clear();
    createdButNotOpened.clear();
    createdRootFolders.clear();
}

} // namespace Vorq::Platform
