/*
 * Tests PresetManager's preset document reading and writing, and the text names of SaturationType.
 * parsePresetJson gives nothing unless the root is an object with an object under "preset". Within
 * that object it fills a default for each missing or unusable key, clamps numbers to their type's
 * range, keeps the shape of states as written, ignores categoryPath and keeps modulation.
 * presetToJson writes a fixed key order in JUCE's own JSON format, widening floats to doubles and
 * writing modulation last and only when it is not void. A round trip checks that reading what was
 * written restores every field except categoryPath.
 */
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{

using namespace Vorq;

// The body is pasted in without escaping, so callers pass JSON text, not a name.
juce::String documentWith (const juce::String& presetBody)
{
    return "{ \"preset\": " + presetBody + " }";
}

// numPoints is 1 and there is a single state holding a single point, so each case can inspect
// states[0][0].
std::optional<Preset> parseOnePointState (const juce::String& pointJson)
{
    return PresetManager::parsePresetJson (documentWith ("{ \"numPoints\": 1, \"states\": [ [ " + pointJson + " ] ] }"));
}

TEST (SaturationTypeNames, ReadIgnoringCaseAndUnknownIsNone)
{
    // Reading ignores case but nothing else: a leading space, an extra letter or an unknown word
    // all give none, as does the empty string.
    const std::vector<std::pair<const char*, SaturationType>> cases {
        { "tanh", SaturationType::tanh }, { "TANH", SaturationType::tanh },
        { "softclip", SaturationType::softclip }, { "SoftClip", SaturationType::softclip },
        { "hardclip", SaturationType::hardclip }, { "HardClip", SaturationType::hardclip },
        { "tube", SaturationType::tube }, { "Tube", SaturationType::tube },
        { "none", SaturationType::none }, { "NONE", SaturationType::none },
        { "distortion", SaturationType::none }, { "", SaturationType::none },
        { " tanh", SaturationType::none }, { "tubes", SaturationType::none },
    };
    // The quotes around the text make the empty and space-led cases readable in a failure message.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (saturationTypeFromString (text), expected) << '"' << text << '"';
}

TEST (SaturationTypeNames, WrittenLowerCaseAndOutOfRangeAsNone)
{
    // Values are cast straight into the enum, including 5, -1 and 1000, which lie outside it;
    // every such value is written as "none".
    const std::vector<std::pair<juce::int32, const char*>> cases {
        { 0, "none" }, { 1, "tanh" }, { 2, "softclip" }, { 3, "hardclip" }, { 4, "tube" },
        { 5, "none" }, { -1, "none" }, { 1000, "none" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (saturationTypeToString (static_cast<SaturationType> (value)), expected) << value;

    // For each value from 0 to 4, the written name reads back as the same type, so writing and
    // reading agree.
    for (juce::int32 value = 0; value <= 4; ++value)
    {
        const auto type = static_cast<SaturationType> (value);
        EXPECT_EQ (saturationTypeFromString (saturationTypeToString (type)), type);
    }
}

TEST (PresetDocumentReading, NonDocumentsGiveNothing)
{
    // Each of these is refused: empty or blank text, non-JSON, a root list, a number or string as
    // the root, a "preset" that is text, a list or null, a missing "preset", and a document cut
    // short.
    const std::vector<const char*> cases {
        "",
        "   ",
        "not json at all",
        "[ { \"preset\": { \"name\": \"x\" } } ]",
        "{ \"preset\": \"a string\" }",
        "{ \"preset\": [ 1, 2 ] }",
        "{ \"preset\": null }",
        "{ \"notPreset\": { \"name\": \"x\" } }",
        "{ \"preset\": { \"name\": \"x\" ",
        "42",
        "\"preset\"",
    };
    for (const auto* text : cases)
        EXPECT_FALSE (PresetManager::parsePresetJson (text).has_value()) << text;
}

TEST (PresetDocumentReading, EmptyPresetObjectGivesDefaults)
{
    // An empty preset object is still a preset: its name defaults to "Unnamed", its numPoints to
    // 0, and its states, category path and modulation are left empty.
    const auto preset = PresetManager::parsePresetJson (documentWith ("{}"));
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->name, "Unnamed");
    EXPECT_EQ (preset->numPoints, 0);
    EXPECT_TRUE (preset->states.isEmpty());
    EXPECT_TRUE (preset->categoryPath.isEmpty());
    EXPECT_TRUE (preset->modulation.isVoid());
}

TEST (PresetDocumentReading, PointDefaultsPerMissingKeyAndForNonObjects)
{
    // The defaults for a missing key are freq 1000, q 1, gain 0, drive 0 and none. A point that is
    // a number, text, null or a list gets every default but still counts as a point.
    struct Case { const char* point; float freq, q, gain, drive; SaturationType type; };
    const std::vector<Case> cases {
        { "{ \"q\": 2, \"gain\": -3, \"drive\": 0.5, \"satType\": \"Tube\" }", 1000.0f, 2.0f, -3.0f, 0.5f, SaturationType::tube },
        { "{ \"freq\": 250, \"gain\": 6, \"drive\": 1, \"satType\": \"TANH\" }", 250.0f, 1.0f, 6.0f, 1.0f, SaturationType::tanh },
        { "{ \"freq\": 250, \"q\": 3 }", 250.0f, 3.0f, 0.0f, 0.0f, SaturationType::none },
        { "{ \"freq\": 250, \"satType\": \"distortion\" }", 250.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "{}", 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "7", 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "\"text\"", 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "null", 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "[ 1, 2 ]", 1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        { "{ \"freq\": 1.2 }", 1.2f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        // Numbers as text read as JUCE reads them; where that reading would overflow, as left out.
        { "{ \"freq\": \"250\", \"q\": \" 2.5e0\", \"gain\": \"-3dB\" }", 250.0f, 2.5f, -3.0f, 0.0f, SaturationType::none },
        { "{ \"freq\": \"1e9999999999\", \"q\": \"-1e9999999999\", \"gain\": \"1e-9999999999\", \"drive\": \"2e04294967296\" }",
          1000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
        // Beyond a float's range, held at its edge.
        { "{ \"freq\": 1e300, \"gain\": -1e300, \"drive\": \"1e999\" }", FLT_MAX, 1.0f, -FLT_MAX, FLT_MAX, SaturationType::none },
    };
    for (const auto& c : cases)
    {
        // Each point goes through the whole document reader, not a point reader on its own.
        const auto preset = parseOnePointState (c.point);
        ASSERT_TRUE (preset.has_value()) << c.point;
        // The ASSERTs come before indexing, so a wrong shape stops the test instead of reading out
        // of range.
        ASSERT_EQ (preset->states.size(), 1) << c.point;
        ASSERT_EQ (preset->states[0].size(), 1) << c.point;
        const auto& p = preset->states[0][0];
        EXPECT_EQ (p.freq, c.freq) << c.point;
        EXPECT_EQ (p.q, c.q) << c.point;
        EXPECT_EQ (p.gain, c.gain) << c.point;
        EXPECT_EQ (p.drive, c.drive) << c.point;
        EXPECT_EQ (p.satType, c.type) << c.point;
    }
}

TEST (PresetDocumentReading, StatesShapesAreKeptAsWritten)
{
    // An object where a state belongs is an empty state that still counts.
    auto preset = PresetManager::parsePresetJson (documentWith (
        "{ \"name\": \"Odd\", \"numPoints\": 4, \"states\": [ [ {}, {}, {} ], { \"freq\": 1 }, 5, [] ] }"));
    // numPoints stays at 4 although the first state holds 3 points, so the reader does not check
    // it against the states.
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->name, "Odd");
    EXPECT_EQ (preset->numPoints, 4);
    ASSERT_EQ (preset->states.size(), 4);
    EXPECT_EQ (preset->states[0].size(), 3); // not playable, but read unchanged
    // A state given as an object, a number or an empty list reads as an empty state in its own
    // slot, so the slot count stays 4.
    EXPECT_EQ (preset->states[1].size(), 0);
    EXPECT_EQ (preset->states[2].size(), 0);
    EXPECT_EQ (preset->states[3].size(), 0);

    // When "states" is not a list, no states are read. That holds even for a string whose text
    // looks like states.
    for (const auto* states : { "{ \"a\": [] }", "\"[[{}]]\"", "3", "null" })
    {
        preset = PresetManager::parsePresetJson (documentWith (juce::String ("{ \"states\": ") + states + " }"));
        ASSERT_TRUE (preset.has_value()) << states;
        EXPECT_TRUE (preset->states.isEmpty()) << states;
    }
}

TEST (PresetDocumentReading, IgnoresCategoryPathAndKeepsModulation)
{
    // On reading, categoryPath and unknown keys such as "extra" are dropped, while modulation is
    // kept as given.
    const auto preset = PresetManager::parsePresetJson (documentWith (
        "{ \"name\": \"M\", \"categoryPath\": [ \"Bass\", \"Sub\" ], \"extra\": 1,"
        "  \"modulation\": { \"lfos\": [ { \"id\": 3 } ] } }"));
    ASSERT_TRUE (preset.has_value());
    EXPECT_TRUE (preset->categoryPath.isEmpty());
    ASSERT_TRUE (preset->modulation.isObject());
    EXPECT_EQ ((int) preset->modulation["lfos"][0]["id"], 3);

    // A null modulation becomes void, which the writer then leaves out.
    const auto withNull = PresetManager::parsePresetJson (documentWith ("{ \"modulation\": null }"));
    ASSERT_TRUE (withNull.has_value());
    EXPECT_TRUE (withNull->modulation.isVoid());
}

TEST (PresetDocumentReading, NumPointsConversions)
{
    // Fractions truncate (4.9 gives 4), text is converted ("7" gives 7), and true gives 1. Values
    // beyond int's range clamp to its limits: 1e300 and 123456789012 give max, and -1e300 gives
    // min.
    const std::vector<std::pair<const char*, int>> cases {
        { "4", 4 }, { "4.9", 4 }, { "-2", -2 }, { "\"7\"", 7 }, { "true", 1 },
        { "1e300", std::numeric_limits<int>::max() }, { "-1e300", std::numeric_limits<int>::min() },
        { "123456789012", std::numeric_limits<int>::max() },
    };
    for (const auto& [value, expected] : cases)
    {
        const auto preset = PresetManager::parsePresetJson (documentWith (juce::String ("{ \"numPoints\": ") + value + " }"));
        ASSERT_TRUE (preset.has_value()) << value;
        EXPECT_EQ (preset->numPoints, expected) << value;
    }
}

// The sample has a name with quotes and non-ASCII bytes, two category elements, and three states,
// the last of them empty. Between them its points use every saturation type.
Preset samplePreset()
{
    Preset p;
    p.name = "Round \"Trip\" \xc3\xa9";
    p.categoryPath = { "Mix and Master", "Sub" };
    p.numPoints = 2;
    p.states.add ({ EQPoint { 1000.0f, 1.2f, -3.5f, 0.25f, SaturationType::tube }, EQPoint { 61.7f, 0.5f, 12.0f, 3.0f, SaturationType::hardclip } });
    p.states.add ({ EQPoint { 19999.9f, 10.0f, -24.0f, 0.0f, SaturationType::none }, EQPoint { 20.0f, 0.7f, 0.1f, 1.5f, SaturationType::softclip } });
    p.states.add ({});
    return p;
}

TEST (PresetDocumentWriting, KeyOrderFormatAndWidenedNumbers)
{
    const auto text = PresetManager::presetToJson (samplePreset());

    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject());
    // The root holds exactly one member, "preset".
    const auto& rootProps = parsed.getDynamicObject()->getProperties();
    ASSERT_EQ (rootProps.size(), 1);
    EXPECT_EQ (rootProps.getName (0).toString(), "preset");

    const auto& props = parsed["preset"].getDynamicObject()->getProperties();
    // categoryPath is written even though reading ignores it. modulation is absent here because
    // the sample's modulation is void.
    const juce::StringArray expectedKeys { "name", "categoryPath", "numPoints", "states" };
    ASSERT_EQ (props.size(), expectedKeys.size());
    for (int i = 0; i < expectedKeys.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), expectedKeys[i]);

    const auto& pointProps = parsed["preset"]["states"][0][0].getDynamicObject()->getProperties();
    const juce::StringArray pointKeys { "freq", "q", "gain", "drive", "satType" };
    ASSERT_EQ (pointProps.size(), pointKeys.size());
    for (int i = 0; i < pointKeys.size(); ++i)
        EXPECT_EQ (pointProps.getName (i).toString(), pointKeys[i]);

    // A float is written as its widened double: 1000.0f appears as "1000.0", and 1.2f as
    // 1.200000047683716.
    EXPECT_TRUE (text.contains ("\"freq\": 1000.0,")) << text;
    EXPECT_TRUE (text.contains ("\"q\": 1.200000047683716,")) << text;
    EXPECT_TRUE (text.contains ("\"satType\": \"hardclip\"")) << text;
    // JUCE's formatter uses CRLF line ends and a two-space indent.
    EXPECT_TRUE (text.contains ("\r\n  \"preset\": {\r\n    \"name\": ")) << text;
    // Once the CRLF pairs are removed, no bare LF may remain.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.contains ("modulation"));
    // The writer's output equals JUCE's own serialisation of the parsed tree, byte for byte.
    EXPECT_EQ (text, juce::JSON::toString (parsed));
}

TEST (PresetDocumentWriting, ModulationOnlyWhenNotVoidAndLast)
{
    auto p = samplePreset();
    // An empty object is not void, so it is written, as the fifth and last key.
    p.modulation = juce::var (new juce::DynamicObject());
    const auto parsed = juce::JSON::parse (PresetManager::presetToJson (p));
    const auto& props = parsed["preset"].getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 5);
    EXPECT_EQ (props.getName (4).toString(), "modulation");
    EXPECT_TRUE (props.getValueAt (4).isObject());
    EXPECT_EQ (props.getValueAt (4).getDynamicObject()->getProperties().size(), 0);
}

TEST (PresetDocumentWriting, OutOfRangeTypeIsWrittenAsNone)
{
    auto p = samplePreset();
    // 9 lies outside the enum, so this point's type must come out as "none".
    p.states.getReference (0).getReference (0).satType = static_cast<SaturationType> (9);
    const auto parsed = juce::JSON::parse (PresetManager::presetToJson (p));
    EXPECT_EQ (parsed["preset"]["states"][0][0]["satType"].toString(), "none");
}

TEST (PresetDocumentRoundTrip, ReadingWhatWasWrittenGivesTheSamePreset)
{
    auto original = samplePreset();
    // Modulation is set so that the round trip covers it too.
    original.modulation = juce::JSON::parse ("{ \"lfos\": [ { \"id\": 1, \"rate\": 0.5 } ] }");

    const auto back = PresetManager::parsePresetJson (PresetManager::presetToJson (original));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->name, original.name);
    EXPECT_EQ (back->numPoints, original.numPoints);
    // categoryPath does not come back, because the reader ignores it.
    EXPECT_TRUE (back->categoryPath.isEmpty());
    ASSERT_EQ (back->states.size(), original.states.size());
    for (int s = 0; s < original.states.size(); ++s)
    {
        ASSERT_EQ (back->states[s].size(), original.states[s].size());
        for (int i = 0; i < original.states[s].size(); ++i)
        {
            const auto& a = original.states[s][i];
            const auto& b = back->states[s][i];
            // Exact equality holds because each float was widened to a double, written, and
            // narrowed back to the same float.
            EXPECT_EQ (a.freq, b.freq);
            EXPECT_EQ (a.q, b.q);
            EXPECT_EQ (a.gain, b.gain);
            EXPECT_EQ (a.drive, b.drive);
            EXPECT_EQ (a.satType, b.satType);
        }
    }
    // Modulation is compared through its serialised text, which covers nested values and their
    // order.
    EXPECT_EQ (juce::JSON::toString (back->modulation), juce::JSON::toString (original.modulation));
}

} // namespace
