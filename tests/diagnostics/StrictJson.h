/*
 * Checks strict JSON by recursive descent over a string_view with a single cursor, position.
 * isValid skips leading space, parses one value, skips space again and accepts only if the cursor
 * has reached the end of the text. value dispatches on the next character to object, array,
 * string, a literal or number, and each of these advances position past what it accepts and
 * returns false at the first byte outside the grammar. depth is shared across the recursive calls
 * and bounds how far they nest.
 */
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace Vorq::DiagnosticsTest
{

// A strict JSON checker (the grammar of RFC 8259: no raw control characters
// in strings, no trailing commas, one value and nothing after it). JUCE's own
// parser is lenient, so it cannot tell whether a service would accept a text.
class StrictJson
{
public:
    // Worked example: for "[1,]", array reads 1 and the comma, then calls value on ']', which
    // falls to number. number finds no digit and fails, so a trailing comma is rejected.
    static bool isValid (std::string_view text)
    {
        StrictJson parser (text);
        parser.skipSpace();
        if (! parser.value())
            return false;
        parser.skipSpace();
        return parser.position == text.size();
    }

private:
    explicit StrictJson (std::string_view textToCheck) : text (textToCheck) {}

    bool atEnd() const { return position >= text.size(); }
    // Past the end, peek returns '\0', which matches no token. The end of the text is therefore
    // treated as a mismatch, and callers need no bounds checks of their own.
    char peek() const { return atEnd() ? '\0' : text[position]; }

    void skipSpace()
    {
        while (! atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++position;
    }

    bool literal (std::string_view word)
    {
        if (text.substr (position, word.size()) != word)
            return false;
        position += word.size();
        return true;
    }

    bool value()
    {
        // Nesting deeper than 512 levels counts as invalid, so the 500000 opening brackets of a
        // hostile text end the check instead of recursing that deep.
        if (++depth > 512)
            return false;
        bool ok = false;
        switch (peek())
        {
            case '{': ok = object(); break;
            case '[': ok = array(); break;
            case '"': ok = string(); break;
            case 't': ok = literal ("true"); break;
            case 'f': ok = literal ("false"); break;
            case 'n': ok = literal ("null"); break;
            // Any other first character goes to number, including '\0' at the end of the text, and
            // number then rejects it.
            default: ok = number(); break;
        }
        --depth;
        return ok;
    }

    bool object()
    {
        ++position;
        skipSpace();
        if (peek() == '}')
            return ++position, true;
        for (;;)
        {
            skipSpace();
            if (peek() != '"' || ! string())
                return false;
            skipSpace();
            if (peek() != ':')
                return false;
            ++position;
            skipSpace();
            if (! value())
                return false;
            skipSpace();
            if (peek() == '}')
                return ++position, true;
            if (peek() != ',')
                return false;
            ++position;
        }
    }

    bool array()
    {
        ++position;
        skipSpace();
        if (peek() == ']')
            return ++position, true;
        for (;;)
        {
            skipSpace();
            if (! value())
                return false;
            skipSpace();
            if (peek() == ']')
                return ++position, true;
            if (peek() != ',')
                return false;
            ++position;
        }
    }

    bool string()
    {
        ++position;
        while (! atEnd())
        {
            // Bytes of 0x20 and above are accepted as they are. Whether they form valid UTF-8 is
            // not checked.
            const auto c = static_cast<unsigned char> (text[position++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            // A backslash at the very end gives '\0' here. That is no escape, so the string is
            // rejected.
            const char escape = peek();
            ++position;
            if (std::string_view ("\"\\/bfnrt").find (escape) != std::string_view::npos)
                continue;
            if (escape != 'u')
                return false;
            for (int i = 0; i < 4; ++i)
                if (atEnd() || ! std::isxdigit (static_cast<unsigned char> (text[position++])))
                    return false;
        }
        // Running out of text before a closing quote makes the string invalid.
        return false;
    }

    bool number()
    {
        const auto start = position;
        if (peek() == '-')
            ++position;
        // A leading 0 stands alone. In "01" the 1 is left unread, so isValid rejects the text
        // because the cursor is not at the end.
        if (peek() == '0')
            ++position;
        else if (! digits())
            return false;
        if (peek() == '.')
        {
            ++position;
            if (! digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E')
        {
            ++position;
            if (peek() == '+' || peek() == '-')
                ++position;
            if (! digits())
                return false;
        }
        return position > start;
    }

    bool digits()
    {
        const auto start = position;
        while (! atEnd() && peek() >= '0' && peek() <= '9')
            ++position;
        return position > start;
    }

    std::string_view text;
    std::size_t position = 0;
    int depth = 0;
};

} // namespace Vorq::DiagnosticsTest
