/*
 * Tests the preset editor's native functions the way the page calls them, by name through the
 * edition's function table. In the Pro build, the fixture prepares a processor at 48 kHz with
 * 256-sample blocks over a temporary user folder. bringTo puts it in one of three modes (idle,
 * working or editing) through createNewPreset and enterEditMode, and mode() reads the mode back
 * while checking that the live preview runs exactly while editing. The tests cover argument
 * checks, mode transitions, point and state edits, saving, renaming and status calls, reading the
 * preset manager, the band snapshot, the backend log and the files written. In the Free build, the
 * test checks that none of these names is registered and that no call writes a file.
 */
#include "core/VorqAudioProcessorWrapper.h"
#include "editor/NativeFunctionTable.h"
#include "editor/natives/PresetEditorFunctions.h"
#include "editor/natives/PresetFunctions.h"
#include "JsonKeys.h"
#include "TableCall.h"
#include "presets/UserFolderFixture.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using Args = juce::Array<juce::var>;
using VorqTest::keysOf;

// The page's argument list. Built from vars only: a braced list of a text and
// a number would pick juce::Array's (pointer, count) constructor instead.
template <typename... Values>
Args argsOf (Values&&... values)
{
    // Each value is wrapped in juce::var first, so the braces always form a list of vars whatever
    // the argument types are.
    return Args { juce::var (std::forward<Values> (values))... };
}

// The order matters: the table test expects these fourteen names as the last rows in this order,
// and the Free test expects none of them.
const char* const editorFunctionNames[] {
    "createNewPreset", "getWorkingPreset", "updateEQPoint", "addState", "removeState", "reorderState",
    "saveUserPreset", "getUserPresetsPath", "getEditModeStatus", "enterEditMode", "exitEditMode",
    "renameWorkingPreset", "setEditStateIndex", "setEditMorphPreview",
};

#if VORQ_EDITION_PRO

// The tests below call each function through the edition's table by its name, as
// the browser does: these stand in for the handlers of the same names, so a row
// bound to another handler fails that function's own checks.
struct RowByName
{
    const char* name;

    // Looking the handler up by name means a table row bound to the wrong handler fails the checks
    // of the function named here.
    juce::var operator() (VorqAudioProcessor& processor, const Args& args) const
    {
        return PageTest::callThroughTable (processor, name, args);
    }
};

// loadPreset is not among the editor names; it is used only to choose the current preset before
// editing.
const RowByName createNewPreset { "createNewPreset" }, getWorkingPreset { "getWorkingPreset" },
                updateEQPoint { "updateEQPoint" }, addState { "addState" }, removeState { "removeState" },
                reorderState { "reorderState" }, saveUserPreset { "saveUserPreset" },
                getUserPresetsPath { "getUserPresetsPath" }, getEditModeStatus { "getEditModeStatus" },
                enterEditMode { "enterEditMode" }, exitEditMode { "exitEditMode" },
                renameWorkingPreset { "renameWorkingPreset" }, setEditStateIndex { "setEditStateIndex" },
                setEditMorphPreview { "setEditMorphPreview" }, loadPreset { "loadPreset" };

// Copies the snapshot under the same lock the addState test holds to make the snapshot busy.
juce::Array<EQPoint> snapshotOf (VorqAudioProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
    return processor.bandSnapshot;
}


// A prepared processor playing the default preset, with a temporary user folder.
class PresetEditor : public VorqTest::TemporaryUserFolder
{
protected:
    // The logs are cleared after preparing, so each test compares only the lines its own calls
    // add.
    void SetUp() override
    {
        TemporaryUserFolder::SetUp();
        processor = std::make_unique<VorqAudioProcessorWrapper>();
        processor->prepareToPlay (48000.0, 256);
        processor->getAndClearBackendLogs();
    }

    // The processor is released before the folder fixture is torn down, the reverse of the set-up
    // order.
    void TearDown() override
    {
        processor.reset();
        TemporaryUserFolder::TearDown();
    }

    // One silent stereo block of 256 samples; tests read engine.numBands after it to see what the
    // engine picked up.
    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    enum class Mode { idle, working, editing };

    // Besides reading the mode, this records a failure on every call if editing and the preview
    // override disagree, or if editing happens without a working preset.
    Mode mode() const
    {
        const bool working = processor->presetManager.hasWorkingPreset;
        const bool editing = processor->isEditing.load();
        const bool previewing = processor->interpolator.overridePreset.load() != nullptr;
        EXPECT_EQ (editing, previewing) << "the preview runs exactly while editing";
        EXPECT_TRUE (working || ! editing);
        // Editing takes precedence over working, because editing implies working.
        return editing ? Mode::editing : working ? Mode::working : Mode::idle;
    }

    // Expects an idle start, which is why the loops call exitEditMode first. Working means a
    // 3-point preset named "Mine", and editing enters edit mode on that preset. The logs are
    // cleared so only the next call's lines remain.
    void bringTo (Mode m)
    {
        if (m != Mode::idle)
            createNewPreset (*processor, argsOf ("Mine", 3));
        if (m == Mode::editing)
            enterEditMode (*processor, {});
        processor->getAndClearBackendLogs();
    }

