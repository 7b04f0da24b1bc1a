#include "platform/ConfinedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Vorq::Platform
{
namespace
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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
    const int file = openat (folder, bytes.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    struct stat entry {};
    if (fstat (file, &entry) == 0 && S_ISREG (entry.st_mode) && entry.st_size >= 0 && (size_t) entry.st_size <= maxBytes)
    {
        // Read to the end, never past maxBytes, whatever the size said.
        juce::MemoryOutputStream block;
        block.preallocate ((size_t) entry.st_size);
        char chunk[16384];
        for (;;)
        {
            const auto got = read (file, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || block.getDataSize() + (size_t) got > maxBytes)
            {
                if (got == 0)
                    content = block.getMemoryBlock();
                break;
            }
            block.write (chunk, (size_t) got);
        }
    }
    close (file);
    return content;
}

bool ConfinedFolder::removeFile (const juce::String& name, FileId expected) const
{
    return regularFileId (name) == expected && unlinkat (folder, name.toRawUTF8(), 0) == 0;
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
