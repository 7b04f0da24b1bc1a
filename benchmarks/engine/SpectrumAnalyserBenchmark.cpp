#include "engine/SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{

constexpr double benchmarkSampleRate = 48000.0;

std::vector<float> makeNoise (int n)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> samples ((size_t) n);
    for (auto& s : samples)
        s = dist (rng);
    return samples;
}

// Share of one core at 48 kHz, in percent: time spent / audio time covered.
void reportCoreShare (benchmark::State& state, int blockSize)
{
    const double audioSeconds = (double) state.iterations() * blockSize / benchmarkSampleRate;
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What the processor does per block: both analysers take channel 0 of the block,
// then both compute their levels (the spectrum lock taken).
void BM_SpectrumAnalyser_BothPerBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto signal = makeNoise (Vorq::SpectrumAnalyser::ringSize * 4);

    Vorq::SpectrumAnalyser input, output;
    input.setSampleRate (benchmarkSampleRate);
    output.setSampleRate (benchmarkSampleRate);
    std::array<float, Vorq::SpectrumAnalyser::numBands> inputLevels {}, outputLevels {};

    size_t position = 0;
    for (auto _ : state)
    {
        if (position + (size_t) blockSize > signal.size())
            position = 0;

        input.pushSamples (blockSize, signal.data() + position);
        output.pushSamples (blockSize, signal.data() + position);
        input.computeBandLevels ((int) inputLevels.size(), inputLevels.data());
        output.computeBandLevels ((int) outputLevels.size(), outputLevels.data());
        benchmark::DoNotOptimize (inputLevels.data());
        benchmark::DoNotOptimize (outputLevels.data());
        position += (size_t) blockSize;
    }

    reportCoreShare (state, blockSize);
}
BENCHMARK (BM_SpectrumAnalyser_BothPerBlock)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

// The part that does not depend on new samples: combining the cached frames into
// levels (what a block costs when the ring did not change).
void BM_SpectrumAnalyser_BothWithoutNewSamples (benchmark::State& state)
{
    const auto signal = makeNoise (Vorq::SpectrumAnalyser::ringSize);
    Vorq::SpectrumAnalyser input, output;
    input.setSampleRate (benchmarkSampleRate);
    output.setSampleRate (benchmarkSampleRate);
    input.pushSamples ((int) signal.size(), signal.data());
    output.pushSamples ((int) signal.size(), signal.data());
    std::array<float, Vorq::SpectrumAnalyser::numBands> levels {};

    for (auto _ : state)
    {
        input.computeBandLevels ((int) levels.size(), levels.data());
        output.computeBandLevels ((int) levels.size(), levels.data());
        benchmark::DoNotOptimize (levels.data());
    }
}
BENCHMARK (BM_SpectrumAnalyser_BothWithoutNewSamples)->Unit (benchmark::kMicrosecond);

// One frame's transform, ours and JUCE's built-in one (the straightforward
// analysis runs eight of JUCE's per block).
void BM_SpectrumAnalyser_FrameTransform (benchmark::State& state)
{
    const auto signal = makeNoise (Vorq::FrameTransform::size);
    Vorq::FrameTransform transform;
    std::vector<float> magnitudes ((size_t) Vorq::FrameTransform::numBins);

    for (auto _ : state)
    {
        transform.computeMagnitudes (signal.data(), magnitudes.data());
        benchmark::DoNotOptimize (magnitudes.data());
    }
}
BENCHMARK (BM_SpectrumAnalyser_FrameTransform)->Unit (benchmark::kMicrosecond);

void BM_SpectrumAnalyser_JuceFrameTransform (benchmark::State& state)
{
    const auto signal = makeNoise (Vorq::FrameTransform::size);
    juce::dsp::FFT fft (Vorq::FrameTransform::order);
    std::vector<float> data ((size_t) Vorq::FrameTransform::size * 2);

    for (auto _ : state)
    {
        std::copy (signal.begin(), signal.end(), data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        benchmark::DoNotOptimize (data.data());
    }
}
BENCHMARK (BM_SpectrumAnalyser_JuceFrameTransform)->Unit (benchmark::kMicrosecond);

} // namespace
