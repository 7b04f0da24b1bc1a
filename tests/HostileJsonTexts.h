#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

// JSON texts on which JUCE's JSON parser overflows the stack or an integer, or reads past the end
// of the text (into the spare bytes of its buffer, which valgrind sees and AddressSanitizer does
// not), for the tests of every reader that hands outside text to it. JUCE reads characters:
// a lone UTF-8 continuation byte is the ASCII character of its low seven bits (0xA2 '"', 0xAC ',',
// 0xB0-0xB9 digits), an overlong sequence the character it spells, and '-' takes whatever follows
// it as its first digit.
namespace VorqTest::HostileJson
{

inline std::string repeated (std::string_view piece, size_t times)
{
    std::string s;
    s.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The bytes as a juce::String holds them, unchecked, as a state or file reader passes them on.
inline juce::String asString (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// The same as a juce::String, for tests that build long texts to hand a reader: juce::String's
// appends look for the end each time.
inline juce::String repeatedText (std::string_view piece, int times)
{
    return asString (repeated (piece, (size_t) times));
}

struct Text
{
    const char* what;
    std::string bytes;
    bool wellFormed; // whether the bytes are well-formed UTF-8
};

inline std::vector<Text> texts()
{
    // Deep enough to overflow the stack of a release build too.
    const auto deep = repeated ("[", 500000);
    return {
        { "a continuation byte read as a quote ends a string early", "{\"a\":\"\xA2,\"b\":" + deep, false },
        { "continuation bytes read as a quote and a comma", "[\"\xA2\xAC" + deep, false },
        { "an overlong quote", "{\"a\":\"\xC0\xA2,\"b\":" + deep, false },
        { "a quote after a minus is its first digit", "[-'," + deep, true },
        { "a double quote after a minus", "[-\"," + deep, true },
        { "continuation bytes read as digits", "{\"t\":" + repeated ("\xB7", 20) + "}", false },
        { "continuation digits after a digit", "[1" + repeated ("\xB9", 19) + "]", false },
        { "digits after a minus and a point", "[-." + repeated ("1", 20) + "]", true },
        { "a Unicode space after a minus, its first digit in the C locale", "[-\xE3\x80\x80" "123456789012345678]", true },
        { "a minus at the end of the text", "[ -", true },
        { "a cut two-byte character read as a tab", "[ \xC9", false },
        { "an exponent past the int range", "[1e2147483648]", true },
        { "a 19th significant digit beside the largest exponent", "[1234567890123456789e2147483647]", true },
    };
}

} // namespace VorqTest::HostileJson
