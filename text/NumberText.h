#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vorq
{

// Numbers written as text, read as JUCE reads them and without its overflows. Every number of
// outside input that arrives as text (a state's attribute, a string where a modulation or preset
// field wants a number) is read through here, never through juce::var's or juce::String's own
// conversions.
//
// CharacterFunctions::readDoubleValue, which juce::String::getDoubleValue and juce::var's
// conversions of text to a double or float use, sums the digits of an exponent into an int
// without a check, adds to it one per integer digit past the eighteenth, and so overflows on an
// exponent of ten digits or more (leading zeros aside). (Text read as an int goes through the C
// library's atoi, whose sum is held in a long and saturates.)
namespace NumberText
{
    // Where readDoubleValue leaves text (its leading whitespace skipped as it skips it): after the
    // number, or where it started when there is none. Nothing where its int sums overflow.
    std::optional<juce::CharPointer_UTF8> endOfDouble (juce::CharPointer_UTF8 text) noexcept;

    // The number juce::String::getDoubleValue reads; nothing where it would overflow, which a
    // reader then treats as no value at all.
    std::optional<double> toDouble (const juce::String& text) noexcept;
} // namespace NumberText

} // namespace Vorq
