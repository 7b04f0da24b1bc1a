#include "presets/JsonInputGuard.h"

namespace Vorq
{

bool JsonInputGuard::isSafeToParse (const juce::String& jsonText) noexcept
{
    // The text is UTF-8 inside; every byte the parser treats specially is ASCII,
    // and no byte of a multi-byte sequence is, so scanning bytes is exact.
    const auto* p = jsonText.toRawUTF8();

    int depth = 0;
    char quote = 0;          // the open string's quote character, 0 outside strings
    char beforeDigits = 0;   // the character in front of the current digit run
    char twoBefore = 0;
    int digitRun = 0;
    char previous = 0, beforePrevious = 0;

    for (; *p != 0; ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    return true; // unterminated: the parser fails without recursing further
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            previous = beforePrevious = 0;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (digitRun++ == 0)
            {
                beforeDigits = previous;
                twoBefore = beforePrevious;
            }

            const bool isFraction = beforeDigits == '.';
            const bool isExponent = beforeDigits == 'e' || beforeDigits == 'E'
                                    || ((beforeDigits == '+' || beforeDigits == '-') && (twoBefore == 'e' || twoBefore == 'E'));

            if (! isFraction && digitRun > (isExponent ? maxExponentDigits : maxIntegerDigits))
                return false;
        }
        else
        {
            digitRun = 0;

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '{' || c == '[')
            {
                if (++depth > maxNestingDepth)
                    return false;
            }
            else if (c == '}' || c == ']')
            {
                // The parser stops after the root value and ignores what follows.
                if (--depth <= 0)
                    return true;
            }
        }

        beforePrevious = previous;
        previous = c;
    }

    return true;
}

} // namespace Vorq
