#include "HostileJsonTexts.h"
#include "ScopedLocale.h"
#include "text/JsonParserModel.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using namespace Vorq;
using Step = JsonParserModel::Step;

// A value as the tests compare it: its kind, and an object's members or an array's elements.
struct Node
{
    char kind = 's'; // '{', '[' or 's' for a string, number or literal
    // An object's names beside its values (or an array's elements): a pair cannot hold a Node
    // while Node is still incomplete.
    std::vector<std::string> names;
    std::vector<Node> elements;

    bool operator== (const Node& other) const
    {
        return kind == other.kind && names == other.names && elements == other.elements;
    }
};

std::ostream& operator<< (std::ostream& out, const Node& node)
{
    if (node.kind == 's')
        return out << 's';
    out << node.kind;
    for (size_t i = 0; i < node.elements.size(); ++i)
        out << (i < node.names.size() ? '"' + node.names[i] + "\":" : std::string()) << node.elements[i] << ',';
    return out << (node.kind == '{' ? '}' : ']');
}

Node nodeOf (const juce::var& v)
{
    Node node;
    if (const auto* object = v.getDynamicObject())
    {
        node.kind = '{';
        for (const auto& property : object->getProperties())
        {
            node.names.push_back (property.name.toString().toStdString());
            node.elements.push_back (nodeOf (property.value));
        }
    }
    else if (const auto* array = v.getArray())
    {
        node.kind = '[';
        for (const auto& element : *array)
            node.elements.push_back (nodeOf (element));
    }
    return node;
}

// The root the model's walk describes, built as the parser builds it: a repeated key keeps its
// place and takes the later value. Empty when the walk refuses or stops before the root ends.
std::optional<Node> walk (const juce::String& text)
{
    JsonParserModel model (text);
    std::vector<Node> open;
    std::vector<std::string> keys;
    std::optional<Node> root;

    const auto add = [&] (Node node)
    {
        auto& parent = open.back();
        if (parent.kind == '[')
        {
            parent.elements.push_back (std::move (node));
            return;
        }
        const auto name = keys.back();
        keys.pop_back();
        for (size_t i = 0; i < parent.names.size(); ++i)
            if (parent.names[i] == name)
            {
                parent.elements[i] = std::move (node);
                return;
            }
        parent.names.push_back (name);
        parent.elements.push_back (std::move (node));
    };

    for (;;)
    {
        switch (model.next())
        {
            case Step::objectStart: open.push_back ({ '{' }); break;
            case Step::arrayStart: open.push_back ({ '[' }); break;
            case Step::key: keys.emplace_back (model.key()); break;
            case Step::scalar: add ({}); break;
            case Step::end:
            {
                auto node = std::move (open.back());
                open.pop_back();
                if (open.empty())
                    root = std::move (node);
                else
                    add (std::move (node));
                break;
            }
            case Step::stopped: return root;
            case Step::refused: return std::nullopt;
        }
    }
}

bool refuses (const juce::String& text)
{
    JsonParserModel model (text);
    for (;;)
        if (const auto step = model.next(); step == Step::stopped || step == Step::refused)
            return step == Step::refused;
}

// Seeded texts in JSON's shape, made of the pieces where a parser that reads bytes and JUCE's
// part ways, then mutated a byte at a time.
class QuirkyText
{
public:
    explicit QuirkyText (unsigned seed) : random (seed) {}

    std::string next()
    {
        std::string text;
        container (text, 0);
        for (int i = (int) (random() % 6) - 3; i > 0 && ! text.empty(); --i)
            mutate (text);
        return text;
    }

private:
    std::mt19937 random;

    const char* pick (std::initializer_list<const char*> options)
    {
        return options.begin()[random() % options.size()];
    }

    // Mostly what JSON puts there, now and then what it does not.
    const char* mostly (const char* usual, std::initializer_list<const char*> others)
    {
        return random() % 16 != 0 ? usual : pick (others);
    }

    void space (std::string& text)
    {
        text += pick ({ "", "", "", " ", "\n", "\t", "\r\n", "\v", "\f", "  " });
    }

