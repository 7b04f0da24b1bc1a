#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One JSON string literal, read and written byte by byte in a single pass:
// a report's text needs no general JSON parser (whose recursion and number
// reading outside input can exhaust) to read or write one value.
namespace Vorq::JsonStringLiteral
{

struct Decoded
{
    std::string text;         // UTF-8
    std::size_t closingQuote; // index of the quote that ends the literal
};

// The value of the literal whose opening quote is at text[openingQuote].
// Nothing when it is not a valid literal: a raw control character, an escape
// JSON does not define, a \u escape without four hexadecimal digits or with a
// surrogate that is not half of a pair, bytes that are not UTF-8 (overlong,
// surrogates, beyond U+10FFFF, cut short) or no closing quote. Never reads
// outside the text.
std::optional<Decoded> decode (std::string_view text, std::size_t openingQuote);

// Appends the text as the inside of a literal: quote, backslash, tab, line
// feed and carriage return escaped by name, other control characters as
// \u00xx, every other byte as it is.
void appendEscaped (std::string& out, std::string_view text);

} // namespace Vorq::JsonStringLiteral
