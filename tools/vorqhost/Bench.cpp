#include "Bench.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

// JUCE's Linux message loop step (juce_events); modal loops are off in this build.
namespace juce::detail { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace VorqHost
{

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr double rate = 48000.0;

    juce::AudioBuffer<float> noise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        std::mt19937 random (1);
        std::uniform_real_distribution<float> level (-0.3f, 0.3f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, level (random));
        return buffer;
    }

    // Best of three runs of `seconds` of audio in blocks of blockSize: ns per stereo frame.
    double nanosecondsPerFrame (HostedPlugin& hosted, int blockSize, double seconds)
    {
        const auto source = noise (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        const int blocks = std::max (1, (int) (seconds * rate / blockSize));
        double best = 1e300;
        for (int run = 0; run < 3; ++run)
        {
            const auto start = Clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                block.makeCopyOf (source, true);
                hosted.process (block);
            }
            const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
            best = std::min (best, elapsed.count() / ((double) blocks * blockSize));
        }
        return best;
    }

    struct BlockTimes
    {
        double worst = 0.0, nearlyWorst = 0.0;   // microseconds: the longest block and the 99.9th percentile
    };

    // Times of automated blocks (Morph moves every block) over the run while
    // `disturbers` threads restore states in a loop.
    BlockTimes automatedBlockTimes (HostedPlugin& hosted, const std::vector<juce::MemoryBlock>& states,
                                    int disturbers, double seconds)
    {
        std::atomic<bool> running { true };
        std::vector<double> times;
        times.reserve ((size_t) (seconds * rate / 128) + 1);

        std::thread audio ([&]
        {
            const auto source = noise (128);
            juce::AudioBuffer<float> block (2, 128);
            auto* morph = hosted.findParameter ("Morph");
            const int blocks = (int) (seconds * rate / 128);
            for (int b = 0; b < blocks; ++b)
            {
                block.makeCopyOf (source, true);
                if (morph != nullptr)
                    morph->setValue ((float) (b % 200) / 200.0f);
                const auto start = Clock::now();
                hosted.process (block);
                const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
                times.push_back (elapsed.count());
            }
            running = false;
        });

        std::atomic<int> finished { 0 };
        std::vector<std::thread> others;
        for (int t = 0; t < disturbers; ++t)
            others.emplace_back ([&, t]
            {
                for (size_t i = (size_t) t; running.load(); ++i)
                    hosted.setState (states[i % states.size()]);
                ++finished;
            });

        // JUCE's VST3 host restores state under the message manager's lock:
        // keep the message thread dispatching until the last restore is over,
        // not only while the audio runs, or a restore still waiting for the
        // lock never returns.
        while (running.load() || finished.load() < disturbers)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::microseconds (200));

        audio.join();
        for (auto& thread : others)
            thread.join();

        BlockTimes result;
        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            result.worst = times.back();
            result.nearlyWorst = times[(size_t) ((double) (times.size() - 1) * 0.999)];
        }
        return result;
    }

    // A wait that the module causes comes back in every run; a preemption by
    // the system rarely hits the same run twice. So the worst block is the
    // lowest of three runs' worst, the 99.9th percentile the median of three.
    BlockTimes repeatedBlockTimes (HostedPlugin& hosted, const std::vector<juce::MemoryBlock>& states,
                                   int disturbers, double seconds)
    {
        std::vector<double> worst, nearlyWorst;
        for (int run = 0; run < 3; ++run)
        {
            const auto times = automatedBlockTimes (hosted, states, disturbers, seconds);
            worst.push_back (times.worst);
            nearlyWorst.push_back (times.nearlyWorst);
        }
        std::sort (worst.begin(), worst.end());
        std::sort (nearlyWorst.begin(), nearlyWorst.end());
        return { worst.front(), nearlyWorst[1] };
    }
} // namespace

int runBench (const juce::File& bundle, double seconds)
{
    juce::String error;
    auto hosted = HostedPlugin::load (bundle, error, rate, 512);
    if (hosted == nullptr)
    {
        std::cerr << "cannot load: " << error << "\n";
        return 1;
    }

    const auto prepare = [&] (int blockSize)
    {
        hosted->release();
        hosted->prepare (rate, blockSize);
    };

    std::cout << "module: " << hosted->description().name << " (default preset, 48 kHz stereo)\n";

    prepare (32);
    const double at32 = nanosecondsPerFrame (*hosted, 32, seconds);
    prepare (512);
    const double at512 = nanosecondsPerFrame (*hosted, 512, seconds);
    std::cout << "ns per frame, 32-sample blocks: " << at32 << "\n"
              << "ns per frame, 512-sample blocks: " << at512 << "\n"
              << "ratio 32 / 512: " << at32 / at512 << "\n";

    if (hosted->setParameter ("Oversampling", 0.0f))
    {
        prepare (512);
        nanosecondsPerFrame (*hosted, 512, 0.1);   // the change reaches the module with the first block
        std::cout << "ns per frame, 512-sample blocks, Oversampling Off: "
                  << nanosecondsPerFrame (*hosted, 512, seconds) << "\n";
    }

    // States that differ in every band-shaping parameter, so each restore recomputes the bands.
    std::vector<juce::MemoryBlock> states;
    const float settings[][3] { { 0.0f, 0.3f, 0.5f }, { 0.8f, 0.9f, 0.2f }, { 0.4f, 0.6f, 0.9f } };
    for (const auto& s : settings)
    {
        hosted->setParameter ("Morph", s[0]);
        hosted->setParameter ("Intensity", s[1]);
        hosted->setParameter ("Sharpness", s[2]);
        nanosecondsPerFrame (*hosted, 512, 0.01);
        states.push_back (hosted->getState());
    }
    prepare (128);

    const auto quiet = repeatedBlockTimes (*hosted, states, 0, seconds);
    const auto disturbed = repeatedBlockTimes (*hosted, states, 3, seconds);
    std::cout << "worst automated 128-sample block (lowest of 3 runs), no other threads: " << quiet.worst << " us\n"
              << "worst automated 128-sample block (lowest of 3 runs), three threads restoring states: " << disturbed.worst << " us\n"
              << "ratio disturbed / quiet: " << disturbed.worst / quiet.worst << "\n"
              << "99.9th percentile block, no other threads: " << quiet.nearlyWorst << " us\n"
              << "99.9th percentile block, three threads restoring states: " << disturbed.nearlyWorst << " us\n";
    return 0;
}

} // namespace VorqHost