    const Preset& working() const { return processor->presetManager.workingPreset; }
    // The preset the preview plays, or null when nothing is previewed.
    const Preset* previewed() const { return processor->interpolator.overridePreset.load(); }

    std::unique_ptr<VorqAudioProcessorWrapper> processor;
};

//==============================================================================
TEST_F (PresetEditor, CreateNewPresetChecksItsArguments)
{
    const auto required = R"({"error": "Name and numPoints required"})";
    const auto outOfRange = R"({"error": "numPoints must be between 2 and 16"})";
    struct Case { Args args; const char* error; int numPoints; };
    // Both arguments are required. numPoints is accepted in 2 to 16: "8" reads as 8 and 16.9
    // truncates to 16, while "eight" and 1.0e12 are out of range. A non-text name such as 42 is
    // kept as its text, and extra arguments are ignored.
    const Case cases[] {
        { {}, required, 0 },
        { argsOf ("Name only"), required, 0 },
        { argsOf ("A", 1), outOfRange, 0 },
        { argsOf ("A", 17), outOfRange, 0 },
        { argsOf ("A", -3), outOfRange, 0 },
        { argsOf ("A", juce::var (1.0e12)), outOfRange, 0 },
        { argsOf ("A", "eight"), outOfRange, 0 },
        { argsOf ("A", "8"), nullptr, 8 },
        { argsOf ("A", juce::var (16.9)), nullptr, 16 },
        { argsOf ("A", 2), nullptr, 2 },
        { argsOf (42, 5, "ignored"), nullptr, 5 },
    };

    for (const auto& c : cases)
    {
        // Reset before each case, so an error case can show that it left no working preset and did
        // not suspend modulation.
        processor->presetManager.discardWorkingPreset();
        processor->modulationSuspended = false;

        const auto reply = createNewPreset (*processor, c.args);
        // Every reply, including errors, is JSON text rather than an object.
        ASSERT_TRUE (reply.isString()) << c.args.size();
        if (c.error != nullptr)
        {
            EXPECT_EQ (reply.toString(), c.error);
            EXPECT_FALSE (processor->presetManager.hasWorkingPreset);
            EXPECT_FALSE (processor->modulationSuspended.load());
            continue;
        }
        const auto document = juce::JSON::parse (reply.toString()).getProperty ("preset", {});
        EXPECT_EQ ((int) document.getProperty ("numPoints", 0), c.numPoints);
        // The name is compared as text, so the number 42 must come back as "42".
        EXPECT_EQ (document.getProperty ("name", {}).toString(), c.args[0].toString());
        EXPECT_TRUE (processor->modulationSuspended.load());
        EXPECT_EQ (mode(), Mode::working) << "creating does not enter edit mode";
    }
}

TEST_F (PresetEditor, WorkingPresetDocumentHasItsKeysInOrder)
{
    // With no working preset, the reply is the text "null", not void.
    const auto before = getWorkingPreset (*processor, {});
    EXPECT_TRUE (before.isString());
    EXPECT_EQ (before.toString(), "null");

    const auto created = createNewPreset (*processor, argsOf ("Doc", 4));
    const auto reply = getWorkingPreset (*processor, argsOf ("ignored"));
    ASSERT_TRUE (reply.isString());
    // The reply is the same text createNewPreset returned for the preset it made.
    EXPECT_EQ (reply.toString(), created.toString());
    EXPECT_TRUE (reply.toString().contains ("\r\n")) << "JUCE's default multi-line form";

    const auto parsed = juce::JSON::parse (reply.toString());
    EXPECT_EQ (keysOf (parsed), juce::StringArray { "preset" });
    const auto document = parsed.getProperty ("preset", {});
    // Key order is checked, not only the set of keys.
    EXPECT_EQ (keysOf (document), (juce::StringArray { "name", "numPoints", "categoryPath", "states" }));
    EXPECT_EQ (document.getProperty ("categoryPath", {}), juce::var (argsOf ("User")));
    const auto states = document.getProperty ("states", {});
    // A new preset has two states, each holding numPoints points.
    ASSERT_EQ (states.size(), 2);
    ASSERT_EQ (states[1].size(), 4);
    EXPECT_EQ (keysOf (states[1][3]), (juce::StringArray { "freq", "q", "gain", "drive", "satType" }));
    // In this 4-point preset the last point of the second state sits at 12000 Hz with no
    // saturation.
    EXPECT_NEAR ((double) states[1][3].getProperty ("freq", {}), 12000.0, 0.01);
    EXPECT_EQ (states[1][3].getProperty ("satType", {}).toString(), "none");
}

