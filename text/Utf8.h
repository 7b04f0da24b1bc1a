#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// UTF-8 as text from outside meets it: the one strict check, and the small
// steps every reader and writer of such text shares. Nothing here allocates
// except appendUtf8, so the fault handler can use the rest.
namespace Vorq
{

// A byte that continues a multi-byte character (10xxxxxx).
constexpr bool isUtf8ContinuationByte (unsigned char byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}

// How many of the text's bytes to keep so that it holds at most limit bytes and ends after a whole
// character (given text that is whole where it ends).
inline std::size_t lengthCutToWholeCharacters (const char* utf8, std::size_t length, std::size_t limit) noexcept
{
    if (length <= limit)
        return length;
    auto end = limit;
    while (end > 0 && isUtf8ContinuationByte (static_cast<unsigned char> (utf8[end])))
        --end;
    return end;
}

// Appends the UTF-8 bytes of a code point of at most U+10FFFF.
inline void appendUtf8 (std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out.push_back ((char) codePoint);
    }
    else if (codePoint < 0x800)
    {
        out.push_back ((char) (0xc0 | (codePoint >> 6)));
        out.push_back ((char) (0x80 | (codePoint & 0x3f)));
    }
    else if (codePoint < 0x10000)
    {
        out.push_back ((char) (0xe0 | (codePoint >> 12)));
        out.push_back ((char) (0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (codePoint & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (codePoint >> 18)));
        out.push_back ((char) (0x80 | ((codePoint >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((codePoint >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (codePoint & 0x3f)));
    }
}

// The length of the well-formed sequence that starts at p with a byte of 0x80 or more, of the
// available bytes; 0 when there is none. The first continuation byte's range rules out overlong
// forms, surrogates and code points past U+10FFFF.
inline std::size_t wellFormedSequenceLength (const unsigned char* p, std::size_t available) noexcept
{
    const auto lead = *p;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;

    if (available < length || p[1] < low || p[1] > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (! isUtf8ContinuationByte (p[i]))
            return 0;

    return length;
}

// Whether bytes are well-formed UTF-8: each lead byte followed by exactly the continuation bytes
// it announces, no overlong form, no surrogate, nothing past U+10FFFF.
//
// JUCE's string code trusts its text to be so. It steps over a character by its lead byte alone
// but decodes it only up to the first byte that is no continuation, so a cut or stray sequence
// reads differently in each function (a cut name compares equal to a whole one), and some walk
// past the end of the text or copy more bytes than they allocated. Text from outside is checked
// with this before any of that code reads it.
inline bool isWellFormedUtf8 (const char* text, std::size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + size;

    while (p < end)
    {
        if (*p < 0x80)
        {
            ++p;
            continue;
        }

        const auto length = wellFormedSequenceLength (p, static_cast<std::size_t> (end - p));
        if (length == 0)
            return false;
        p += length;
    }

    return true;
}

// The text up to its first NUL, where every reader of a NUL-terminated string stops.
inline bool isWellFormedUtf8 (const char* nulTerminated) noexcept
{
    return isWellFormedUtf8 (nulTerminated, std::strlen (nulTerminated));
}

} // namespace Vorq
