/*
 * Covers how the page reads the modulation manager: what getModulators lists, in which key order
 * and with which value types. It also covers how hasModulatorsFor matches a target name and what
 * getModulationOffsets reports. Each test builds its state only by calling functions by name on
 * the fixture's fresh processor and reads it back through the same table. The replies are
 * therefore checked exactly as the browser would receive them. The step-value cases also pin down
 * how stepCount and the stored steps bound the listed array.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/EnvelopeFollowerFunctions.h"
#include "editor/natives/LfoFunctions.h"
#include "editor/natives/ModulationListFunctions.h"
#include "editor/natives/MsegFunctions.h"
#include "editor/natives/StepSequencerFunctions.h"

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using ModulationListFunctions = ModulationFunctions;

TEST_F (ModulationListFunctions, ListsNothingWithoutModulators)
{
    // Even with nothing to list, the reply is an empty array rather than void.
    const auto list = call ("getModulators");
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.size(), 0);
}

// Ids come from one counter for all kinds; the list is grouped by kind, not by age.
TEST_F (ModulationListFunctions, ListsKindsInKindOrderWithIdsSharedAcrossKinds)
{
    // The first add of any kind gets id 1, and each later add gets the next number whatever its
    // kind.
    EXPECT_EQ (static_cast<int> (call ("addMSEG")), 1);
    EXPECT_EQ (static_cast<int> (call ("addModulator")), 2);
    EXPECT_EQ (static_cast<int> (call ("addStepSequencer")), 3);
    EXPECT_EQ (static_cast<int> (call ("addEnvelopeFollower")), 4);
    EXPECT_EQ (static_cast<int> (call ("addModulator")), 5);

    const auto list = call ("getModulators");
    ASSERT_EQ (list.size(), 5);

    // LFOs (type 0) come first, in id order 2 then 5, followed by the follower (1), sequencer (2)
    // and MSEG (3). Only LFOs report bipolar as true by default.
    const struct { int id, type; bool bipolar; } expected[] = {
        { 2, 0, true }, { 5, 0, true }, { 4, 1, false }, { 3, 2, false }, { 1, 3, false },
    };

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (static_cast<int> (list[i]["id"]), expected[i].id);
        EXPECT_EQ (static_cast<int> (list[i]["type"]), expected[i].type);
        // The page needs a real boolean here, not 0 or 1.
        ASSERT_TRUE (list[i]["bipolar"].isBool());
        EXPECT_EQ (static_cast<bool> (list[i]["bipolar"]), expected[i].bipolar);
    }
}

TEST_F (ModulationListFunctions, EveryKindListsItsKeysInTheirOrder)
{
    call ("addModulator");
    call ("addEnvelopeFollower");
    call ("addStepSequencer");
    call ("addMSEG");

    // One key list per type, with the index matching the type number, since each kind was added
    // once and the list is grouped by kind.
    const juce::StringArray expected[] = {
        { "id", "type", "bipolar", "rate", "rateMode", "syncedNoteValue", "barCount", "transportSync",
          "phaseOffset", "waveform", "enabled", "targets" },
        { "id", "type", "bipolar", "attackMs", "releaseMs", "sensitivity", "detectionMode", "enabled",
          "audioSource", "filterEnabled", "filterType", "filterFrequency", "targets" },
        { "id", "type", "bipolar", "stepCount", "glide", "syncedNoteValue", "transportSync", "enabled",
          "stepValues", "targets" },
        { "id", "type", "bipolar", "durationMs", "syncedNoteValue", "tempoSync", "transportSync", "loopMode",
          "enabled", "points", "targets" },
    };

    const auto list = call ("getModulators");
    ASSERT_EQ (list.size(), 4);

    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ (keysOf (list[kind]), expected[kind]) << "kind " << kind;

    // Indexing point 0 expects a new MSEG to be listed with at least one point, carrying all four
    // point keys.
    EXPECT_EQ (keysOf (list[3]["points"][0]), (juce::StringArray { "time", "value", "curveType", "curveTension" }));
}

// The page tells integers, numbers and flags apart; 32-bit settings are widened, not rounded.
TEST_F (ModulationListFunctions, RepliesIntegersNumbersAndFlagsAsTheirOwnTypes)
{
    const auto id = static_cast<int> (call ("addModulator"));
    call ("setModulatorConfig", { id, 1.2, 1, 4, 3, false, 0.25, 2, true });
    call ("addModulatorTarget", { id, "gain", 0.3 });

    const auto lfo = call ("getModulators")[0];

    for (const auto* key : { "id", "type", "rateMode", "syncedNoteValue", "barCount", "waveform" })
        EXPECT_TRUE (lfo[key].isInt()) << key;

    for (const auto* key : { "bipolar", "transportSync", "enabled" })
        EXPECT_TRUE (lfo[key].isBool()) << key;

    ASSERT_TRUE (lfo["rate"].isDouble());
    // The rate is kept as a float, so 1.2 comes back as that float's exact double value, not as
    // 1.2; 0.25 is exact either way.
    EXPECT_EQ (static_cast<double> (lfo["rate"]), static_cast<double> (1.2f));
    EXPECT_EQ (static_cast<double> (lfo["phaseOffset"]), 0.25);

    const auto target = lfo["targets"][0];
    EXPECT_EQ (target["targetId"].toString(), "gain");
    ASSERT_TRUE (target["depth"].isDouble());
    // The depth is widened the same way: 0.3 returns as the double of the float nearest 0.3.
    EXPECT_EQ (static_cast<double> (target["depth"]), static_cast<double> (0.3f));
}

TEST_F (ModulationListFunctions, ListsAsManyStepValuesAsTheCountSaysButNeverMoreThanStored)
{
    // stepCount is listed as sent, but stepValues is capped at the 32 stored steps and is empty
    // for zero or negative counts: 40 lists 32 and -3 lists 0.
    const struct { int stepCount, listed; } cases[] = { { 40, 32 }, { 32, 32 }, { 5, 5 }, { 1, 1 }, { 0, 0 }, { -3, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepCount);
        const auto id = static_cast<int> (call ("addStepSequencer"));
        // Step 0 is set before the count, so the first listed value can be checked as 0.75
        // whenever any step is listed.
        call ("setStepSequencerStepValue", { id, 0, 0.75 });
        call ("setStepSequencerConfig", { id, c.stepCount, 0.2, 1, false, true });

        // Each iteration adds another sequencer, so the one under test is picked out by type 2 and
        // its id.
        const auto listed = findListed (call ("getModulators"), 2, id);
        EXPECT_EQ (static_cast<int> (listed["stepCount"]), c.stepCount);
        ASSERT_TRUE (listed["stepValues"].isArray());
        EXPECT_EQ (listed["stepValues"].size(), c.listed);

        if (c.listed > 0)
        {
            EXPECT_EQ (static_cast<double> (listed["stepValues"][0]), 0.75);
        }
    }
}

TEST_F (ModulationListFunctions, AsksWhetherAnEnabledModulatorOfAnyKindHasTheExactTarget)
{
    const auto lfo = static_cast<int> (call ("addModulator"));
    const auto follower = static_cast<int> (call ("addEnvelopeFollower"));
    call ("addModulatorTarget", { lfo, "morph", 0.5 });
    call ("addEnvelopeFollowerTarget", { follower, "q", 0.5 });

    // The first argument is the target name; with none the call asks about "morph", and further
    // arguments are ignored.
    const struct { Args args; bool expected; } enabledCases[] = {
        { {}, true },             // no argument asks about "morph"
        { { "morph" }, true },
        { { "Morph" }, false },   // compared byte for byte
        { { "morph " }, false },
        { { "q" }, true },        // any kind counts
        { { "gain" }, false },
        { { "morph", "extra" }, true },
    };

    for (const auto& c : enabledCases)
        EXPECT_EQ (static_cast<bool> (call ("hasModulatorsFor", c.args)), c.expected) << c.args.size();

    // A disabled LFO's targets no longer count.
    call ("setModulatorConfig", { lfo, 1.0, 0, 3, 1, true, 0.0, 0, false });
    // Disabling the only morph LFO makes the default query false, while the enabled follower's q
    // target still counts.
    EXPECT_FALSE (static_cast<bool> (call ("hasModulatorsFor")));
    EXPECT_TRUE (static_cast<bool> (call ("hasModulatorsFor", { "q" })));
}

TEST_F (ModulationListFunctions, OffsetsAreTheManagersSumsAndZeroWhileAPresetIsEdited)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));
    call ("addStepSequencerTarget", { id, "morph", 1.0 });
    call ("addStepSequencerTarget", { id, "gain", -0.5 });
    call ("addStepSequencerTarget", { id, "q", 2.0 });
    call ("addStepSequencerTarget", { id, "drive", 0.25 });

    // A fresh sequencer sits at 0.5, and adding a target recomputes the sums at once.
    auto offsets = call ("getModulationOffsets");
    EXPECT_EQ (keysOf (offsets), (juce::StringArray { "morph", "gain", "q", "drive" }));
    // Each offset is the sequencer's 0.5 times the depth: 1.0 gives 0.5, -0.5 gives -0.25, 2.0
    // gives 1.0 and 0.25 gives 0.125.
    EXPECT_DOUBLE_EQ (static_cast<double> (offsets["morph"]), 0.5);
    EXPECT_DOUBLE_EQ (static_cast<double> (offsets["gain"]), -0.25);
    EXPECT_DOUBLE_EQ (static_cast<double> (offsets["q"]), 1.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (offsets["drive"]), 0.125);

    // While the flag is set every key reads 0.0; clearing it brings 0.5 back with no new target
    // edit.
    processor.modulationSuspended = true;
    offsets = call ("getModulationOffsets");
    for (const auto* key : { "morph", "gain", "q", "drive" })
        EXPECT_EQ (static_cast<double> (offsets[key]), 0.0) << key;

    processor.modulationSuspended = false;
    EXPECT_DOUBLE_EQ (static_cast<double> (call ("getModulationOffsets")["morph"]), 0.5);
}

} // namespace