TEST_F (PresetEditor, EditModeTransitions)
{
    // Each row gives the start mode, the call, the expected mode and the expected working preset
    // name; an empty name means there is no working preset.
    struct Case { Mode from; const char* what; std::function<juce::var (VorqAudioProcessor&)> call; Mode to; const char* workingName; };
    const auto createFive = [] (VorqAudioProcessor& p) { return createNewPreset (p, argsOf ("Five", 5)); };
    const auto enterListed = [] (VorqAudioProcessor& p) { return enterEditMode (p, argsOf ("Filter Sweep")); };
    const auto enterPlain = [] (VorqAudioProcessor& p) { return enterEditMode (p, {}); };
    const auto enterUnlisted = [] (VorqAudioProcessor& p) { return enterEditMode (p, argsOf ("No Such Preset")); };
    const auto enterNumber = [] (VorqAudioProcessor& p) { return enterEditMode (p, argsOf (7)); };
    const auto exit = [] (VorqAudioProcessor& p) { return exitEditMode (p, {}); };

    // A listed name always edits a fresh copy named with " (edited)", from any mode. With no name,
    // or an unlisted one, edit mode is entered only if a working preset exists, otherwise nothing
    // happens. A number does nothing from idle, creating while editing stays in edit mode, and
    // exit leads to idle from all three modes.
    const Case cases[] {
        { Mode::idle, "create", createFive, Mode::working, "Five" },
        { Mode::working, "create", createFive, Mode::working, "Five" },
        { Mode::editing, "create", createFive, Mode::editing, "Five" },
        { Mode::idle, "enter listed", enterListed, Mode::editing, "Filter Sweep (edited)" },
        { Mode::working, "enter listed", enterListed, Mode::editing, "Filter Sweep (edited)" },
        { Mode::editing, "enter listed", enterListed, Mode::editing, "Filter Sweep (edited)" },
        { Mode::idle, "enter plain", enterPlain, Mode::idle, "" },
        { Mode::working, "enter plain", enterPlain, Mode::editing, "Mine" },
        { Mode::editing, "enter plain", enterPlain, Mode::editing, "Mine" },
        { Mode::idle, "enter unlisted", enterUnlisted, Mode::idle, "" },
        { Mode::working, "enter unlisted", enterUnlisted, Mode::editing, "Mine" },
        { Mode::idle, "enter number", enterNumber, Mode::idle, "" },
        { Mode::idle, "exit", exit, Mode::idle, "" },
        { Mode::working, "exit", exit, Mode::idle, "" },
        { Mode::editing, "exit", exit, Mode::idle, "" },
    };

    for (const auto& c : cases)
    {
        // Every row starts from idle before bringTo sets its own start mode.
        exitEditMode (*processor, {});
        bringTo (c.from);
        c.call (*processor);

        // The mode is printed by its number: idle 0, working 1, editing 2.
        const auto label = juce::String (c.what) + " from " + juce::String ((int) c.from);
        EXPECT_EQ (mode(), c.to) << label;
        EXPECT_EQ (working().name, c.workingName) << label;
        if (c.to == Mode::editing)
        {
            ASSERT_NE (previewed(), nullptr) << label;
            // The preview has to be a separate copy, so edits to the working preset reach the
            // audio side only when republished.
            EXPECT_NE (previewed(), &working()) << "the band update plays a published copy, " << label;
            EXPECT_EQ (previewed()->name, working().name) << label;
            EXPECT_EQ (previewed()->states.size(), working().states.size()) << label;
        }
    }
}

TEST_F (PresetEditor, EnteringEditModeJumpsToTheWorkingPresetAndLogsOnce)
{
    const auto reply = enterEditMode (*processor, argsOf ("Filter Sweep"));
    // Unlike createNewPreset, this reply is an object and not JSON text.
    ASSERT_TRUE (reply.isObject());
    EXPECT_EQ (keysOf (reply), (juce::StringArray { "name", "numPoints", "states" }));
    EXPECT_EQ (reply.getProperty ("name", {}).toString(), "Filter Sweep (edited)");
    EXPECT_TRUE (processor->modulationSuspended.load());
    // Exactly one log line, naming the copy and not the listed preset.
    EXPECT_EQ (processor->getAndClearBackendLogs(),
               juce::StringArray { "Entered edit mode with live preview for: Filter Sweep (edited)" });

    const auto* listed = processor->presetManager.findPreset ("Filter Sweep");
    const auto shown = snapshotOf (*processor);
    // The snapshot shows the listed preset's points once edit mode is entered.
    ASSERT_EQ (shown.size(), listed->numPoints);
    EXPECT_NEAR (shown[0].freq, listed->states[0][0].freq, 0.01f);

    // A second copy of the same preset discards the first copy's edits.
    updateEQPoint (*processor, argsOf (0, 0, 777.0, 2.0, 3.0));
    // Re-entering by the same listed name replaces the working copy, so the 777 Hz edit is gone.
    enterEditMode (*processor, argsOf ("Filter Sweep"));
    EXPECT_NEAR (working().states[0][0].freq, listed->states[0][0].freq, 0.01f);
}

TEST_F (PresetEditor, EnteringWithNothingToEditRepliesVoidAndDoesNothing)
{
    // Cleared so that any recompute would set it again and fail the check below.
    processor->interpolatedStateChanged = false;
    const auto reply = enterEditMode (*processor, argsOf ("No Such Preset"));
    EXPECT_TRUE (reply.isVoid());
    EXPECT_TRUE (processor->getAndClearBackendLogs().isEmpty());
    EXPECT_FALSE (processor->modulationSuspended.load());
    EXPECT_FALSE (processor->interpolatedStateChanged.load());
    EXPECT_EQ (mode(), Mode::idle);
}

