#include "text/NumberText.h"

#include <climits>

namespace Vorq
{

// Steps through the text with the same character-pointer calls as readDoubleValue, so that it
// stops where that stops on any bytes, and keeps its sums wide enough to see them overflow.
std::optional<juce::CharPointer_UTF8> NumberText::endOfDouble (juce::CharPointer_UTF8 text) noexcept
{
    // Past this many significant integer digits, each further one adds one to the exponent instead
    // of to the digits.
    constexpr int maxSignificantDigits = 18;

    const auto start = text.findEndOfWhitespace();
    text = start;

    if (*text == '-' || *text == '+')
        ++text;

    // On a match the number is the three letters; otherwise there is none and the text is left
    // where it started.
    if (*text == 'n' || *text == 'N')
        return (text[1] == 'a' || text[1] == 'A') && (text[2] == 'n' || text[2] == 'N') ? text + 3 : start;
    if (*text == 'i' || *text == 'I')
        return (text[1] == 'n' || text[1] == 'N') && (text[2] == 'f' || text[2] == 'F') ? text + 3 : start;

    int significant = 0;
    long long extraExponent = 0;
    bool point = false, leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            if (point)
            {
                if (significant < maxSignificantDigits)
                    ++significant;
            }
            else if (significant >= maxSignificantDigits)
            {
                if (++extraExponent > INT_MAX)
                    return std::nullopt;
            }
            else if (significant == 0 && digit == 0)
            {
                // Zeros before the first other digit are not significant, but they still make a
                // number: "000" reads as zero.
                leadingZeros = true;
            }
            else
            {
                ++significant;
            }
        }
        else if (! point && *text == '.')
        {
            ++text;
            point = true;
        }
        else
        {
            break;
        }
    }

    // No digit at all, as in "." or "-", is no number.
    if (! leadingZeros && significant == 0)
        return start;

    if (*text != 'e' && *text != 'E')
        return text;

    const auto exponentStart = text;
    ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;

    const auto digits = text;
    long long exponent = 0;

    while (text.isDigit())
    {
        const auto digit = (int) text.getAndAdvance() - '0';
        // An exponent's leading zeros never enter the sum, so "1e0000000005" sums to 5 and does
        // not overflow.
        if (digit != 0 || exponent != 0)
        {
            exponent = exponent * 10 + digit;
            if (exponent > INT_MAX)
                return std::nullopt;
        }
    }

    // An 'e' without digits, as in "1e+", is not read: the number ends before the 'e'.
    if (text == digits)
        return exponentStart;

    // The shifted exponent must fit an int too: twenty integer digits give two extra, so
    // "e2147483646" makes 2147483648 and is refused.
    const auto total = extraExponent + (negative ? -exponent : exponent);
    if (total < INT_MIN || total > INT_MAX)
        return std::nullopt;
    return text;
}

std::optional<double> NumberText::toDouble (const juce::String& text) noexcept
{
    if (! endOfDouble (text.getCharPointer()).has_value())
        return std::nullopt;
    return text.getDoubleValue();
}

} // namespace Vorq
