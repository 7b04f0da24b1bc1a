/*
 * Helpers shared by the engine tests: they build a prepared engine, publish a band list through
 * the engine's writer, make peak bands, render a buffer in blocks and measure the result. Tests
 * usually call makePreparedEngine, then publishBands, then render, and judge the output with
 * toneAmplitude or allFinite.
 */
#pragma once

#include "TestSignals.h"

#include "engine/MorphEQEngine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vorq::EngineTest
{

inline std::unique_ptr<MorphEQEngine> makePreparedEngine (double sampleRate, int channels = 2, int maxBlock = 512,
                                                          int oversamplingIndex = 0)
{
    auto engine = std::make_unique<MorphEQEngine>();
    engine->setOversamplingIndex (oversamplingIndex);
    engine->prepare ({ sampleRate, (juce::uint32) maxBlock, (juce::uint32) channels });
    return engine;
}

inline void publishBands (MorphEQEngine& engine, const std::vector<BandTarget>& bands, bool immediate)
{
    // The count goes in first, then each band by index, then publish; immediate true jumps to the
    // new values and false glides to them, as the engine tests check.
    auto writer = engine.beginBandUpdate();
    writer.setNumBands ((int) bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
        writer.setBand ((int) i, bands[i]);
    writer.publish (immediate);
}

inline BandTarget peak (float freq, float q, float gainDb, float drive = 0.0f)
{
    // Fields other than these four keep BandTarget's defaults, including the saturation types.
    BandTarget band;
    band.freq = freq;
    band.q = q;
    band.gainDb = gainDb;
    band.drive = drive;
    return band;
}

// Runs the signal through the engine in blocks of blockSize, in place.
inline void render (MorphEQEngine& engine, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 3000 samples in blocks of 512 play as five blocks of 512
        // and one of 440.
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.processBlock (block.getSubBlock ((size_t) start, (size_t) length));
    }
}

using TestSignals::sine;

// Amplitude of one frequency in samples [start, start + length).
inline double toneAmplitude (const float* samples, int start, int length, double freq, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        // The phase uses the absolute index, so a window starting anywhere is measured against the
        // same reference; the result is exact when the window holds whole cycles, e.g. 24000
        // samples of 1000 Hz at 48 kHz hold 500.
        const double phase = juce::MathConstants<double>::twoPi * freq * i / sampleRate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }
    // 2/length turns the correlation sum into the sine's peak amplitude, so a 0.25 tone measures
    // 0.25.
    return 2.0 * std::sqrt (re * re + im * im) / length;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

} // namespace Vorq::EngineTest
