#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vorq::UserPresetPaths
{

// The category path and the preset name come from the page. They may name
// folders and a file below the user presets folder and nothing else.

// The folder a category path names below root: each slash or backslash starts
// a further subfolder, empty pieces are skipped on disk and an empty path names
// root itself. Nothing for a path that could lead anywhere else: an absolute
// path, a colon (drive letters, alternate streams), a piece made only of dots
// and spaces, or anything not ending up below root.
std::optional<juce::File> categoryFolder (const juce::File& root, const juce::String& categoryPath);

// The folder names a category path leads through below root, in order and
// without empty pieces; nothing where categoryFolder gives nothing.
std::optional<juce::StringArray> categoryPieces (const juce::String& categoryPath);

// The child of folder with exactly this name. Unlike juce::File::getChildFile,
// a leading "~", "." or "/" in the name has no meaning of its own here.
juce::File fileIn (const juce::File& folder, const juce::String& fileName);

} // namespace Vorq::UserPresetPaths
