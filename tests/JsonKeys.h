#pragma once

#include <juce_core/juce_core.h>

namespace VorqTest
{

// The property names of a JSON object, in order.
inline juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (const auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add (property.name.toString());
    return keys;
}

} // namespace VorqTest
