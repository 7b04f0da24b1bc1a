#pragma once

#include "AllocationCounter.h"
#include "core/VorqAudioProcessorWrapper.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace Vorq::ProcessorTest
{

// Sets a parameter chosen at random to a random value, as host automation does.
inline void automateRandomParameter (VorqAudioProcessor& processor, std::mt19937& random)
{
    const auto& all = processor.getParameters();
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    all[(int) (random() % (unsigned) all.size())]->setValueNotifyingHost (unit (random));
}

// Repeats one step on a thread of its own until it is stopped or destroyed.
class RepeatingThread
{
public:
    explicit RepeatingThread (std::function<void()> step)
        : thread ([this, step = std::move (step)]
          {
              while (running.load())
                  step();
          })
    {
    }

    ~RepeatingThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

// Plays a prepared processor as a host's audio thread does: 64-sample blocks of a
// sine per channel (side-chain channels included), every output sample checked.
// The hook runs on that thread before each block, where JUCE's VST3 client
// applies host automation. Heap allocations made by the hook and the block are
// counted from the second block on: an audio thread must make none.
class AudioThreadPlayer
{
public:
    static constexpr int blockSize = 64;

    AudioThreadPlayer (VorqAudioProcessor& processorToPlay, int numChannels,
                       std::function<void()> beforeEachBlock = {})
        : processor (processorToPlay),
          buffer (numChannels, blockSize),
          hook (std::move (beforeEachBlock)),
          player ([this] { playOneBlock(); })
    {
    }

    void waitForBlocks (int count) const
    {
        while (blocks.load() < count)
            std::this_thread::yield();
    }

    void stop() { player.stop(); }

    bool outputStayedFinite() const { return finite.load(); }

    int allocationsOnAudioThread() const { return allocations.load(); }

private:
    void playOneBlock()
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin ((float) (phase + i) * (0.05f + 0.02f * (float) ch)));
        phase += blockSize;

        if (blocks.load() == 0)
        {
            // The processor learns which thread is its audio thread from its first block.
            if (hook)
                hook();
            processor.processBlock (buffer, midi);
        }
        else
        {
            const TestAllocations::CountingScope counter;
            if (hook)
                hook();
            processor.processBlock (buffer, midi);
            allocations += counter.count();
        }

        for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    finite = false;
        ++blocks;
    }

    VorqAudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::function<void()> hook;
    int phase = 0;
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> allocations { 0 };
    RepeatingThread player;   // last: starts once everything above exists
};

} // namespace Vorq::ProcessorTest
