#include "core/LogFormat.h"
#include "core/VorqAudioProcessor.h"
#include "modulation/VarConversion.h"

namespace Vorq
{

namespace
{
    // Rows in registration order (listenedParameters).
    enum Row
    {
        morphRow, gainScaleRow, qScaleRow, driveScaleRow, inputGainRow, outputGainRow, mixRow, oversamplingRow,
        highpassFreqRow, lowpassFreqRow, highpassSlopeRow, lowpassSlopeRow, bypassRow, deltaRow, scaleKeyRow, scaleTypeRow
    };

    // A host may send NaN, which JUCE's parameters hand on: a plain cast of it is
    // undefined. Read as JUCE's own index reads it, as the first choice.
    int choiceIndexOf (float value) noexcept
    {
        return VarConversion::saturatedInt (value);
    }

    juce::String choiceText (const juce::AudioParameterChoice* parameter, int index)
    {
        return parameter->choices[index];
    }
} // namespace

juce::String VorqAudioProcessor::parameterLogLine (int row, float value) const
{
    const int index = choiceIndexOf (value);
    switch (row)
    {
        case morphRow:         return "Morph parameter changed: " + formatNumber (value);
        case gainScaleRow:     return "Intensity parameter changed: " + formatNumber (value);
        case qScaleRow:        return "Sharpness parameter changed: " + formatNumber (value);
        case driveScaleRow:    return "Drive parameter changed: " + formatNumber (value);
        case oversamplingRow:  return "Oversampling Factor parameter changed: " + juce::String (index);
        case inputGainRow:     return "Input Gain parameter changed: " + formatNumber (value) + " dB";
        case outputGainRow:    return "Output Gain parameter changed: " + formatNumber (value) + " dB";
        case mixRow:           return "Mix parameter changed: " + formatNumber (value) + "%";
        case highpassFreqRow:  return "Highpass Freq parameter changed: " + formatNumber (value) + " Hz";
        case lowpassFreqRow:   return "Lowpass Freq parameter changed: " + formatNumber (value) + " Hz";
        case highpassSlopeRow: return "Highpass Slope parameter changed: " + choiceText (parameters.highpassSlope, index);
        case lowpassSlopeRow:  return "Lowpass Slope parameter changed: " + choiceText (parameters.lowpassSlope, index);
        case bypassRow:        return "Bypass parameter changed: " + formatSwitch (value);
        case deltaRow:         return "Delta parameter changed: " + formatSwitch (value);
        case scaleKeyRow:      return "Scale Key parameter changed: " + choiceText (parameters.scaleKey, index);
        case scaleTypeRow:     return "Scale Type parameter changed: " + choiceText (parameters.scaleType, index);
        default:               return {};
    }
}

void VorqAudioProcessor::parameterChanged (const juce::String& id, float value)
{
    int row = 0;
    while (row < (int) listenedParameters.size() && id != listenedParameters[(size_t) row]->getParamID())
        ++row;
    if (row == (int) listenedParameters.size())
        return;

    // Host automation reaches here on the audio thread (JUCE's VST3 client applies
    // it inside process()): there the line is queued as a record and formatted
    // later, and nothing below may wait for another thread.
    const bool onAudioThread = audioThreads.isCurrentThreadMarked();
    if (onAudioThread)
        parameterLog.push ({ row, value });
    else
        addBackendLog (parameterLogLine (row, value));

    const int index = choiceIndexOf (value);
    switch (row)
    {
        case morphRow:
            morphValue = value;
            requestBandUpdate (BandUpdateMorph::modulated, onAudioThread);
            break;
        case gainScaleRow:
            gainScaleValue = value;
            requestBandUpdate (BandUpdateMorph::modulated, onAudioThread);
            break;
        case qScaleRow:
            qScaleValue = value;
            requestBandUpdate (BandUpdateMorph::modulated, onAudioThread);
            break;
        case driveScaleRow:
            driveScaleValue = value;
            engine.setDriveAmount (value);
            break;
        case oversamplingRow:
            engine.setOversamplingIndex (index);
            if (onAudioThread)
                latencyPending = true;
            else
                updateLatency (MorphEQEngine::WriterAccess::wait);
            break;
        case inputGainRow:     inputGainTarget = gainFromDecibels (value); break;
        case outputGainRow:    outputGainTarget = gainFromDecibels (value); break;
        case mixRow:           mixTarget = value / 100.0f; break;
        case highpassFreqRow:  highpassCutoffTarget = value; break;
        case lowpassFreqRow:   lowpassCutoffTarget = value; break;
        case highpassSlopeRow: highpassSlopeIndex = index; break;
        case lowpassSlopeRow:  lowpassSlopeIndex = index; break;
        case scaleKeyRow:
            scaleKeyValue = index;
            requestBandUpdate (BandUpdateMorph::raw, onAudioThread);
            break;
        case scaleTypeRow:
            scaleTypeValue = index;
            requestBandUpdate (BandUpdateMorph::raw, onAudioThread);
            break;
        default:
            break;
    }
}

void VorqAudioProcessor::requestBandUpdate (BandUpdateMorph which, bool onAudioThread)
{
    const auto morph = which == BandUpdateMorph::raw ? morphValue.load() : getModulatedMorph();
    if (! onAudioThread)
    {
        updateInterpolatedState (morph, false);
        return;
    }

    // Another writer has the turn: the next block (or the modulation refresh)
    // recomputes from the mirrors, which already hold this change.
    if (! runBandUpdate (morph, false, MorphEQEngine::WriterAccess::tryOnce))
        pendingBandUpdate.store ((int) which, std::memory_order_relaxed);
}

void VorqAudioProcessor::completePendingWork() noexcept
{
    // Plain loads first: the locked exchanges cost more than the rest of a quiet block's bookkeeping.
    if (pendingBandUpdate.load (std::memory_order_relaxed) == 0
        && ! latencyPending.load (std::memory_order_relaxed)
        && ! hostLatencyPending.load (std::memory_order_relaxed))
        return;

    if (const auto which = pendingBandUpdate.exchange (0, std::memory_order_relaxed); which != 0)
    {
        const auto morph = which == (int) BandUpdateMorph::raw ? morphValue.load() : getModulatedMorph();
        if (! runBandUpdate (morph, false, MorphEQEngine::WriterAccess::tryOnce))
            pendingBandUpdate.store (which, std::memory_order_relaxed);
    }

    if (latencyPending.exchange (false, std::memory_order_relaxed))
        if (! updateLatency (MorphEQEngine::WriterAccess::tryOnce))
            latencyPending = true;

    if (hostLatencyPending.exchange (false, std::memory_order_relaxed))
        tellHostLatency (MorphEQEngine::WriterAccess::tryOnce);
}

bool VorqAudioProcessor::updateLatency (MorphEQEngine::WriterAccess access)
{
    // Two threads must not interleave the choice and the latency it reports,
    // but the host is told only after the lock is released: a host may
    // re-prepare the plug-in from inside that notification.
    {
        std::unique_lock<std::mutex> lock (latencyMutex, std::defer_lock);
        if (access == MorphEQEngine::WriterAccess::wait)
            lock.lock();
        else if (! lock.try_lock())
            return false;

        const float latency = engine.getLatencyInSamples();
        dryDelayTarget = dryPathDelayFor (latency);
        reportedLatency = (int) latency;
    }

    tellHostLatency (access);
    return true;
}

void VorqAudioProcessor::tellHostLatency (MorphEQEngine::WriterAccess access)
{
    // One teller at a time (JUCE keeps the latency in a plain member). Recursive,
    // because a host may re-prepare from inside the notification on this thread.
    std::unique_lock<std::recursive_mutex> lock (hostLatencyMutex, std::defer_lock);
    if (access == MorphEQEngine::WriterAccess::wait)
    {
        lock.lock();
    }
    else if (! lock.try_lock())
    {
        hostLatencyPending = true;
        return;
    }

    // The newest value, also when another thread changed it meanwhile.
    // setLatencySamples notifies the host only when the value changed.
    setLatencySamples (reportedLatency.load());
}

} // namespace Vorq
