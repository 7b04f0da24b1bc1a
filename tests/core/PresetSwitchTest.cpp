/*
 * Loads presets by name through loadPreset on a fresh processor and checks the JSON reply, the
 * current name and pointer, the backend log line, the change flag, the published bands and the
 * undo history. The fixture's load helper forwards argument arrays unchanged. The snapshot helper
 * copies bandSnapshot under its spin lock, so each test compares a stable copy.
 */
#include "ProcessorTestSupport.h"
#include "editor/natives/PresetFunctions.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;

struct PresetSwitch : ::testing::Test
{
    VorqAudioProcessorWrapper processor;

    juce::var load (const juce::Array<juce::var>& args) { return loadPreset (processor, args); }

    // The lock is released once the copy is returned, so callers compare the copy without holding
    // it.
    juce::Array<EQPoint> snapshot()
    {
        const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
        return processor.bandSnapshot;
    }
};

// Points match only if the counts are equal and each pair agrees in frequency, Q, gain, drive and
// saturation type, in order; two empty arrays count as the same.
bool samePoints (const juce::Array<EQPoint>& a, const juce::Array<EQPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].freq != b[i].freq || a[i].q != b[i].q || a[i].gain != b[i].gain || a[i].drive != b[i].drive || a[i].satType != b[i].satType)
            return false;
    return true;
}

TEST_F (PresetSwitch, LoadingAKnownPreset)
{
    const auto reply = load ({ "Basic 4-Band Morph" });
    const auto* preset = processor.presetManager.findPreset ("Basic 4-Band Morph");
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (reply.toString(), PresetManager::presetToJson (*preset));
    EXPECT_EQ (processor.currentPresetName, "Basic 4-Band Morph");
    EXPECT_EQ (processor.currentPreset.load(), preset);
    EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray ("Preset loaded: Basic 4-Band Morph"));
    EXPECT_TRUE (processor.presetChanged.load());
    EXPECT_EQ (snapshot().size(), 4);
    EXPECT_TRUE (processor.undoManager.canUndo());
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Load Preset");
}

// An unknown name still becomes the current name and is logged and flagged, but the reply is an
// empty object, the pointer is cleared and the bands stay as the last preset left them; an empty
// argument list changes nothing and logs nothing.
TEST_F (PresetSwitch, UnknownNamesAndMissingArguments)
{
    load ({ "Basic 4-Band Morph" });
    const auto before = snapshot();
    processor.getAndClearBackendLogs();
    // Cleared by hand so the assertions below see only what the next loads set.
    processor.presetChanged = false;

    EXPECT_EQ (load ({ "No Such Preset" }).toString(), "{}");
    EXPECT_EQ (processor.currentPresetName, "No Such Preset");
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
    EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray ("Preset loaded: No Such Preset"));
    EXPECT_TRUE (processor.presetChanged.load());
    EXPECT_TRUE (samePoints (snapshot(), before));

    processor.presetChanged = false;
    EXPECT_EQ (load ({}).toString(), R"({"error": "No preset name provided"})");
    EXPECT_EQ (processor.currentPresetName, "No Such Preset");
    EXPECT_FALSE (processor.presetChanged.load());
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());

    // A number argument is taken as its text.
    EXPECT_EQ (load ({ 42 }).toString(), "{}");
    EXPECT_EQ (processor.currentPresetName, "42");
}

// Each load is one undo step. Undoing the second load restores the first preset and its bands;
// undoing the first returns to no preset while the bands stay. Two redos land on the same Preset
// object as before.
TEST_F (PresetSwitch, UndoAndRedoStepThroughLoads)
{
    load ({ "Basic 4-Band Morph" });
    const auto first = snapshot();
    load ({ "Filter Sweep" });
    const auto* sweep = processor.currentPreset.load();
    ASSERT_NE (sweep, nullptr);
    EXPECT_EQ (sweep->categoryPath, juce::StringArray ("Creative"));
    processor.getAndClearBackendLogs();

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (processor.currentPresetName, "Basic 4-Band Morph");
    EXPECT_TRUE (samePoints (snapshot(), first));

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_TRUE (processor.currentPresetName.isEmpty());
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
    EXPECT_TRUE (samePoints (snapshot(), first));
    EXPECT_EQ (processor.getAndClearBackendLogs(),
               juce::StringArray ({ "Preset loaded: Basic 4-Band Morph", "Preset cleared (no preset)" }));

    ASSERT_TRUE (processor.undoManager.redo());
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (processor.currentPreset.load(), sweep);
}

// The second state holds one point where numPoints says two; the preset is still expected to
// become current, while the bands published before it stay.
TEST_F (PresetSwitch, UnplayablePresetBecomesCurrentButLeavesTheBands)
{
    load ({ "Basic 4-Band Morph" });
    const auto before = snapshot();
    Preset broken;
    broken.name = "Broken";
    broken.numPoints = 2;
    broken.states.add ({ EQPoint {}, EQPoint {} });
    broken.states.add ({ EQPoint {} });
    // Added to the manager's list so that a load by its name can find it.
    processor.presetManager.presets.add (broken);
    load ({ "Broken" });
    EXPECT_NE (processor.currentPreset.load(), nullptr);
    EXPECT_TRUE (samePoints (snapshot(), before));
}

} // namespace
