#pragma once

#include "text/JsonKeyLimits.h"
#include "text/JsonParserModel.h"

namespace Vorq
{

// JUCE's JSON parser recurses once per nesting level, sums number digits in fixed-size integers
// without a check and can read past the end of its text, so hostile text could exhaust the stack,
// overflow or over-read. This decides, in one linear pass that reads the text as that parser will,
// whether a text is safe to hand to juce::JSON::parse.
struct JsonInputGuard
{
    static constexpr int maxNestingDepth = JsonParserModel::maxNestingDepth;

    static bool isSafeToParse (const juce::String& jsonText) noexcept;

    // The same, in the same pass, and within JsonKeyLimits for a reader that knows these keys.
    static bool isSafeToParse (const juce::String& jsonText, const JsonKeyLimits::KnownKeys& knownKeys);

    // The same again, handing every step up to where the parser stops to watch (model, step)
    // once the text is within the bounds there: a reader that needs only a little of the text
    // takes it from the walk instead of from the parser's tree.
    template <typename Watch>
    static bool isSafeToParse (const juce::String& jsonText, const JsonKeyLimits::KnownKeys& knownKeys, Watch&& watch)
    {
        JsonParserModel model (jsonText);
        JsonKeyLimits limits (knownKeys);

        for (;;)
        {
            const auto step = model.next();
            if (step == JsonParserModel::Step::stopped)
                return true;
            if (step == JsonParserModel::Step::refused)
                return false;

            if (! limits.withinBounds (step, step == JsonParserModel::Step::key ? model.key() : std::string_view {}))
                return false;
            watch (model, step);
        }
    }
};

} // namespace Vorq
