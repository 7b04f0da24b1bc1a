/*
 * Checks ModulationStateScan::refusalOf, which reads a state's JSON text and returns the refusal a
 * restore would give, or an empty string. The first test runs the shared limit boundaries and
 * expects the same refusals ModulationManager::fromVar gives. The others pin how the text is read
 * against JUCE's parser: repeated keys, strings, escapes, a leading minus, and the bounds on value
 * count and distinct unknown keys. largestState and countValues together fix largestStateValues to
 * the biggest state the manager itself writes.
 */
#include "modulation/ModulationStateScan.h"
#include "modulation/ModulationStateFixtures.h"

#include <gtest/gtest.h>

namespace Vorq
{
namespace
{

using namespace ModulationStateFixtures;

// Joins count copies with commas; a count of 0 gives an empty string, so "[" + repeated (0, x) +
// "]" is an empty list.
juce::String repeated (int count, const juce::String& element)
{
    juce::StringArray elements;
    for (int i = 0; i < count; ++i)
        elements.add (element);
    return elements.joinIntoString (",");
}

// Every kind at its limit, each modulator with every target, MSEGs with every point and
// sequencers with every step: the largest state the module writes.
juce::var largestState()
{
    // Each add returns an empty optional once its kind is full, so every while loop below fills
    // its kind exactly to the limit.
    ModulationManager m;
    // Calls add once for each of maximumTargetsPerModulator distinct names, target0 upward, so
    // every modulator carries the most targets allowed.
    const auto route = [] (auto add)
    {
        for (int t = 0; t < ModulationManager::maximumTargetsPerModulator; ++t)
            add ("target" + juce::String (t));
    };

    while (const auto id = m.addLfo())
        route ([&] (const juce::String& target) { m.addLfoTarget (*id, target, 0.5f); });
    while (const auto id = m.addEnvelopeFollower())
        route ([&] (const juce::String& target) { m.addEnvelopeFollowerTarget (*id, target, 0.5f); });
    while (const auto id = m.addStepSequencer())
    {
        // Setting maximumStepCount makes toVar write every step, since the steps written follow
        // the step count.
        m.setStepSequencerConfig (*id, maximumStepCount, 0.5f, 2, true, true);
        route ([&] (const juce::String& target) { m.addStepSequencerTarget (*id, target, 0.5f); });
    }
    while (const auto id = m.addMseg())
    {
        std::vector<MsegPoint> points ((size_t) ModulationManager::maximumMsegPoints, { 0.5f, 0.5f, 1, 0.5f });
        m.setMsegPoints (*id, points);
        route ([&] (const juce::String& target) { m.addMsegTarget (*id, target, 0.5f); });
    }
    return m.toVar();
}

// Counts v itself, then recurses into every array element and every property value; keys are not
// counted. For example [0.5, 0.5] counts 3: the list and its two elements.
int countValues (const juce::var& v)
{
    int count = 1;
    if (const auto* array = v.getArray())
        for (const auto& element : *array)
            count += countValues (element);
    if (const auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            count += countValues (property.value);
    return count;
}

TEST (ModulationStateScan, CountsTheLimitsAsFromVarDoes)
{
    for (const auto& b : limitBoundaries())
    {
        SCOPED_TRACE (b.what);
        // The second call uses toString's one-line form, so line breaks and indentation must not
        // change the answer.
        EXPECT_EQ (ModulationStateScan::refusalOf (juce::JSON::toString (b.state)), b.refusal);
        EXPECT_EQ (ModulationStateScan::refusalOf (juce::JSON::toString (b.state, true)), b.refusal) << "on one line";
    }

    // A bare array at the root is read as a list of LFOs. Every element here repeats id 1, and
    // each still counts toward the limit.
    const auto bareList = [] (int count) { return "[" + repeated (count, R"({"id": 1})") + "]"; };
    EXPECT_EQ (ModulationStateScan::refusalOf (bareList (ModulationManager::maximumLfos)), "");
    EXPECT_EQ (ModulationStateScan::refusalOf (bareList (ModulationManager::maximumLfos + 1)), "17 LFOs, at most 16");
}

TEST (ModulationStateScan, ReadsTheTextAsTheParserDoes)
{
    // Nine targets, one more than the per-modulator limit these cases expect.
    const auto nine = repeated (9, R"({"targetId": "morph"})");
    // Wraps 17 copies of an LFO text in an "lfos" list, one over the LFO limit. The cases below
    // use it to check that odd strings inside the LFOs do not hide the count.
    const auto seventeen = [] (const juce::String& lfo) { return R"({"lfos": [)" + repeated (17, lfo) + "]}"; };
    struct Case { const char* what; juce::String text; juce::String refusal; };
    // As in JUCE's parser, a repeated key keeps its last value, so only the last "targets" list
    // counts. A third list under one name is refused even for unknown names, and non-list values
    // between the lists are not counted. Non-object targets, kinds below the root and kinds that
    // are objects count nothing.
    const Case cases[] {
        { "the last of two target lists counts", R"({"lfos": [{"targets": [)" + nine + R"(], "targets": []}]})", "" },
        { "a second list after one within the limit", R"({"lfos": [{"targets": [], "targets": [)" + nine + "]}]}",
          "LFOs with 9 targets, at most 8 each" },
        { "a third list under one name", R"({"lfos": [{"targets": [], "targets": [], "targets": []}]})",
          "a name given a list more than 2 times in one object" },
        { "a third list under an unknown name", R"({"lfos": [{"id": 1, "later": [], "later": 1, "later": [], "later": []}]})",
          "a name given a list more than 2 times in one object" },
        { "two lists under one name in each of many objects", R"({"lfos": [)" + repeated (16, R"({"targets": [], "targets": []})") + "]}", "" },
        { "targets that are no objects", R"({"lfos": [{"targets": [1, 2, 3, 4, 5, 6, 7, 8, 9, "x", []]}]})", "" },
        { "targets in an object", R"({"lfos": [{"targets": {"a": {}, "b": {}}}]})", "" },
        { "lists below the root", R"({"other": {"lfos": [)" + repeated (17, "{}") + "]}}", "" },
        { "a kind that is an object", R"({"lfos": {"a": {}}})", "" },
        { "brackets inside strings", seventeen (R"({"id": "]}]}", "note": "{[{["})"), "17 LFOs, at most 16" },
        { "escaped quotes", seventeen (R"({"id": "\"]}\\", "n": 1})"), "17 LFOs, at most 16" },
        { "single-quoted values", seventeen (R"({"id": '}]"'})"), "17 LFOs, at most 16" },
        { "MSEG targets next to points", R"({"msegs": [{"points": [)" + repeated (300, "{}") + R"(], "targets": [)" + nine + "]}]}",
          "MSEGs with 9 targets, at most 8 each" },
        { "no JSON", "not JSON at all", "" },
        { "an unterminated string", R"({"lfos": [{"id": "open)", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModulationStateScan::refusalOf (c.text), c.refusal) << c.what;
}

TEST (ModulationStateScan, RefusesMoreValuesThanAnyStateWithinTheLimitsHolds)
{
    // The count is that of the largest state the module writes; the bound leaves room to spare.
    const auto largest = countValues (largestState());
    // Pins the constant to the real largest state, so it changes whenever a limit or a written key
    // changes.
    EXPECT_EQ (largest, ModulationStateScan::largestStateValues);
    EXPECT_EQ (ModulationStateScan::refusalOf (juce::JSON::toString (largestState())), "");

    // A bare list of numbers: the list and its elements.
    const auto numbers = [] (int values) { return "[" + repeated (values - 1, "0.5") + "]"; };
    constexpr auto bound = ModulationStateScan::maximumValues;
    EXPECT_EQ (ModulationStateScan::refusalOf (numbers (bound - 1)), "");
    EXPECT_EQ (ModulationStateScan::refusalOf (numbers (bound)), "");
    // One value past maximumValues is refused; at the bound itself it is not.
    EXPECT_TRUE (ModulationStateScan::refusalOf (numbers (bound + 1)).startsWith ("more than " + juce::String (bound) + " values"));
}

TEST (ModulationStateScan, RefusesMoreUnknownKeysThanALaterVersionCouldAdd)
{
    // Builds one LFO with two known keys, id and rate, plus distinct unknown names key0 upward,
    // each written each times.
    const auto withKeys = [] (int distinct, int each)
    {
        juce::StringArray pairs;
        for (int i = 0; i < distinct; ++i)
            for (int n = 0; n < each; ++n)
                pairs.add ("\"key" + juce::String (i) + "\": 1");
        return R"({"lfos": [{"id": 1, "rate": 2, )" + pairs.joinIntoString (", ") + "}]}";
    };
    constexpr auto bound = ModulationStateScan::maximumUnknownKeys;
    EXPECT_EQ (ModulationStateScan::refusalOf (withKeys (bound - 1, 1)), "");
    EXPECT_EQ (ModulationStateScan::refusalOf (withKeys (bound, 1)), "");
    EXPECT_EQ (ModulationStateScan::refusalOf (withKeys (bound + 1, 1)), "more than 1024 unknown keys");
    // Only distinct names count: two names written 3000 times each are two unknown keys.
    EXPECT_EQ (ModulationStateScan::refusalOf (withKeys (2, 3000)), "") << "a name seen again is no new one";
}

TEST (ModulationStateScan, TheKeysTheModuleWritesAreNoUnknownKeys)
{
    // The largest state with the whole allowance of unknown keys beside every key it writes.
    auto state = largestState();
    // The var returned here shares the DynamicObject held in state, so the setProperty calls below
    // change state itself.
    auto* lfo = state["lfos"][0].getDynamicObject();
    ASSERT_NE (lfo, nullptr);
    // Fills the whole unknown-key allowance on top of a state that already uses every key the
    // module writes. Any written key counted as unknown would push it over.
    for (int i = 0; i < ModulationStateScan::maximumUnknownKeys; ++i)
        lfo->setProperty ("later" + juce::String (i), 1);
    EXPECT_EQ (ModulationStateScan::refusalOf (juce::JSON::toString (state)), "");
}

TEST (ModulationStateScan, NestingDeeperThanAnyStateIsLeftToTheParsersGuard)
{
    // 100000 open brackets and their closes. The scan gives no refusal for nesting alone.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_EQ (ModulationStateScan::refusalOf (deep), "");
}

// Where a byte reading and JUCE's parser part ways: '-' takes the character after it, a quote too,
// as its first digit, and a key is the name its escapes spell.
TEST (ModulationStateScan, ReadsStringsNumbersAndKeysWhereTheParserDoes)
{
    // An object of count distinct unknown names, key0 upward.
    const auto unknownKeys = [] (int count)
    {
        juce::StringArray pairs;
        for (int i = 0; i < count; ++i)
            pairs.add ("\"key" + juce::String (i) + "\": 0");
        return "{" + pairs.joinIntoString (", ") + "}";
    };
    // One name, "kkkkkk", spelt in as many ways as asked: each k as itself, \k, \u006b or \u006B.
    const auto spellings = [] (int count)
    {
        // Each of the six characters picks its form from one base-4 digit of i, so up to 4^6 =
        // 4096 spellings differ. For example i = 5 has digits 1, 1, 0, 0, 0, 0 and gives \k\kkkkk.
        const char* const forms[] { "k", "\\k", "\\u006b", "\\u006B" };
        juce::StringArray pairs;
        for (int i = 0; i < count; ++i)
        {
            juce::String name;
            for (int c = 0, n = i; c < 6; ++c, n /= 4)
                name << forms[n % 4];
            pairs.add ("\"" + name + "\": 0");
        }
        return R"({"lfos": [{)" + pairs.joinIntoString (", ") + "}]}";
    };
    constexpr auto valueBound = ModulationStateScan::maximumValues;
    const auto nine = repeated (9, R"({"targetId": "morph"})");

    struct Case { const char* what; juce::String text; juce::String refusal; };
    const Case cases[] {
        { "keys after a minus and a quote", "[-'," + unknownKeys (1025) + ",'']", "more than 1024 unknown keys" },
        { "keys after a minus and a double quote", "[-\"," + unknownKeys (1025) + ",\"\"]", "more than 1024 unknown keys" },
        { "values after a minus and a quote", "[-'," + repeated (valueBound, "0") + ",'']",
          "more than " + juce::String (valueBound) + " values, more than any state within the limits holds" },
        { "modulators after a minus and a quote", R"({"lfos": [-",)" + repeated (17, "{}") + R"(,""]})", "17 LFOs, at most 16" },
        { "a kind's name spelt with an escape", R"({"l\u0066os": [)" + repeated (17, "{}") + "]}", "17 LFOs, at most 16" },
        { "\"targets\" spelt with an escape", R"({"lfos": [{"t\u0061rgets": [)" + nine + "]}]}", "LFOs with 9 targets, at most 8 each" },
        { "one unknown name spelt in many ways", spellings (1100), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModulationStateScan::refusalOf (c.text), c.refusal) << c.what;
}

} // namespace
} // namespace Vorq
