#pragma once

#include "platform/ConfinedFolder.h"

#include <functional>
#include <string>

namespace Vorq
{

// Removes the file of this name from folder only while it is still version, the very file as the
// caller wrote it (inode, device, handle, size, time, bytes). The file is first moved aside to a
// hidden name of its own in one step that replaces nothing (renameat2's RENAME_NOREPLACE), checked
// there, where no one else looks, and only then removed; so a file put at the name meanwhile, even
// in the last instant, is never the one removed. A moved file that proves to be someone else's
// goes back to its name, unless another file took that name meanwhile: it then stays beside it
// as keptFileNameFor names it (or, should even that fail, at its hidden name), never replacing
// anything. On a file system that cannot rename without replacing, the file is checked and
// removed by its name, as ConfinedFolder::removeVersion does. False when nothing was removed.
bool removeWrittenFile (const Platform::ConfinedFolder& folder, const std::string& fileName,
                        const Platform::ConfinedFolder::FileVersion& version);

// ".<file name> <8 hex digits>.aside": hidden, and never a preset's file (the preset file-name
// rule replaces spaces). The sweep of temporary files leaves it: a file moved aside may be a
// user's, on its way back.
std::string asideFileNameFor (const std::string& fileName, juce::uint32 random);

// "<file name without .json> (kept <8 hex digits>).json": where a file moved aside stays when it
// cannot go back, visible beside the file that took its name, and never a preset's file either.
std::string keptFileNameFor (const std::string& fileName, juce::uint32 random);

// Test seam: runs before each step that can no longer be undone by a check alone.
enum class RemovalStep
{
    movingAside, // the file proved to be the one written, just before it is moved aside
    puttingBack  // the moved file proved to be someone else's, just before it goes back
};
void setRemovalHookForTesting (std::function<void (RemovalStep)> hook);

} // namespace Vorq
