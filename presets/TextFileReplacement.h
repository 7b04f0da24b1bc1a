#pragma once

#include "platform/ConfinedFolder.h"

#include <functional>
#include <optional>
#include <string>

namespace Vorq
{

// What replaceFileWithText did.
struct TextFileWrite
{
    enum class Outcome
    {
        written,
        // The file's name, or its path, is longer than the system allows.
        nameTooLong,
        failed
    };

    Outcome outcome = Outcome::failed;
    // The file as written, when it was: what tells it later from anything put
    // in its place or written into it.
    Platform::ConfinedFolder::FileVersion version;
};

// Writes text as UTF-8 without byte-order mark, every line feed as CR LF, into
// a hidden temporary file in folder that then replaces the file of that name,
// only while that is still what the caller found there: found, one version of
// a regular file, or, when none, no regular file (see
// ConfinedFolder::replaceWithTemporary); anything else there then stays and
// the write fails. No symbolic link is followed: a link at the name is
// replaced, not written through. The text is checked all the way to the disk
// before anything is replaced: a full disk, a file-size limit or a failed
// replacement leave the file as it was and remove the temporary file.
// Temporary files that earlier interrupted writes left in folder (older than
// a minute) are removed first.
TextFileWrite replaceFileWithText (const Platform::ConfinedFolder& folder, const juce::String& fileName, const juce::String& text,
                                   const std::optional<Platform::ConfinedFolder::FileVersion>& found);

// The temporary file's name: ".<file name> <8 hex digits>.tmp", the file name
// shortened (whole characters) so that it fits wherever the file name itself
// fits. The space is one of the characters the preset file-name rule replaces
// and preset files end in ".json", so no preset's file ever has such a name.
std::string temporaryFileNameFor (const std::string& fileName, juce::uint32 random);
// Whether a name is one of those: only such files are ever swept.
bool isTemporaryFileName (const std::string& name);

// Test seam: runs once the folder is open, just before anything is written in it.
void setBeforeReplacingHookForTesting (std::function<void()> hook);

} // namespace Vorq
