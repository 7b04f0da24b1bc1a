/*
 * Drives a prepared processor with sine blocks and checks that modulators added through its
 * modulationManager reach the sound. An LFO routed to morph must move the band snapshot and the
 * output level. An envelope follower must respond to the side-chain input alone. Transport-locked
 * modulators must give the same offsets at the same song position whatever the block sizes.
 * Stopping the last routing must return the band gains to the unmodulated values. RunningTransport
 * stands in for a host play head and only advances when play or a test loop moves it.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

// Every sample count below converts to time at this rate: 12000 samples is a quarter second, and
// 6400 samples is about 0.13 s.
constexpr double playbackRate = 48000.0;

// A running transport at 120 bpm that follows the samples the processor has played.
struct RunningTransport : juce::AudioPlayHead
{
    // The caller advances this after each block, so getPosition always reports the start of the
    // next block to be processed.
    juce::int64 samplesPlayed = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        // At 120 bpm there are two quarter notes per second, so 48000 played samples give a ppq
        // position of 2.0.
        info.setPpqPosition ((double) samplesPlayed / playbackRate * 2.0);
        return info;
    }
};

// Plays whole blocks until at least totalSamples are done, so a count that is not a multiple of
// blockSize rounds up: 12000 at 512 runs 24 blocks, 12288 samples. A null transport is allowed
// when no play head is set.
void play (VorqAudioProcessor& processor, RunningTransport* transport, int totalSamples, int blockSize)
{
    juce::MidiBuffer midi;
    for (int done = 0; done < totalSamples; done += blockSize)
    {
        auto block = sine (2, blockSize, 220.0, playbackRate, 0.3f);
        processor.processBlock (block, midi);
        if (transport != nullptr)
            transport->samplesPlayed += blockSize;
    }
}

// Copies the band snapshot while holding the spin lock, so a writer taking the same lock cannot
// change it mid-copy.
juce::Array<EQPoint> snapshotOf (VorqAudioProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
    return processor.bandSnapshot;
}

TEST (ModulationRouting, LfoOnMorphMovesTheBands)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (playbackRate, 512);
    const int lfo = processor.modulationManager.addLfo().value();
    processor.modulationManager.setLfoConfig (lfo, 1.0f, 0, 3, 1, false, 0.0f, 0, true);
    processor.modulationManager.addLfoTarget (lfo, "morph", 1.0f);

    play (processor, nullptr, 12000, 512);   // a quarter of the cycle
    // The snapshot is taken before the 4096-sample block, whose second half is then measured for
    // level. The same pattern repeats after the further half second.
    const auto first = snapshotOf (processor);
    auto quarter = sine (2, 4096, 220.0, playbackRate, 0.3f);
    juce::MidiBuffer midi;
    processor.processBlock (quarter, midi);

    play (processor, nullptr, 24000, 512);   // half a cycle later
    const auto second = snapshotOf (processor);
    auto later = sine (2, 4096, 220.0, playbackRate, 0.3f);
    processor.processBlock (later, midi);

    ASSERT_EQ (first.size(), second.size());
    bool moved = false;
    // A band counts as moved when it shifts more than 1 Hz in frequency or more than 0.5 in gain
    // between the two points.
    for (int i = 0; i < first.size(); ++i)
        moved = moved || std::abs (first[i].freq - second[i].freq) > 1.0f || std::abs (first[i].gain - second[i].gain) > 0.5f;
    EXPECT_TRUE (moved);
    // The two measured blocks must also differ in level by more than 0.5 dB, so the band movement
    // is heard, not only reported in the snapshot.
    EXPECT_GT (std::abs (toDb (rms (quarter, 0, 2048, 2048)) - toDb (rms (later, 0, 2048, 2048))), 0.5);
}

TEST (ModulationRouting, SideChainFollowerHearsOnlyTheSideChain)
{
    VorqAudioProcessorWrapper processor;
    // Two stereo inputs are declared: the second is the side-chain, filled from channels 2 and 3
    // below.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (playbackRate, 512);
    const int follower = processor.modulationManager.addEnvelopeFollower().value();
    processor.modulationManager.setEnvelopeFollowerConfig (follower, 1.0f, 50.0f, 1.0f, 0, true, 1, false, 0, 100.0f);
    processor.modulationManager.addEnvelopeFollowerTarget (follower, "gain", 1.0f);

    // Each call plays 40 blocks of 512 samples, about 0.43 s, then reads the follower's gain
    // offset. The second call starts from whatever state the first one left.
    auto playBlocks = [&] (float mainLevel, float sideLevel)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> buffer (4, 512);
            for (int i = 0; i < 512; ++i)
            {
                const float s = std::sin ((float) i * 0.07f);
                buffer.setSample (0, i, mainLevel * s);
                buffer.setSample (1, i, mainLevel * s);
                buffer.setSample (2, i, sideLevel * s);
                buffer.setSample (3, i, sideLevel * s);
            }
            processor.processBlock (buffer, midi);
        }
        return processor.modulationManager.getGainOffset();
    };

    // A loud main input with a silent side-chain must leave the offset at zero, and the reverse
    // must push it above 0.3.
    EXPECT_NEAR (playBlocks (0.9f, 0.0f), 0.0f, 1e-4f);
    EXPECT_GT (playBlocks (0.0f, 0.9f), 0.3f);
}

TEST (ModulationRouting, TransportLockedModulatorsFollowThePositionNotTheBlockSize)
{
    // Every block here reaches a control tick, so each tick sees its block's start
    // position; all runs pass through every multiple of 6400 samples.
    const std::vector<std::vector<int>> blockPatterns { { 1600 }, { 3200 }, { 6400 }, { 1600, 4800 } };
    // For each run, holds the morph and q offsets, keyed by the block start positions that fall on
    // multiples of 6400.
    std::vector<std::map<juce::int64, std::pair<float, float>>> offsetsAt (blockPatterns.size());

    for (size_t run = 0; run < blockPatterns.size(); ++run)
    {
        VorqAudioProcessorWrapper processor;
        RunningTransport transport;
        processor.setPlayHead (&transport);
        processor.prepareToPlay (playbackRate, 6400);
        auto& manager = processor.modulationManager;
        const int lfo = manager.addLfo().value();
        manager.setLfoConfig (lfo, 1.0f, 1, 2, 1, true, 0.0f, 1, true);
        manager.addLfoTarget (lfo, "morph", 1.0f);
        const int sequencer = manager.addStepSequencer().value();
        manager.setStepSequencerConfig (sequencer, 8, 0.0f, 1, true, true);
        manager.setStepSequencerStepValue (sequencer, 3, 1.0f);
        manager.addStepSequencerTarget (sequencer, "q", 1.0f);

        juce::MidiBuffer midi;
        for (size_t b = 0; transport.samplesPlayed < 48000 * 4; ++b)
        {
            // Patterns cycle, so the mixed pattern starts blocks at 0, 1600, 6400, 8000, 12800 and
            // so on. That hits every multiple of 6400, as the single-size patterns do.
            const int size = blockPatterns[run][b % blockPatterns[run].size()];
            const auto start = transport.samplesPlayed;
            auto block = sine (2, size, 220.0, playbackRate, 0.3f);
            processor.processBlock (block, midi);
            transport.samplesPlayed += size;
            // Only block starts on a multiple of 6400 are recorded, so every run is compared at
            // the same positions.
            if (start % 6400 == 0)
                offsetsAt[run][start] = { manager.getMorphOffset(), manager.getQOffset() };
        }
        // transport is destroyed before processor, so the play head is cleared first to leave no
        // dangling pointer in the processor.
        processor.setPlayHead (nullptr);
    }

    std::set<float> distinct;
    // Run 0 uses 1600-sample blocks, so it records every multiple of 6400 below 192000. Each other
    // run must hold the same positions with exactly equal offsets.
    for (const auto& [position, offsets] : offsetsAt[0])
    {
        distinct.insert (offsets.first);
        for (size_t run = 1; run < offsetsAt.size(); ++run)
        {
            ASSERT_EQ (offsetsAt[run].count (position), 1u) << position;
            EXPECT_EQ (offsetsAt[run].at (position), offsets) << "run " << run << " at sample " << position;
        }
    }
    // More than three distinct morph offsets shows the modulators really moved, so the equality
    // above is not every run sitting at one value.
    EXPECT_GT (distinct.size(), 3u);
}

// When the last routing to the bands stops (removed, disabled or untargeted),
// the next tick still refreshes once, so the bands return to the raw parameters
// instead of keeping the last modulated position.
TEST (ModulationRouting, BandsReturnToTheRawParametersWhenModulationStops)
{
    struct Case { const char* what; std::function<void (ModulationManager&, int)> stop; };
    const Case cases[] {
        { "LFO removed", [] (ModulationManager& m, int id) { m.removeLfo (id); } },
        { "LFO disabled", [] (ModulationManager& m, int id) { m.setLfoConfig (id, 1.0f, 0, 3, 1, false, 0.25f, 0, false); } },
        { "target removed", [] (ModulationManager& m, int id) { m.removeLfoTarget (id, "gain"); } },
    };
    for (const auto& c : cases)
    {
        // unmodulated is only prepared, never played or given a modulator, so its snapshot shows
        // the bands the raw parameters give.
        VorqAudioProcessorWrapper processor, unmodulated;
        processor.prepareToPlay (playbackRate, 512);
        unmodulated.prepareToPlay (playbackRate, 512);
        const int lfo = processor.modulationManager.addLfo().value();
        // A sine a quarter cycle in: the gain offset sits near its peak.
        processor.modulationManager.setLfoConfig (lfo, 0.05f, 0, 3, 1, false, 0.25f, 0, true);
        processor.modulationManager.addLfoTarget (lfo, "gain", 1.0f);

        // Plays eight blocks of 512 samples. The check below guards against a pass where the LFO
        // never moved the gains in the first place.
        play (processor, nullptr, 4096, 512);
        const auto raw = snapshotOf (unmodulated);
        const auto modulated = snapshotOf (processor);
        ASSERT_EQ (modulated.size(), raw.size()) << c.what;
        bool differs = false;
        for (int i = 0; i < raw.size(); ++i)
            differs = differs || modulated[i].gain != raw[i].gain;
        ASSERT_TRUE (differs) << c.what << ": the LFO should have moved the gains";

        c.stop (processor.modulationManager, lfo);
        play (processor, nullptr, 2048, 512);   // one control tick

        // Equality is exact: any leftover modulated value, however small, fails the test.
        const auto after = snapshotOf (processor);
        ASSERT_EQ (after.size(), raw.size()) << c.what;
        for (int i = 0; i < raw.size(); ++i)
            EXPECT_EQ (after[i].gain, raw[i].gain) << c.what << ", band " << i;
    }
}

} // namespace
