#include "modulation/ModulationManager.h"

#include "benchmarks/BenchmarkSupport.h"
#include "benchmarks/modulation/LargestModulationState.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

// The largest session the manager admits, restored from a state, played at 48 kHz: what it adds
// to one audio block must stay within 50 µs at any block size. Run on demand:
//   VorqBenchmarks --benchmark_filter=LargestSession
namespace
{

constexpr double sampleRate = 48000.0;
constexpr double controlTickSeconds = 1.0 / 30.0;
using Limits = Vorq::ModulationManager;

struct LargestSession
{
    explicit LargestSession (int blockSize) : input (VorqBench::stereoNoise (blockSize, 0.5f))
    {
        manager.prepare (sampleRate, blockSize);
        if (! manager.fromVar (VorqBench::largestModulationState()).restored)
            throw std::logic_error ("the largest session must restore");
        manager.bpm.store (128.0);
        manager.isPlaying.store (true);
    }

    // What the processor's modulation step does in one block; a control tick when one is due.
    void block (int blockSize, bool tick)
    {
        manager.ppqPosition.store (ppq);
        manager.processEnvelopeFollowers (input.getArrayOfReadPointers(), 2, blockSize, nullptr, 0);
        ppq += blockSize / sampleRate * 128.0 / 60.0;

        if (tick)
        {
            manager.advance (static_cast<float> (controlTickSeconds));
            using Destination = Vorq::ModulationDestination;
            for (const auto target : { Destination::morph, Destination::gain, Destination::q, Destination::drive })
                if (manager.hasModulatorsFor (target))
                    break;
        }

        benchmark::DoNotOptimize (manager.getMorphOffset());
    }

    Vorq::ModulationManager manager;
    juce::AudioBuffer<float> input;
    double ppq = 0.0;
    const int lastId = Limits::maximumLfos + Limits::maximumEnvelopeFollowers + Limits::maximumStepSequencers
                       + Limits::maximumMsegs;
};

// The mean over a stream of blocks: followers every block, a control tick every 1/30 s.
void BM_LargestSessionMeanBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    LargestSession session (blockSize);
    double accumulated = 0.0;

    for (auto _ : state)
    {
        accumulated += blockSize / sampleRate;
        const auto tick = accumulated >= controlTickSeconds;
        if (tick)
            accumulated = 0.0;
        session.block (blockSize, tick);
    }
}
BENCHMARK (BM_LargestSessionMeanBlock)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

// The worst block: the one that also carries the control tick.
void BM_LargestSessionTickBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    LargestSession session (blockSize);

    for (auto _ : state)
        session.block (blockSize, true);
}
BENCHMARK (BM_LargestSessionTickBlock)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

// How long a target edit of the page holds the lock the audio thread waits for (it sums the offsets).
void BM_LargestSessionTargetEdit (benchmark::State& state)
{
    LargestSession session (512);
    auto depth = 0.0f;

    for (auto _ : state)
        session.manager.setMsegTargetDepth (session.lastId, "drive", depth += 0.001f);
}
BENCHMARK (BM_LargestSessionTargetEdit)->Unit (benchmark::kMicrosecond);

// Saving the largest session as the plug-in state does: the object, then its text.
void BM_LargestSessionSave (benchmark::State& state)
{
    LargestSession session (512);
    size_t bytes = 0;

    for (auto _ : state)
        bytes = juce::JSON::toString (session.manager.toVar()).getNumBytesAsUTF8();

    state.counters["bytes"] = static_cast<double> (bytes);
}
BENCHMARK (BM_LargestSessionSave)->Unit (benchmark::kMillisecond);

} // namespace
