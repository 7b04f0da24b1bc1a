/*
 * Checks that the native function table the page calls into holds exactly the edition's names in
 * vocabulary order, with a handler on every row, and that every handler survives malformed or
 * random arguments. expectedNames slices the vocabulary to the edition's row count and
 * registeredNames reads the table, so the ordering tests compare the two directly. wrongValues,
 * plausibleLists and RandomArguments build argument lists that AnswersEveryArgumentList feeds to
 * each row on one prepared processor. Afterwards that processor must still render finite audio and
 * restore its saved preset name.
 */
#include "PageTestSupport.h"
#include "PageValue.h"
#include "SanitizedBuild.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;

// Every function the page may call, in registration order; the Free edition
// registers the first 53 (no preset editor).
constexpr std::array<const char*, 67> pageVocabulary {
    "sayHello", "getPresetNames", "getCurrentPresetName", "getCurrentPresetData", "loadPreset",
    "getBackendLogs", "getModulationSidebarCollapsed", "setModulationSidebarCollapsed", "rescanPresets",
    "openUrlInBrowser", "revealUserPresetsFolder", "undo", "redo", "getUndoRedoState",
    "getModulators", "addModulator", "removeModulator", "setModulatorConfig", "addModulatorTarget",
    "removeModulatorTarget", "setModulatorTargetDepth", "getModulatorLfoValue", "hasModulatorsFor",
    "getModulationOffsets",
    "addEnvelopeFollower", "removeEnvelopeFollower", "setEnvelopeFollowerConfig", "addEnvelopeFollowerTarget",
    "removeEnvelopeFollowerTarget", "setEnvelopeFollowerTargetDepth", "getEnvelopeFollowerValue",
    "getSidechainStatus",
    "addStepSequencer", "removeStepSequencer", "setStepSequencerConfig", "setStepSequencerStepValue",
    "getStepSequencerStepValue", "addStepSequencerTarget", "removeStepSequencerTarget",
    "setStepSequencerTargetDepth", "getStepSequencerValue",
    "addMSEG", "removeMSEG", "setMSEGConfig", "setMSEGPoints", "addMSEGPoint", "removeMSEGPoint",
    "updateMSEGPoint", "addMSEGTarget", "removeMSEGTarget", "setMSEGTargetDepth", "getMSEGValue",
    "reportJsError",
    "createNewPreset", "getWorkingPreset", "updateEQPoint", "addState", "removeState", "reorderState",
    "saveUserPreset", "getUserPresetsPath", "getEditModeStatus", "enterEditMode", "exitEditMode",
    "renameWorkingPreset", "setEditStateIndex", "setEditMorphPreview"
};

// Pro takes all 67 names; Free stops after the 53rd, "reportJsError", so the 14 names from
// "createNewPreset" on belong to Pro only.
constexpr size_t editionRowCount = VORQ_EDITION_PRO ? 67 : 53;

// While the families are still arriving the table holds part of the
// vocabulary; once every family is in, this becomes true and the table must
// equal the edition's list exactly.
constexpr bool everyFamilyRegistered = true;

// Copies the edition's prefix of the vocabulary into juce::String values so that vector equality
// can compare it with registeredNames; in Free this is begin to begin + 53.
std::vector<juce::String> expectedNames()
{
    return { pageVocabulary.begin(), pageVocabulary.begin() + (std::ptrdiff_t) editionRowCount };
}

// Reads the names in table order, which is the order the ordering test checks.
std::vector<juce::String> registeredNames()
{
    std::vector<juce::String> names;
    for (const auto& row : nativeFunctionTable())
        names.emplace_back (row.name);
    return names;
}

TEST (NativeFunctionTable, RowsFollowThePageVocabularyInOrder)
{
    const auto expected = expectedNames();
    const auto names = registeredNames();

    // While everyFamilyRegistered is true, if constexpr discards the else branch and only exact
    // equality is checked.
    if constexpr (everyFamilyRegistered)
    {
        EXPECT_EQ (names, expected);
    }
    else
    {
        // Each row must be the edition's next name at or after the previous
        // row's place: no unknown name, no duplicate, nothing out of order,
        // and in the Free edition no preset-editor row.
        auto next = expected.begin();
        for (const auto& name : names)
        {
            // The search starts just past the previous match, so a repeated name or one earlier
            // than its predecessor is not found; for rows "undo", "redo", "undo" the first two
            // match at 11 and 12, and the third search begins at 13 and fails.
            const auto found = std::find (next, expected.end(), name);
            ASSERT_NE (found, expected.end()) << name << " is unknown, repeated or out of order";
            next = found + 1;
        }
    }

    // The null-handler check runs whichever branch above was compiled.
    for (const auto& row : nativeFunctionTable())
        EXPECT_NE (row.handler, nullptr) << row.name;
}

