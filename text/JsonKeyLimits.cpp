#include "text/JsonKeyLimits.h"

#include <algorithm>

namespace Vorq
{

JsonKeyLimits::KnownKeys::KnownKeys (std::initializer_list<std::span<const juce::Identifier* const>> lists)
{
    for (const auto& list : lists)
        for (const auto* id : list)
            ids.try_emplace (std::string_view (id->toString().toRawUTF8()), (int) ids.size());
}

JsonKeyLimits::JsonKeyLimits (const KnownKeys& known) : knownKeys (known)
{
    open.reserve (JsonParserModel::maxNestingDepth);
}

juce::String JsonKeyLimits::refusalAt (JsonParserModel::Step step, std::string_view key)
{
    using Step = JsonParserModel::Step;

    switch (step)
    {
        case Step::key:
            return named (key);

        case Step::arrayStart:
            if (auto refusal = listStarts(); refusal.isNotEmpty())
                return refusal;
            open.push_back ({ false, -1, listsUnderNames.size() });
            return {};

        case Step::objectStart:
            open.push_back ({ true, -1, listsUnderNames.size() });
            return {};

        case Step::end:
            listsUnderNames.resize (open.back().listsFrom);
            open.pop_back();
            return {};

        case Step::scalar:
        case Step::stopped:
        case Step::refused:
            break;
    }

    return {};
}

juce::String JsonKeyLimits::named (std::string_view key)
{
    auto id = 0;

    if (const auto known = knownKeys.ids.find (key); known != knownKeys.ids.end())
    {
        id = known->second;
    }
    else if (const auto seen = unknownKeys.find (key); seen != unknownKeys.end())
    {
        id = seen->second;
    }
    else
    {
        if ((int) unknownKeys.size() == maximumUnknownKeys)
            return "more than " + juce::String (maximumUnknownKeys) + " unknown keys";
        id = (int) (knownKeys.ids.size() + unknownKeys.size());
        unknownKeys.emplace (key, id);
    }

    open.back().name = id;
    return {};
}

juce::String JsonKeyLimits::listStarts()
{
    if (open.empty() || ! open.back().isObject)
        return {};

    // Among the names of this object that took a list: no more of them than the object has
    // names, which the parser looks through for every key anyway.
    const auto& object = open.back();
    const auto first = listsUnderNames.begin() + (std::ptrdiff_t) object.listsFrom;
    const auto entry = std::find_if (first, listsUnderNames.end(), [&] (const auto& e) { return e.name == object.name; });

    if (entry == listsUnderNames.end())
        listsUnderNames.push_back ({ object.name, 1 });
    else if (++entry->count > maximumListsUnderOneName)
        return "a name given a list more than " + juce::String (maximumListsUnderOneName) + " times in one object";
    return {};
}

} // namespace Vorq
