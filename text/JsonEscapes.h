#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The escapes of JSON strings, read and written the one way every reader and
// writer of ours does. Nothing here allocates except appendJsonEscaped, so the
// fault handler can write with the rest.
namespace Vorq
{

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int hexDigitValue (unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char lowerHexDigit (unsigned value) noexcept
{
    return "0123456789abcdef"[value & 0xf];
}

// The code unit of the four hexadecimal digits at p (the text after "\u"), p left after the last
// one read; -1 at the first byte that is no digit. Reads no further than that byte, so a
// NUL-terminated text is never read past its end.
inline long readHexCodeUnit (const unsigned char*& p) noexcept
{
    long unit = 0;
    for (int i = 0; i < 4; ++i, ++p)
    {
        const auto digit = hexDigitValue (*p);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

constexpr std::size_t controlEscapeLength = 6;

// The escape of a byte JSON may not hold raw inside a string: quote, backslash, tab, line feed and
// carriage return by name, other control characters (below 0x20) as \u00xx. Writes it to out and
// returns its length; 0 for a byte that goes as it is.
inline std::size_t jsonEscapeOf (unsigned char c, char (&out)[controlEscapeLength]) noexcept
{
    const auto named = [&out] (char letter) { out[0] = '\\'; out[1] = letter; return std::size_t { 2 }; };
    switch (c)
    {
        case '\t': return named ('t');
        case '\n': return named ('n');
        case '\r': return named ('r');
        case '"': return named ('"');
        case '\\': return named ('\\');
        default: break;
    }
    if (c >= 0x20)
        return 0;
    out[0] = '\\';
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = lowerHexDigit (c >> 4);
    out[5] = lowerHexDigit (c);
    return controlEscapeLength;
}

// Appends the text as the inside of a JSON string, each byte escaped as jsonEscapeOf says.
inline void appendJsonEscaped (std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        char escaped[controlEscapeLength];
        if (const auto length = jsonEscapeOf (static_cast<unsigned char> (c), escaped); length > 0)
            out.append (escaped, length);
        else
            out.push_back (c);
    }
}

} // namespace Vorq
