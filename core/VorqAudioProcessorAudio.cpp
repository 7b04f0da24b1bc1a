/*
 * Prepares and runs the per-block audio chain. prepareToPlay sizes the engine, cut filters, dry
 * delay and analysers for the host's spec, snaps every ramp to its parameter, and tells the host
 * the latency last. processBlock finishes deferred work, runs modulation on the raw input, moves
 * the atomic targets written by parameter threads into the ramps, then plays the buffer in pieces
 * no longer than the prepared block size. Each piece passes through input gain, the engine, the
 * cut filters, the soft limiter, output gain and then the delta or dry/wet stage, with an analyser
 * tap before the engine and at the end.
 */
#include "core/LogFormat.h"
#include "core/VorqAudioProcessor.h"

namespace Vorq
{

namespace
{
    constexpr double rampSeconds = 0.05;
    // Modulation advances in ticks of at least this length. With 512-sample blocks at 48000 Hz,
    // three blocks add up to 32 ms, which is still short, so the fourth block (about 42.7 ms)
    // triggers the tick.
    constexpr double controlTickSeconds = 1.0 / 30.0;


    bool isOn (const juce::AudioParameterBool* parameter) { return parameter->get(); }

    // Sets both the current and the target value, so a freshly prepared chain starts at the
    // parameter's value instead of gliding to it.
    void resetRamp (LinearRamp& ramp, double sampleRate, float value)
    {
        ramp.reset (sampleRate, rampSeconds);
        ramp.setCurrentAndTargetValue (value);
    }

    void resetRamp (CutoffRamp& ramp, double sampleRate, float value)
    {
        ramp.reset (sampleRate, rampSeconds);
        ramp.setCurrentAndTargetValue (value);
    }

    // Skips setTargetValue when the target is unchanged, so an untouched parameter costs one
    // relaxed load per block.
    template <typename Ramp>
    void takeTarget (Ramp& ramp, const std::atomic<float>& target) noexcept
    {
        const float value = target.load (std::memory_order_relaxed);
        if (value != ramp.getTargetValue())
            ramp.setTargetValue (value);
    }
} // namespace

void VorqAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int channels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    // With no channels nothing is prepared, and the previous state stays as it was.
    if (channels == 0)
        return;

    // The block size is clamped to at least 1, so the spec never announces zero samples.
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) channels };
    sampleRate = newSampleRate;

    float latency = 0.0f;
    {
        // Holding the lock keeps the oversampling choice and the latency read from it paired, as
        // updateLatency does on other threads.
        const std::lock_guard<std::mutex> lock (latencyMutex);
        engine.setOversamplingIndex (juce::roundToInt (parameters.oversamplingFactor->getIndex()));
        engine.prepare (spec);
        latency = engine.getLatencyInSamples();
        reportedLatency = (int) latency;
    }
    // The latency was just taken into account, so any change queued from the audio thread is
    // already covered.
    latencyPending = false;
    addBackendLog ("Oversampling latency: " + formatNumber (latency) + " samples ("
                   + formatTwoDecimals (latency * 1000.0 / sampleRate) + " ms at " + formatNumber (sampleRate) + " Hz)");

    modulationManager.prepare (sampleRate, (int) spec.maximumBlockSize);

    // Both cut chains drop their coefficients and filter state, and the remembered coefficients
    // are forgotten too.
    for (auto* stages : { &highpassStages, &lowpassStages })
    {
        for (auto& stage : *stages)
        {
            stage.coefficients = {};
            stage.reset();
        }
        stages->forgetCoefficients();
    }

    highpassSlopeIndex = juce::roundToInt (parameters.highpassSlope->getIndex());
    lowpassSlopeIndex = juce::roundToInt (parameters.lowpassSlope->getIndex());

    highpassCutoffTarget = parameters.highpassFreq->get();
    lowpassCutoffTarget = parameters.lowpassFreq->get();
    resetRamp (highpassCutoff, sampleRate, highpassCutoffTarget);
    resetRamp (lowpassCutoff, sampleRate, lowpassCutoffTarget);

    dryDelay.prepare (spec);
    dryDelay.reset();
    // The dry path is delayed by an amount derived from the engine latency, so dry and processed
    // signals can be mixed together.
    dryDelayTarget = dryPathDelayFor (latency);
    dryDelay.setDelay ((float) dryDelayTarget.load());
    dryPath.prepare (channels, (int) spec.maximumBlockSize);

    inputGainTarget = gainFromDecibels (parameters.inputGain->get());
    outputGainTarget = gainFromDecibels (parameters.outputGain->get());
    mixTarget = parameters.mix->get() / 100.0f;
    resetRamp (inputGainRamp, sampleRate, inputGainTarget);
    resetRamp (outputGainRamp, sampleRate, outputGainTarget);
    resetRamp (mixRamp, sampleRate, mixTarget);

    {
        // Readers compute from the band tables under this lock.
        const juce::SpinLock::ScopedLockType lock (spectrumLock);
        inputAnalyser.setSampleRate (sampleRate);
        outputAnalyser.setSampleRate (sampleRate);
        // Marks the spectra as published, so the next reader recomputes them with the new sample
        // rate.
        spectraPublished = true;
    }

    tickAccumulator = 0.0;

    // A current preset gets its bands recomputed at once. Otherwise the default preset is loaded,
    // but only when no saved state was restored.
    if (currentPreset.load() != nullptr)
    {
        updateInterpolatedState (morphValue, true);
    }
    else if (! stateRestored)
    {
        if (const auto* preset = presetManager.findPreset (defaultPresetName))
        {
            const std::lock_guard<std::mutex> lock (pageStateMutex);
            currentPresetName = preset->name;
            currentPreset = preset;
            updateInterpolatedState (morphValue, true);
            addBackendLog ("Loaded default preset: " + preset->name);
        }
    }

    // Last, outside every lock, and once: setLatencySamples notifies the host
    // only when the value changed, and a host may re-prepare from inside that
    // notification.
    tellHostLatency (MorphEQEngine::WriterAccess::wait);
}