// The first 14 names, "sayHello" through "getUndoRedoState", are shared by both editions, so this
// holds in Free and Pro alike.
TEST (NativeFunctionTable, GeneralAndPresetRowsLeadTheTable)
{
    const auto names = registeredNames();
    // Stops the test before the slice below could read past a short table.
    ASSERT_GE (names.size(), 14u);
    const std::vector<juce::String> leading (names.begin(), names.begin() + 14);
    EXPECT_EQ (leading, std::vector<juce::String> (pageVocabulary.begin(), pageVocabulary.begin() + 14));
}

// Builds an object whose properties keep the initializer order; the returned var holds a counted
// reference to the new DynamicObject.
juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return object;
}

// One value of every kind the page could send where a handler expects another.
std::vector<juce::var> wrongValues()
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // Covers void, both bools, int and int64 extremes, negative zero, huge doubles, NaN, both
    // infinities, a subnormal, numeric-looking strings, a 16384-character string, a multi-byte
    // UTF-8 string, empty and mixed arrays, and objects that are empty or have wrongly typed
    // properties.
    return {
        juce::var(), juce::var (true), juce::var (false),
        juce::var (0), juce::var (-1), juce::var (7), juce::var (std::numeric_limits<int>::min()),
        juce::var (std::numeric_limits<int>::max()), juce::var ((juce::int64) std::numeric_limits<juce::int64>::max()),
        juce::var ((juce::int64) std::numeric_limits<juce::int64>::min()),
        juce::var (0.5), juce::var (-0.0), juce::var (-1.0e300), juce::var (1.0e300), juce::var (nan),
        juce::var (inf), juce::var (-inf), juce::var (1.0e-320),
        juce::var (""), juce::var ("x"), juce::var ("-1"), juce::var ("NaN"), juce::var ("1e999"),
        juce::var (juce::String::repeatedString ("long", 4096)), juce::var (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b"))),
        juce::var (juce::Array<juce::var>()), juce::var (juce::Array<juce::var> { 1, "a", juce::var() }),
        objectOf ({}), objectOf ({ { "id", nan }, { "type", 5 }, { "targetId", juce::Array<juce::var>() } }),
    };
}

// Plausible leading arguments, so that short lists reach past the first checks.
std::vector<juce::Array<juce::var>> plausibleLists()
{
    // Each list is used through every prefix, so a four-element list yields the lists of length 1,
    // 2, 3 and 4.
    return {
        { "Basic 4-Band Morph", 1, 2, 3 },
        { 1, "morph", 0.5, 0.5, 0.5 },
        { "lfo", 1, "gainScale", 0.25, 3, 4 },
        { 0, 0, 0.5, 1.0, "tanh", 2 },
        { "https://olmetstudios.com/", true, 1 },
        { "envelope", 1, objectOf ({ { "attack", 10 }, { "release", 100 } }) },
        { 1, juce::Array<juce::var> { objectOf ({ { "x", 0.0 }, { "y", 1.0 } }), objectOf ({ { "x", 1.0 }, { "y", 0.0 } }) } },
    };
}

// Seeded std::mt19937, so one seed always gives the same lists and a failure can be replayed.
struct RandomArguments
{
    explicit RandomArguments (unsigned seed) : random (seed) {}

    juce::Array<juce::var> list()
    {
        juce::Array<juce::var> args;
        // Between 0 and 7 arguments.
        const int count = (int) (random() % 8);
        for (int i = 0; i < count; ++i)
            args.add (value (0));
        return args;
    }

private:
    std::mt19937 random;

    // Returns 0 to n - 1; n must be positive or the modulo divides by zero.
    int pick (int n) { return (int) (random() % (unsigned) n); }

