/*
 * Tests the factory preset library. The compiled resources must match FactoryPresetTable in name,
 * order and lookup. PresetManager must load the presets in table order with category paths taken
 * from file names, and findPreset must match names exactly. The default preset must hold its
 * defined values, each JSON document must keep one shape and stay within the value ranges, and a
 * processor must list every preset once constructed. One PresetManager is loaded per suite and
 * only read by the fixture tests.
 */
#include "FactoryPresetTable.h"
#include "core/VorqAudioProcessorWrapper.h"
#include "presets/PresetManager.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using namespace Vorq;
using VorqTest::factoryPresetTable;

// Loading the presets once per suite keeps the fixture tests from reloading them for each test;
// none of them changes the shared manager.
class FactoryLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        manager = std::make_unique<PresetManager>();
        manager->loadFactoryPresets();
    }
    static void TearDownTestSuite() { manager.reset(); }

    static inline std::unique_ptr<PresetManager> manager;
};

// Builds the expected resource name: letters, digits and underscores are kept, spaces and dots
// become underscores, and anything else is dropped. For example, "Bass--808-character.json"
// becomes "Bass808character_json".
juce::String resourceNameFor (const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_')
            name << juce::String::charToString (c);
        else if (c == ' ' || c == '.')
            name << "_";
    }
    return name;
}

// Gives an empty string if no resource has that name.
juce::String documentText (int index)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

// The category path is every "--" part before the last one, with empty parts kept ("A----c.json"
// gives "A" and ""). A name without "--" falls under "General", and the extension plays no part.
TEST (CategoryPath, FromFileNames)
{
    const std::vector<std::pair<const char*, juce::StringArray>> cases {
        { "Bass--808-character.json", { "Bass" } },
        { "Mix and Master--tilt-eq.json", { "Mix and Master" } },
        { "Bass-808-shaper.json", { "General" } },
        { "A--B--c.json", { "A", "B" } },
        { "--c.json", { "" } },
        { "A----c.json", { "A", "" } },
        { "Drums--kick.JSON", { "Drums" } },
        { "Drums--kick.json.json", { "Drums" } },
        { "Drums--kick", { "Drums" } },
        { "plain.json", { "General" } },
        { "", { "General" } },
    };
    for (const auto& [fileName, expected] : cases)
        EXPECT_EQ (PresetManager::categoryPathFromFileName (fileName), expected) << fileName;
}

// Checks that each resource's file name is in the same position as its table row, that file names
// rise in byte order, that resource names are unique, and that each name looks up to non-empty
// data.
TEST (CompiledResources, NamesOrderAndLookupAsTheGeneratorPromises)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) factoryPresetTable.size());
    std::set<juce::String> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        EXPECT_EQ (fileName, factoryPresetTable[(size_t) i].fileName) << i;
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), resourceNameFor (fileName)) << fileName;
        names.insert (BinaryData::namedResourceList[i]);
        if (i > 0)
        {
            EXPECT_LT (strcmp (BinaryData::originalFilenames[i - 1], BinaryData::originalFilenames[i]), 0) << "byte order at " << i;
        }

        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT (size, 0);
    }
    EXPECT_EQ (names.size(), factoryPresetTable.size());
    EXPECT_EQ (juce::String (BinaryData::namedResourceList[74]), "Mix_and_Masterairpresence_json");

    // Unknown names, including an original file name rather than a resource name, give null and
    // set size to 0.
    for (const auto* unknown : { "", "nothing_json", "Bass--808-character.json" })
    {
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
    }
}

// Factory presets carry no modulation data, so modulation is void for every one.
TEST_F (FactoryLibrary, HoldsTheTableInOrderWithCategoryPaths)
{
    ASSERT_EQ (manager->presets.size(), (int) factoryPresetTable.size());
    for (size_t i = 0; i < factoryPresetTable.size(); ++i)
    {
        const auto& row = factoryPresetTable[i];
        const auto& preset = manager->presets.getReference ((int) i);
        EXPECT_EQ (preset.name, row.name) << row.fileName;
        EXPECT_EQ (preset.categoryPath, PresetManager::categoryPathFromFileName (row.fileName)) << row.fileName;
        EXPECT_EQ (preset.numPoints, row.numPoints) << row.fileName;
        EXPECT_EQ (preset.states.size(), row.numStates) << row.fileName;
        EXPECT_TRUE (preset.modulation.isVoid()) << row.fileName;
    }
    EXPECT_EQ (manager->presets[8].categoryPath, juce::StringArray ("General")); // Bass-808-shaper.json
}