TEST_F (PresetEditor, ExitingRestoresTheCurrentPresetAndAlwaysReplies)
{
    const auto* current = processor->currentPreset.load();
    ASSERT_NE (current, nullptr);

    // The same results are expected whether exiting from editing or from idle.
    for (const auto from : { Mode::editing, Mode::idle })
    {
        bringTo (from);
        // Index 9 is set only while editing; exiting must bring it back to 0 in both cases.
        setEditStateIndex (*processor, argsOf (9));
        processor->interpolatedStateChanged = false;
        processor->getAndClearBackendLogs();

        // Replies true and logs the line even when there was nothing to exit.
        EXPECT_EQ (exitEditMode (*processor, argsOf ("ignored")), juce::var (true));
        EXPECT_EQ (processor->getAndClearBackendLogs(), juce::StringArray { "Exited edit mode, restored original preset" });
        EXPECT_TRUE (processor->interpolatedStateChanged.load()) << "the bands jump back";
        EXPECT_EQ (processor->editStateIndex.load(), 0);
        EXPECT_FALSE (processor->modulationSuspended.load());
        EXPECT_EQ (working().name, "");
        EXPECT_EQ (processor->presetManager.workingPresetOriginalName, "");
        // The bands return to the current preset's point count.
        EXPECT_EQ (snapshotOf (*processor).size(), current->numPoints);
    }
}

TEST_F (PresetEditor, UpdateEqPointWritesAllFiveFields)
{
    struct Case { const char* what; Args args; bool written; EQPoint expected; };
    // The untouched point has a non-zero drive and tube saturation, so a write that resets them is
    // visible.
    const EQPoint untouched { 1.0f, 1.0f, 1.0f, 1.5f, SaturationType::tube };
    // Five arguments write drive 0 and no saturation. A sixth sets drive and a seventh names the
    // type case-insensitively, while a number for the type gives none. Text numbers are read,
    // unreadable exponents read as 0, and nothing is clamped. Out-of-range indices leave the point
    // alone.
    const Case cases[] {
        { "five arguments reset drive and type", argsOf (0, 1, 500.0, 2.0, 6.0), true, { 500.0f, 2.0f, 6.0f, 0.0f, SaturationType::none } },
        { "type by name", argsOf (0, 1, 500.0, 2.0, 6.0, 0.75, "TUBE"), true, { 500.0f, 2.0f, 6.0f, 0.75f, SaturationType::tube } },
        { "type by number is none", argsOf (0, 1, 500.0, 2.0, 6.0, 0.75, 2), true, { 500.0f, 2.0f, 6.0f, 0.75f, SaturationType::none } },
        { "numbers as text", argsOf ("0", "1", "500", "2", "-6"), true, { 500.0f, 2.0f, -6.0f, 0.0f, SaturationType::none } },
        // JUCE's own reading of such text overflows an int (seen under UBSan): no number, read as 0.
        { "text whose exponent has ten digits", argsOf ("0", "1", "1e9999999999", "2", "-1e-9999999999", "1e+09999999999"), true,
          { 0.0f, 2.0f, 0.0f, 0.0f, SaturationType::none } },
        { "no value is clamped", argsOf (0, 1, -5.0, 0.0, 99.0, 40.0), true, { -5.0f, 0.0f, 99.0f, 40.0f, SaturationType::none } },
        { "point index past the end", argsOf (0, 3, 500.0, 2.0, 6.0), false, untouched },
        { "state index past the end", argsOf (2, 1, 500.0, 2.0, 6.0), false, untouched },
        { "negative index", argsOf (-1, 1, 500.0, 2.0, 6.0), false, untouched },
    };

    for (const auto& c : cases)
    {
        exitEditMode (*processor, {});
        bringTo (Mode::working);
        auto& states = processor->presetManager.workingPreset.states;
        for (auto& state : states)
            state.set (1, untouched);

        // Replies true even when the indices are out of range and nothing is written.
        EXPECT_EQ (updateEQPoint (*processor, c.args), juce::var (true)) << c.what;
        const auto& point = working().states[0][1];
        const auto& expected = c.written ? c.expected : untouched;
        EXPECT_EQ (point.freq, expected.freq) << c.what;
        EXPECT_EQ (point.q, expected.q) << c.what;
        EXPECT_EQ (point.gain, expected.gain) << c.what;
        EXPECT_EQ (point.drive, expected.drive) << c.what;
        EXPECT_EQ (point.satType, expected.satType) << c.what;
        EXPECT_EQ (working().states[1][1].freq, untouched.freq) << "other states stay, " << c.what;
    }

    // Fewer than five arguments reply false; with no working preset at all the reply is still
    // true.
    EXPECT_EQ (updateEQPoint (*processor, argsOf (0, 1, 500.0, 2.0)), juce::var (false));
    processor->presetManager.discardWorkingPreset();
    EXPECT_EQ (updateEQPoint (*processor, argsOf (0, 1, 500.0, 2.0, 6.0)), juce::var (true)) << "nothing to write still replies true";
}