    // Depth limits nesting: below depth 2 all nine cases can occur, including arrays (7) and
    // objects (default); at depth 2 only cases 0 to 6 remain. A top-level array can therefore hold
    // arrays whose elements are all scalars.
    juce::var value (int depth)
    {
        static const char* words[] = { "", "morph", "gainScale", "qScale", "driveScale", "lfo", "envelope",
                                       "stepSequencer", "mseg", "sine", "tanh", "Basic 4-Band Morph",
                                       "Filter Sweep", "http://127.0.0.1/", "https://x", "file:///etc/passwd",
                                       "javascript:alert(1)", "-x", "1", "0", "true", "{}", "[]" };
        switch (pick (depth < 2 ? 9 : 7))
        {
            case 0: return {};
            case 1: return pick (2) == 0;
            // An int from -8 to 55.
            case 2: return pick (64) - 8;
            // random() returns at most 2^32 - 1, so the product stays below about 4.3e15 and fits
            // in int64; the sign is picked at random.
            case 3: return (juce::int64) random() * (pick (2) == 0 ? 1 : -1) * 1000003LL;
            case 4:
            {
                static const double specials[] = { std::nan (""), HUGE_VAL, -HUGE_VAL, 1.0e308, -1.0e-308, 0.0, -0.0 };
                // One pick in four returns a special value; otherwise a uniform double in [-200,
                // 200).
                if (pick (4) == 0)
                    return specials[pick ((int) std::size (specials))];
                return std::uniform_real_distribution<double> (-200.0, 200.0) (random);
            }
            case 5: return words[pick ((int) std::size (words))];
            case 6:
            {
                juce::String text;
                const int length = pick (24);
                for (int i = 0; i < length; ++i)
                    text += (juce::juce_wchar) (1 + pick (0x2ff));
                return text;
            }
            case 7:
            {
                juce::Array<juce::var> array;
                const int length = pick (6);
                for (int i = 0; i < length; ++i)
                    array.add (value (depth + 1));
                return array;
            }
            default:
            {
                static const char* keys[] = { "id", "type", "targetId", "depth", "rate", "x", "y", "curve",
                                               "enabled", "steps", "points", "freq", "gain", "q" };
                auto* object = new juce::DynamicObject();
                const int length = pick (5);
                for (int i = 0; i < length; ++i)
                    object->setProperty (keys[pick ((int) std::size (keys))], value (depth + 1));
                return object;
            }
        }
    }
};

using EveryHandler = PageFixture;

// Every row, whoever wrote it, answers every argument list with one reply the
// page can read, and leaves a processor that still plays and saves.
TEST_F (EveryHandler, AnswersEveryArgumentList)
{
    // Prepares the processor before any handler runs, so handlers and the final render see a
    // sample rate and block size.
    processor.prepareToPlay (48000.0, 256);

    // Starts with the empty argument list.
    std::vector<juce::Array<juce::var>> lists { {} };
    for (const auto& value : wrongValues())
    {
        lists.push_back ({ value });
        lists.push_back ({ value, value });
        // Each wrong value appears alone, twice, and in all six positions, so it reaches each
        // argument slot up to the sixth.
        lists.push_back ({ value, value, value, value, value, value });
    }
    for (const auto& plausible : plausibleLists())
        for (int length = 1; length <= plausible.size(); ++length)
        {
            juce::Array<juce::var> prefix;
            for (int i = 0; i < length; ++i)
                prefix.add (plausible[i]);
            lists.push_back (prefix);
        }

    // Every row works on the same processor, so state left by earlier rows carries into later
    // calls.
    for (const auto& row : nativeFunctionTable())
    {
        for (size_t i = 0; i < lists.size(); ++i)
        {
            const auto reply = row.handler (processor, lists[i]);
            ASSERT_TRUE (isPageValue (reply)) << row.name << " with fixed list " << i;
        }

        // A save writes and syncs a file per call: a few dozen lists cover its
        // argument handling without making the suite wait on the disk.
        // Under the sanitizers every call costs tens of times more: fewer lists
        // still reach every argument path, the release run keeps the full count.
#if VORQ_TEST_SANITIZED
        constexpr int fullCount = 200;
#else
        constexpr int fullCount = 2000;
#endif
        // "saveUserPreset" runs only 40 random lists because each call writes a file.
        const int randomLists = juce::String (row.name) == "saveUserPreset" ? 40 : fullCount;
        // The seed comes from the row name, so each row has its own reproducible sequence; a
        // failure prints the arguments as JSON.
        RandomArguments random (0x5eed + (unsigned) juce::String (row.name).hashCode());
        for (int i = 0; i < randomLists; ++i)
        {
            const auto args = random.list();
            const auto reply = row.handler (processor, args);
            ASSERT_TRUE (isPageValue (reply)) << row.name << " with " << juce::JSON::toString (juce::var (args), true);
        }
        // Drains log lines so they do not pile up from one row to the next.
        processor.getAndClearBackendLogs();
    }

    // After every call, a 440 Hz sine at 0.5 amplitude is rendered, and every output sample must
    // be finite.
    auto buffer = ProcessorTest::sine (2, 256, 440.0, 48000.0, 0.5f);
    ProcessorTest::render (processor, buffer, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    // The saved state must load into a fresh wrapper and give back the same preset name.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VorqAudioProcessorWrapper restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getCurrentPresetName(), processor.getCurrentPresetName());
}

} // namespace
