/*
 * Builds test buffers that hold a sine starting at phase zero, the same on every channel.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace Vorq::TestSignals
{

// The same sine on every channel.
inline juce::AudioBuffer<float> sine (int channels, int numSamples, double freq, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // Sample i is amplitude·sin(2π·freq·i/sampleRate). At 1000 Hz and 48 kHz, sample 12 is a
    // quarter cycle in, at full amplitude.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / sampleRate));
    return buffer;
}

} // namespace Vorq::TestSignals
