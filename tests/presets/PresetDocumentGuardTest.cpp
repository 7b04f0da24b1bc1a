/*
 * Tests the reader's key limits: how many unknown member names a preset document may hold, and how
 * many lists may sit under one name. The cases are documents of "Lead A" built as text just inside
 * and just past each limit. They go through parsePresetJson directly and, in the pro edition,
 * through a save whose target file already holds the text and is replaced only when read as "Lead
 * A". Allocation counts check that a refused document costs about the same however far past the
 * limit it runs. A modulation round trip checks that every name the module writes counts as known.
 */
#include "AllocationCounter.h"
#include "HostileJsonTexts.h"
#include "UserFolderFixture.h"
#include "modulation/ModulationManager.h"
#include "modulation/ModulationStateKeys.h"
#include "text/JsonKeyLimits.h"
#include "presets/PresetDocumentKeys.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using namespace Vorq;
using VorqTest::HostileJson::repeated;

constexpr auto unknownLimit = JsonKeyLimits::maximumUnknownKeys;

// ,"<prefix>0":<value>,"<prefix>1":<value>... with count names.
std::string members (int count, const std::string& prefix, const std::string& value = "0")
{
    // members(2, "k") gives ,"k0":0,"k1":0. The leading comma lets the result follow any member,
    // such as the name in leadA.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += ",\"" + prefix + std::to_string (i) + "\":" + value;
    return s;
}

// The preset "Lead A" with these members after its name.
std::string leadA (const std::string& more)
{
    return R"({"preset":{"name":"Lead A")" + more + "}}";
}

// Every name a preset document and its modulation state know, each once, in the places they take.
std::string everyKnownKey()
{
    // Commas go between the modulation keys with none before the first, so keys a and b give
    // "a":0,"b":0.
    std::string modulation;
    for (const auto* id : ModulationStateKeys::all)
        modulation += std::string (modulation.empty() ? "" : ",") + "\"" + id->toString().toStdString() + "\":0";
    return R"(,"categoryPath":["User"],"numPoints":1,"states":[[{"freq":100,"q":1,"gain":0,"drive":0,"satType":"tube"}]],)"
           R"("modulation":{)" + modulation + "}";
}

// One name, "kkkkkk", spelt in count ways: each k as itself, \k, \u006b or \u006B.
std::string oneNameSpelt (int count)
{
    // Each of the six letters takes its spelling from one base-4 digit of i, lowest digit first: i
    // = 5 gives \k, \k, then four plain k. Counts up to 4^6 = 4096 give that many distinct
    // spellings of one name.
    const char* const forms[] { "k", "\\k", "\\u006b", "\\u006B" };
    std::string s;
    for (int i = 0; i < count; ++i)
    {
        s += ",\"";
        for (int c = 0, n = i; c < 6; ++c, n /= 4)
            s += forms[n % 4];
        s += "\":0";
    }
    return s;
}

// \"k0\":0,\"k1\":0... inside a JSON text: names only to a reader that misses the escapes.
std::string escapedNames (int count)
{
    std::string s;
    // The backslashes put these quotes inside a single string value, so a reader that honours
    // escapes sees one text and no names.
    for (int i = 0; i < count; ++i)
        s += "\\\"k" + std::to_string (i) + "\\\":0,";
    return s;
}

struct KeyCase
{
    const char* what;
    std::string text;
    // Whether the document must be read as "Lead A".
    bool read;
};

