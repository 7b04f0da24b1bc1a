#include "ProcessorTestSupport.h"
#include "editor/natives/PresetFunctions.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{

using namespace Vorq;

// Automation of every parameter from two threads and from the audio thread
// itself, and preset switches from a third, while the audio thread plays: ThreadSanitizer referees the hand-over,
// and the output must stay finite throughout.
TEST (ProcessorConcurrency, AutomationAndPresetSwitchesWhileAudioRuns)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 64);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        int phase = 0;
        std::mt19937 random (3);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto& all = processor.getParameters();
        while (running.load())
        {
            // Host automation as JUCE's VST3 client applies it: on this thread, before the block.
            all[(int) (random() % (unsigned) all.size())]->setValueNotifyingHost (unit (random));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin ((float) (phase + i) * 0.05f));
            phase += 64;
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            ++blocks;
        }
    });

    auto automate = [&] (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto& all = processor.getParameters();
        for (int i = 0; i < 3000; ++i)
            all[(int) (random() % (unsigned) all.size())]->setValueNotifyingHost (unit (random));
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
    while (blocks.load() < 100)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());
    processor.getAndClearBackendLogs();
}

} // namespace
