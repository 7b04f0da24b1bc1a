#include "PageTestSupport.h"

#include <random>
#include <thread>

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;

using PageStateConcurrency = PageFixture;

// The page's preset and undo handlers on one thread (the message thread, which
// also writes parameter values into the state tree as JUCE's timer does),
// audio blocks with host automation applied inside them on a second, and the
// host saving and restoring its project on a third. ThreadSanitizer referees;
// the output must stay finite and the last save must restore.
TEST_F (PageStateConcurrency, HandlersAudioAndStateCallsTogether)
{
    processor.prepareToPlay (48000.0, 64);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 }, saves { 0 };

    std::thread audio ([&]
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto buffer = ProcessorTest::sine (2, 64, 330.0, 48000.0, 0.5f);
        juce::MidiBuffer midi;
        const auto& parameters = processor.getParameters();
        while (running.load())
        {
            // JUCE's VST3 client applies the host's automation here, inside process().
            for (int i = 0; i < 2; ++i)
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost (unit (random));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            buffer = ProcessorTest::sine (2, 64, 330.0, 48000.0, 0.5f);
            ++blocks;
        }
    });

    juce::MemoryBlock lastSaved;
    std::thread host ([&]
    {
        juce::MemoryBlock saved;
        while (running.load())
        {
            saved.reset();
            processor.getStateInformation (saved);
            if (saves.load() % 3 == 2)
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++saves;
        }
        lastSaved = saved;
    });

    const char* names[] = { "Basic 4-Band Morph", "Filter Sweep", "No Such Preset", "", "Basic 4-Band Morph" };
    for (int i = 0; i < 400; ++i)
    {
        switch (i % 8)
        {
            case 0: case 4: call ("loadPreset", { names[(i / 8) % 5] }); break;
            case 1: call ("undo"); break;
            case 2: call ("redo"); break;
            case 3: call ("getUndoRedoState"); call ("getCurrentPresetName"); break;
            case 5: call ("getCurrentPresetData"); break;
            case 6: call ("setModulationSidebarCollapsed", { (i / 8) % 2 == 0 }); call ("getModulationSidebarCollapsed"); break;
            default: call ("getBackendLogs"); processor.parameterState.copyState(); break;
        }
    }

    while (blocks.load() < 200 || saves.load() < 20)
        std::this_thread::yield();
    running = false;
    audio.join();
    host.join();

    EXPECT_TRUE (finite.load());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (lastSaved.getData(), (int) lastSaved.getSize());
    ASSERT_NE (xml, nullptr);
    VorqAudioProcessorWrapper restored;
    restored.setStateInformation (lastSaved.getData(), (int) lastSaved.getSize());
    EXPECT_EQ (restored.getCurrentPresetName(), xml->getStringAttribute ("currentPresetName"));
}

} // namespace