// Preset documents of "Lead A" within the key limits and past them.
std::vector<KeyCase> keyCases()
{
    const auto spread = [] (int count)
    {
        // A quarter each in a point, the modulation, the preset and the root.
        const auto quarter = count / 4;
        // The root takes the remainder so the parts add up to count. For example, count 10 gives 2
        // in the point, 2 in the modulation, 2 in the preset and 4 at the root.
        return R"({"preset":{"name":"Lead A","states":[[{"freq":100)" + members (quarter, "p") + R"(}]],"modulation":{"lfos":[])"
               + members (quarter, "m") + "}" + members (quarter, "d") + "}" + members (count - 3 * quarter, "r") + "}";
    };
    const auto longTextThenListsOfItsNumber = [] (int repeats)
    {
        // The first "states" list holds one text of 20,000 spaces followed by 1.5. Each repeat
        // adds another "states" list holding the number 1.5, so the name carries far more than two
        // lists.
        return leadA (R"(,"states":[")" + std::string (20000, ' ') + R"(1.5"])" + repeated (R"(,"states":[1.5])", (size_t) repeats));
    };

    // Unknown names are counted across the whole document: spread over four objects, one past the
    // limit is refused. The same name repeated 100,000 times, or spelt 1,100 ways, stays within
    // the limit. A name may hold a list twice in each object, and a non-list value placed between
    // the lists does not reset that count. Lists nested inside one list do not count.
    return {
        { "as many unknown names as allowed", leadA (members (unknownLimit, "k")), true },
        { "one more", leadA (members (unknownLimit + 1, "k")), false },
        { "as many beside every name a document and its modulation know", leadA (everyKnownKey() + members (unknownLimit, "k")), true },
        { "as many spread over a point, the modulation, the preset and the root", spread (unknownLimit), true },
        { "one more, spread so", spread (unknownLimit + 1), false },
        { "one unknown name 100,000 times", leadA (repeated (R"(,"k":0)", 100000)), true },
        { "one unknown name in many spellings", leadA (oneNameSpelt (1100)), true },
        { "names in a text are no keys", leadA (R"(,"notes":")" + escapedNames (2000) + "\""), true },
        { "names after the document are never read", leadA ({}) + members (2000, "k"), true },
        { "a list twice under one name", leadA (R"(,"states":[],"states":[[{"freq":100}]])"), true },
        { "three times", leadA (R"(,"states":[],"states":[],"states":[[{"freq":100}]])"), false },
        { "three times, a value that is no list between",
          leadA (R"(,"states":[],"states":"none","states":[],"states":[[{"freq":100}]])"), false },
        { "twice under one name in each of many objects",
          leadA (R"(,"states":[[)" + repeated (R"({"q":[1],"q":[2]},)", 2000) + "{}]]"), true },
        { "many lists in a list", leadA (R"(,"states":[)" + repeated ("[],", 20000) + "[]]"), true },
        { "a long text in a list, then lists of the number it reads as under its name", longTextThenListsOfItsNumber (2000), false },
    };
}

TEST (PresetDocumentKeyLimits, UnknownNamesAndListsUnderOneNameWithinTheLimitsAreReadPastThemNot)
{
    for (const auto& c : keyCases())
    {
        const auto preset = PresetManager::parsePresetJson (juce::String (c.text));
        EXPECT_EQ (preset.has_value(), c.read) << c.what;
        if (preset.has_value() && c.read)
        {
            EXPECT_EQ (preset->name, "Lead A") << c.what;
        }
    }
}

// Documents refused at their 1,025th unknown name or third list under one name, and the same
// with many more: the reader stops where the limit is passed, and builds nothing per name after.
struct SizeCase
{
    const char* what;
    std::string small, large;
};

std::vector<SizeCase> sizeCases()
{
    // lists(3) is the shortest text past the list limit, and lists(5000) is the same refusal made
    // far longer.
    const auto lists = [] (int count) { return leadA (repeated (R"(,"states":[])", (size_t) count)); };
    return {
        { "1,025 or 50,000 unknown names", leadA (members (unknownLimit + 1, "k")), leadA (members (50000, "k")) },
        { "3 or 5,000 lists under one name", lists (3), lists (5000) },
    };
}

TEST (PresetDocumentKeyLimits, ARefusedDocumentCostsNoMoreForBeingLonger)
{
    if (! TestAllocations::countsEveryHeapAllocation())
        GTEST_SKIP() << "the sanitizer runtime does not count allocations";

    const auto allocationsFor = [] (const std::string& bytes)
    {
        // The text is built before the counting scope opens, so only the parse's own allocations
        // are counted.
        const juce::String text (bytes);
        const TestAllocations::CountingScope counter;
        EXPECT_FALSE (PresetManager::parsePresetJson (text).has_value());
        return counter.count();
    };

    for (const auto& c : sizeCases())
    {
        const auto small = allocationsFor (c.small), large = allocationsFor (c.large);
        // The 100-allocation margin means the reader must stop at the limit rather than build
        // something for each further name.
        EXPECT_LT (large, small + 100) << c.what << ": " << small << " and " << large << " allocations";
    }
}

