#pragma once

#include "modulation/VarConversion.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace Vorq::ModulationArguments
{

// The page's arguments, read by index (void past the end) with juce::var's conversions; numbers
// that no int or float can hold are kept at the edge of the range and a NaN reads as 0, so no
// argument can reach undefined behaviour in the manager.
inline int integerAt (const juce::Array<juce::var>& args, int index) noexcept
{
    return VarConversion::toInt (args[index]);
}

inline float floatAt (const juce::Array<juce::var>& args, int index) noexcept
{
    return VarConversion::toFloat (args[index]);
}

inline bool flagAt (const juce::Array<juce::var>& args, int index) noexcept
{
    return VarConversion::toBool (args[index]);
}

inline juce::String textAt (const juce::Array<juce::var>& args, int index)
{
    return args[index].toString();
}

// Live values and settings are held as 32-bit floats and replied as doubles.
inline juce::var number (float value)
{
    return static_cast<double> (value);
}

// A reply object whose keys stand in the order given.
inline juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();

    for (const auto& [key, value] : properties)
        object->setProperty (key, value);

    return object;
}

} // namespace Vorq::ModulationArguments
