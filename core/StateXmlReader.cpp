#include "core/StateXmlReader.h"

#include "text/Utf8.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Vorq
{

namespace
{
    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // The characters JUCE's parser takes into element and attribute names.
    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    // prefix in lower case; entity names are ASCII.
    bool startsWithIgnoringCase (const char* text, const char* prefix) noexcept
    {
        for (; *prefix != 0; ++text, ++prefix)
            if ((*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text) != *prefix)
                return false;

        return true;
    }

    // One pass over NUL-terminated, well-formed UTF-8; every search moves forward only. All the
    // bytes it looks for are ASCII, which never occur inside a multi-byte sequence, so each run it
    // copies and each name it reads ends on a whole character.
    class Reader
    {
    public:
        explicit Reader (const char* text) noexcept : p (text) {}

        juce::ValueTree readDocument()
        {
            if (! skipMarkup())
                return {};

            if (startsWith ("<!DOCTYPE") && ! (skipDoctype() && skipMarkup()))
                return {};

            if (*p != '<')
                return {};

            juce::ValueTree root;
            std::vector<juce::ValueTree> open;

            for (;;)
            {
                // At the '<' of an element.
                ++p;
                skipSpaces();
                const auto tag = readName();

                if (tag.isEmpty() || ++elements > StateXmlReader::maximumElements
                    || static_cast<int> (open.size()) >= StateXmlReader::maximumDepth)
                    return {};

                juce::ValueTree element { juce::Identifier (tag) };

                if (open.empty())
                    root = element;
                else
                    open.back().appendChild (element, nullptr);

                const auto opened = readAttributes (element);

                if (! opened.has_value())
                    return {};

                if (*opened)
                    open.push_back (element);

                // Close the elements that end before the next one starts.
                for (;;)
                {
                    if (open.empty())
                        return root;

                    if (! skipContent())
                        return {};

                    if (p[1] != '/')
                        break;

                    if (! skipPast (">"))
                        return {};

                    open.pop_back();
                }
            }
        }

    private:
        const char* p;
        int elements = 0;
        int attributes = 0;
        std::string value;

        bool startsWith (const char* prefix) const noexcept
        {
            return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
        }

        void skipSpaces() noexcept
        {
            while (isSpace (*p))
                ++p;
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto* found = std::strstr (p, terminator);

            if (found == nullptr)
                return false;

            p = found + std::strlen (terminator);
            return true;
        }

        // Whitespace, comments and processing instructions (the declaration is one).
        bool skipMarkup() noexcept
        {
            for (;;)
            {
                skipSpaces();

                const auto skipped = skipSection (false);
                if (! skipped.has_value())
                    return true;
                if (! *skipped)
                    return false;
            }
        }

        // At a comment, a CDATA section (where one may stand) or a processing instruction:
        // moves past it. Nothing when none starts here; false when it is never closed.
        std::optional<bool> skipSection (bool cdataAllowed) noexcept
        {
            if (startsWith ("<!--"))
            {
                p += 4;
                return skipPast ("-->");
            }
            if (cdataAllowed && startsWith ("<![CDATA["))
            {
                p += 9;
                return skipPast ("]]>");
            }
            if (startsWith ("<?"))
            {
                p += 2;
                return skipPast ("?>");
            }
            return std::nullopt;
        }

        bool skipDoctype() noexcept
        {
            p += 9;

            for (int depth = 1; depth > 0; ++p)
            {
                if (*p == 0)
                    return false;

                if (*p == '<')
                    ++depth;
                else if (*p == '>')
                    --depth;
            }

            return true;
        }

        // Text, comments, CDATA and processing instructions up to the next tag.
        bool skipContent() noexcept
        {
            for (;;)
            {
                const auto* tag = std::strchr (p, '<');

                if (tag == nullptr)
                    return false;

                p = tag;

                const auto skipped = skipSection (true);
                if (! skipped.has_value())
                    return true;
                if (! *skipped)
                    return false;
            }
        }

        juce::String readName()
        {
            const auto* start = p;

            for (juce::CharPointer_UTF8 c (p); isNameCharacter (*c);)
                p = (++c).getAddress();

            return juce::String::fromUTF8 (start, static_cast<int> (p - start));
        }

        // True when the element has content to read, false when it closed itself; nothing when
        // the tag is malformed or past the bounds.
        std::optional<bool> readAttributes (juce::ValueTree& element)
        {
            for (;;)
            {
                skipSpaces();

                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    return false;
                }

                if (*p == '>')
                {
                    ++p;
                    return true;
                }

                const auto name = readName();

                if (name.isEmpty() || ++attributes > StateXmlReader::maximumAttributes)
                    return {};

                skipSpaces();
                if (*p++ != '=')
                    return {};

                skipSpaces();
                if (! readQuoted())
                    return {};

                addProperty (element, name, juce::String::fromUTF8 (value.data(), static_cast<int> (value.size())));
            }
        }

        bool readQuoted()
        {
            const char quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            ++p;
            value.clear();
            const char stops[] = { quote, '&', 0 };

            for (;;)
            {
                const auto run = std::strcspn (p, stops);
                value.append (p, run);
                p += run;

                if (*p == quote)
                {
                    ++p;
                    return true;
                }

                if (*p == 0 || ! readEntity())
                    return false;
            }
        }

        // At '&': appends the character the entity stands for.
        bool readEntity()
        {
            ++p;

            static constexpr struct { const char* name; char character; } named[] {
                { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
            };

            for (const auto& entity : named)
            {
                if (startsWithIgnoringCase (p, entity.name))
                {
                    value += entity.character;
                    p += std::strlen (entity.name);
                    return true;
                }
            }

            if (*p != '#')
                return false;

            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;

            juce::int64 code = 0;
            int digits = 0;

            for (; *p != ';'; ++p)
            {
                const auto c = (juce::juce_wchar) (unsigned char) *p;
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? c - '0' : -1);

                if (digit < 0 || ++digits > (hex ? 8 : 12))
                    return false;

                code = code * (hex ? 16 : 10) + digit;
            }

            // Past U+10FFFF is no character: JUCE would write it as bytes its string code reads
            // in more than one way (some as the end of the text), and no string the module
            // holds can have given one to the writer.
            if (digits == 0 || code > 0x10ffff)
                return false;

            ++p;
            appendCharacter (static_cast<juce::juce_wchar> (code));
            return true;
        }

        // As JUCE appends a character to a string: a zero adds nothing.
        void appendCharacter (juce::juce_wchar c)
        {
            if (c == 0)
                return;

            char bytes[8] {};
            juce::CharPointer_UTF8 out (bytes);
            out.write (c);
            value.append (bytes, static_cast<size_t> (out.getAddress() - bytes));
        }

        static void addProperty (juce::ValueTree& element, const juce::String& name, const juce::String& text)
        {
            if (name.startsWith ("base64:") && name.length() > 7)
            {
                juce::MemoryBlock data;
                if (data.fromBase64Encoding (text))
                {
                    addFirst (element, name.substring (7), juce::var (data));
                    return;
                }
            }

            addFirst (element, name, text);
        }

        static void addFirst (juce::ValueTree& element, const juce::String& name, const juce::var& v)
        {
            const juce::Identifier id (name);

            if (! element.hasProperty (id))
                element.setProperty (id, v, nullptr);
        }
    };
} // namespace

juce::ValueTree StateXmlReader::read (const juce::String& xmlText)
{
    // Checked before any JUCE code reads a name or a value: a cut character there is walked past
    // the end of the text.
    const auto* text = xmlText.toRawUTF8();

    if (! isWellFormedUtf8 (text))
        return {};

    return Reader (text).readDocument();
}

} // namespace Vorq
