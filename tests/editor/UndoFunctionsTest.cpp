/*
 * Exercises the page's undo, redo and getUndoRedoState functions against the processor's
 * undoManager, with loadPreset as the action that makes steps. The fixture prepares the processor,
 * clears the current preset, then empties the undo history and the logs, so each test starts with
 * no steps and no preset. The tests check that each preset switch is its own transaction and that
 * parameter changes made between switches stay separate steps. They also check that undo and redo
 * restore the bands, the current preset pointer and what the interpolator reads.
 */
#include "PageTestSupport.h"

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;

// SetUp order matters: the history is cleared only after the preset is cleared, so the clearing
// load itself is not left as an undoable step.
struct UndoFunctions : PageFixture
{
    void SetUp() override
    {
        PageFixture::SetUp();
        processor.prepareToPlay (48000.0, 256);
        // Preparation made the default preset current without a step; start from none.
        call ("loadPreset", { "" });
        processor.undoManager.clearUndoHistory();
        processor.getAndClearBackendLogs();
    }

    // Helpers that read the current preset name and the undo/redo flags as JSON text.
    juce::String current() { return call ("getCurrentPresetName").toString(); }
    juce::String undoState() { return jsonOf (call ("getUndoRedoState")); }
};

TEST_F (UndoFunctions, EmptyHistoryChangesNothing)
{
    EXPECT_EQ (undoState(), R"({"canUndo": false, "canRedo": false})");
    // presetChanged is reset first, so the later check proves that a failed undo or redo raises no
    // change flag. Redo ignores its argument.
    processor.presetChanged = false;
    EXPECT_EQ (call ("undo"), juce::var (false));
    EXPECT_EQ (call ("redo", { 1 }), juce::var (false));
    EXPECT_FALSE (processor.presetChanged.load());
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
    EXPECT_EQ (undoState(), R"({"canUndo": false, "canRedo": false})");
}

TEST_F (UndoFunctions, UndoAndRedoOfOneLoad)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    EXPECT_EQ (undoState(), R"({"canUndo": true, "canRedo": false})");

    EXPECT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (undoState(), R"({"canUndo": false, "canRedo": true})");
    EXPECT_EQ (current(), "");

    EXPECT_EQ (call ("redo"), juce::var (true));
    EXPECT_EQ (undoState(), R"({"canUndo": true, "canRedo": false})");
    EXPECT_EQ (current(), "Basic 4-Band Morph");
    // Each load, undo and redo logs one line. Undoing back to no preset logs as a clear.
    EXPECT_EQ (processor.getAndClearBackendLogs(),
               juce::StringArray ({ "Preset loaded: Basic 4-Band Morph", "Preset cleared (no preset)",
                                    "Preset loaded: Basic 4-Band Morph" }));
}

// The host automates Morph between two switches and saves its project each
// time. Each switch stays one step of its own: undoing it moves the preset
// and nothing the host set.
TEST_F (UndoFunctions, HostChangesNeverJoinAPresetSwitch)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    hostSets (ParamIDs::morph, 100.0f);
    call ("loadPreset", { "Filter Sweep" });
    hostSets (ParamIDs::morph, 50.0f);

    struct Step { const char* preset; float morph; };
    // Undo walks back four steps: the host's 50, the second switch, the host's 100, then the first
    // switch. Morph stays at 100 across the second undo because the host's 100 was recorded as its
    // own step.
    const Step undoSteps[] {
        { "Filter Sweep", 100.0f },
        { "Basic 4-Band Morph", 100.0f },
        { "Basic 4-Band Morph", 0.0f },
        { "", 0.0f },
    };
    for (const auto& step : undoSteps)
    {
        ASSERT_EQ (call ("undo"), juce::var (true));
        EXPECT_EQ (current(), step.preset);
        EXPECT_NEAR (plainValue (ParamIDs::morph), step.morph, 1.0e-3f) << step.preset;
    }
    EXPECT_EQ (call ("undo"), juce::var (false));

    // Redo replays the same four steps in reverse order, and a fifth redo finds nothing.
    const Step redoSteps[] {
        { "Basic 4-Band Morph", 0.0f },
        { "Basic 4-Band Morph", 100.0f },
        { "Filter Sweep", 100.0f },
        { "Filter Sweep", 50.0f },
    };
    for (const auto& step : redoSteps)
    {
        ASSERT_EQ (call ("redo"), juce::var (true));
        EXPECT_EQ (current(), step.preset);
        EXPECT_NEAR (plainValue (ParamIDs::morph), step.morph, 1.0e-3f) << step.preset;
    }
    EXPECT_EQ (call ("redo"), juce::var (false));
}