TEST (PresetDocumentKeyLimits, EveryNameTheModuleWritesIsKnown)
{
    // A document with a modulator of every kind, every one routed, and the allowance of names
    // a later version could add.
    ModulationManager modulation;
    // One modulator of each kind is added, each routed to "morph" at 0.5, so all their keys appear
    // in the written document.
    modulation.addLfoTarget (modulation.addLfo().value(), "morph", 0.5f);
    modulation.addEnvelopeFollowerTarget (modulation.addEnvelopeFollower().value(), "morph", 0.5f);
    modulation.addStepSequencerTarget (modulation.addStepSequencer().value(), "morph", 0.5f);
    modulation.addMsegTarget (modulation.addMseg().value(), "morph", 0.5f);

    Preset preset;
    preset.name = "Lead A";
    preset.numPoints = 1;
    preset.categoryPath = { "User" };
    preset.states.add ({ EQPoint {} });
    preset.modulation = modulation.toVar();
    auto document = juce::JSON::parse (PresetManager::presetToJson (preset));
    // Exactly the allowance of unknown names is added on top. If any name the module writes were
    // unknown, the document would pass the limit and not be read.
    for (int i = 0; i < unknownLimit; ++i)
        document["preset"].getDynamicObject()->setProperty ("later" + juce::String (i), i);

    const auto read = PresetManager::parsePresetJson (juce::JSON::toString (document));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->states.size(), 1);
    // The modulation must come back as identical JSON text, not merely be accepted.
    EXPECT_EQ (juce::JSON::toString (read->modulation), juce::JSON::toString (preset.modulation));
}

#if VORQ_EDITION_PRO
using PresetDocumentAtASavesTarget = VorqTest::TemporaryUserFolder;

// The reader that learns whose preset a file at a save's target holds reads the same documents:
// a file it reads as "Lead A" is replaced by its save, any other is kept.
TEST_F (PresetDocumentAtASavesTarget, IsReadWithinTheKeyLimitsAndKeptPastThem)
{
    const auto file = userPresets().getChildFile ("User/Lead-A.json");

    for (const auto& c : keyCases())
    {
        // Clearing the folder for each case leaves only this case's file at the save's target.
        userPresets().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        PresetManager manager;
        manager.createWorkingPreset ("Lead A", 2);
        const auto result = manager.saveWorkingPreset ("User");

        juce::MemoryBlock held;
        ASSERT_TRUE (file.loadFileAsData (held));
        // A read case must be overwritten with exactly the working preset's JSON. A refused case
        // must return the fixed error and keep every byte of the file.
        if (c.read)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            EXPECT_EQ (held.toString(), PresetManager::presetToJson (manager.workingPreset)) << c.what;
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String ("Lead-A.json already exists and holds no preset named \"Lead A\"; it is kept: choose another name")) << c.what;
            EXPECT_TRUE (held.matches (c.text.data(), c.text.size())) << c.what << ": the file is kept as it was";
        }
    }
}
TEST_F (PresetDocumentAtASavesTarget, CostsNoMoreForBeingLongerWhenRefused)
{
    if (! TestAllocations::countsEveryHeapAllocation())
        GTEST_SKIP() << "the sanitizer runtime does not count allocations";

    const auto file = userPresets().getChildFile ("User/Lead-A.json");
    const auto allocationsFor = [&] (const std::string& bytes)
    {
        userPresets().deleteRecursively();
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        PresetManager manager;
        manager.createWorkingPreset ("Lead A", 2);
        // The scope opens after the file is written and the working preset is made, so only the
        // save's own reading and refusal are counted.
        const TestAllocations::CountingScope counter;
        EXPECT_FALSE (manager.saveWorkingPreset ("User").wasOk());
        return counter.count();
    };

    for (const auto& c : sizeCases())
    {
        const auto small = allocationsFor (c.small), large = allocationsFor (c.large);
        EXPECT_LT (large, small + 100) << c.what << ": " << small << " and " << large << " allocations";
    }
}
#endif

} // namespace
