#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Vorq::Platform
{

// A folder below a root folder, reached one level at a time by descriptor
// without following symbolic links below the root. Whatever is renamed or
// linked meanwhile, what is done through descriptor() happens in the folder
// that was opened, never where a link leads. Depends on nothing of ours.
class ConfinedFolder
{
public:
    enum class Status
    {
        opened,
        // A piece is a symbolic link (or no plain name): it could lead anywhere.
        leavesRoot,
        // The system refused; getError() says why.
        failed
    };

    // Opens root, creating it and its missing parents (links in its own path
    // are followed: the root is the folder as it resolves itself), then each
    // piece below it in turn, creating the missing ones. A folder whose path
    // would be too long for the system is refused before anything is created.
    // Unless it ends opened, the folders it created are removed again.
    ConfinedFolder (const juce::File& root, const juce::StringArray& pieces);
    ~ConfinedFolder();

    Status getStatus() const noexcept { return status; }
    juce::String getError() const { return error; }

    // The opened folder, or -1.
    int descriptor() const noexcept { return folder; }
    // The folder's path as root and pieces name it.
    juce::File getPath() const { return path; }

    // What tells one file or folder from another, whatever its name.
    struct FileId
    {
        dev_t device = 0;
        ino_t inode = 0;

        bool operator== (const FileId& other) const noexcept { return device == other.device && inode == other.inode; }
        bool operator!= (const FileId& other) const noexcept { return ! operator== (other); }
    };

    // One version of a file. A file system gives a freed inode number to the
    // next new file, so the number alone cannot tell the file written from one
    // put in its place: the handle, where the system gives one, carries the
    // inode's generation too; the size and the modification time change with
    // every write.
    struct FileStamp
    {
        FileId id;
        std::vector<unsigned char> handle;   // empty where the file system gives none
        off_t size = 0;
        timespec modified {};

        bool operator== (const FileStamp& other) const noexcept;
        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    // A file as it was written: its stamp and its exact bytes.
    struct FileVersion
    {
        FileStamp stamp;
        juce::MemoryBlock bytes;
    };

    // The stamp of an open regular file; none for anything else.
    static std::optional<FileStamp> stampOf (int file);

    // The opened folder's own id; none when it is not open.
    std::optional<FileId> getId() const;
    // The regular file of this name in the folder; none for anything else,
    // a link or a folder included.
    std::optional<FileId> regularFileId (const juce::String& name) const;

    // The regular file of this name as it is: its stamp and its bytes, which
    // did not change while they were read. Opened without following a link and
    // without waiting on a pipe or device; none for anything else or for a
    // file larger than maxBytes.
    std::optional<FileVersion> readVersion (const juce::String& name, size_t maxBytes) const;

    // Whether the file of this name is still that version: the same regular
    // file, unchanged, holding exactly its bytes. Read as readVersion reads.
    bool holdsVersion (const juce::String& name, const FileVersion& version) const;

    // Removes the file of this name only while holdsVersion says so; never a
    // folder, a link, a file put there since (even on the same inode number)
    // or one written into since. False when it was not removed. Nothing
    // removes a file by what it is rather than by its name: a file put there
    // in the instant between the last check and the removal goes instead.
    bool removeVersion (const juce::String& name, const FileVersion& version) const;
    // Test seam: runs in that instant, once removeVersion has checked the file
    // and that the name still leads to it, just before it removes it.
    static void setBeforeRemovingHookForTesting (std::function<void()> hook);

    enum class Rename
    {
        renamed,
        // Something is at the new name: it stays, and so does the file.
        nameTaken,
        // Nothing is at the old name.
        sourceGone,
        // The file system cannot rename without replacing.
        unsupported,
        failed
    };

    // Renames a file of the folder to a new name in it, only while nothing is
    // at the new name, in one step (renameat2's RENAME_NOREPLACE).
    Rename renameWithoutReplacing (const std::string& from, const std::string& to) const;

    enum class Replacement
    {
        replaced,
        // What is at the name is no longer what was found there: it stays.
        targetChanged,
        // The system refused; errno says why.
        failed
    };

    // Puts the caller's temporary file in the place of name, replacing what is
    // there only while it is still what a check found: found, one version of a
    // regular file, or, when none, no regular file (nothing, or anything but a
    // folder: a link say, which is replaced and never written through). Checked
    // again just before the rename. Where the file system renames without
    // replacing, or by exchanging two names, what is replaced is checked once
    // more as it is taken away, and put back unless it is what was found, so
    // that even a file put there in that last instant stays; elsewhere the
    // rename is plain. The temporary file is gone afterwards, whatever the outcome.
    Replacement replaceWithTemporary (const std::string& temporaryName, const std::string& name,
                                      const std::optional<FileVersion>& found) const;
    // Test seams: runs once replaceWithTemporary found the name unchanged,
    // just before the rename that replaces it;
    static void setBeforeRenamingHookForTesting (std::function<void()> hook);
    // and makes it (and renameWithoutReplacing) rename as on a file system
    // with no such atomic renames.
    static void setAtomicRenamesForTesting (bool available);

    // Removes the folders this object created, deepest first, as long as they
    // are empty and still where it made them, and closes the folder.
    void removeCreatedFolders();

private:
    struct Level
    {
        std::string name;
        dev_t parentDevice;
        ino_t parentInode;
        bool created;
    };

    // The file of this name opened for reading once it proved to be that
    // version, or -1.
    int openVersion (const std::string& name, const FileVersion& version) const;
    // Whether the name still leads to the file of that stamp, unwritten since;
    // asked while that file is held open.
    bool leadsTo (const std::string& name, const FileStamp& stamp) const;
    // Removes the file of this name only while leadsTo says so.
    bool removeWhileOpen (const std::string& name, const FileStamp& stamp) const;
    // Whether what is at name is what a check found there (replaceWithTemporary).
    bool holdsFound (const std::string& name, const std::optional<FileVersion>& found) const;
    Replacement renameReplacing (const std::string& temporaryName, const std::string& name,
                                 const std::optional<FileVersion>& found) const;

    bool createRoot (const juce::File& root);
    Status openPiece (const std::string& piece);
    void fail (int errorNumber);

    Status status = Status::failed;
    juce::String error;
    juce::File path;
    int folder = -1;

    // Every level opened below the root, and a level made but then found to
    // be something else before it could be opened.
    std::vector<Level> levels;
    std::string createdButNotOpened;
    juce::Array<juce::File> createdRootFolders;   // deepest last

    JUCE_DECLARE_NON_COPYABLE (ConfinedFolder)
};

} // namespace Vorq::Platform
