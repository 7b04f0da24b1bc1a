#include "core/LogFormat.h"
#include "core/VorqAudioProcessor.h"

namespace Vorq
{

namespace
{

    juce::String choiceText (const juce::AudioParameterChoice* parameter, int index)
    {
        return parameter->choices[index];
    }
} // namespace

void VorqAudioProcessor::parameterChanged (const juce::String& id, float value)
{
    const int index = (int) value;
    const auto recomputeAtModulatedMorph = [this] { updateInterpolatedState (getModulatedMorph(), false); };

    if (id == ParamIDs::morph.getParamID())
    {
        addBackendLog ("Morph parameter changed: " + formatNumber (value));
        morphValue = value;
        recomputeAtModulatedMorph();
    }
    else if (id == ParamIDs::gainScale.getParamID())
    {
        addBackendLog ("Intensity parameter changed: " + formatNumber (value));
        gainScaleValue = value;
        recomputeAtModulatedMorph();
    }
    else if (id == ParamIDs::qScale.getParamID())
    {
        addBackendLog ("Sharpness parameter changed: " + formatNumber (value));
        qScaleValue = value;
        recomputeAtModulatedMorph();
    }
    else if (id == ParamIDs::driveScale.getParamID())
    {
        addBackendLog ("Drive parameter changed: " + formatNumber (value));
        driveScaleValue = value;
        engine.setDriveAmount (value);
    }
    else if (id == ParamIDs::oversamplingFactor.getParamID())
    {
        addBackendLog ("Oversampling Factor parameter changed: " + juce::String (index));
        // Two automation threads must not interleave the choice and the latency it reports.
        const std::lock_guard<std::mutex> lock (latencyMutex);
        engine.setOversamplingIndex (index);
        const float latency = engine.getLatencyInSamples();
        setLatencySamples ((int) latency);
        dryDelayTarget = dryPathDelayFor (latency);
    }
    else if (id == ParamIDs::inputGain.getParamID())
    {
        addBackendLog ("Input Gain parameter changed: " + formatNumber (value) + " dB");
        inputGainTarget = gainFromDecibels (value);
    }
    else if (id == ParamIDs::outputGain.getParamID())
    {
        addBackendLog ("Output Gain parameter changed: " + formatNumber (value) + " dB");
        outputGainTarget = gainFromDecibels (value);
    }
    else if (id == ParamIDs::mix.getParamID())
    {
        addBackendLog ("Mix parameter changed: " + formatNumber (value) + "%");
        mixTarget = value / 100.0f;
    }
    else if (id == ParamIDs::highpassFreq.getParamID())
    {
        addBackendLog ("Highpass Freq parameter changed: " + formatNumber (value) + " Hz");
        highpassCutoffTarget = value;
    }
    else if (id == ParamIDs::lowpassFreq.getParamID())
    {
        addBackendLog ("Lowpass Freq parameter changed: " + formatNumber (value) + " Hz");
        lowpassCutoffTarget = value;
    }
    else if (id == ParamIDs::highpassSlope.getParamID())
    {
        addBackendLog ("Highpass Slope parameter changed: " + choiceText (parameters.highpassSlope, index));
        highpassSlopeIndex = index;
    }
    else if (id == ParamIDs::lowpassSlope.getParamID())
    {
        addBackendLog ("Lowpass Slope parameter changed: " + choiceText (parameters.lowpassSlope, index));
        lowpassSlopeIndex = index;
    }
    else if (id == ParamIDs::bypass.getParamID())
    {
        addBackendLog ("Bypass parameter changed: " + formatSwitch (value));
    }
    else if (id == ParamIDs::delta.getParamID())
    {
        addBackendLog ("Delta parameter changed: " + formatSwitch (value));
    }
    else if (id == ParamIDs::scaleKey.getParamID())
    {
        addBackendLog ("Scale Key parameter changed: " + choiceText (parameters.scaleKey, index));
        scaleKeyValue = index;
        updateInterpolatedState (morphValue, false);
    }
    else if (id == ParamIDs::scaleType.getParamID())
    {
        addBackendLog ("Scale Type parameter changed: " + choiceText (parameters.scaleType, index));
        scaleTypeValue = index;
        updateInterpolatedState (morphValue, false);
    }
}

} // namespace Vorq
