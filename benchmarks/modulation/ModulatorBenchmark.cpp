/*
 * Measures the per-call cost of four modulator engines with Google Benchmark. The three
 * control-rate kinds are advanced by one 1/30 s tick per iteration, and the envelope follower
 * processes one stereo block of 512 samples per iteration. Each benchmark builds its engine from
 * an info struct through fromInfo(...).engine, setting a field or two from the benchmark arguments
 * first. It then times advance or process followed by getValue, which DoNotOptimize keeps the
 * compiler from discarding.
 */
#include "modulation/EnvelopeFollowerModulator.h"
#include "modulation/LfoModulator.h"
#include "modulation/MsegModulator.h"
#include "modulation/StepSequencerModulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Control-rate kinds: one advance is one 30 Hz tick.
static void BM_LfoTick (benchmark::State& state)
{
    Vorq::LfoInfo info;
    info.rateMode = 1;
    // Arg 0 measures the free-running case and arg 1 the transport-synced one.
    info.transportSync = state.range (0) != 0;
    auto lfo = Vorq::LfoModulator::fromInfo (info).engine;
    double ppq = 0.0;

    for (auto _ : state)
    {
        lfo.advance (1.0f / 30.0f, 128.0, ppq, true);
        // Moves the song position on every tick so a synced engine sees it change: at the 128 BPM
        // passed above and 30 ticks a second, one tick is 128 / 60 / 30 ≈ 0.0711 beats.
        ppq += 0.0711;
        benchmark::DoNotOptimize (lfo.getValue());
    }
}
BENCHMARK (BM_LfoTick)->Arg (0)->Arg (1);

static void BM_StepSequencerTick (benchmark::State& state)
{
    Vorq::StepSequencerInfo info;
    info.transportSync = state.range (0) != 0;
    auto seq = Vorq::StepSequencerModulator::fromInfo (info).engine;
    double ppq = 0.0;

    for (auto _ : state)
    {
        seq.advance (1.0f / 30.0f, 128.0, ppq, true);
        ppq += 0.0711;
        benchmark::DoNotOptimize (seq.getValue());
    }
}
BENCHMARK (BM_StepSequencerTick)->Arg (0)->Arg (1);

// Cost grows with the point count through the segment search.
static void BM_MsegTick (benchmark::State& state)
{
    // Starts from an added shape and replaces its points, so only the point count set by the
    // argument varies.
    auto info = Vorq::MsegInfo::makeAdded (1);
    info.points.clear();
    const auto count = static_cast<int> (state.range (0));
    // Spreads count points evenly over x from 0 to 1 with values alternating 0, 1, 0, ...; count 2
    // gives (0, 0) and (1, 1). The division by count - 1 needs at least two points, which every
    // registered argument provides.
    for (int i = 0; i < count; ++i)
        info.points.push_back ({ static_cast<float> (i) / static_cast<float> (count - 1), (i % 2) != 0 ? 1.0f : 0.0f,
                                 i % 5, 0.3f });
    auto mseg = Vorq::MsegModulator::fromInfo (info).engine;

    for (auto _ : state)
    {
        mseg.advance (1.0f / 30.0f, 128.0, -1.0, false);
        benchmark::DoNotOptimize (mseg.getValue());
    }
}
BENCHMARK (BM_MsegTick)->Arg (2)->Arg (16)->Arg (64);

// The audio-rate kind: one stereo block of 512 samples at 48 kHz; arg 0 detection mode,
// arg 1 filter on.
static void BM_EnvelopeFollowerBlock (benchmark::State& state)
{
    Vorq::EnvelopeFollowerInfo info;
    info.detectionMode = static_cast<int> (state.range (0));
    info.filterEnabled = state.range (1) != 0;
    auto follower = Vorq::EnvelopeFollowerModulator::fromInfo (info, 48000.0, 512).engine;

    // The input is built once, as two sines of different level and frequency, so every iteration
    // processes the same audio.
    std::vector<float> left (512), right (512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5f * std::sin (0.05f * static_cast<float> (i));
        right[i] = 0.4f * std::sin (0.031f * static_cast<float> (i));
    }
    const float* channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        follower.process (channels, 2, 512, nullptr, 0);
        benchmark::DoNotOptimize (follower.getValue());
    }

    // Counts 512 items per iteration, i.e. sample positions, not samples summed over both
    // channels.
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_EnvelopeFollowerBlock)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 });

} // namespace
