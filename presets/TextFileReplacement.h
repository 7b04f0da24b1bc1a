#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// Writes text as UTF-8 without byte-order mark, every line feed as CR LF, into
// a hidden temporary file beside target that then replaces target. The text is
// checked all the way to the disk before anything is replaced: a full disk, a
// file-size limit or a failed replacement leave target as it was and remove
// the temporary file. False on any failure.
bool replaceFileWithText (const juce::File& target, const juce::String& text);

} // namespace Vorq
