#include "AudioThreadPlayer.h"
#include "editor/natives/PresetEditorFunctions.h"
#include "editor/natives/PresetFunctions.h"
#include "presets/UserFolderFixture.h"

#include <gtest/gtest.h>

#include <random>

#if VORQ_EDITION_PRO

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;
using PresetEditorConcurrency = VorqTest::TemporaryUserFolder;
using Args = juce::Array<juce::var>;

template <typename... Values>
Args argsOf (Values&&... values)
{
    return Args { juce::var (std::forward<Values> (values))... };
}

// The page edits, saves and lists presets on this thread while the audio thread
// plays with an LFO on Morph (its 30 Hz refresh reads the previewed preset) and
// a host thread automates Morph (each change reads it too). Saves of edited
// copies remove listed presets under those readers. ThreadSanitizer referees;
// the output must stay finite and the current preset must stay the listed one
// of its name.
TEST_F (PresetEditorConcurrency, EditsSavesAndListingsWhileAudioRunsWithAnLfoOnMorph)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 64);
    auto& modulation = processor.modulationManager;
    const int lfo = modulation.addLfo().value();
    modulation.setLfoConfig (lfo, 7.0f, 0, 3, 1, false, 0.0f, 0, true);
    modulation.addLfoTarget (lfo, "morph", 1.0f);

    AudioThreadPlayer audio (processor, 2);

    std::mt19937 automationRandom (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto* morph = processor.parameterState.getParameter (ParamIDs::morph.getParamID());
    auto* intensity = processor.parameterState.getParameter (ParamIDs::gainScale.getParamID());
    RepeatingThread automation ([&]
    {
        morph->setValueNotifyingHost (unit (automationRandom));
        intensity->setValueNotifyingHost (unit (automationRandom));
        std::this_thread::yield();
    });

    // What listing the presets for the page does: read every entry's name and category.
    const auto listPresets = [&processor]
    {
        juce::Array<juce::var> entries;
        for (const auto& preset : processor.presetManager.presets)
            entries.add (preset.name + "|" + preset.categoryPath.joinIntoString ("/"));
        return entries.size();
    };

    std::mt19937 random (11);
    const auto pick = [&random] (int size) { return size > 0 ? (int) (random() % (unsigned) size) : 0; };
    const int listedAtStart = processor.presetManager.presets.size();

    for (int step = 0; step < 400; ++step)
    {
        const auto listed = processor.presetManager.presets.size();
        const auto listedName = processor.presetManager.presets[pick (listed)].name;
        switch (random() % 10)
        {
            case 0: createNewPreset (processor, argsOf ("Fresh " + juce::String (step % 5), 2 + pick (15))); break;
            case 1: enterEditMode (processor, argsOf (listedName)); break;
            case 2: updateEQPoint (processor, argsOf (pick (4), pick (16), 50.0 + pick (10000), 0.5 + pick (8), pick (24) - 12.0, pick (3), "tube")); break;
            case 3: addState (processor, {}); break;
            case 4: removeState (processor, argsOf (pick (5))); break;
            case 5: reorderState (processor, argsOf (pick (5), pick (5))); break;
            case 6: renameWorkingPreset (processor, argsOf ("Renamed " + juce::String (step % 3))); break;
            case 7: saveUserPreset (processor, argsOf (step % 2 == 0 ? "User" : "Drums/Kicks")); break;
            case 8: listPresets(); loadPreset (processor, argsOf (listedName)); break;
            default:
                if (step % 3 == 0)
                    exitEditMode (processor, {});
                else
                    enterEditMode (processor, {});
                break;
        }
    }

    audio.waitForBlocks (200);
    automation.stop();
    audio.stop();

    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_EQ (audio.allocationsOnAudioThread(), 0);
    EXPECT_LT (listPresets(), listedAtStart) << "saves of edited copies removed listed presets";
    const auto* current = processor.currentPreset.load();
    EXPECT_EQ (current, processor.presetManager.findPreset (processor.currentPresetName));
    processor.getAndClearBackendLogs();
}

} // namespace

#endif
