#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Vorq
{

// Walks JSON text step by step as juce::JSON::parse will read it, in one pass and without
// recursion, and says where that parser would fault. The checks that run before the parser read
// the text through this, so they see the strings, numbers and nesting the parser will see.
//
// The parser reads characters, not bytes: a lone UTF-8 continuation byte is the ASCII character
// of its low seven bits (0xA2 a quote, 0xB0-0xB9 digits), an overlong sequence is the character it
// spells, and a cut sequence read as whitespace steps past the end of the text. Text that is not
// valid UTF-8 is therefore refused before anything is read. Outside strings, the parser skips
// Unicode spaces under a UTF-8 locale and stops at them under C, so any character there other than
// printable ASCII and ASCII whitespace is refused as well: no JSON writer puts one there.
//
// On the rest it follows the parser rule by rule, quirks included. It recurses once per open
// object or array. A '-' takes whatever character follows it (after whitespace) as its first
// digit, even the end of the text, which it then reads past. Digits go into a 64-bit integer;
// from a '.', 'e' or 'E' on, CharacterFunctions::readDoubleValue reads the number again from its
// first character and sums the exponent digits into an int, and the parser goes on where that
// stopped. Neither sum is checked. Text that nests deeper than maxNestingDepth, overflows either
// sum or reads past its end is refused. Where the parser stops, at the end of the root value or
// at a syntax error it throws, the walk stops too: what follows is never read.
class JsonParserModel
{
public:
    // Far above anything a preset or modulation state needs (about ten levels).
    static constexpr int maxNestingDepth = 256;

    enum class Step
    {
        objectStart,
        arrayStart,
        key,     // an object member's name, before its value
        scalar,  // a string, number, true, false or null
        end,     // the end of the innermost object or array
        stopped, // the parser returns here: the root value ended, or the text is no JSON
        refused  // the parser would fault here, or read the text otherwise than it is written
    };

    explicit JsonParserModel (const juce::String& jsonText) noexcept;

    // After stopped or refused, the same again.
    Step next() noexcept;

    // The name the last key step read, as the parser's Identifier will hold it (escapes read).
    // Valid until the next step.
    std::string_view key();

    // After a scalar step, the characters of the string it read, as the parser's var will hold
    // them (escapes read); nothing when that scalar was no string. Valid until the next step.
    std::optional<std::string_view> stringValue();

private:
    enum class Expect
    {
        root,
        member,     // a key or the end of an object
        colon,
        element,    // a value or the end of an array
        afterValue, // a comma or the end of the innermost object or array
        stopped,
        refused
    };

    using Byte = unsigned char;

    juce::String text; // holds the bytes p walks
    const Byte* p;
    Expect expect = Expect::root;
    std::array<bool, maxNestingDepth> isObject {};
    int depth = 0;
    const Byte* keyStart = nullptr;
    const Byte* keyEnd = nullptr;
    const Byte* stringStart = nullptr; // of the last value, while it is a string
    const Byte* stringEnd = nullptr;
    std::string decodedText;

    std::string_view decoded (const Byte* start, const Byte* end);

    bool skipSpace() noexcept;
    Step value() noexcept;
    Step number (bool negative) noexcept;
    Step literal (const char* rest) noexcept;
    Step open (bool object) noexcept;
    Step close() noexcept;
    Step scalar() noexcept;
    Step stop() noexcept;
    Step refuse() noexcept;
};

} // namespace Vorq
