/*
 * Tracks the object keys a parsed document uses and refuses it once too many distinct unknown keys
 * appear; known keys come from identifier lists given at construction, numbered in list order,
 * with a duplicate keeping its first number.
 */
#include "presets/JsonKeyLimits.h"

namespace Vorq
{

JsonKeyLimits::KnownKeys::KnownKeys (std::initializer_list<std::span<const juce::Identifier* const>> lists)
{
    for (const auto& list : lists)
        for (const auto* id : list)
            ids.try_emplace (std::string_view (id->toString().toRawUTF8()), (int) ids.size());
}

juce::String JsonKeyLimits::refusalAt (JsonParserModel::Step step, std::string_view key)
{
    if (step == JsonParserModel::Step::key)
        return named (key);
    return {};
}

juce::String JsonKeyLimits::named (std::string_view key)
{
    if (knownKeys.ids.count (key) > 0 || unknownKeys.count (key) > 0)
        return {};

    // A known key or an unknown one seen before has already returned above, so only a new unknown
    // key past the limit is refused.
    if ((int) unknownKeys.size() == maximumUnknownKeys)
        return "more than " + juce::String (maximumUnknownKeys) + " unknown keys";
    unknownKeys.emplace (key, (int) (knownKeys.ids.size() + unknownKeys.size()));
    return {};
}

} // namespace Vorq
