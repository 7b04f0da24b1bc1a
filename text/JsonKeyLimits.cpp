/*
 * Implements the costlier key checks of JsonKeyLimits. Known names get their ids once, and unknown
 * names get fresh ids until the cap. Lists under a name are counted per open object in a
 * stack-shaped vector that withinBounds trims as containers close.
 */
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

juce::String JsonKeyLimits::refusal() const
{
    switch (exceeded)
    {
        case Bound::unknownKeys: return "more than " + juce::String (maximumUnknownKeys) + " unknown keys";
        case Bound::listsUnderOneName:
            return "a name given a list more than " + juce::String (maximumListsUnderOneName) + " times in one object";
        case Bound::none: break;
    }
    return {};
}

bool JsonKeyLimits::named (std::string_view key)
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
        // Only a new distinct name can fail here: the 1025th fails, while a repeated unknown name
        // was found above and costs nothing.
        if ((int) unknownKeys.size() == maximumUnknownKeys)
        {
            exceeded = Bound::unknownKeys;
            return false;
        }
        // Unknown ids follow the known ones so the two never collide: with 10 known names, the
        // first unknown name gets 10.
        id = (int) (knownKeys.ids.size() + unknownKeys.size());
        unknownKeys.emplace (key, id);
    }

    open.back().name = id;
    return true;
}

bool JsonKeyLimits::listStarts()
{
    // Among the names of this object that took a list: no more of them than the object has
    // names, which the parser looks through for every key anyway.
    const auto& object = open.back();
    const auto first = listsUnderNames.begin() + (std::ptrdiff_t) object.listsFrom;
    const auto entry = std::find_if (first, listsUnderNames.end(), [&] (const auto& e) { return e.name == object.name; });

    if (entry == listsUnderNames.end())
    {
        listsUnderNames.push_back ({ object.name, 1 });
    }
    else if (++entry->count > maximumListsUnderOneName)
    {
        exceeded = Bound::listsUnderOneName;
        return false;
    }
    return true;
}

} // namespace Vorq
