#include "ScopedLocale.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{

using namespace Vorq;

constexpr auto inf = std::numeric_limits<double>::infinity();

std::string shown (const char* text)
{
    return std::string (1, '"').append (text).append (1, '"');
}

// Where JUCE's reader is defined, the conversion gives exactly what it gives; where its int sums
// would overflow, nothing.
TEST (NumberText, ReadsAsJuceDoesAndNothingWhereJuceWouldOverflow)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected; // NaN: a NaN
    };
    const auto fourHundredDigits = std::string (1, '1').append (400, '0');
    const auto leadingZerosThenBigExponent = std::string (30, '0').append ("1e9");
    const Case cases[] {
        // Exponents near and past the int's reach.
        { "1e9999999999", std::nullopt },
        { "1e999999999", inf },
        { "1e2147483647", inf },
        { "1e2147483648", std::nullopt },
        { "-1e-2147483647", -0.0 },
        { "1e-2147483648", std::nullopt },
        { "0.5e-4294967296", std::nullopt },
        { "-2.5E+04294967297", std::nullopt },
        { "1e9999999999 and more", std::nullopt },
        // Integer digits past the eighteenth add to the exponent.
        { "1234567890123456789e2147483647", std::nullopt },
        { "1234567890123456789e2147483646", inf },
        { "1234567890123456789e-2147483647", 0.0 },
        { fourHundredDigits.c_str(), inf },
        { "12345678901234567890", 12345678901234567890.0 },
        // Leading zeros count for nothing, in the number and in its exponent.
        { "1e00000000000000000002", 100.0 },
        { "1e+0000000000003", 1000.0 },
        { "-1E-000000000001", -0.1 },
        { leadingZerosThenBigExponent.c_str(), 1.0e9 },
        // Signs, points and spaces.
        { "+7", 7.0 },
        { "-7", -7.0 },
        { " \t\n 42.5", 42.5 },
        { ".5", 0.5 },
        { "-.5e1", -5.0 },
        { ".", 0.0 },
        { "- 5", 0.0 },
        // Text that holds no number, or only its start.
        { "", 0.0 },
        { "   ", 0.0 },
        { "abc", 0.0 },
        { "abc1e9999999999", 0.0 },
        { "0x1A", 0.0 },
        { "0x7fffffff", 0.0 },
        { "1e", 1.0 },
        { "1e+", 1.0 },
        { "1e-x", 1.0 },
        { "2.5.3", 2.5 },
        { "nan", std::numeric_limits<double>::quiet_NaN() },
        { "-Infinity", -inf },
        { "info", inf },
    };

    for (const auto& c : cases)
    {
        const auto read = NumberText::toDouble (juce::String::fromUTF8 (c.text));
        ASSERT_EQ (read.has_value(), c.expected.has_value()) << shown (c.text);
        if (! read.has_value())
            continue;

        if (std::isnan (*c.expected))
        {
            EXPECT_TRUE (std::isnan (*read)) << shown (c.text);
            continue;
        }
        EXPECT_EQ (*read, *c.expected) << shown (c.text);
        EXPECT_EQ (std::signbit (*read), std::signbit (*c.expected)) << shown (c.text);
        EXPECT_EQ (*read, juce::String::fromUTF8 (c.text).getDoubleValue()) << shown (c.text);
    }
}

TEST (NumberText, EndsWhereJucesReaderEnds)
{
    struct Case
    {
        const char* text;
        int end; // -1: nothing, the reader would overflow
    };
    const Case cases[] {
        { "1.5e3,", 5 }, { "  12 ", 4 }, { "1e", 1 }, { "1e+x", 1 }, { "x", 0 }, { "  x", 2 },
        { "nan1", 3 }, { "nax", 0 }, { "-inf", 4 }, { "1e9999999999]", -1 },
    };
    for (const auto& c : cases)
    {
        const juce::CharPointer_UTF8 text (c.text);
        const auto end = NumberText::endOfDouble (text);
        ASSERT_EQ (end.has_value(), c.end >= 0) << shown (c.text);
        if (! end.has_value())
            continue;
        EXPECT_EQ (end->getAddress() - text.getAddress(), c.end) << shown (c.text);

        auto juces = text;
        juce::CharacterFunctions::readDoubleValue (juces);
        EXPECT_EQ (end->getAddress(), juces.getAddress()) << shown (c.text);
    }
}

// Under a UTF-8 locale the reader skips Unicode spaces before a number too: whatever it skips,
// the check skips alike.
TEST (NumberText, SkipsTheSpacesJuceSkipsInEveryLocale)
{
    for (const char* locale : { "C", "C.UTF-8" })
    {
        VorqTest::ScopedLocale scoped (locale);
        const auto text = juce::String::fromUTF8 ("\xe2\x80\x83" "1e9999999999"); // an em space first
        const auto skipped = text.getCharPointer().findEndOfWhitespace() != text.getCharPointer();
        EXPECT_EQ (NumberText::toDouble (text).has_value(), ! skipped) << locale;
    }
}

} // namespace