TEST_F (PresetEditor, PointEditsPlayOnlyWhileEditing)
{
    bringTo (Mode::working);
    processor->interpolatedStateChanged = false;
    updateEQPoint (*processor, argsOf (0, 0, 700.0, 1.0, 6.0));
    // Outside edit mode, an edit changes only the working preset; nothing is recomputed.
    EXPECT_FALSE (processor->interpolatedStateChanged.load()) << "no preview outside edit mode";

    enterEditMode (*processor, {});
    // Entering edit mode plays edits that were made before it.
    EXPECT_NEAR (snapshotOf (*processor)[0].freq, 700.0f, 0.01f);

    updateEQPoint (*processor, argsOf (0, 0, 900.0, 1.0, 6.0, 0.0, "tanh"));
    const auto shown = snapshotOf (*processor);
    EXPECT_NEAR (shown[0].freq, 900.0f, 0.01f);
    EXPECT_EQ (shown[0].satType, SaturationType::tanh);
    EXPECT_EQ (previewed()->states[0][0].freq, 900.0f) << "the published copy follows the edit";
    playBlock();
    // After one block, the engine plays the 3 points of the working preset.
    EXPECT_EQ (processor->engine.numBands.load(), 3);

    // Edits that do not recompute still reach the next band update.
    removeState (*processor, argsOf (0));
    // After these state edits, the published copy has to have as many states as the working
    // preset.
    addState (*processor, {});
    EXPECT_EQ (previewed()->states.size(), working().states.size());
}

TEST_F (PresetEditor, AddStateCopiesWhatThePageSees)
{
    // A snapshot of another size than the working preset adds nothing.
    bringTo (Mode::working);
    // Outside edit mode the snapshot still shows the default preset's 4 bands, not this 3-point
    // preset, so addState refuses with -1.
    ASSERT_EQ (snapshotOf (*processor).size(), 4);
    EXPECT_EQ (addState (*processor, {}), juce::var (-1));
    EXPECT_EQ (working().states.size(), 2);

    // The snapshot carries Intensity: the new state takes the scaled gains.
    enterEditMode (*processor, {});
    // With the scale at 2, a gain of 3 is shown as 6 in the snapshot; the new state at index 2
    // copies 6.
    processor->gainScaleValue = 2.0f;
    updateEQPoint (*processor, argsOf (0, 0, 100.0, 1.0, 3.0));
    EXPECT_EQ (addState (*processor, {}), juce::var (2));
    EXPECT_NEAR (working().states[2][0].gain, 6.0f, 1e-4f);

    // A busy snapshot falls back to the first state, unscaled.
    {
        const juce::SpinLock::ScopedLockType busy (processor->bandSnapshotLock);
        // While the lock is held the snapshot cannot be read, so the new state at index 3 copies
        // the first state's unscaled 3.
        EXPECT_EQ (addState (*processor, {}), juce::var (3));
    }
    EXPECT_NEAR (working().states[3][0].gain, 3.0f, 1e-4f);

    exitEditMode (*processor, {});
    // After exit there is no working preset, so -1 again.
    EXPECT_EQ (addState (*processor, {}), juce::var (-1));
}

TEST_F (PresetEditor, RemoveAndReorderStates)
{
    struct Case { Mode from; int states; Args args; bool reply; int statesAfter; };
    // A preset keeps at least two states: removing from 2 is refused, 3 become 2. A missing or
    // out-of-range index, or no working preset, replies false and removes nothing.
    const Case removals[] {
        { Mode::working, 2, argsOf (0), false, 2 },
        { Mode::working, 3, argsOf (1), true, 2 },
        { Mode::working, 3, argsOf (3), false, 3 },
        { Mode::working, 3, argsOf (-1), false, 3 },
        { Mode::working, 3, {}, false, 3 },
        { Mode::idle, 0, argsOf (0), false, 0 },
    };
    for (const auto& c : removals)
    {
        exitEditMode (*processor, {});
        bringTo (c.from);
        // Extra states are copies of the first, so only the count differs.
        while (working().states.size() < c.states)
            processor->presetManager.workingPreset.states.add (working().states.getFirst());
        EXPECT_EQ (removeState (*processor, c.args), juce::var (c.reply)) << c.states << " states";
        EXPECT_EQ (working().states.size(), c.statesAfter);
    }

    exitEditMode (*processor, {});
    bringTo (Mode::editing);
    processor->presetManager.workingPreset.states.getReference (0).getReference (0).gain = 5.0f;
    // One argument, or a target of 2 with only two states, is refused. Moving 0 to 1 carries the
    // marked gain to index 1 in both the working preset and the preview.
    EXPECT_EQ (reorderState (*processor, argsOf (0)), juce::var (false));
    EXPECT_EQ (reorderState (*processor, argsOf (0, 2)), juce::var (false));
    EXPECT_EQ (reorderState (*processor, argsOf (0, 1)), juce::var (true));
    EXPECT_EQ (working().states[1][0].gain, 5.0f);
    EXPECT_EQ (previewed()->states[1][0].gain, 5.0f);
}

