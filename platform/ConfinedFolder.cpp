#include "platform/ConfinedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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
    std::function<void()> beforeRenamingHook;
    bool atomicRenames = true;

    // A rename within one folder with renameat2's flags.
    int renameWithin (int folder, const std::string& from, const std::string& to, unsigned int flags)
    {
        if (! atomicRenames)
        {
            errno = EINVAL;
            return -1;
        }
        return renameat2 (folder, from.c_str(), folder, to.c_str(), flags);
    }

    // The file system (EINVAL) or the kernel knows no such rename.
    bool isUnsupported (int error)
    {
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    }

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

std::optional<ConfinedFolder::FileVersion> ConfinedFolder::readVersion (const juce::String& name, size_t maxBytes) const
{
    const auto bytes = name.toStdString();
    if (folder < 0 || ! isPlainName (bytes))
        return std::nullopt;
    const int file = openat (folder, bytes.c_str(), readFlags);
    if (file < 0)
        return std::nullopt;

    // The stamp again after reading: nothing was written into it meanwhile.
    std::optional<FileVersion> version;
    const auto stamp = stampOf (file);
    if (stamp.has_value() && stamp->size >= 0 && (size_t) stamp->size <= maxBytes)
    {
        juce::MemoryOutputStream block;
        block.preallocate ((size_t) stamp->size);
        if (readAll (file, maxBytes, [&block] (const char* piece, size_t length, size_t) { return block.write (piece, length); })
            && stampOf (file) == stamp)
            version = FileVersion { *stamp, block.getMemoryBlock() };
    }
    close (file);
    return version;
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

    bool removed = false;
    if (leadsTo (bytes, version.stamp))
    {
        if (beforeRemovingHook)
            beforeRemovingHook();
        removed = unlinkat (folder, bytes.c_str(), 0) == 0;
    }
    close (file);
    return removed;
}

bool ConfinedFolder::leadsTo (const std::string& name, const FileStamp& stamp) const
{
    // Nothing removes a file by its descriptor, so the last step before the
    // removal makes sure the name still leads to the file checked, unwritten
    // since. While it is open its inode number cannot pass to another file.
    struct stat named {};
    return fstatat (folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (named.st_mode)
           && FileId { named.st_dev, named.st_ino } == stamp.id && named.st_size == stamp.size
           && sameTime (named.st_mtim, stamp.modified);
}

bool ConfinedFolder::removeWhileOpen (const std::string& name, const FileStamp& stamp) const
{
    return leadsTo (name, stamp) && unlinkat (folder, name.c_str(), 0) == 0;
}

ConfinedFolder::Rename ConfinedFolder::renameWithoutReplacing (const std::string& from, const std::string& to) const
{
    if (folder < 0 || ! isPlainName (from) || ! isPlainName (to))
        return Rename::failed;
    if (renameWithin (folder, from, to, RENAME_NOREPLACE) == 0)
        return Rename::renamed;
    if (isUnsupported (errno))
        return Rename::unsupported;
    if (errno == EEXIST)
        return Rename::nameTaken;
    return errno == ENOENT ? Rename::sourceGone : Rename::failed;
}

void ConfinedFolder::setBeforeRemovingHookForTesting (std::function<void()> hook)
{
    beforeRemovingHook = std::move (hook);
}

bool ConfinedFolder::holdsFound (const std::string& name, const std::optional<FileVersion>& found) const
{
    if (found.has_value())
    {
        const int file = openVersion (name, *found);
        if (file < 0)
            return false;
        close (file);
        return true;
    }

    struct stat entry {};
    if (fstatat (folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return ! S_ISREG (entry.st_mode) && ! S_ISDIR (entry.st_mode);
}

ConfinedFolder::Replacement ConfinedFolder::replaceWithTemporary (const std::string& temporaryName, const std::string& name,
                                                                  const std::optional<FileVersion>& found) const
{
    if (folder < 0 || ! isPlainName (temporaryName) || ! isPlainName (name))
    {
        errno = EINVAL;
        return Replacement::failed;
    }

    // Held open throughout, so that afterwards the temporary file is told
    // from anything an exchange left at its name.
    const int temporary = openat (folder, temporaryName.c_str(), readFlags);
    if (temporary < 0)
    {
        const int openError = errno;
        unlinkat (folder, temporaryName.c_str(), 0);
        errno = openError;
        return Replacement::failed;
    }

    const auto outcome = renameReplacing (temporaryName, name, found);
    const int renameError = errno;
    struct stat ours {};
    struct stat named {};
    if (outcome != Replacement::replaced && fstat (temporary, &ours) == 0
        && fstatat (folder, temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == ours.st_dev
        && named.st_ino == ours.st_ino)
        unlinkat (folder, temporaryName.c_str(), 0);
    close (temporary);
    errno = renameError;
    return outcome;
}

ConfinedFolder::Replacement ConfinedFolder::renameReplacing (const std::string& temporaryName, const std::string& name,
                                                             const std::optional<FileVersion>& found) const
{
    // A file put there since the check, or written into since, is someone else's.
    if (! holdsFound (name, found))
        return Replacement::targetChanged;

    if (beforeRenamingHook)
        beforeRenamingHook();

    const auto renamePlainly = [&]
    {
        return renameat (folder, temporaryName.c_str(), folder, name.c_str()) == 0 ? Replacement::replaced : Replacement::failed;
    };

    // Nothing there: whatever comes now stays.
    if (! found.has_value())
    {
        if (renameWithin (folder, temporaryName, name, RENAME_NOREPLACE) == 0)
            return Replacement::replaced;
        if (isUnsupported (errno))
            return renamePlainly();
        if (errno != EEXIST)
            return Replacement::failed;
        // Something came; only what may be replaced, a link say, is exchanged
        // below, and checked again as it comes out.
        if (! holdsFound (name, found))
            return Replacement::targetChanged;
    }

    if (renameWithin (folder, temporaryName, name, RENAME_EXCHANGE) != 0)
    {
        if (isUnsupported (errno))
            return renamePlainly();
        return errno == ENOENT ? Replacement::targetChanged : Replacement::failed;
    }

    // What was at name came out at the temporary name in the same step as ours
    // went in: it goes only when it is what was found.
    if (found.has_value())
    {
        const int file = openVersion (temporaryName, *found);
        if (file >= 0)
        {
            removeWhileOpen (temporaryName, found->stamp);
            close (file);
            return Replacement::replaced;
        }
    }
    else if (holdsFound (temporaryName, found))
    {
        unlinkat (folder, temporaryName.c_str(), 0);
        return Replacement::replaced;
    }

    // Put back. Ours then lies at the temporary name again, unless someone
    // replaced it at name in this instant too: what lies there then is theirs
    // and stays.
    if (renameWithin (folder, temporaryName, name, RENAME_EXCHANGE) != 0 && errno == ENOENT)
        renameWithin (folder, temporaryName, name, RENAME_NOREPLACE);
    return Replacement::targetChanged;
}

void ConfinedFolder::setBeforeRenamingHookForTesting (std::function<void()> hook)
{
    beforeRenamingHook = std::move (hook);
}

void ConfinedFolder::setAtomicRenamesForTesting (bool available)
{
    atomicRenames = available;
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
