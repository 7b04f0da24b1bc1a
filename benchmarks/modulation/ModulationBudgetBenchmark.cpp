#include "modulation/ModulationManager.h"

#include "benchmarks/BenchmarkSupport.h"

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
constexpr int targetsEach = Limits::maximumTargetsPerModulator;
constexpr int mSegPoints = Limits::maximumMsegPoints;

// Every modulator enabled and at its most expensive: followers filter and detect RMS, MSEGs carry
// every point with curved segments, and every target list is full. The first four targets act,
// the rest are ids that share their prefix with "drive".
juce::var largestState()
{
    auto targets = [] (int seed)
    {
        juce::Array<juce::var> list;
        const char* acting[] = { "morph", "gain", "q", "drive" };
        for (int t = 0; t < targetsEach; ++t)
        {
            auto* target = new juce::DynamicObject();
            target->setProperty ("targetId", t < 4 ? juce::String (acting[(t + seed) % 4]) : "drive" + juce::String (t));
            target->setProperty ("depth", 0.01 * (t % 7 - 3));
            list.add (juce::var (target));
        }
        return list;
    };

    juce::Array<juce::var> lfos, followers, sequencers, msegs;
    int id = 0;

    for (int i = 0; i < Limits::maximumLfos; ++i)
    {
        auto* lfo = new juce::DynamicObject();
        lfo->setProperty ("id", ++id);
        lfo->setProperty ("rate", 0.5 + i * 0.01);
        lfo->setProperty ("rateMode", i % 2);
        lfo->setProperty ("syncedNoteValue", i % 8);
        lfo->setProperty ("transportSync", true);
        lfo->setProperty ("waveform", i % 4);
        lfo->setProperty ("enabled", true);
        lfo->setProperty ("targets", targets (i));
        lfos.add (juce::var (lfo));
    }

    for (int i = 0; i < Limits::maximumEnvelopeFollowers; ++i)
    {
        auto* follower = new juce::DynamicObject();
        follower->setProperty ("id", ++id);
        follower->setProperty ("attackMs", 5.0);
        follower->setProperty ("releaseMs", 120.0);
        follower->setProperty ("sensitivity", 1.2);
        follower->setProperty ("detectionMode", 1);
        follower->setProperty ("enabled", true);
        follower->setProperty ("audioSource", 0);
        follower->setProperty ("filterEnabled", true);
        follower->setProperty ("filterType", i % 2);
        follower->setProperty ("filterFrequency", 200.0 + 10.0 * i);
        follower->setProperty ("targets", targets (i + 1));
        followers.add (juce::var (follower));
    }

    for (int i = 0; i < Limits::maximumStepSequencers; ++i)
    {
        auto* sequencer = new juce::DynamicObject();
        sequencer->setProperty ("id", ++id);
        sequencer->setProperty ("stepCount", 32);
        sequencer->setProperty ("glide", 0.3);
        sequencer->setProperty ("syncedNoteValue", i % 8);
        sequencer->setProperty ("transportSync", true);
        sequencer->setProperty ("enabled", true);
        juce::Array<juce::var> steps;
        for (int s = 0; s < 32; ++s)
            steps.add ((s * 7 % 11) / 10.0);
        sequencer->setProperty ("stepValues", steps);
        sequencer->setProperty ("targets", targets (i + 2));
        sequencers.add (juce::var (sequencer));
    }

    for (int i = 0; i < Limits::maximumMsegs; ++i)
    {
        auto* mseg = new juce::DynamicObject();
        mseg->setProperty ("id", ++id);
        mseg->setProperty ("durationMs", 900.0);
        mseg->setProperty ("syncedNoteValue", 4);
        mseg->setProperty ("tempoSync", i % 2 == 0);
        mseg->setProperty ("transportSync", true);
        mseg->setProperty ("loopMode", 1 + i % 2);
        mseg->setProperty ("enabled", true);
        juce::Array<juce::var> points;
        for (int p = 0; p < mSegPoints; ++p)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty ("time", p / (mSegPoints - 1.0));
            point->setProperty ("value", (p * 13 % 17) / 16.0);
            point->setProperty ("curveType", 1 + p % 3);
            point->setProperty ("curveTension", 0.4);
            points.add (juce::var (point));
        }
        mseg->setProperty ("points", points);
        mseg->setProperty ("targets", targets (i + 3));
        msegs.add (juce::var (mseg));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("lfos", lfos);
    root->setProperty ("envelopeFollowers", followers);
    root->setProperty ("stepSequencers", sequencers);
    root->setProperty ("msegs", msegs);
    return root;
}

struct LargestSession
{
    explicit LargestSession (int blockSize) : input (VorqBench::stereoNoise (blockSize, 0.5f))
    {
        manager.prepare (sampleRate, blockSize);
        if (! manager.fromVar (largestState()).restored)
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
