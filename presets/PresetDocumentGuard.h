#pragma once

#include "text/JsonKeyLimits.h"

#include <juce_core/juce_core.h>

namespace Vorq
{

// Whether the text of a preset document may be handed to juce::JSON::parse: what JsonInputGuard
// refuses, and text past JsonKeyLimits, beyond the keys of the document and of the modulation
// state it may hold. Every reader of a preset document asks this first.
struct PresetDocumentGuard
{
    static bool isSafeToParse (const juce::String& jsonText);

    // The keys those limits know.
    static const JsonKeyLimits::KnownKeys& knownKeys();
};

} // namespace Vorq
