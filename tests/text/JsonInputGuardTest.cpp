/*
 * Tests JsonInputGuard::isSafeToParse, which decides whether text may be handed to
 * juce::JSON::parse. It counts nesting depth only outside strings, up to maxNestingDepth, and
 * ignores anything after the root value. It accepts integers up to the largest 64-bit value and
 * exponents up to the largest 32-bit value. Checks that could depend on the C locale run under
 * every locale in readerLocales through ScopedLocale.
 */
#include "HostileJsonTexts.h"
#include "ScopedLocale.h"
#include "text/JsonInputGuard.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using VorqTest::HostileJson::repeatedText;

TEST (JsonInputGuard, WhatIsCountedAndWhatIsNot)
{
    struct Case { const char* what; juce::String text; bool safe; };
    // deep(n) is n opening brackets followed by n closing ones, which is a nesting depth of n.
    const auto deep = [] (int n) { return repeatedText ("[", n) + repeatedText ("]", n); };
    // The number limits go by value, not digit count: 18 digits pass and 20 fail.
    // 9223372036854775807 (2^63 − 1) passes while one more fails. Exponent 2147483647 (2^31 − 1)
    // passes while one more fails. A thousand-digit fraction needs no limit.
    const std::vector<Case> cases {
        { "brackets inside strings do not nest", "{\"a\":\"" + repeatedText ("[", 1000) + "\"}", true },
        { "single-quoted strings too", "['" + repeatedText ("{", 1000) + "']", true },
        { "escaped quotes keep the string open", "[\"\\\"" + repeatedText ("[", 1000) + "\"]", true },
        { "text after the root is never parsed", "{}" + repeatedText ("[", 1000), true },
        { "17 integer digits", "[12345678901234567]", true },
        { "18 integer digits", "[123456789012345678]", true },
        { "the largest 64-bit integer", "[9223372036854775807]", true },
        { "one more", "[9223372036854775808]", false },
        { "20 integer digits", "[12345678901234567890]", false },
        { "a long fraction", "[0." + repeatedText ("1", 1000) + "]", true },
        { "8 exponent digits", "[1e-12345678]", true },
        { "9 exponent digits", "[1e-123456789]", true },
        { "the largest exponent", "[1E+2147483647]", true },
        { "one more", "[1E+2147483648]", false },
        { "digits in strings", "[\"" + repeatedText ("9", 1000) + "\"]", true },
        { "one below the limit", deep (JsonInputGuard::maxNestingDepth - 1), true },
        { "at the limit", deep (JsonInputGuard::maxNestingDepth), true },
        { "one past the limit", deep (JsonInputGuard::maxNestingDepth + 1), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonInputGuard::isSafeToParse (c.text), c.safe) << c.what;
}

using VorqTest::HostileJson::asString;

TEST (JsonInputGuard, RefusesWhatJucesParserWouldFaultOnInEitherLocale)
{
    // The ASSERT stops a locale that could not be set, since its cases would only repeat the
    // default locale.
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& t : VorqTest::HostileJson::texts())
            EXPECT_FALSE (JsonInputGuard::isSafeToParse (asString (t.bytes))) << t.what << ", " << locale;
    }
}

// What the guard lets through, JUCE's parser reads as shown ("" when it fails): quirks included,
// in both locales. Under the sanitizers the parse also shows that nothing it accepts faults.
TEST (JsonInputGuard, LetsThroughWhatJucesParserReadsSafely)
{
    // parsed is JUCE's output for the text, written on one line by JSON::toString with its second
    // argument true. An empty string stands for a failed parse, so these cases record how JUCE
    // reads each input, quirks included.
    struct Case { const char* what; std::string text; std::string parsed; };
    const Case cases[] {
        { "leading zeros are no digits to the accumulator", std::string ("[").append (40, '0').append ("7]"), "[7]" },
        { "nor in the exponent", std::string ("[1e").append (40, '0').append ("2]"), "[100.0]" },
        { "a minus takes the next character as its first digit", "[-.5, -A]", "[15, -17]" },
        { "a minus before a comma reads nothing there", "[-,1.5]", "[-0.0, 1.5]" },
        { "an exponent without digits ends the value before it", "[1.5e]", "" },
        { "valid UTF-8 in strings and keys", "{\"caf\xC3\xA9\": \"\xF0\x9F\x8E\x9B\"}", "{\"caf\xC3\xA9\": \"\xF0\x9F\x8E\x9B\"}" },
        { "escapes of every kind", R"(["\u00e9\ud83c\udf9b\q\/"])", "[\"\xC3\xA9\xF0\x9F\x8E\x9Bq/\"]" },
        { "nothing after the root is read", "{}[[[[ -", "{}" },
        { "single quotes for values", "['a']", "[\"a\"]" },
        { "trailing commas", "{\"a\": [1,],}", "{\"a\": [1]}" },
    };

    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& c : cases)
        {
            const auto text = asString (c.text);
            // Each case must first pass the guard; otherwise the parse below would not test
            // anything the guard lets through.
            ASSERT_TRUE (JsonInputGuard::isSafeToParse (text)) << c.what << ", " << locale;
            juce::var parsed;
            const auto ok = juce::JSON::parse (text, parsed).wasOk();
            EXPECT_EQ (ok ? juce::JSON::toString (parsed, true) : juce::String(), asString (c.parsed)) << c.what << ", " << locale;
        }
    }
}

// Text the parser reads only as the host's locale says, or not as its bytes say, is refused
// before it is read at all.
TEST (JsonInputGuard, RefusesTextReadOtherwiseThanItsBytesSay)
{
    // Each text must be refused in every locale, whether or not it contains an escape sequence.
    struct Case { const char* what; std::string text; };
    const Case cases[] {
        { "a Unicode space between values", "[1,\xE3\x80\x80" "2]" },
        { "a Unicode space after a number", "[1\xE2\x80\x83]" },
        { "a control character outside strings", "[1\x1c]" },
        { "a lone continuation byte in a string", "[\"\xA2\"]" },
        { "an overlong character in a string", "[\"\xC1\xBF\"]" },
        { "an encoded surrogate in a string", "[\"\xED\xA0\x80\"]" },
        { "a sequence cut by the end", "[\"\xE2\x82" },
        { "a byte that starts no sequence", "[\"\xF8\x88\x80\x80\x80\"]" },
        // The parser reads the four digits of an escape in an order C++ leaves open.
        { "a lone low surrogate escape", R"(["\udc00"])" },
        { "a high surrogate escape with no low one", R"(["\ud800x"])" },
    };

    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;
        for (const auto& c : cases)
            EXPECT_FALSE (JsonInputGuard::isSafeToParse (asString (c.text))) << c.what << ", " << locale;
    }
}

} // namespace
