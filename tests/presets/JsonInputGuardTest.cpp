/*
 * Checks the limits a preset document must meet before it is parsed. parsePresetJson must refuse
 * deep or huge texts yet still read a large flat one, and JsonInputGuard::isSafeToParse is probed
 * case by case to show what it counts. Long inputs are built with repeated.
 */
#include "presets/JsonInputGuard.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;

// juce::String appends look for the end each time, so build long texts in a std::string.
juce::String repeated (const char* piece, int times)
{
    std::string s;
    // Reserving the full length up front keeps the appends from reallocating.
    s.reserve ((size_t) times * strlen (piece));
    for (int i = 0; i < times; ++i)
        s += piece;
    return juce::String (s);
}

// {"preset":{"name":"Deep","modulation": [[...]] }} with the root at depth 1.
juce::String presetNestedTo (int depth)
{
    // Root and "preset" take depths 1 and 2, and the brackets make up the rest, so depth 5 gives
    // three.
    const int arrays = depth - 2;
    return "{\"preset\":{\"name\":\"Deep\",\"modulation\":" + repeated ("[", arrays) + repeated ("]", arrays) + "}}";
}

TEST (HostileDocuments, NestingUpToTheLimitParsesBeyondItGivesNothing)
{
    // At the limit the document parses with its modulation array intact; one level deeper, it
    // gives nothing.
    const auto atLimit = PresetManager::parsePresetJson (presetNestedTo (JsonInputGuard::maxNestingDepth));
    ASSERT_TRUE (atLimit.has_value());
    EXPECT_EQ (atLimit->name, "Deep");
    EXPECT_TRUE (atLimit->modulation.isArray());

    EXPECT_FALSE (PresetManager::parsePresetJson (presetNestedTo (JsonInputGuard::maxNestingDepth + 1)).has_value());
}

TEST (HostileDocuments, HugeAndDeepInputsNeitherCrashNorRecurse)
{
    constexpr int tenMegabytes = 10 * 1024 * 1024;
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "10 MB of open brackets", repeated ("[", tenMegabytes) },
        { "10 MB of open braces", repeated ("{\"a\":", tenMegabytes / 5) },
        { "nested 100000 deep, closed", "{\"preset\":" + repeated ("[", 100000) + repeated ("]", 100000) + "}" },
        { "nested points in a state", "{\"preset\":{\"states\":[[" + repeated ("{\"freq\":", 50000) + "1" + repeated ("}", 50000) + "]]}}" },
        { "an integer of 10 MB", "{\"preset\":{\"numPoints\":" + repeated ("9", tenMegabytes) + "}}" },
        { "an exponent of 20 digits", "{\"preset\":{\"numPoints\":1e99999999999999999999}}" },
        { "an unterminated 10 MB string", "{\"preset\":{\"name\":\"" + repeated ("x", tenMegabytes) },
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE (PresetManager::parsePresetJson (text).has_value()) << what;
}

TEST (HostileDocuments, LargeFlatDocumentIsStillRead)
{
    // About 10 MB of ordinary points: big, but nothing to refuse.
    const juce::String point ("{\"freq\":440.5,\"q\":2,\"gain\":-3,\"drive\":0.5,\"satType\":\"tube\"},");
    const int count = 10 * 1024 * 1024 / point.length();
    // Cutting the last point's comma before the closing brackets leaves count points in one state.
    auto text = "{\"preset\":{\"name\":\"Big\",\"numPoints\":" + juce::String (count) + ",\"states\":[[" + repeated (point.toRawUTF8(), count);
    text = text.dropLastCharacters (1) + "]]}}";

    const auto preset = PresetManager::parsePresetJson (text);
    ASSERT_TRUE (preset.has_value());
    ASSERT_EQ (preset->states.size(), 1);
    EXPECT_EQ (preset->states[0].size(), count);
    EXPECT_EQ (preset->states[0].getLast().satType, SaturationType::tube);
}

TEST (JsonInputGuard, WhatIsCountedAndWhatIsNot)
{
    struct Case { const char* what; juce::String text; bool safe; };
    // deep(n) nests n arrays with the outer one at depth 1, so deep(maxNestingDepth) sits exactly
    // at the limit.
    const auto deep = [] (int n) { return repeated ("[", n) + repeated ("]", n); };
    // Brackets count only outside strings, whether double- or single-quoted, and an escaped quote
    // does not end a string. Nothing after the root value is scanned. Integers pass with up to 18
    // digits and exponents with up to 9, while a 1000-digit fraction and 1000 digits inside a
    // string both pass.
    const std::vector<Case> cases {
        { "brackets inside strings do not nest", "{\"a\":\"" + repeated ("[", 1000) + "\"}", true },
        { "single-quoted strings too", "['" + repeated ("{", 1000) + "']", true },
        { "escaped quotes keep the string open", "[\"\\\"" + repeated ("[", 1000) + "\"]", true },
        { "text after the root is never parsed", "{}" + repeated ("[", 1000), true },
        { "17 integer digits", "[12345678901234567]", true },
        { "18 integer digits", "[123456789012345678]", true },
        { "19 integer digits", "[1234567890123456789]", false },
        { "a long fraction", "[0." + repeated ("1", 1000) + "]", true },
        { "8 exponent digits", "[1e-12345678]", true },
        { "9 exponent digits", "[1e-123456789]", true },
        { "10 exponent digits", "[1E+1234567890]", false },
        { "digits in strings", "[\"" + repeated ("9", 1000) + "\"]", true },
        { "one below the limit", deep (JsonInputGuard::maxNestingDepth - 1), true },
        { "at the limit", deep (JsonInputGuard::maxNestingDepth), true },
        { "one past the limit", deep (JsonInputGuard::maxNestingDepth + 1), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonInputGuard::isSafeToParse (c.text), c.safe) << c.what;
}

} // namespace
