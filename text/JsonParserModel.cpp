#include "text/JsonParserModel.h"

#include "text/JsonEscapes.h"
#include "text/NumberText.h"
#include "text/Utf8.h"

#include <cstring>
#include <limits>

namespace Vorq
{

namespace
{
    using Byte = unsigned char;

    // What CharacterFunctions::isWhitespace holds for ASCII in every locale.
    bool isSpace (Byte c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool isDigit (Byte c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    // Outside strings: the characters the parser reads alike under every locale.
    bool isPlainAscii (Byte c) noexcept
    {
        return c == 0 || isSpace (c) || (c > ' ' && c < 0x7f);
    }

    bool isHighSurrogate (int unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }
    bool isLowSurrogate (int unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }

    constexpr juce::juce_wchar escapeThrows = -1, escapeUnclear = -2;

    // The character of the escape after "\u", a surrogate pair read whole. escapeThrows where the
    // parser throws: a digit that is none, or the character 0. The parser reads the four digits in
    // the order in which the compiler evaluates the operands of '|', which the language leaves
    // open, so whether a unit is a surrogate, and a throw for one out of place, may differ there:
    // escapeUnclear.
    juce::juce_wchar readEscape (const Byte*& p) noexcept
    {
        const auto first = (int) readHexCodeUnit (p);
        if (first <= 0)
            return escapeThrows;
        if (isLowSurrogate (first))
            return escapeUnclear;
        if (! isHighSurrogate (first))
            return first;

        if (p[0] != '\\' || p[1] != 'u')
            return escapeUnclear;
        p += 2;

        const auto second = (int) readHexCodeUnit (p);
        if (second < 0)
            return escapeThrows;
        if (! isLowSurrogate (second))
            return escapeUnclear;
        return 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00);
    }

    enum class StringEnd
    {
        closed,
        throws, // an escape the parser cannot read, or the end of the text
        unclear
    };

    // A string after its opening quote: p ends after the closing one.
    StringEnd skipString (const Byte*& p, Byte quote) noexcept
    {
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return StringEnd::throws;
            ++p;

            if (c == quote)
                return StringEnd::closed;
            if (c != '\\')
                continue;

            // The escaped character; the rest of a multi-byte one is never a quote, backslash or NUL.
            const auto escaped = *p;
            if (escaped == 0)
                return StringEnd::throws;
            ++p;

            if (escaped == 'u')
            {
                const auto read = readEscape (p);
                if (read == escapeThrows)
                    return StringEnd::throws;
                if (read == escapeUnclear)
                    return StringEnd::unclear;
            }
        }
    }

