#include "PageTestSupport.h"
#include "core/AudioThreadPlayer.h"

#include <random>

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;
using namespace Vorq::ProcessorTest;

using PageStateConcurrency = PageFixture;

// The page's preset and undo handlers on one thread (the message thread, which
// also writes parameter values into the state tree as JUCE's timer does),
// audio blocks with host automation applied inside them on a second, and the
// host saving and restoring its project on a third. ThreadSanitizer referees;
// the output must stay finite and the last save must restore.
TEST_F (PageStateConcurrency, HandlersAudioAndStateCallsTogether)
{
    processor.prepareToPlay (48000.0, 64);

    std::mt19937 audioThreadRandom (11);
    AudioThreadPlayer audio (processor, 2, [&]
    {
        automateRandomParameter (processor, audioThreadRandom);
        automateRandomParameter (processor, audioThreadRandom);
    });

    std::atomic<int> saves { 0 };
    juce::MemoryBlock lastSaved;
    RepeatingThread host ([&]
    {
        lastSaved.reset();
        processor.getStateInformation (lastSaved);
        if (saves.load() % 3 == 2)
            processor.setStateInformation (lastSaved.getData(), (int) lastSaved.getSize());
        ++saves;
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

    audio.waitForBlocks (200);
    while (saves.load() < 20)
        std::this_thread::yield();
    audio.stop();
    host.stop();

    EXPECT_TRUE (audio.outputStayedFinite());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (lastSaved.getData(), (int) lastSaved.getSize());
    ASSERT_NE (xml, nullptr);
    VorqAudioProcessorWrapper restored;
    restored.setStateInformation (lastSaved.getData(), (int) lastSaved.getSize());
    EXPECT_EQ (restored.getCurrentPresetName(), xml->getStringAttribute ("currentPresetName"));
}

} // namespace
