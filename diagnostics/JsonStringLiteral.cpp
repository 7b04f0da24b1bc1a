#include "diagnostics/JsonStringLiteral.h"

#include "presets/WellFormedUtf8.h"

#include <cstdint>

namespace Vorq::JsonStringLiteral
{
namespace
{
    // The digit's value 0 to 15, in either case; any other character gives -1, which codeUnitAt
    // treats as no escape.
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The code unit of "\uXXXX" at text[at]; -1 when it is not one.
    long codeUnitAt (std::string_view text, std::size_t at)
    {
        // Testing at > text.size() first keeps text.size() - at from wrapping around when a high
        // surrogate's partner would start past the end. The six bytes are the backslash, 'u' and
        // four digits.
        if (at > text.size() || text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        long unit = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i)
        {
            const int digit = hexValue (text[i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // Chooses the one- to four-byte UTF-8 form by range. decode passes only values up to 0x10FFFF
    // and never a lone surrogate.
    void appendUtf8 (std::string& out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80)
        {
            out.push_back ((char) codePoint);
        }
        else if (codePoint < 0x800)
        {
            // For example, U+00E9 becomes 0xC0|0x3 = 0xC3, then 0x80|0x29 = 0xA9.
            out.push_back ((char) (0xC0 | (codePoint >> 6)));
            out.push_back ((char) (0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            out.push_back ((char) (0xE0 | (codePoint >> 12)));
            out.push_back ((char) (0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back ((char) (0x80 | (codePoint & 0x3F)));
        }
        else
        {
            out.push_back ((char) (0xF0 | (codePoint >> 18)));
            out.push_back ((char) (0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back ((char) (0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back ((char) (0x80 | (codePoint & 0x3F)));
        }
    }

} // namespace

std::optional<Decoded> decode (std::string_view text, std::size_t openingQuote)
{
    if (openingQuote >= text.size() || text[openingQuote] != '"')
        return {};

    Decoded result;
    result.text.reserve (text.size() - openingQuote);
    for (auto i = openingQuote + 1; i < text.size();)
    {
        const auto c = (unsigned char) text[i];
        if (c == '"')
        {
            // closingQuote lets the caller resume reading the enclosing text just after the
            // literal.
            result.closingQuote = i;
            return result;
        }
        // JSON requires bytes below 0x20 to be escaped, so a raw one rejects the literal.
        if (c < 0x20)
            return {};
        if (c >= 0x80)
        {
            // A length of 0 rejects the literal; otherwise the whole sequence is copied unchanged
            // and skipped.
            const auto length = wellFormedSequenceLength (reinterpret_cast<const unsigned char*> (text.data() + i), text.size() - i);
            if (length == 0)
                return {};
            result.text.append (text.substr (i, length));
            i += length;
            continue;
        }
        if (c != '\\')
        {
            result.text.push_back ((char) c);
            ++i;
            continue;
        }

        // A backslash as the last byte has no escape letter after it.
        if (i + 1 >= text.size())
            return {};
        switch (text[i + 1])
        {
            case '"': result.text.push_back ('"'); break;
            case '\\': result.text.push_back ('\\'); break;
            case '/': result.text.push_back ('/'); break;
            case 'b': result.text.push_back ('\b'); break;
            case 'f': result.text.push_back ('\f'); break;
            case 'n': result.text.push_back ('\n'); break;
            case 'r': result.text.push_back ('\r'); break;
            case 't': result.text.push_back ('\t'); break;
            case 'u':
            {
                const auto unit = codeUnitAt (text, i);
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                    return {};
                if (unit >= 0xD800 && unit <= 0xDBFF)
                {
                    const auto second = codeUnitAt (text, i + 6);
                    if (second < 0xDC00 || second > 0xDFFF)
                        return {};
                    appendUtf8 (result.text, 0x10000u + (((std::uint32_t) unit - 0xD800u) << 10) + ((std::uint32_t) second - 0xDC00u));
                    i += 12;
                }
                else
                {
                    appendUtf8 (result.text, (std::uint32_t) unit);
                    i += 6;
                }
                continue;
            }
            default:
                return {};
        }
        i += 2;
    }
    // Reaching the end without a closing quote means the text holds no complete literal.
    return {};
}

void appendEscaped (std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                // The cast makes bytes of 0x80 and above, negative where char is signed, count as
                // non-control, so UTF-8 passes through unchanged.
                if ((unsigned char) c < 0x20)
                {
                    const char escaped[] { '\\', 'u', '0', '0', "0123456789abcdef"[(c >> 4) & 0xF], "0123456789abcdef"[c & 0xF] };
                    out.append (escaped, sizeof (escaped));
                }
                else
                {
                    out.push_back (c);
                }
        }
    }
}

} // namespace Vorq::JsonStringLiteral
