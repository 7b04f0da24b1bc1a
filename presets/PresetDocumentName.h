#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vorq
{

// The name of the preset a document's text holds: the string that juce::JSON::parse would give at
// "preset", "name" of the root object (the last of a name given twice, as the parser keeps it),
// for text PresetDocumentGuard lets through. Nothing for any other text, for a parser that would
// throw, or where that is no string. Read in the guard's own linear pass, without building the
// document: a file of megabytes at a save's target is judged in milliseconds.
struct PresetDocumentName
{
    static std::optional<juce::String> read (const juce::String& jsonText);
};

} // namespace Vorq
