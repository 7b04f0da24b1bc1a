/*
 * Checks that PresetDocumentName::read gives exactly the preset name that the guard plus JUCE's
 * whole-document parse would give, across many document shapes and under two locales.
 * nameTheParserFinds is the reference reading: it refuses what PresetDocumentGuard refuses, then
 * parses the text and takes preset.name only when that is a string. The first test pins each case
 * to a fixed expected name and also to the reference. The second places every HostileJson text
 * after a valid name and expects no name at all.
 */
#include "HostileJsonTexts.h"
#include "ScopedLocale.h"
#include "presets/PresetDocumentGuard.h"
#include "presets/PresetDocumentName.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

using namespace Vorq;

// The name as the document's reader finds it: guarded, then parsed whole by JUCE's parser.
std::optional<juce::String> nameTheParserFinds (const juce::String& text)
{
    // A refusal anywhere in the text means no name, even when a well-formed name comes before the
    // refused part.
    if (! PresetDocumentGuard::isSafeToParse (text))
        return std::nullopt;
    // getProperty on a value that is not an object yields the default. So a root list, a missing
    // "preset", or a "preset" that is text, a list or null all end as void here.
    const auto name = juce::JSON::parse (text).getProperty ("preset", {}).getProperty ("name", {});
    // Only a string counts: null, numbers, lists and objects give nullopt, while an empty string
    // still gives "".
    return name.isString() ? std::optional<juce::String> (name.toString()) : std::nullopt;
}

// Narrow wrapper so the cases can pass int counts, such as 300 brackets, to HostileJson::repeated,
// which takes a size_t.
std::string repeated (const std::string& piece, int times)
{
    return VorqTest::HostileJson::repeated (piece, (size_t) times);
}