void VorqAudioProcessor::takeOverTargets() noexcept
{
    takeTarget (inputGainRamp, inputGainTarget);
    takeTarget (outputGainRamp, outputGainTarget);
    takeTarget (mixRamp, mixTarget);
    takeTarget (highpassCutoff, highpassCutoffTarget);
    takeTarget (lowpassCutoff, lowpassCutoffTarget);

    const auto delay = (float) dryDelayTarget.load (std::memory_order_relaxed);
    if (delay != dryDelay.getDelay())
        dryDelay.setDelay (delay);
}

// The transport position is stored in the modulation manager's atomics. A missing PPQ position is
// stored as -1.
void VorqAudioProcessor::runModulation (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                modulationManager.bpm.store (*bpm, std::memory_order_relaxed);
            modulationManager.ppqPosition.store (position->getPpqPosition().orFallback (-1.0), std::memory_order_relaxed);
            modulationManager.isPlaying.store (position->getIsPlaying(), std::memory_order_relaxed);
        }
    }

    // The followers hear the block as the host delivered it, before any gain.
    const float* const* sideChain = nullptr;
    int sideChainChannels = 0;
    // A side chain exists only when a second input bus has channels. Its pointers point into the
    // same buffer, starting at that bus's first channel.
    if (getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0)
    {
        sideChainChannels = getChannelCountOfBus (true, 1);
        sideChain = buffer.getArrayOfReadPointers() + getChannelIndexInProcessBlockBuffer (true, 1, 0);
    }
    modulationManager.processEnvelopeFollowers (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), numSamples,
                                                sideChain, sideChainChannels);

    tickAccumulator += (double) numSamples / sampleRate;
    if (tickAccumulator < controlTickSeconds)
        return;
    // The whole accumulated time is passed on, so resetting the accumulator to zero loses nothing.
    const auto elapsed = (float) tickAccumulator;
    tickAccumulator = 0.0;
    modulationManager.advance (elapsed);

    // The search stops at the first destination that has a modulator.
    bool routed = false;
    for (const auto target : { ModulationDestination::morph, ModulationDestination::gain, ModulationDestination::q,
                               ModulationDestination::drive })
        if ((routed = modulationManager.hasModulatorsFor (target)))
            break;

    // One more refresh when the last routing has gone, so the bands return to
    // the raw parameters instead of staying where the modulation left them.
    if (routed || modulationWasRouted)
    {
        // Never wait for another writer here: a busy turn leaves the refresh to the next block.
        if (! runBandUpdate (getModulatedMorph(), false, MorphEQEngine::WriterAccess::tryOnce))
            pendingBandUpdate.store ((int) BandUpdateMorph::modulated, std::memory_order_relaxed);
    }
    // Remembered so that the tick after the last routing goes away still does the final refresh.
    modulationWasRouted = routed;
}

void VorqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Marking the thread lets parameterChanged recognise the audio thread and queue work instead
    // of waiting.
    audioThreads.markCurrentThread();
    completePendingWork();

    const int numSamples = buffer.getNumSamples();

    runModulation (buffer, numSamples);

    // Output channels with no matching input are silenced.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, numSamples);

    // When bypassed, the block passes unchanged, although modulation has already run and the ramps
    // have not taken their new targets.
    if (isOn (parameters.bypass) || buffer.getNumChannels() == 0)
        return;

    takeOverTargets();

    const bool delta = isOn (parameters.delta);
    // The dry path is needed for Delta or when mix is below 99.9%, so at full mix the dry capture
    // is skipped.
    const bool dryInUse = delta || parameters.mix->get() / 100.0f < 0.999f;

    // A host may hand over more samples than it announced: the chain takes
    // them in pieces of the announced size, which is what its buffers hold,
    // rather than growing them here (Delta then matches levels per piece).
    const int pieceLength = std::max (1, dryPath.getMaxBlockSize());
    // With an announced size of 512 and 1200 delivered samples, the pieces are 512, 512 and 176
    // long, and the peak is the largest of theirs. The do-while runs once even for an empty
    // buffer.
    auto* const* channels = buffer.getArrayOfWritePointers();
    float peak = 0.0f;
    int start = 0;
    do
    {
        juce::AudioBuffer<float> piece (channels, buffer.getNumChannels(), start, std::min (pieceLength, numSamples - start));
        peak = std::max (peak, playPiece (piece, delta, dryInUse));
        start += piece.getNumSamples();
    } while (start < numSamples);

    limiterActive.store (peak > SoftLimiter::threshold, std::memory_order_relaxed);

    // Only the new samples change hands here; readers transform them when they read.
    const juce::GenericScopedTryLock<juce::SpinLock> lock (spectrumLock);
    // The audio thread never waits for a reader: when the lock is held, publishing is skipped for
    // this block.
    if (lock.isLocked())
    {
        inputAnalyser.publish();
        outputAnalyser.publish();
        spectraPublished = true;
    }
}

float VorqAudioProcessor::playPiece (juce::AudioBuffer<float>& piece, bool delta, bool dryInUse)
{
    const int numSamples = piece.getNumSamples();
    const int numOutputs = std::min (getTotalNumOutputChannels(), piece.getNumChannels());

    // The dry signal is captured before input gain, so the mix and Delta use the signal as
    // delivered.
    if (dryInUse)
        dryPath.capture (piece, numSamples);

    applyGainRamp (piece, inputGainRamp, numSamples);
    // Only channel 0 feeds the analysers.
    inputAnalyser.pushSamples (numSamples, piece.getReadPointer (0));

    // The block is limited to the output channels, so side-chain channels pass through untouched.
    auto block = juce::dsp::AudioBlock<float> (piece).getSubsetChannelBlock (0, (size_t) numOutputs);
    engine.processBlock (block);

    // Each slope is read once, so the coefficient update and the filter run use the same index.
    const int highpassSlope = highpassSlopeIndex.load (std::memory_order_relaxed);
    const int lowpassSlope = lowpassSlopeIndex.load (std::memory_order_relaxed);
    // Coefficients are updated even while a filter is switched off.
    updateCutFilterCoefficients (highpassStages, CutFilterKind::highpass, highpassSlope, highpassCutoff, numSamples, sampleRate);
    updateCutFilterCoefficients (lowpassStages, CutFilterKind::lowpass, lowpassSlope, lowpassCutoff, numSamples, sampleRate);
    if (isOn (parameters.highpassEnabled))
        runCutFilterStages (highpassStages, highpassSlope, block);
    if (isOn (parameters.lowpassEnabled))
        runCutFilterStages (lowpassStages, lowpassSlope, block);

    // The peak is measured before output gain.
    const float peak = SoftLimiter::process (block);

    applyGainRamp (piece, outputGainRamp, numSamples);

    // Delta takes precedence over the dry/wet mix.
    if (delta)
        dryPath.applyDelta (piece, numSamples, dryDelay);
    else if (dryInUse)
        dryPath.applyMix (piece, numSamples, dryDelay, mixRamp);

    outputAnalyser.pushSamples (numSamples, piece.getReadPointer (0));
    return peak;
}

} // namespace Vorq
