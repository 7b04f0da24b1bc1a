/*
 * Drives the step-sequencer page functions through the fixture's call helper and compares the
 * replies with the engine's own settings, read inside ModulationManager::withStepSequencer. The
 * tests cover which calls log, how the step-value getter falls back, clamping of step values and
 * configs, stored steps beyond the count, and the live value reply. In a fresh fixture the first
 * id from addStepSequencer is 1. Time moves only when a test calls manager().advance, so playhead
 * positions depend on the tick counts used.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/ModulationListFunctions.h"
#include "editor/natives/StepSequencerFunctions.h"
#include "modulation/RecordLookup.h"

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using StepSequencerFunctions = ModulationFunctions;

// Reads one stored step straight from the engine settings, bypassing the page getter, so a test
// can check what the page wrote. The index is cast to size_t, so callers pass only indices that
// exist in stepValues.
float engineStep (ModulationManager& manager, int id, int index)
{
    return manager.withStepSequencer (id, [index] (const StepSequencerModulator* s)
    {
        return deref (s).engine.getSettings().stepValues[static_cast<size_t> (index)];
    });
}

// Only adding and removing a sequencer leave log lines; target, depth, config and step-value calls
// return true silently. Removing the unknown id 8 still returns true and still logs.
TEST_F (StepSequencerFunctions, OnlyAddingAndRemovingLog)
{
    EXPECT_EQ (static_cast<int> (call ("addStepSequencer")), 1);
    EXPECT_TRUE (static_cast<bool> (call ("addStepSequencerTarget", { 1, "q", 0.5 })));
    EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerTargetDepth", { 1, "q", 0.7 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeStepSequencerTarget", { 1, "q" })));
    EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerConfig", { 1, 8, 0.1, 2, false, true })));
    EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerStepValue", { 1, 3, 0.9 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeStepSequencer", { 8 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeStepSequencer", { 1 })));

    EXPECT_EQ (takeLogs(), (juce::StringArray { "Added step sequencer with id: 1", "Removed step sequencer with id: 8",
                                                "Removed step sequencer with id: 1" }));
}

TEST_F (StepSequencerFunctions, StepValueGetterRepliesTheDefaultStepWheneverItCannotRead)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));
    call ("setStepSequencerStepValue", { id, 31, 0.125 });

    // Every case must reply a double. Missing, short, out-of-range or unknown-id requests fall
    // back to the default 0.5. Index 31 reads back although the count is 16, because the getter
    // checks the storage bounds and not the count; 32 and -1 fall outside those bounds.
    const struct { Args args; double expected; } cases[] = {
        { {}, 0.5 },
        { { id }, 0.5 },                 // short list
        { { id, 0 }, 0.5 },              // a fresh step
        { { id, 31 }, 0.125 },           // beyond the step count of 16: the count plays no part
        { { id, 32 }, 0.5 },
        { { id, -1 }, 0.5 },
        { { id + 1, 31 }, 0.5 },         // unknown id
        { { id, "31" }, 0.125 },         // the integer conversion reads the text
    };

    for (const auto& c : cases)
    {
        const auto reply = call ("getStepSequencerStepValue", c.args);
        EXPECT_TRUE (reply.isDouble()) << c.args.size();
        EXPECT_EQ (static_cast<double> (reply), c.expected) << juce::JSON::toString (c.args, true);
    }
}

TEST_F (StepSequencerFunctions, StepValuesAreClampedIntoBothPartsAndOtherIndicesIgnored)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));

    // Sent values are clamped to 0..1, both in the page reply and in the engine: 1.7 is stored as
    // 1.0 and -0.2 as 0.0. Index 20 lies beyond the default count yet is stored as sent.
    const struct { int index; double sent; float stored; } cases[] = {
        { 0, 1.7, 1.0f }, { 1, -0.2, 0.0f }, { 2, 0.3, 0.3f }, { 20, 0.8, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerStepValue", { id, c.index, c.sent })));
        EXPECT_EQ (static_cast<double> (call ("getStepSequencerStepValue", { id, c.index })), static_cast<double> (c.stored));
        EXPECT_EQ (engineStep (manager(), id, c.index), c.stored);
    }

    // Out-of-range indices still return true, but they must leave the serialised state text
    // unchanged.
    const auto before = stateText();
    EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerStepValue", { id, 32, 0.9 })));
    EXPECT_TRUE (static_cast<bool> (call ("setStepSequencerStepValue", { id, -1, 0.9 })));
    EXPECT_EQ (stateText(), before);
}

// Step 20 is stored while 16 steps play, and plays once the count reaches 21.
TEST_F (StepSequencerFunctions, AStepBeyondTheCountPlaysOnceTheCountReachesIt)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));
    call ("setStepSequencerStepValue", { id, 20, 1.0 });

    // Advances at most 4000 ticks of 0.01 and stops as soon as the live reply reports step 20.
    const auto visitsStep20 = [&]
    {
        for (int tick = 0; tick < 4000; ++tick)
        {
            manager().advance (0.01f);
            if (static_cast<int> (call ("getStepSequencerValue", { id })["currentStep"]) == 20)
                return true;
        }
        return false;
    };

    // With the default 16-step count, the playhead never reaches index 20.
    EXPECT_FALSE (visitsStep20());

    // A count of 21 makes index 20 the last step. With glide 0, the live value at that step is
    // expected to equal the stored 1.0.
    call ("setStepSequencerConfig", { id, 21, 0.0, 1, false, true });
    ASSERT_TRUE (visitsStep20());
    EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> (call ("getStepSequencerValue", { id })["value"])), 1.0f);
}

TEST_F (StepSequencerFunctions, ConfigKeepsTheSentCountWhileTheEnginePlaysItClamped)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));

    // The listed modulator keeps the numbers as sent, while the engine clamps the count to 1..32,
    // the glide to 0..1 and the note value to 0..7. For example, a count of 0 plays as 1 and a
    // note value of 12 plays as 7.
    const struct { int stepCount; double glide; int noteValue; int engineCount; float engineGlide; int engineNote; } cases[] = {
        { 0, 2.0, 12, 1, 1.0f, 7 },
        { 40, -1.0, -3, 32, 0.0f, 0 },
        { 8, 0.5, 4, 8, 0.5f, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepCount);
        call ("setStepSequencerConfig", { id, c.stepCount, c.glide, c.noteValue, true, true });

        // The fresh fixture holds only this sequencer, so it is entry 0 of the list.
        const auto listed = call ("getModulators")[0];
        EXPECT_EQ (static_cast<int> (listed["stepCount"]), c.stepCount);
        EXPECT_EQ (static_cast<double> (listed["glide"]), c.glide);
        EXPECT_EQ (static_cast<int> (listed["syncedNoteValue"]), c.noteValue);

        const auto engine = manager().withStepSequencer (id, [] (const StepSequencerModulator* s) { return deref (s).engine.getSettings(); });
        EXPECT_EQ (engine.stepCount, c.engineCount);
        EXPECT_EQ (engine.glide, c.engineGlide);
        EXPECT_EQ (engine.syncedNoteValue, c.engineNote);
    }
}

TEST_F (StepSequencerFunctions, LoweringTheCountBelowTheCurrentStepRestartsAtStepZero)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));
    const auto step = [&] { return static_cast<int> (call ("getStepSequencerValue", { id })["currentStep"]); };

    // Ticks until the playhead reaches step 10 or the tick limit runs out. A count of 4 then
    // leaves it past the end, and the config call alone must reset it to step 0, with no further
    // ticks.
    for (int tick = 0; tick < 4000 && step() < 10; ++tick)
        manager().advance (0.01f);
    ASSERT_GE (step(), 10);

    call ("setStepSequencerConfig", { id, 4, 0.2, 1, false, true });
    EXPECT_EQ (step(), 0);
}

TEST_F (StepSequencerFunctions, LiveValueIsZeroWhileDisabledButPositionStillShows)
{
    const auto id = static_cast<int> (call ("addStepSequencer"));
    // The 37 ticks ensure the position compared below comes from actual playback.
    for (int tick = 0; tick < 37; ++tick)
        manager().advance (0.01f);

    auto live = call ("getStepSequencerValue", { id });
    EXPECT_EQ (keysOf (live), (juce::StringArray { "value", "currentStep", "stepPhase" }));
    EXPECT_TRUE (live["currentStep"].isInt());
    EXPECT_TRUE (live["stepPhase"].isDouble());
    EXPECT_DOUBLE_EQ (static_cast<double> (live["value"]), 0.5);

    // Step and phase are captured before disabling, to show that disabling keeps the position.
    const auto [currentStep, stepPhase] = manager().withStepSequencer (id, [] (const StepSequencerModulator* s)
    {
        return std::pair { deref (s).engine.getCurrentStep(), deref (s).engine.getStepPhase() };
    });

    // The final flag, off, disables the sequencer: the value drops to 0 while the step and phase
    // still report the engine's position.
    call ("setStepSequencerConfig", { id, 16, 0.2, 1, false, false });
    live = call ("getStepSequencerValue", { id });
    EXPECT_EQ (static_cast<double> (live["value"]), 0.0);
    EXPECT_EQ (static_cast<int> (live["currentStep"]), currentStep);
    EXPECT_EQ (static_cast<double> (live["stepPhase"]), static_cast<double> (stepPhase));

    // An unknown id replies all three keys as zero, and a call with no arguments replies void.
    const auto unknown = call ("getStepSequencerValue", { id + 1 });
    for (const auto* key : { "value", "currentStep", "stepPhase" })
        EXPECT_EQ (static_cast<double> (unknown[key]), 0.0) << key;
    EXPECT_TRUE (call ("getStepSequencerValue").isVoid());
}

} // namespace
