#include "text/JsonInputGuard.h"

namespace Vorq
{

namespace
{
    // Walks the text to where the parser stops; false where it would fault or withinBounds (step) is false.
    template <typename WithinBounds>
    bool walkToTheParsersStop (const juce::String& jsonText, WithinBounds&& withinBounds)
    {
        JsonParserModel model (jsonText);

        for (;;)
        {
            switch (const auto step = model.next())
            {
                case JsonParserModel::Step::stopped: return true;
                case JsonParserModel::Step::refused: return false;
                default:
                    if (! withinBounds (model, step))
                        return false;
                    break;
            }
        }
    }
} // namespace

bool JsonInputGuard::isSafeToParse (const juce::String& jsonText) noexcept
{
    return walkToTheParsersStop (jsonText, [] (JsonParserModel&, JsonParserModel::Step) { return true; });
}

bool JsonInputGuard::isSafeToParse (const juce::String& jsonText, const JsonKeyLimits::KnownKeys& knownKeys)
{
    JsonKeyLimits limits (knownKeys);
    return walkToTheParsersStop (jsonText, [&limits] (JsonParserModel& model, JsonParserModel::Step step)
    {
        const auto key = step == JsonParserModel::Step::key ? model.key() : std::string_view {};
        return limits.refusalAt (step, key).isEmpty();
    });
}

} // namespace Vorq
