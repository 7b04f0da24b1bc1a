#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <random>

namespace VorqBench
{

// Stereo noise, the same on every run so that runs compare.
inline juce::AudioBuffer<float> stereoNoise (int numSamples, float peak)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> level (-peak, peak);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, level (random));
    return noise;
}

// "ns_per_frame": time per stereo sample frame; "core_at_48k": the share of
// one core that real-time playback at 48 kHz takes.
inline void addRealTimeCounters (benchmark::State& state, int blockSize)
{
    const auto perIteration = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["ns_per_frame"] = benchmark::Counter (blockSize * 1.0e-9, perIteration);
    state.counters["core_at_48k"] = benchmark::Counter (blockSize / 48000.0, perIteration);
}

} // namespace VorqBench
