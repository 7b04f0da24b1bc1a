/*
 * Checks the processor shell's fixed facts: which bus layouts it accepts, what a fresh instance
 * holds, and how the backend log queue takes and drains lines. The log tests cover draining in
 * order and only once, and two writers racing one drainer, where every line must arrive whole and
 * in its writer's order. They also cover the cap, which keeps the newest lines.
 */
#include "core/VorqAudioProcessorWrapper.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace Vorq;
using Set = juce::AudioChannelSet;

// The side-chain, when given, is the second input bus; nullopt leaves that bus out altogether,
// which differs from passing Set::disabled().
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out, std::optional<Set> sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    if (sidechain)
        layout.inputBuses.add (*sidechain);
    layout.outputBuses.add (out);
    return layout;
}

TEST (ProcessorShell, BusLayoutRule)
{
    VorqAudioProcessorWrapper processor;
    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // The accepted cases pair equal mono or stereo main buses with a side-chain that is disabled,
    // mono, stereo or absent. Mismatched mains, 5.1, no output and a quad side-chain are refused.
    const std::vector<Case> cases {
        { "mono/mono", layoutOf (Set::mono(), Set::mono(), Set::disabled()), true },
        { "stereo/stereo", layoutOf (Set::stereo(), Set::stereo(), Set::disabled()), true },
        { "mono/mono, stereo side-chain", layoutOf (Set::mono(), Set::mono(), Set::stereo()), true },
        { "stereo/stereo, mono side-chain", layoutOf (Set::stereo(), Set::stereo(), Set::mono()), true },
        { "no side-chain bus at all", layoutOf (Set::stereo(), Set::stereo(), std::nullopt), true },
        { "stereo in, mono out", layoutOf (Set::stereo(), Set::mono(), Set::disabled()), false },
        { "mono in, stereo out", layoutOf (Set::mono(), Set::stereo(), Set::disabled()), false },
        { "5.1 main", layoutOf (Set::create5point1(), Set::create5point1(), Set::disabled()), false },
        { "no output", layoutOf (Set::disabled(), Set::disabled(), Set::disabled()), false },
        { "quad side-chain", layoutOf (Set::stereo(), Set::stereo(), Set::quadraphonic()), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorShell, FreshInstance)
{
    VorqAudioProcessorWrapper processor;
    EXPECT_EQ (processor.getName(), VORQ_EDITION_PRO ? "Vorq Pro" : "Vorq Free");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());

    EXPECT_EQ (processor.editorWidth, 1024);
    EXPECT_EQ (processor.editorHeight, 768);
    EXPECT_TRUE (processor.modulationSidebarCollapsed);
    EXPECT_TRUE (processor.currentPresetName.isEmpty());
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
    EXPECT_TRUE (processor.bandSnapshot.isEmpty());
    EXPECT_FALSE (processor.stateRestored);

    // Both spectra hold 64 bands, each starting at the -90 dB floor.
    ASSERT_EQ (processor.inputSpectrum.size(), 64u);
    ASSERT_EQ (processor.outputSpectrum.size(), 64u);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ (processor.inputSpectrum[i], -90.0f);
        EXPECT_EQ (processor.outputSpectrum[i], -90.0f);
    }

    // Bus 1 on the input side is the side-chain, which starts disabled.
    ASSERT_EQ (processor.getBusCount (true), 2);
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
}

struct BackendLogTest : ::testing::Test
{
    VorqAudioProcessorWrapper processor;
};

TEST_F (BackendLogTest, DrainsInOrderOnce)
{
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
    processor.addBackendLog ("first");
    processor.addBackendLog ("second");
    processor.addBackendLog ("");
    // Lines come back in the order they were added, and the empty line is kept as a line of its
    // own.
    EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray ({ "first", "second", "" }));
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
}

TEST_F (BackendLogTest, ConcurrentWritersKeepLinesWholeAndOrdered)
{
    constexpr int linesPerWriter = 1000;
    auto writer = [this] (juce::String tag)
    {
        for (int i = 0; i < linesPerWriter; ++i)
            processor.addBackendLog (tag + " line " + juce::String (i) + " with some payload to copy");
    };

    juce::StringArray drained;
    std::atomic<bool> writing { true };
    // Drains while the writers run. The final drain after the join picks up any lines added
    // between the drainer's last pass and the flag going false.
    std::thread drainer ([&]
    {
        while (writing.load())
            drained.addArray (processor.getAndClearBackendLogs());
    });
    std::thread a (writer, "A"), b (writer, "B");
    a.join();
    b.join();
    writing = false;
    drainer.join();
    drained.addArray (processor.getAndClearBackendLogs());

    // Exactly 2000 lines means that no line was lost or delivered twice across the drains.
    ASSERT_EQ (drained.size(), 2 * linesPerWriter);
    int nextA = 0, nextB = 0;
    for (const auto& line : drained)
    {
        // Any line not starting with "A " is checked against B's counter, so a torn or merged line
        // fails the text comparison.
        auto& next = line.startsWith ("A ") ? nextA : nextB;
        const auto tag = line.substring (0, 1);
        EXPECT_EQ (line, tag + " line " + juce::String (next) + " with some payload to copy");
        ++next;
    }
}

TEST_F (BackendLogTest, CapKeepsTheNewestLinesInOrder)
{
    const int total = VorqAudioProcessor::maxPendingLogLines + 10;
    for (int i = 0; i < total; ++i)
        processor.addBackendLog ("line " + juce::String (i));

    const auto drained = processor.getAndClearBackendLogs();
    ASSERT_EQ (drained.size(), VorqAudioProcessor::maxPendingLogLines);
    for (int i = 0; i < drained.size(); ++i)
        ASSERT_EQ (drained[i], "line " + juce::String (total - VorqAudioProcessor::maxPendingLogLines + i));

    // After a drain the queue takes lines again, starting from empty.
    processor.addBackendLog ("after drain");
    EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray ("after drain"));
}

} // namespace
