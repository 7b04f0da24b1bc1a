#pragma once

#include <juce_core/juce_core.h>

namespace Vorq::PageTest
{

// A reply the bridge can hand to the page: void, a boolean, a number, a
// string, or arrays and plain objects of those. Header-only: the fuzz
// targets, built without the unit tests, check their replies with it too.
inline bool isPageValue (const juce::var& value, int depth = 0)
{
    if (depth > 64)
        return false;
    if (value.isVoid() || value.isBool() || value.isInt() || value.isInt64() || value.isDouble() || value.isString())
        return true;
    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            if (! isPageValue (element, depth + 1))
                return false;
        return true;
    }
    if (const auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            if (! isPageValue (property.value, depth + 1))
                return false;
        return true;
    }
    return false;
}

} // namespace Vorq::PageTest
