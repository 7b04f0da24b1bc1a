#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace Vorq;

// The edges of each form: the last and first code point of every range, and the byte beside it.
TEST (WellFormedUtf8, AcceptsEveryCharacterAndNothingElse)
{
    struct Case { const char* what; std::string bytes; bool wellFormed; };
    const Case cases[] {
        { "nothing", "", true },
        { "ASCII with a NUL inside", std::string ("a\0b", 3), true },
        { "U+0080 and U+07FF", "\xc2\x80\xdf\xbf", true },
        { "U+0800, U+D7FF, U+E000 and U+FFFF", "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", true },
        { "U+10000 and U+10FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true },
        { "a lone continuation byte", "a\x80", false },
        { "a continuation byte after a whole character", "\xc3\xa9\xa9", false },
        { "overlong two bytes", "\xc1\xbf", false },
        { "overlong three bytes", "\xe0\x9f\xbf", false },
        { "overlong four bytes", "\xf0\x8f\xbf\xbf", false },
        { "the first surrogate", "\xed\xa0\x80", false },
        { "the last surrogate", "\xed\xbf\xbf", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead byte that is never used", "\xf5\x80\x80\x80", false },
        { "0xff", "\xff", false },
        { "a lead byte alone at the end", "ab\xe4", false },
        { "two bytes of three at the end", "ab\xe4\xb8", false },
        { "three bytes of four at the end", "\xf0\x9f\x8e", false },
        { "a cut character before ASCII", "\xe4\xb8" "a", false },
        { "a cut character before a NUL", std::string ("\xe4\xb8\0\x80", 4), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;

    // Only the bytes given are read: a character cut by the size is cut.
    EXPECT_FALSE (isWellFormedUtf8 ("\xc3\xa9", 1));
}

} // namespace
