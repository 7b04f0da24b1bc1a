#include "ModulationFunctionsTestSupport.h"
#include "core/AudioThreadPlayer.h"

#include <random>

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;
using namespace Vorq::ProcessorTest;

// The page's modulation calls on one thread (standing in for the message thread) while the audio
// thread plays with the side-chain on, the host automates and saves the state: ThreadSanitizer
// referees the modulation lock, and the output and offsets must stay finite.
TEST (ModulationFunctionsConcurrency, PageCallsWhileAudioAutomationAndStateSavesRun)
{
    VorqAudioProcessorWrapper processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 64);

    AudioThreadPlayer audio (processor, 4);

    std::mt19937 automationRandom (7);
    RepeatingThread automation ([&] { automateRandomParameter (processor, automationRandom); });

    RepeatingThread stateSaves ([&]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        std::this_thread::yield();
    });

    // Random calls over the modulation rows with small ids, so most of them hit a record.
    const auto table = nativeFunctionTable();
    std::vector<NativeFunctionRow> modulationRows;
    bool inModulation = false;
    for (const auto& row : table)
    {
        inModulation = inModulation || juce::String (row.name) == "getModulators";
        if (inModulation)
            modulationRows.push_back (row);
        if (juce::String (row.name) == "getMSEGValue")
            break;
    }
    ASSERT_EQ (modulationRows.size(), 38u);

    std::mt19937 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const char* targets[] = { "morph", "gain", "q", "drive" };

    for (int i = 0; i < 4000; ++i)
    {
        const auto& row = modulationRows[random() % modulationRows.size()];
        Args args { (int) (random() % 12) + 1 };

        if (juce::String (row.name).containsIgnoreCase ("target"))
        {
            args.add (targets[random() % 4]);
            args.add (unit (random));
        }
        else if (juce::String (row.name) == "setMSEGPoints")
            args.add (juce::JSON::parse (R"([{"time": 0.6, "value": 0.4}, {"time": 0.1, "value": 0.9, "curveType": 3}])"));
        else
            for (int extra = 0; extra < 9; ++extra)
                args.add (extra % 3 == 2 ? juce::var (random() % 2 == 0) : juce::var (unit (random) * 4.0));

        const auto reply = row.handler (processor, args);
        if (juce::String (row.name) == "getModulationOffsets")
        {
            for (const auto* key : { "morph", "gain", "q", "drive" })
                EXPECT_TRUE (std::isfinite (static_cast<double> (reply[key])));
        }

        // Keep some modulators alive: the random removals would otherwise empty the lists.
        if (i % 40 == 0)
            for (const auto* add : { "addModulator", "addEnvelopeFollower", "addStepSequencer", "addMSEG" })
                for (const auto& r : modulationRows)
                    if (juce::String (r.name) == add)
                        r.handler (processor, {});
    }

    audio.stop();
    automation.stop();
    stateSaves.stop();

    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_EQ (audio.allocationsOnAudioThread(), 0);
    EXPECT_TRUE (std::isfinite (processor.modulationManager.getMorphOffset()));
}

} // namespace
