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

bool ConfinedFolder::removeFile (const juce::String& name) const
{
    const auto bytes = name.toStdString();
    struct stat entry {};
    if (folder < 0 || ! isPlainName (bytes) || fstatat (folder, bytes.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0
        || ! S_ISREG (entry.st_mode))
        return false;
    return unlinkat (folder, bytes.c_str(), 0) == 0;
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