    void container (std::string& text, int depth)
    {
        space (text);
        const bool object = random() % 2 == 0;
        text += object ? '{' : '[';
        for (int n = (int) (random() % 4), i = 0; i < n; ++i)
        {
            if (object)
            {
                space (text);
                text += pick ({ "\"a\"", "\"b\"", "\"a\"", "\"\\u0061\"", "\"\\a\"", "\"caf\xC3\xA9\"", "\"k\\\"\"", "\"l\\u0066os\"" });
                text += mostly ("", { "\"\"", "'a'" });
                space (text);
                text += mostly (":", { "", "," });
            }
            value (text, depth + 1);
            text += i + 1 < n ? mostly (",", { "", "]", "}" }) : pick ({ "", "", mostly (",", { ",,", ":" }) });
        }
        space (text);
        text += mostly (object ? "}" : "]", { "", object ? "]" : "}" });
    }

    void value (std::string& text, int depth)
    {
        space (text);
        if (depth < 6 && random() % 3 == 0)
        {
            container (text, depth);
        }
        else
        {
            text += pick ({ "0", "12", "-7", "007", "1.5", "-0.25e3", "1e", "1.5e+", "2E-3", "1e0005", "-.5",
                            "-,", "-'", "-\"", "-]", "-}", "- 4", "--1.5", "-+2.5", "-x", "-n1.", "1.2.3",
                            "9223372036854775807", "-9223372036854775807", "1234567890123456789e5",
                            "true", "false", "null", "tru", "nul", "\"s\"", "'s'", "\"\\u00e9\\ud83c\\udf9b\"",
                            "\"\\q\\/\\\\\"", "\"\xE2\x82\xAC\"", "\"\\u12\"", "\"open" });
        }
        space (text);
    }

    void mutate (std::string& text)
    {
        const auto at = random() % text.size();
        const auto byte = pick ({ "[", "]", "{", "}", ",", ":", "\"", "'", "\\", "-", ".", "e", "7", " ", "\xA2", "\xB5", "\xC0" });
        switch (random() % 3)
        {
            case 0: text.insert (at, byte); break;
            case 1: text.erase (at, 1); break;
            default: text.replace (at, 1, byte); break;
        }
    }
};

// Wherever the model does not refuse a text, JUCE's parser reads it whole exactly when the walk
// reaches the end of the root, and builds the values and names the walk read. Under the
// sanitizers the parse shows too that nothing the model accepts faults.
TEST (JsonParserModel, WalksTheTextAsJucesParserBuildsIt)
{
    for (const auto* locale : VorqTest::readerLocales)
    {
        const VorqTest::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.wasApplied()) << locale;

        QuirkyText texts (27);
        int compared = 0;
        for (int i = 0; i < 20000; ++i)
        {
            const auto bytes = texts.next();
            const auto text = VorqTest::HostileJson::asString (bytes);
            if (refuses (text))
                continue;

            juce::var parsed;
            const auto read = juce::JSON::parse (text, parsed).wasOk() && ! parsed.isVoid();
            const auto walked = walk (text);
            ASSERT_EQ (read, walked.has_value()) << bytes << " (" << locale << ")";
            if (read)
            {
                ASSERT_EQ (*walked, nodeOf (parsed)) << bytes << " (" << locale << ")";
                ++compared;
            }
        }
        EXPECT_GT (compared, 5000) << "too few texts read whole to compare";
    }
}

TEST (JsonParserModel, ReadsKeysAsTheParsersIdentifiersHoldThem)
{
    struct Case { const char* text; std::string name; };
    const Case cases[] {
        { R"({"plain": 1})", "plain" },
        { R"({"l\u0066os": 1})", "lfos" },
        { R"({"\a\b\f\n\r\t\"\\\/\'\q": 1})", "\a\b\f\n\r\t\"\\/'q" },
        { R"({"\u00e9\ud83c\udf9b": 1})", "\xC3\xA9\xF0\x9F\x8E\x9B" },
        { "{\"caf\xC3\xA9\": 1}", "caf\xC3\xA9" },
        { "{\"\\\xC3\xA9\": 1}", "\xC3\xA9" },
    };
    for (const auto& c : cases)
    {
        JsonParserModel model (VorqTest::HostileJson::asString (c.text));
        ASSERT_EQ (model.next(), Step::objectStart) << c.text;
        ASSERT_EQ (model.next(), Step::key) << c.text;
        EXPECT_EQ (model.key(), c.name) << c.text;

        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (VorqTest::HostileJson::asString (c.text), parsed).wasOk()) << c.text;
        EXPECT_EQ (parsed.getDynamicObject()->getProperties().getName (0).toString().toStdString(), c.name) << c.text;
    }
}

} // namespace