// Whose preset a file at a save's target holds decides whether the save may replace it. Read
// without the parser's tree, the name must still be the very one the parser gives, for every
// shape a file can take.
TEST (PresetDocumentName, IsTheNameJucesParserGivesForEveryShape)
{
    // The first case reads what the editor's own writer produces. The quotes and non-ASCII bytes
    // in the name make the writer's escaping matter.
    Preset written;
    written.name = "Written \"as\" \xc3\xa9 saved";
    written.numPoints = 2;
    written.states.add ({ EQPoint { 100.0f, 1.0f, 0.0f, 0.0f, SaturationType::none }, EQPoint { 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::tube } });
    written.modulation = juce::JSON::parse (R"({"lfos": [{"id": 1, "rate": 2.5, "targets": [{"targetId": "morph", "depth": 1}]}]})");

    // what labels a failing case, text holds the raw bytes, and name is the expected result, with
    // nullopt meaning no name.
    struct Case
    {
        const char* what;
        std::string text;
        std::optional<juce::String> name;
    };
    // These expectations follow JUCE's parser as it behaves: single quotes and trailing commas are
    // accepted, text after the root is never read, and a repeated key keeps its later value even
    // when that value is not a string.
    const Case cases[] {
        { "a preset as the editor writes it", PresetManager::presetToJson (written).toStdString(), written.name },
        { "a plain document", R"({"preset": {"name": "Lead A", "numPoints": 2}})", "Lead A" },
        { "the name after other members", R"({"preset": {"states": [[{"freq": 1}]], "modulation": {"name": "M"}, "name": "Late"}})", "Late" },
        { "an empty name", R"({"preset": {"name": ""}})", "" },
        { "escapes", R"({"pre\u0073et": {"n\u0061me": "Lead\u0020A \u00e9 \ud83c\udfb5 \/\q\"\\"}})",
          juce::String::fromUTF8 ("Lead A \xc3\xa9 \xf0\x9f\x8e\xb5 /q\"\\") },
        { "a name in single quotes", R"({"preset": {"name": 'Single'}})", "Single" },
        { "text after the root, which the parser never reads", R"({"preset": {"name": "A"}} and then [[[)", "A" },
        { "a comma before the end", R"({"preset": {"name": "A",},})", "A" },
        // A name given twice: the parser keeps the later value, whatever it is.
        { "a name given twice", R"({"preset": {"name": "A", "name": "B"}})", "B" },
        { "a name, then a number under it", R"({"preset": {"name": "A", "name": 7}})", std::nullopt },
        { "a number, then a name under it", R"({"preset": {"name": 7, "name": "A"}})", "A" },
        { "a name, then an object under it", R"({"preset": {"name": "A", "name": {"name": "B"}}})", std::nullopt },
        { "a preset given twice, the later without a name", R"({"preset": {"name": "A"}, "preset": {"numPoints": 1}})", std::nullopt },
        { "a preset given twice, each with a name", R"({"preset": {"name": "A"}, "preset": {"name": "B"}})", "B" },
        { "a preset, then a list under its name", R"({"preset": {"name": "A"}, "preset": [{"name": "B"}]})", std::nullopt },
        { "a preset, then text under its name", R"({"preset": {"name": "A"}, "preset": "B"})", std::nullopt },
        // Names elsewhere are not the preset's.
        { "a name one level down only", R"({"preset": {"sub": {"name": "Deep"}}})", std::nullopt },
        { "a name one level down and at the preset's", R"({"preset": {"sub": {"name": "Deep"}, "name": "Top"}})", "Top" },
        { "a name at the root", R"({"name": "Root"})", std::nullopt },
        { "a preset below the root", R"({"x": {"preset": {"name": "A"}}})", std::nullopt },
        { "a preset in a list", R"([{"preset": {"name": "A"}}])", std::nullopt },
        { "a name that is null", R"({"preset": {"name": null}})", std::nullopt },
        { "a name that is a list", R"({"preset": {"name": ["A"]}})", std::nullopt },
        // What the parser cannot read whole.
        { "no JSON", "the user's own notes", std::nullopt },
        { "nothing", "", std::nullopt },
        { "a document cut short", R"({"preset": {"name": "A"})", std::nullopt },
        { "a syntax error after the name", R"({"preset": {"name": "A"} "x": 1})", std::nullopt },
        { "a string cut short after the name", R"({"preset": {"name": "A"}, "x": "abc)", std::nullopt },
        { "a character zero escaped after the name", R"({"preset": {"name": "A"}, "x": "\u0000"})", std::nullopt },
        // What the guard refuses, wherever it lies.
        { "nesting too deep after the name", R"({"preset": {"name": "A"}, "x": )" + repeated ("[", 300) + repeated ("]", 300) + "}", std::nullopt },
        { "an overflowing number after the name", R"({"preset": {"name": "A"}, "x": 1e99999999999})", std::nullopt },
        { "too many unknown keys after the name", R"({"preset": {"name": "A")" + [] { std::string s; for (int i = 0; i < 1100; ++i) s += ",\"k" + std::to_string (i) + "\":0"; return s; }() + "}}", std::nullopt },
        { "a name given a list three times", R"({"preset": {"name": "A", "states": [], "states": [], "states": []}})", std::nullopt },
        { "a stray byte after the name", "{\"preset\": {\"name\": \"A\", \"x\": \"\xA2\"}}", std::nullopt },
        { "a lone high surrogate after the name", R"({"preset": {"name": "A"}, "x": "\ud800"})", std::nullopt },
    };

    // Every case runs under both locales, so neither the reader nor the reference may depend on
    // the process locale.
    for (const char* locale : { "C", "C.UTF-8" })
    {
        VorqTest::ScopedLocale scoped (locale);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + ", locale " + locale);
            // Both readers get the same juce::String, built from the raw bytes by
            // HostileJson::asString.
            const auto text = VorqTest::HostileJson::asString (c.text);
            // The first check holds the reader to the table, and the second holds it to JUCE's
            // parser. A wrong expectation in the table therefore fails too.
            EXPECT_EQ (PresetDocumentName::read (text), c.name);
            EXPECT_EQ (PresetDocumentName::read (text), nameTheParserFinds (text));
        }
    }
}

// A document the parser would fault on holds no preset of any name, however well its name reads.
TEST (PresetDocumentName, ADocumentTheParserWouldFaultOnHoldsNoName)
{
    // Each hostile text becomes the value of "x", after a valid name "A". A reader that stopped at
    // the name would wrongly give "A".
    for (const auto& hostile : VorqTest::HostileJson::texts())
    {
        const auto text = R"({"preset": {"name": "A"}, "x": )" + hostile.bytes + "}";
        EXPECT_EQ (PresetDocumentName::read (VorqTest::HostileJson::asString (text)), std::nullopt) << hostile.what;
    }
}

} // namespace