TEST_F (PresetEditor, SaveUserPresetReplies)
{
    struct Case { const char* what; std::function<void (VorqAudioProcessor&)> setUp; Args args;
                  const char* error; const char* relativeFile; };
    // The default category is "User", and a number counts as none. An empty category writes at the
    // folder root. Each of '/', ':', space and '?' becomes '-', so "A/B: C?" gives "A-B--C-".
    // Escaping, absolute and drive-letter categories are refused.
    const Case cases[] {
        { "no working preset", [] (VorqAudioProcessor&) {}, {}, "No working preset to save", nullptr },
        { "empty name", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("", 3)); }, {}, "Preset name cannot be empty", nullptr },
        { "default category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, {}, nullptr, "User/Mine.json" },
        { "a number is no category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, argsOf (5), nullptr, "User/Mine.json" },
        { "empty category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, argsOf (""), nullptr, "Mine.json" },
        { "nested category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("A/B: C?", 3)); }, argsOf ("Drums/Kicks"), nullptr, "Drums/Kicks/A-B--C-.json" },
        { "escaping category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, argsOf ("../../escape"), "Invalid category path", nullptr },
        { "absolute category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, argsOf ("/tmp"), "Invalid category path", nullptr },
        { "drive category", [] (VorqAudioProcessor& p) { createNewPreset (p, argsOf ("Mine", 3)); }, argsOf ("C:\\Users"), "Invalid category path", nullptr },
    };

    for (const auto& c : cases)
    {
        exitEditMode (*processor, {});
        userPresets().deleteRecursively();
        c.setUp (*processor);
        // Set beforehand so the check below proves that every save, failing or not, resumes
        // modulation.
        processor->modulationSuspended = true;

        const auto reply = saveUserPreset (*processor, c.args);
        EXPECT_FALSE (processor->modulationSuspended.load()) << c.what;
        if (c.error != nullptr)
        {
            // A failed save gives exactly these two keys.
            EXPECT_EQ (juce::JSON::toString (reply, true), juce::String (R"({"success": false, "error": ")") + c.error + "\"}") << c.what;
            // A refused save writes nothing at all.
            EXPECT_TRUE (filesBelowRoot().isEmpty()) << c.what;
            continue;
        }
        const auto file = userPresets().getChildFile (c.relativeFile);
        EXPECT_EQ (keysOf (reply), (juce::StringArray { "success", "path" })) << c.what;
        EXPECT_EQ (reply.getProperty ("success", {}), juce::var (true)) << c.what;
        EXPECT_EQ (reply.getProperty ("path", {}).toString(), file.getFullPathName()) << c.what;
        EXPECT_TRUE (file.existsAsFile()) << c.what;
        EXPECT_EQ (filesBelowRoot().size(), 1) << c.what;
        EXPECT_EQ (mode(), Mode::working) << "saving keeps the working preset, " << c.what;
    }
}

TEST_F (PresetEditor, SaveUserPresetSaysWhyANameCannotBeSaved)
{
    createNewPreset (*processor, argsOf ("Lead A", 3));
    // The first save succeeds; its file listing is the baseline the refusals must leave unchanged.
    ASSERT_EQ (saveUserPreset (*processor, {}).getProperty ("success", {}), juce::var (true));
    const auto saved = filesBelowRoot();

    struct Case { juce::String name; juce::String error; };
    // "Lead:A" maps to the file of the saved "Lead A" and is refused instead of overwriting it.
    // 251 bytes plus ".json" give 256. 85 three-byte characters give 255 + 5 = 260. Both exceed
    // 255.
    const Case cases[] {
        { "Lead:A", "Lead-A.json holds the preset \"Lead A\", whose name gives the same file name; it is kept: choose another name" },
        { juce::String::repeatedString ("a", 251), "Preset name is too long: a file name has at most 255 bytes, this one would have 256" },
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")), 85),
          "Preset name is too long: a file name has at most 255 bytes, this one would have 260" },
    };
    for (const auto& c : cases)
    {
        createNewPreset (*processor, argsOf (c.name, 3));
        const auto reply = saveUserPreset (*processor, {});
        EXPECT_EQ (juce::JSON::toString (reply, true), R"({"success": false, "error": )" + juce::JSON::toString (c.error) + "}");
        // Each refusal leaves the folder exactly as it was.
        EXPECT_EQ (filesBelowRoot(), saved) << c.error;
    }
}

TEST_F (PresetEditor, SavedFileCarriesTheModulatorsOfTheMoment)
{
    auto& modulation = processor->modulationManager;
    const int lfo = modulation.addLfo().value();
    modulation.addLfoTarget (lfo, "morph", 0.5f);
    // Configured through the table; the saved file must echo the bar count 4 and phase offset 0.25
    // passed here.
    PageTest::callThroughTable (*processor, "setModulatorConfig",
                                argsOf (lfo, 1.0, (int) LfoRateMode::bars, 3, 4, true, 0.25, (int) LfoWaveform::sine, true));

    createNewPreset (*processor, argsOf ("Wobble", 4));
    enterEditMode (*processor, {});
    ASSERT_EQ (saveUserPreset (*processor, {}).getProperty ("success", {}), juce::var (true));
    // Saving while editing does not leave edit mode.
    EXPECT_EQ (mode(), Mode::editing) << "edit mode stays";

    juce::MemoryBlock bytes;
    userPresets().getChildFile ("User/Wobble.json").loadFileAsData (bytes);
    const auto document = juce::JSON::parse (bytes.toString()).getProperty ("preset", {});
    const auto savedLfo = document.getProperty ("modulation", {}).getProperty ("lfos", {})[0];
    EXPECT_EQ (savedLfo.getProperty ("barCount", {}), juce::var (4));
    EXPECT_EQ (savedLfo.getProperty ("phaseOffset", {}), juce::var (0.25));
    const auto target = savedLfo.getProperty ("targets", {})[0];
    EXPECT_EQ (target.getProperty ("targetId", {}).toString(), "morph");
    EXPECT_EQ ((double) target.getProperty ("depth", {}), 0.5);
    // The default category is stored in the document as well as in the folder path.
    EXPECT_EQ (document.getProperty ("categoryPath", {}), juce::var (argsOf ("User")));
}

TEST_F (PresetEditor, ModulationIsIgnoredFromCreatingUntilSaving)
{
    auto& modulation = processor->modulationManager;
    const int lfo = modulation.addLfo().value();
    modulation.setLfoConfig (lfo, 1.0f, 0, 3, 1, false, 0.0f, 0, true);
    modulation.addLfoTarget (lfo, "morph", 1.0f);
    // Blocks are played, up to 40, until the LFO has pushed modulated Morph more than 1 away from
    // 20.
    processor->morphValue = 20.0f;
    for (int i = 0; i < 40 && std::abs (processor->getModulatedMorph() - 20.0f) < 1.0f; ++i)
        playBlock();
    ASSERT_GT (std::abs (processor->getModulatedMorph() - 20.0f), 1.0f) << "the LFO moves Morph";

    createNewPreset (*processor, argsOf ("Still", 3));
    // Creating suspends modulation, so modulated Morph equals the base value exactly.
    EXPECT_EQ (processor->getModulatedMorph(), 20.0f);
    EXPECT_EQ (mode(), Mode::working);

    saveUserPreset (*processor, {});
    // Saving resumes it, so the LFO moves Morph again.
    EXPECT_NE (processor->getModulatedMorph(), 20.0f);
}

TEST_F (PresetEditor, FirstSaveOfAnEditedCopyDropsTheOriginalAndKeepsPointersValid)
{
    struct Case { const char* current; const char* edited; const Preset* (*expected) (PresetManager&); };
    // The expected function gives the current preset after the save: null when the edited one was
    // current, otherwise found again by name.
    const Case cases[] {
        // The current preset is the one removed: nothing of that name remains.
        { "Basic 4-Band Morph", "Basic 4-Band Morph", [] (PresetManager&) -> const Preset* { return nullptr; } },
        // Entries behind the removed one move; the current one is found again by name.
        { "Vocal De-Esser", "Basic 4-Band Morph", [] (PresetManager& m) { return m.findPreset ("Vocal De-Esser"); } },
        { "AM Radio", "Vowel Formants", [] (PresetManager& m) { return m.findPreset ("AM Radio"); } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, since the first save removes a listed entry.
        processor = std::make_unique<VorqAudioProcessorWrapper>();
        processor->prepareToPlay (48000.0, 256);
        loadPreset (*processor, argsOf (c.current));
        const int listed = processor->presetManager.presets.size();

        enterEditMode (*processor, argsOf (c.edited));
        ASSERT_EQ (saveUserPreset (*processor, {}).getProperty ("success", {}), juce::var (true)) << c.current;

        auto& manager = processor->presetManager;
        // The first save of an edited copy removes the listed original.
        EXPECT_EQ (manager.presets.size(), listed - 1) << c.current;
        EXPECT_EQ (manager.findPreset (c.edited), nullptr) << c.current;
        const auto* expected = c.expected (manager);
        // Both the current preset and the interpolator must point at the re-found entry, or be
        // null, never at a moved or removed one.
        EXPECT_EQ (processor->currentPreset.load(), expected) << c.current;
        EXPECT_EQ (processor->interpolator.preset.load(), expected) << c.current;
        // The current name is kept even when its preset is gone.
        EXPECT_EQ (processor->currentPresetName, c.current);

        // Later saves of the same copy remove nothing more.
        ASSERT_EQ (saveUserPreset (*processor, {}).getProperty ("success", {}), juce::var (true));
        EXPECT_EQ (manager.presets.size(), listed - 1) << "later saves remove nothing more, " << c.current;

        // Back from edit mode the engine plays the current preset, or keeps its last bands.
        playBlock();
        // The bands played in edit mode are recorded before exit, for the case with no current
        // preset left.
        const int editedBands = processor->engine.numBands.load();
        exitEditMode (*processor, {});
        playBlock();
        EXPECT_EQ (processor->engine.numBands.load(), expected != nullptr ? expected->numPoints : editedBands) << c.current;
    }
}

TEST_F (PresetEditor, StatusStateIndexAndPreviewSwitch)
{
    const auto idle = getEditModeStatus (*processor, {});
    // Outside edit mode the status holds only isEditing.
    EXPECT_EQ (juce::JSON::toString (idle, true), R"({"isEditing": false})");

    // Both setters reply false outside edit mode and log nothing.
    EXPECT_EQ (setEditStateIndex (*processor, {}), juce::var (false));
    EXPECT_EQ (setEditMorphPreview (*processor, {}), juce::var (false));
    EXPECT_TRUE (processor->getAndClearBackendLogs().isEmpty());

    bringTo (Mode::editing);
    // No range check: -5 is accepted, logged and reported back in the status.
    EXPECT_EQ (setEditStateIndex (*processor, argsOf (-5)), juce::var (true));
    EXPECT_EQ (processor->getAndClearBackendLogs(), juce::StringArray { "Edit state index set to: -5" });
    const auto editing = getEditModeStatus (*processor, {});
    EXPECT_EQ (keysOf (editing), (juce::StringArray { "isEditing", "presetName", "stateIndex" }));
    EXPECT_EQ (editing.getProperty ("presetName", {}).toString(), "Mine");
    EXPECT_EQ (editing.getProperty ("stateIndex", {}), juce::var (-5));

    struct Case { juce::var value; const char* line; bool recomputes; };
    // true or 1 enables the preview without recomputing; false or 0 disables it and recomputes.
    const Case cases[] {
        { true, "Morph preview enabled", false },
        { 1, "Morph preview enabled", false },
        { false, "Morph preview disabled", true },
        { 0, "Morph preview disabled", true },
    };
    for (const auto& c : cases)
    {
        processor->interpolatedStateChanged = false;
        EXPECT_EQ (setEditMorphPreview (*processor, argsOf (c.value)), juce::var (true));
        EXPECT_EQ (processor->getAndClearBackendLogs(), juce::StringArray { c.line });
        EXPECT_EQ (processor->interpolatedStateChanged.load(), c.recomputes) << c.line;
    }

    exitEditMode (*processor, {});
    processor->interpolatedStateChanged = false;
    // Outside edit mode, disabling recomputes nothing.
    setEditMorphPreview (*processor, argsOf (false));
    EXPECT_FALSE (processor->interpolatedStateChanged.load()) << "only during editing";
}

TEST_F (PresetEditor, RenameAndPath)
{
    // No argument or a non-text name replies false. A text name replies true even with nothing to
    // rename, and the mode stays idle.
    EXPECT_EQ (renameWorkingPreset (*processor, {}), juce::var (false));
    EXPECT_EQ (renameWorkingPreset (*processor, argsOf (12)), juce::var (false));
    EXPECT_EQ (renameWorkingPreset (*processor, argsOf ("Nobody")), juce::var (true));
    EXPECT_EQ (mode(), Mode::idle);

    bringTo (Mode::editing);
    EXPECT_EQ (renameWorkingPreset (*processor, argsOf ("Renamed")), juce::var (true));
    EXPECT_EQ (working().name, "Renamed");
    EXPECT_EQ (previewed()->name, "Renamed");
    // Renaming keeps the original name "Mine".
    EXPECT_EQ (processor->presetManager.workingPresetOriginalName, "Mine");
    EXPECT_TRUE (processor->getAndClearBackendLogs().isEmpty());

    const auto path = getUserPresetsPath (*processor, {});
    EXPECT_EQ (path.toString(), userPresets().getFullPathName());
    // The path is reported without creating the folder.
    EXPECT_FALSE (userPresets().exists());
}

TEST (PresetEditorTable, RegistersTheFourteenFunctionsInOrderAtTheEnd)
{
    const auto table = nativeFunctionTable();
    const auto count = std::size (editorFunctionNames);
    ASSERT_GE (table.size(), count);
    // The editor functions have to occupy the last fourteen rows of the table.
    const auto first = table.size() - count;
    for (size_t i = 0; i < count; ++i)
        EXPECT_STREQ (table[first + i].name, editorFunctionNames[i]);
}

#else

// The Free edition has no preset editor: none of its functions is registered,
// and nothing the page can call writes a user preset file.
using FreeEdition = VorqTest::TemporaryUserFolder;

TEST_F (FreeEdition, HasNoPresetEditorAndWritesNoFile)
{
    for (const auto& row : nativeFunctionTable())
        for (const auto* name : editorFunctionNames)
            EXPECT_STRNE (row.name, name);

    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    // Argument lists include paths that try to escape and a single void value; every handler is
    // called with each list.
    const Args argumentLists[] {
        {}, argsOf ("Basic 4-Band Morph"), argsOf ("Mine", 4), argsOf ("User"), argsOf ("../escape", 1, 2, 3, 4, 5, "tube"), { juce::var() },
    };
    for (const auto& row : nativeFunctionTable())
        for (const auto& args : argumentLists)
            row.handler (processor, args);

    // No handler wrote a file, and none started a working preset, edit mode, suspension or
    // preview.
    EXPECT_TRUE (filesBelowRoot().isEmpty());
    EXPECT_FALSE (processor.presetManager.hasWorkingPreset);
    EXPECT_FALSE (processor.isEditing.load());
    EXPECT_FALSE (processor.modulationSuspended.load());
    EXPECT_EQ (processor.interpolator.overridePreset.load(), nullptr);
}

#endif

} // namespace
