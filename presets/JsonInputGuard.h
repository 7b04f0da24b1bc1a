#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// JUCE's JSON parser recurses once per nesting level and accumulates number
// digits in fixed-size integers, so hostile text could exhaust the stack or
// overflow. This cheap linear scan, which tokenises strings the way that parser
// does, decides whether a text is safe to hand to it.
struct JsonInputGuard
{
    // Far above anything a preset or modulation object needs (about ten levels).
    static constexpr int maxNestingDepth = 256;
    // An integer part of 19 digits or more overflows the parser's 64-bit accumulator.
    static constexpr int maxIntegerDigits = 18;
    // Exponent digits go into a 32-bit integer.
    static constexpr int maxExponentDigits = 9;

    static bool isSafeToParse (const juce::String& jsonText) noexcept;
};

} // namespace Vorq
