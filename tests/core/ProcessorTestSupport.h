#pragma once

#include "TestSignals.h"

#include "core/VorqAudioProcessorWrapper.h"

#include <cmath>

namespace Vorq::ProcessorTest
{

// Sets a parameter as the host or the page would: notified, so the listener runs.
inline void setPlain (VorqAudioProcessor& processor, const juce::ParameterID& id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id.getParamID());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

using TestSignals::sine;

inline void render (VorqAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / length);
}

inline double toDb (double value) { return 20.0 * std::log10 (std::max (value, 1e-30)); }

// A processor whose bands leave the signal as it is: Intensity 0, Drive 0, oversampling Off.
inline void makeNeutral (VorqAudioProcessor& processor)
{
    setPlain (processor, ParamIDs::gainScale, 0.0f);
    setPlain (processor, ParamIDs::driveScale, 0.0f);
    setPlain (processor, ParamIDs::oversamplingFactor, 0.0f);
}

} // namespace Vorq::ProcessorTest
