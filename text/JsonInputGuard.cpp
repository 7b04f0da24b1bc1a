/*
 * Runs JsonParserModel's walk to its end, accepting the text when it stops and rejecting it when
 * refused; the keyed overload adds the JsonKeyLimits checks through a watch that does nothing.
 */
#include "text/JsonInputGuard.h"

namespace Vorq
{

bool JsonInputGuard::isSafeToParse (const juce::String& jsonText) noexcept
{
    JsonParserModel model (jsonText);

    for (;;)
    {
        switch (model.next())
        {
            case JsonParserModel::Step::stopped: return true;
            case JsonParserModel::Step::refused: return false;
            default: break;
        }
    }
}

bool JsonInputGuard::isSafeToParse (const juce::String& jsonText, const JsonKeyLimits::KnownKeys& knownKeys)
{
    return isSafeToParse (jsonText, knownKeys, [] (JsonParserModel&, JsonParserModel::Step) {});
}

} // namespace Vorq
