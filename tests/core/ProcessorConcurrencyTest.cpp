#include "AudioThreadPlayer.h"
#include "editor/natives/PresetFunctions.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

// Automation of every parameter from two threads and from the audio thread
// itself, and preset switches from a third, while the audio thread plays: ThreadSanitizer referees the hand-over,
// and the output must stay finite throughout.
TEST (ProcessorConcurrency, AutomationAndPresetSwitchesWhileAudioRuns)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 64);

    std::mt19937 audioThreadRandom (3);
    AudioThreadPlayer audio (processor, 2, [&] { automateRandomParameter (processor, audioThreadRandom); });

    auto automate = [&] (unsigned seed)
    {
        std::mt19937 random (seed);
        for (int i = 0; i < 3000; ++i)
            automateRandomParameter (processor, random);
    };

    std::thread automationA (automate, 1u), automationB (automate, 2u);
    std::thread presets ([&]
    {
        const char* names[] = { "Basic 4-Band Morph", "Filter Sweep", "AM Radio", "No Such Preset", "" };
        for (int i = 0; i < 300; ++i)
            loadPreset (processor, { names[i % 5] });
    });

    automationA.join();
    automationB.join();
    presets.join();
    audio.waitForBlocks (100);
    audio.stop();

    EXPECT_TRUE (audio.outputStayedFinite());
    processor.getAndClearBackendLogs();
}

} // namespace