TEST_F (UndoFunctions, ValuesPendingAtASwitchAreRecordedBeforeIt)
{
    // setPlain changes the parameter before the state tree sees it. The load must record that
    // pending value as a step ahead of its own, so two undos are needed: first back to no preset
    // at 100, then Morph back to 0.
    ProcessorTest::setPlain (processor, ParamIDs::morph, 100.0f);    // not yet written to the state tree
    call ("loadPreset", { "Basic 4-Band Morph" });

    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (current(), "");
    EXPECT_NEAR (plainValue (ParamIDs::morph), 100.0f, 1.0e-3f);
    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_NEAR (plainValue (ParamIDs::morph), 0.0f, 1.0e-3f);
}

TEST_F (UndoFunctions, UndoRightAfterAGestureUndoesThatGesture)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    // A relay's gesture: a new step, then a value the state tree has not taken in yet.
    processor.undoManager.beginNewTransaction();
    // The gesture's value sits in a fresh transaction not yet recorded. Undo must take it in and
    // undo it alone, leaving the earlier preset switch in place.
    ProcessorTest::setPlain (processor, ParamIDs::morph, 90.0f);

    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_NEAR (plainValue (ParamIDs::morph), 0.0f, 1.0e-3f);
    EXPECT_EQ (current(), "Basic 4-Band Morph") << "the preset switch before the gesture stays";

    ASSERT_EQ (call ("redo"), juce::var (true));
    EXPECT_NEAR (plainValue (ParamIDs::morph), 90.0f, 1.0e-3f);
}

TEST_F (UndoFunctions, ReloadingTheCurrentPresetIsAStepOfItsOwn)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    const auto atRawMorph = bands();
    // Somewhere else, as a modulated Morph would place them.
    processor.updateInterpolatedState (90.0f, true);
    ASSERT_FALSE (samePoints (bands(), atRawMorph));

    call ("loadPreset", { "Basic 4-Band Morph" });
    EXPECT_TRUE (samePoints (bands(), atRawMorph));
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "Load Preset", "Load Preset" }));

    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (current(), "Basic 4-Band Morph");
    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (current(), "");
}

TEST_F (UndoFunctions, UnknownNameIsAStepMissingNameIsNone)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    const auto known = bands();
    call ("loadPreset", { "Filter Sweep" });
    call ("loadPreset", { "No Such Preset" });
    // An unknown name still makes a step: three loads give three steps.
    EXPECT_EQ (processor.undoManager.getUndoDescriptions().size(), 3);

    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (current(), "Filter Sweep");
    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_EQ (current(), "Basic 4-Band Morph");
    EXPECT_TRUE (samePoints (bands(), known));

    // A call without a name keeps the history, the redo steps included.
    processor.presetChanged = false;
    // Without arguments, loadPreset replies an error object as text, raises no change flag and
    // discards neither undo nor redo steps.
    EXPECT_EQ (call ("loadPreset"), juce::var (R"({"error": "No preset name provided"})"));
    EXPECT_FALSE (processor.presetChanged.load());
    EXPECT_EQ (undoState(), R"({"canUndo": true, "canRedo": true})");
    EXPECT_EQ (processor.undoManager.getRedoDescriptions().size(), 2);
    ASSERT_EQ (call ("redo"), juce::var (true));
    EXPECT_EQ (current(), "Filter Sweep");
}

TEST_F (UndoFunctions, RedoRestoresTheBandsNotOnlyTheName)
{
    call ("loadPreset", { "Basic 4-Band Morph" });
    const auto first = bands();
    call ("loadPreset", { "Filter Sweep" });
    const auto second = bands();
    // The pointer is kept to show that redo restores the same preset object, not just an equal
    // name.
    const auto* sweep = processor.currentPreset.load();
    ASSERT_FALSE (samePoints (first, second));

    ASSERT_EQ (call ("undo"), juce::var (true));
    EXPECT_TRUE (samePoints (bands(), first));
    ASSERT_EQ (call ("redo"), juce::var (true));
    EXPECT_EQ (processor.currentPreset.load(), sweep);
    EXPECT_TRUE (samePoints (bands(), second));

    // What plays follows too: the interpolator reads the redone preset.
    EXPECT_EQ (processor.interpolator.preset.load(), sweep);
}

} // namespace