    // The characters of a string already read whole by skipString, escapes read.
    void decodeString (const Byte* p, const Byte* end, std::string& out)
    {
        while (p < end)
        {
            const auto c = *p++;
            if (c != '\\')
            {
                out += (char) c;
                continue;
            }

            switch (const auto escaped = *p++)
            {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': appendUtf8 (out, (char32_t) readEscape (p)); break;
                default: out += (char) escaped; break; // the character itself
            }
        }
    }
} // namespace

JsonParserModel::JsonParserModel (const juce::String& jsonText) noexcept
    : text (jsonText), p (reinterpret_cast<const Byte*> (text.toRawUTF8()))
{
    if (! isWellFormedUtf8 (text.toRawUTF8()))
        expect = Expect::refused;
}

JsonParserModel::Step JsonParserModel::next() noexcept
{
    switch (expect)
    {
        case Expect::root:
            // JSON::parse takes an object or an array, and nothing at all.
            if (! skipSpace())
                return refuse();
            if (*p == '{' || *p == '[')
                return open (*p++ == '{');
            return stop();

        case Expect::member:
            if (! skipSpace())
                return refuse();
            if (*p == '}')
            {
                ++p;
                return close();
            }
            if (*p != '"')
                return stop();

            keyStart = ++p;
            if (const auto end = skipString (p, '"'); end != StringEnd::closed)
                return end == StringEnd::throws ? stop() : refuse();
            if (p - 1 == keyStart) // an empty name is no Identifier
                return stop();
            keyEnd = p - 1;
            expect = Expect::colon;
            return Step::key;

        case Expect::colon:
            if (! skipSpace())
                return refuse();
            if (*p != ':')
                return stop();
            ++p;
            return value();

        case Expect::element:
            if (! skipSpace())
                return refuse();
            if (*p == ']')
            {
                ++p;
                return close();
            }
            return value();

        case Expect::afterValue:
            if (! skipSpace())
                return refuse();
            if (*p == ',')
            {
                // A comma may also stand before the end: [1,] and {"a":1,} read whole.
                ++p;
                expect = isObject[(size_t) depth - 1] ? Expect::member : Expect::element;
                return next();
            }
            if (*p == (isObject[(size_t) depth - 1] ? '}' : ']'))
            {
                ++p;
                return close();
            }
            return stop();

        case Expect::stopped:
            return Step::stopped;

        case Expect::refused:
            break;
    }

    return Step::refused;
}

std::string_view JsonParserModel::key()
{
    return decoded (keyStart, keyEnd);
}

std::optional<std::string_view> JsonParserModel::stringValue()
{
    if (stringStart == nullptr)
        return std::nullopt;
    return decoded (stringStart, stringEnd);
}

std::string_view JsonParserModel::decoded (const Byte* start, const Byte* end)
{
    const auto length = (size_t) (end - start);
    if (std::memchr (start, '\\', length) == nullptr)
        return { reinterpret_cast<const char*> (start), length };

    decodedText.clear();
    decodeString (start, end, decodedText);
    return decodedText;
}

bool JsonParserModel::skipSpace() noexcept
{
    while (isSpace (*p))
        ++p;
    return isPlainAscii (*p);
}

// parseAny
JsonParserModel::Step JsonParserModel::value() noexcept
{
    stringStart = nullptr;
    if (! skipSpace())
        return refuse();

    const auto c = *p;
    if (c == 0)
        return stop();
    ++p;

    switch (c)
    {
        case '{':
        case '[':
            return open (c == '{');

        case '"':
        case '\'':
        {
            const auto* const start = p;
            if (const auto end = skipString (p, c); end != StringEnd::closed)
                return end == StringEnd::throws ? stop() : refuse();
            stringStart = start;
            stringEnd = p - 1;
            return scalar();
        }

        case '-':
            if (! skipSpace())
                return refuse();
            return number (true);

        case 't': return literal ("rue");
        case 'f': return literal ("alse");
        case 'n': return literal ("ull");

        default:
            if (! isDigit (c))
                return stop();
            --p;
            return number (false);
    }
}

// parseNumber, from the character after the sign and its whitespace.
JsonParserModel::Step JsonParserModel::number (bool negative) noexcept
{
    const auto* const first = p;

    // Taken as the first digit: at the end of the text the parser steps past it and reads on.
    if (*p == 0)
        return refuse();

    juce::int64 sum = (juce::int64) *p++ - '0';

    for (;;)
    {
        const auto c = *p;

        if (isDigit (c))
        {
            if (__builtin_mul_overflow (sum, 10, &sum) || __builtin_add_overflow (sum, c - '0', &sum))
                return refuse();
            ++p;
            continue;
        }

        if (c == 'e' || c == 'E' || c == '.')
        {
            // CharacterFunctions::readDoubleValue reads it again from its first character.
            const auto end = NumberText::endOfDouble (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (first)));
            if (! end.has_value())
                return refuse();
            p = reinterpret_cast<const Byte*> (end->getAddress());
            return scalar();
        }

        if (! isPlainAscii (c))
            return refuse();

        if (isSpace (c) || c == ',' || c == '}' || c == ']' || c == 0)
        {
            // The sign is applied by negating the sum.
            if (negative && sum == std::numeric_limits<juce::int64>::min())
                return refuse();
            return scalar();
        }

        return stop();
    }
}

JsonParserModel::Step JsonParserModel::literal (const char* rest) noexcept
{
    for (; *rest != 0; ++rest, ++p)
        if (*p != (Byte) *rest)
            return stop();

    return scalar();
}

JsonParserModel::Step JsonParserModel::open (bool object) noexcept
{
    if (depth == maxNestingDepth)
        return refuse();

    isObject[(size_t) depth++] = object;
    expect = object ? Expect::member : Expect::element;
    return object ? Step::objectStart : Step::arrayStart;
}

JsonParserModel::Step JsonParserModel::close() noexcept
{
    // The parser returns after the root value and never reads what follows.
    expect = --depth == 0 ? Expect::stopped : Expect::afterValue;
    return Step::end;
}

JsonParserModel::Step JsonParserModel::scalar() noexcept
{
    expect = Expect::afterValue;
    return Step::scalar;
}

JsonParserModel::Step JsonParserModel::stop() noexcept
{
    expect = Expect::stopped;
    return Step::stopped;
}

JsonParserModel::Step JsonParserModel::refuse() noexcept
{
    expect = Expect::refused;
    return Step::refused;
}

} // namespace Vorq
