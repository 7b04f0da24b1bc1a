/*
 * Sends preset-document text through JsonInputGuard, using the keys of the document together with
 * the keys of the modulation state.
 */
#include "presets/PresetDocumentGuard.h"

#include "modulation/ModulationStateKeys.h"
#include "text/JsonInputGuard.h"
#include "presets/PresetDocumentKeys.h"

namespace Vorq
{

bool PresetDocumentGuard::isSafeToParse (const juce::String& jsonText)
{
    return JsonInputGuard::isSafeToParse (jsonText, knownKeys());
}

const JsonKeyLimits::KnownKeys& PresetDocumentGuard::knownKeys()
{
    // A function-local static is built once, and thread-safely, on first use, so every call
    // returns the same object.
    static const JsonKeyLimits::KnownKeys known { PresetDocumentKeys::all, ModulationStateKeys::all };
    return known;
}

} // namespace Vorq
