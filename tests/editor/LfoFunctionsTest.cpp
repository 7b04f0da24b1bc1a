/*
 * Drives the LFO natives through the ModulationFunctions fixture and compares three views of the
 * result. The first is the list the page reads back from getModulators, the second is the engine's
 * settings and offsets reached through manager(), and the third is the log lines gathered by
 * takeLogs. stateText turns the whole saved state into text, so a refused call can be shown to
 * change nothing. Edits to targets and depths update the offsets at once, while a config change
 * reaches them only on the next advance.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/LfoFunctions.h"
#include "editor/natives/ModulationListFunctions.h"
#include "modulation/RecordLookup.h"

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using LfoFunctions = ModulationFunctions;

TEST_F (LfoFunctions, AddingAndRemovingLogTheirLinesAlsoForUnknownIds)
{
    // A fresh fixture has no modulators, so the first id handed out is 1.
    EXPECT_EQ (static_cast<int> (call ("addModulator")), 1);
    // Removing an id that does not exist still replies true and still logs a line.
    EXPECT_TRUE (static_cast<bool> (call ("removeModulator", { 7 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeModulator", { 1 })));

    EXPECT_EQ (takeLogs(), (juce::StringArray { "Added modulator with id: 1", "Removed modulator with id: 7",
                                                "Removed modulator with id: 1" }));
    // The removal of id 1 left the list empty.
    EXPECT_EQ (call ("getModulators").size(), 0);
}

TEST_F (LfoFunctions, TargetsAreAddedOnceWithTheDefaultDepthAndRemovedEntirely)
{
    // The add's own log line is drained here so that only the target edits are compared at the
    // end.
    const auto id = static_cast<int> (call ("addModulator"));
    takeLogs();

    EXPECT_TRUE (static_cast<bool> (call ("addModulatorTarget", { id, "morph" })));
    EXPECT_TRUE (static_cast<bool> (call ("addModulatorTarget", { id, "morph", 0.9 })));   // duplicate keeps 0.5
    EXPECT_TRUE (static_cast<bool> (call ("addModulatorTarget", { id, "gain", -2.5 })));   // depths are never clamped
    // An unknown modulator id replies true and logs, but no target is stored on the existing LFO.
    EXPECT_TRUE (static_cast<bool> (call ("addModulatorTarget", { 99, "q", 1.0 })));

    auto targets = call ("getModulators")[0]["targets"];
    ASSERT_EQ (targets.size(), 2);
    EXPECT_EQ (targets[0]["targetId"].toString(), "morph");
    // A target added without a depth gets 0.5, and the later duplicate add with 0.9 did not
    // replace it.
    EXPECT_EQ (static_cast<double> (targets[0]["depth"]), 0.5);
    EXPECT_EQ (static_cast<double> (targets[1]["depth"]), -2.5);

    EXPECT_TRUE (static_cast<bool> (call ("setModulatorTargetDepth", { id, "gain", 3.0 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeModulatorTarget", { id, "morph" })));
    // Removing a target that the modulator lacks still replies true.
    EXPECT_TRUE (static_cast<bool> (call ("removeModulatorTarget", { id, "drive" })));

    targets = call ("getModulators")[0]["targets"];
    ASSERT_EQ (targets.size(), 1);
    EXPECT_EQ (targets[0]["targetId"].toString(), "gain");
    EXPECT_EQ (static_cast<double> (targets[0]["depth"]), 3.0);

    // Every add and remove logs, matched or not; setting a depth never does.
    EXPECT_EQ (takeLogs(), (juce::StringArray { "Added target morph to modulator 1", "Added target morph to modulator 1",
                                                "Added target gain to modulator 1", "Added target q to modulator 99",
                                                "Removed target morph from modulator 1",
                                                "Removed target drive from modulator 1" }));
}

// The page reads back what it wrote; the engine plays the clamped settings.
TEST_F (LfoFunctions, ConfigKeepsTheSentValuesWhileTheEnginePlaysThemClamped)
{
    const auto id = static_cast<int> (call ("addModulator"));
    // The arguments are, in order: id, rate, rateMode, syncedNoteValue, barCount, transportSync,
    // phaseOffset, waveform and the enabled flag.
    EXPECT_TRUE (static_cast<bool> (call ("setModulatorConfig", { id, 100.0, 2, 42, 99, false, 1.5, 3, true })));

    // The stored record keeps every value exactly as it was sent, out-of-range ones included.
    const auto lfo = call ("getModulators")[0];
    EXPECT_EQ (static_cast<double> (lfo["rate"]), 100.0);
    EXPECT_EQ (static_cast<int> (lfo["syncedNoteValue"]), 42);
    EXPECT_EQ (static_cast<int> (lfo["barCount"]), 99);
    EXPECT_EQ (static_cast<double> (lfo["phaseOffset"]), 1.5);
    EXPECT_EQ (static_cast<int> (lfo["waveform"]), 3);
    EXPECT_FALSE (static_cast<bool> (lfo["transportSync"]));

    // The engine holds the clamped copy: rate and bar count at their maxima, the synced note value
    // at 7 and the phase offset at 1, while rateMode 2 passes through.
    const auto engine = manager().withLfo (id, [] (const LfoModulator* m) { return deref (m).engine.getSettings(); });
    EXPECT_EQ (engine.rate, Lfo::maximumRate);
    EXPECT_EQ (engine.syncedNoteValue, 7);
    EXPECT_EQ (engine.barCount, Lfo::maximumBarCount);
    EXPECT_EQ (engine.phaseOffset, 1.0f);
    EXPECT_EQ (engine.rateMode, 2);
}

TEST_F (LfoFunctions, ConfigWithEightArgumentsChangesNothing)
{
    const auto id = static_cast<int> (call ("addModulator"));
    // Snapshot of the whole saved state, taken before the call that is refused.
    const auto before = stateText();

    // Without the ninth argument, the enabled flag, the call replies false and stores nothing.
    EXPECT_EQ (call ("setModulatorConfig", { id, 5.0, 0, 3, 1, false, 0.0, 1 }), juce::var (false));
    EXPECT_EQ (stateText(), before);
}

TEST_F (LfoFunctions, LiveValueIsTheEnginesOutputAndPhaseWhateverTheEnabledFlag)
{
    const auto id = static_cast<int> (call ("addModulator"));
    // Rate 1, waveform 0 and enabled; the check below compares the output of waveform 0 with a
    // sine.
    call ("setModulatorConfig", { id, 1.0, 0, 3, 1, false, 0.0, 0, true });
    // Advancing by 0.1 at rate 1 puts the phase at 0.1 and the value at sin(2π·0.1), about 0.588.
    manager().advance (0.1f);

    const auto live = call ("getModulatorLfoValue", { id });
    // The reply holds exactly these two keys, in this order.
    EXPECT_EQ (keysOf (live), (juce::StringArray { "value", "phase" }));
    EXPECT_NEAR (static_cast<double> (live["phase"]), 0.1, 1e-6);
    EXPECT_NEAR (static_cast<double> (live["value"]), std::sin (2.0 * juce::MathConstants<double>::pi * 0.1), 1e-5);

    // Disabling without a tick leaves the last output in the engine, and the getter shows it.
    call ("setModulatorConfig", { id, 1.0, 0, 3, 1, false, 0.0, 0, false });
    // The getter reads the engine's last output and ignores the stored enabled flag.
    EXPECT_EQ (call ("getModulatorLfoValue", { id })["value"], live["value"]);

    // An unknown id gets zeros rather than void, while a call with no arguments gets void.
    const auto unknown = call ("getModulatorLfoValue", { 12345 });
    EXPECT_EQ (static_cast<double> (unknown["value"]), 0.0);
    EXPECT_EQ (static_cast<double> (unknown["phase"]), 0.0);
    EXPECT_TRUE (call ("getModulatorLfoValue").isVoid());
}

// Depth changes and target edits recompute the sums at once, matched or not; a config change
// waits for the next audio block.
TEST_F (LfoFunctions, TargetEditsRecomputeTheOffsetsAndConfigChangesDoNot)
{
    const auto id = static_cast<int> (call ("addModulator"));
    call ("setModulatorConfig", { id, 1.0, 0, 3, 1, false, 0.0, 0, true });
    // With depth 1, after the 0.1 tick the morph offset is the LFO output, about 0.588, which is
    // why it must exceed 0.5.
    call ("addModulatorTarget", { id, "morph", 1.0 });
    manager().advance (0.1f);
    const auto value = manager().getMorphOffset();
    ASSERT_GT (value, 0.5f);

    call ("setModulatorTargetDepth", { id, "morph", 0.5 });
    // Halving the depth halves the offset immediately, without another advance.
    EXPECT_FLOAT_EQ (manager().getMorphOffset(), 0.5f * value);

    call ("setModulatorConfig", { id, 1.0, 0, 3, 1, false, 0.0, 0, false });
    // Disabling is only stored, so the offset keeps its value until a tick or a target edit.
    EXPECT_FLOAT_EQ (manager().getMorphOffset(), 0.5f * value);

    // A depth edit on a target the LFO lacks still triggers a recompute, and that recompute now
    // sees the LFO disabled, so morph drops to 0.
    call ("setModulatorTargetDepth", { id, "no such target", 1.0 });
    EXPECT_EQ (manager().getMorphOffset(), 0.0f);
}

// A restored state may hold two LFOs with one id: the second is listed under a fresh id, and the
// page edits and removes each on its own.
TEST_F (LfoFunctions, RepeatedIdsFromARestoredStateAreListedAndEditedApart)
{
    // Both records carry id 4, and the restore gives the second one 5.
    manager().fromVar (juce::JSON::parse (R"({"lfos": [
        {"id": 4, "rate": 1, "rateMode": 0, "syncedNoteValue": 3, "transportSync": false, "waveform": 0, "enabled": true, "targets": []},
        {"id": 4, "rate": 2, "rateMode": 0, "syncedNoteValue": 3, "transportSync": false, "waveform": 0, "enabled": true, "targets": []}]})"));

    auto list = call ("getModulators");
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (static_cast<int> (list[0]["id"]), 4);
    EXPECT_EQ (static_cast<int> (list[1]["id"]), 5);

    // Edits addressed to 5 reach only the second record, which the rates and target counts below
    // confirm.
    call ("setModulatorConfig", { 5, 7.0, 0, 3, 1, false, 0.0, 0, true });
    call ("addModulatorTarget", { 5, "q", 0.5 });

    list = call ("getModulators");
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (static_cast<double> (list[0]["rate"]), 1.0);
    EXPECT_EQ (static_cast<double> (list[1]["rate"]), 7.0);
    EXPECT_EQ (list[0]["targets"].size(), 0);
    EXPECT_EQ (list[1]["targets"].size(), 1);

    // The counter continues above the ids in use.
    EXPECT_EQ (static_cast<int> (call ("addModulator")), 6);

    // Removing 4 takes only the first record away, leaving 5 and the newly added 6.
    call ("removeModulator", { 4 });
    list = call ("getModulators");
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (static_cast<int> (list[0]["id"]), 5);
    EXPECT_EQ (static_cast<int> (list[1]["id"]), 6);
}

} // namespace
