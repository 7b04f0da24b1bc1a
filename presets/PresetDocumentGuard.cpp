#include "presets/PresetDocumentGuard.h"

#include "modulation/ModulationStateKeys.h"
#include "text/JsonInputGuard.h"
#include "presets/PresetDocumentKeys.h"

namespace Vorq
{

bool PresetDocumentGuard::isSafeToParse (const juce::String& jsonText)
{
    static const JsonKeyLimits::KnownKeys known { PresetDocumentKeys::all, ModulationStateKeys::all };
    return JsonInputGuard::isSafeToParse (jsonText, known);
}

} // namespace Vorq