// The thirteen counts add to 121, so every preset falls in one of these top categories, and 80 of
// them have five states.
TEST_F (FactoryLibrary, CategoryCountsAndTheLibrarysSpan)
{
    std::map<juce::String, int> counts;
    int withFiveStates = 0;
    for (const auto& preset : manager->presets)
    {
        ++counts[preset.categoryPath[0]];
        withFiveStates += preset.states.size() == 5 ? 1 : 0;
    }
    const std::map<juce::String, int> expected {
        { "Bass", 8 }, { "Creative", 15 }, { "Drums", 11 }, { "General", 13 }, { "Genre", 10 },
        { "Guitars", 7 }, { "Instruments", 10 }, { "Mix and Master", 12 }, { "Piano", 6 },
        { "Strings", 6 }, { "Synths", 6 }, { "Vocals", 11 }, { "Woodwinds", 6 },
    };
    EXPECT_EQ (counts, expected);
    EXPECT_EQ (withFiveStates, 80);
}

// Lookup is exact: changed case, a trailing space or a file name finds nothing. Where two presets
// share a name, the lower index is returned. getPresetJson gives "{}" when nothing is found.
TEST_F (FactoryLibrary, LookupIsExactAndTheFirstOfEqualNamesWins)
{
    struct Case { const char* name; int expectedIndex; };   // -1: not found
    const std::vector<Case> cases {
        { "Filter Sweep", 14 },       // Creative, never Instruments (66)
        { "Pluck Attack", 70 },       // Instruments, never Synths (100)
        { "Basic 4-Band Morph", 35 },
        { "Woodwinds--warmth-to-presence.json", -1 },
        { "basic 4-band morph", -1 },
        { "Basic 4-Band Morph ", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
    {
        const auto* found = manager->findPreset (c.name);
        const auto* expected = c.expectedIndex >= 0 ? &manager->presets.getReference (c.expectedIndex) : nullptr;
        EXPECT_EQ (found, expected) << c.name;
        const auto expectedJson = expected == nullptr ? juce::String ("{}") : PresetManager::presetToJson (*expected);
        EXPECT_EQ (manager->getPresetJson (c.name), expectedJson) << c.name;
    }
    EXPECT_EQ (manager->presets[66].name, "Filter Sweep");
    EXPECT_EQ (manager->presets[100].name, "Pluck Attack");
}

TEST_F (FactoryLibrary, DefaultPresetCarriesItsDefinedValues)
{
    const auto* preset = manager->findPreset ("Basic 4-Band Morph");
    ASSERT_NE (preset, nullptr);
    using S = SaturationType;
    const EQPoint expected[5][4] {
        { { 100, 1.0f, 0, 0, S::none }, { 500, 1.2f, 4, 0.5f, S::tanh }, { 2000, 0.8f, -5, 0, S::none }, { 8000, 1.1f, 2, 0.3f, S::softclip } },
        { { 120, 1.1f, 3, 0.8f, S::tanh }, { 600, 1.0f, 6, 1.0f, S::tube }, { 2200, 0.9f, -4, 0, S::none }, { 9000, 1.2f, 4, 0.5f, S::softclip } },
        { { 80, 0.9f, 6, 1.2f, S::tube }, { 450, 1.3f, -2, 0, S::none }, { 1800, 1.0f, 3, 0.4f, S::tanh }, { 7500, 0.8f, -6, 0, S::none } },
        { { 140, 1.2f, -4, 0, S::none }, { 700, 0.7f, -6, 0, S::none }, { 2500, 1.1f, 5, 0.7f, S::hardclip }, { 10000, 1.0f, 6, 0.6f, S::tanh } },
        { { 90, 0.8f, -6, 0, S::none }, { 550, 1.4f, 0, 0.3f, S::softclip }, { 1900, 0.6f, 6, 1.5f, S::tube }, { 8500, 1.3f, -3, 0, S::none } },
    };
    ASSERT_EQ (preset->numPoints, 4);
    ASSERT_EQ (preset->states.size(), 5);
    for (int s = 0; s < 5; ++s)
    {
        ASSERT_EQ (preset->states[s].size(), 4);
        for (int i = 0; i < 4; ++i)
        {
            const auto& a = preset->states[s][i];
            const auto& e = expected[s][i];
            EXPECT_EQ (a.freq, e.freq) << s << "/" << i;
            EXPECT_EQ (a.q, e.q) << s << "/" << i;
            EXPECT_EQ (a.gain, e.gain) << s << "/" << i;
            EXPECT_EQ (a.drive, e.drive) << s << "/" << i;
            EXPECT_EQ (a.satType, e.satType) << s << "/" << i;
        }
    }
}

// Every document: only "name", "numPoints", "states"; CR LF; two-space indentation;
// lower-case type names; every state of numPoints points; values inside the library's ranges.
TEST (FactoryDocuments, ShapeAndRanges)
{
    const juce::StringArray typeNames { "none", "tanh", "softclip", "hardclip", "tube" };
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::originalFilenames[i]);
        const auto text = documentText (i);
        SCOPED_TRACE (file.toStdString());

        // The document must not start with a byte-order mark.
        EXPECT_FALSE (text.startsWithChar ((juce::juce_wchar) 0xfeff));
        // Once every CR LF pair is removed, no lone CR or LF may remain.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "bare line break";
        EXPECT_EQ (text.indexOfChar ('\t'), -1);
        int previousIndent = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // Indent is the count of leading whitespace; it must be even and at most one level
            // deeper than the last non-empty line.
            const int indent = line.length() - line.trimStart().length();
            EXPECT_EQ (indent % 2, 0) << line;
            EXPECT_LE (indent, previousIndent + 2) << line;
            if (line.isNotEmpty())
                previousIndent = indent;
        }

        const auto root = juce::JSON::parse (text);
        ASSERT_TRUE (root.isObject());
        // The root holds a single key, and the preset document sits under "preset".
        ASSERT_EQ (root.getDynamicObject()->getProperties().size(), 1);
        const auto document = root["preset"];
        ASSERT_TRUE (document.isObject());
        const auto& keys = document.getDynamicObject()->getProperties();
        // Exactly three keys, checked in their stored order.
        ASSERT_EQ (keys.size(), 3);
        EXPECT_EQ (keys.getName (0).toString(), "name");
        EXPECT_EQ (keys.getName (1).toString(), "numPoints");
        EXPECT_EQ (keys.getName (2).toString(), "states");

        const int numPoints = document["numPoints"];
        EXPECT_GE (numPoints, 2);
        EXPECT_LE (numPoints, 24);
        const auto* states = document["states"].getArray();
        ASSERT_NE (states, nullptr);
        EXPECT_GE (states->size(), 4);
        EXPECT_LE (states->size(), 16);
        for (const auto& state : *states)
        {
            ASSERT_TRUE (state.isArray());
            ASSERT_EQ (state.size(), numPoints);
            for (const auto& point : *state.getArray())
            {
                const auto& pointKeys = point.getDynamicObject()->getProperties();
                ASSERT_EQ (pointKeys.size(), 5);
                // Type names are matched case-sensitively, so upper-case names fail.
                EXPECT_TRUE (typeNames.contains (point["satType"].toString(), false)) << point["satType"].toString();
                const double freq = point["freq"], q = point["q"], gain = point["gain"], drive = point["drive"];
                EXPECT_TRUE (freq >= 20.0 && freq <= 20000.0) << freq;
                EXPECT_TRUE (q >= 0.5 && q <= 10.0) << q;
                EXPECT_TRUE (gain >= -24.0 && gain <= 24.0) << gain;
                EXPECT_TRUE (drive >= 0.0 && drive <= 3.0) << drive;
            }
        }
    }
}

// Constructing the processor alone fills its preset list; no explicit load call is made here.
TEST (ProcessorPresetLibrary, ListsEveryFactoryPresetAtConstruction)
{
    VorqAudioProcessorWrapper processor;
    ASSERT_EQ (processor.presetManager.presets.size(), (int) factoryPresetTable.size());
    EXPECT_EQ (processor.presetManager.presets.getFirst().name, "808 Character");
    EXPECT_EQ (processor.presetManager.presets.getLast().name, "Warmth to Presence");
    EXPECT_NE (processor.presetManager.findPreset (defaultPresetName), nullptr);
}

} // namespace
