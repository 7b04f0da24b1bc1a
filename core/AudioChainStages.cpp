/*
 * Implements the chain's cut filters, soft limiter, gain ramp and dry path, all noexcept and
 * without allocation except DryPath::prepare. A cut filter is a cascade of up to four stereo
 * biquads. updateCutFilterCoefficients is called once per block to advance the cut-off ramp and
 * rebuild coefficients only when the frequency, slope or rate changed. runCutFilterStages then
 * runs the stages that slope uses. DryPath::capture copies the input before processing, and
 * afterwards applyDelta or applyMix combines that copy, pushed through the caller's delay line,
 * with the processed buffer.
 */
#include "core/AudioChainStages.h"

#include <cmath>

namespace Vorq
{

namespace
{
    // Goes through float first, so the double Q holds the single-precision value of 0.707.
    constexpr double cutFilterQ = (double) 0.707f;
} // namespace

int cutFilterStagesInUse (int slopeIndex) noexcept
{
    // Index 0 (one first-order stage) and 1 use one stage, 2 uses two and 3 uses four; any other
    // index, negative or too large, falls back to one.
    switch (slopeIndex)
    {
        case 2: return 2;
        case 3: return 4;
        default: return 1;
    }
}

void updateCutFilterCoefficients (CutFilterStages& stages, CutFilterKind kind, int slopeIndex,
                                  CutoffRamp& cutoff, int numSamples, double sampleRate) noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;

    // Skips the ramp by the whole block and uses its end value for the entire block.
    float frequency = cutoff.skip (numSamples);
    const auto limit = (float) (0.49 * sampleRate);
    // The negated lower test also catches NaN, which fails every comparison and becomes 20 Hz. At
    // 44.1 kHz the upper limit is 0.49 x 44100 = 21609 Hz.
    if (frequency > limit)
        frequency = limit;
    else if (! (frequency >= 20.0f))
        frequency = 20.0f;

    // When the inputs exactly match what the stages were last built from, the rebuild is skipped.
    // forgetCoefficients zeroes builtRate, which no real rate equals, so the next call rebuilds.
    if (frequency == stages.builtFrequency && slopeIndex == stages.builtSlope && sampleRate == stages.builtRate)
        return;
    stages.builtFrequency = frequency;
    stages.builtSlope = slopeIndex;
    stages.builtRate = sampleRate;

    // A first-order section is a biquad with zero second-order terms: the same
    // response, and switching slopes never changes a stage's shape.
    if (slopeIndex <= 0)
    {
        // Only stage 0 is written, the one stage slope 0 runs; the other stages keep older
        // coefficients that runCutFilterStages does not reach at this slope.
        stages[0].coefficients = BiquadCoefficients::fromFirstOrder (
            kind == CutFilterKind::highpass ? Maker::makeFirstOrderHighPass (sampleRate, (double) frequency)
                                            : Maker::makeFirstOrderLowPass (sampleRate, (double) frequency));
        return;
    }

    // One coefficient set is copied into every stage in use, so the cascade steepens the slope;
    // slope 3 runs four identical biquads in series.
    const auto coefficients = BiquadCoefficients::fromUnnormalised (
        kind == CutFilterKind::highpass ? Maker::makeHighPass (sampleRate, (double) frequency, cutFilterQ)
                                        : Maker::makeLowPass (sampleRate, (double) frequency, cutFilterQ));
    for (int i = 0; i < cutFilterStagesInUse (slopeIndex); ++i)
        stages[(size_t) i].coefficients = coefficients;
}

void runCutFilterStages (CutFilterStages& stages, int slopeIndex, juce::dsp::AudioBlock<float>& block) noexcept
{
    // Only the first maxChannels channels are filtered; any further channels in the block pass
    // through unchanged.
    const auto channels = std::min (block.getNumChannels(), (size_t) StereoBiquad::maxChannels);
    float* pointers[StereoBiquad::maxChannels] {};
    for (size_t channel = 0; channel < channels; ++channel)
        pointers[channel] = block.getChannelPointer (channel);

    // Stages run in series and in place, each over the whole block before the next.
    for (int i = 0; i < cutFilterStagesInUse (slopeIndex); ++i)
        stages[(size_t) i].process (pointers, channels, block.getNumSamples());
}

float SoftLimiter::limitSample (float x) noexcept
{
    const float magnitude = std::abs (x);
    // Because the comparison is negated, NaN is returned unchanged, as is anything at or below the
    // threshold.
    if (! (magnitude > threshold))
        return x;
    const float k = knee();
    // tanh bends the excess towards threshold + knee = 1.0 without reaching it, with slope 1 at
    // the threshold so the curve joins the linear part. For example, 1.2 gives 0.966 + 0.034 x
    // tanh(0.234 / 0.034) ≈ 1.0.
    const float bent = threshold + k * std::tanh ((magnitude - threshold) / k);
    return x > 0.0f ? bent : -bent;
}

float SoftLimiter::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    float peak = 0.0f;
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // The peak is taken from the input before limiting, across all channels.
            peak = std::max (peak, std::abs (samples[i]));
            samples[i] = limitSample (samples[i]);
        }
    }
    return peak;
}

void applyGainRamp (juce::AudioBuffer<float>& buffer, LinearRamp& ramp, int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();
    // While the ramp stands still, one applyGain at its target covers the block, and at unity gain
    // the block is left untouched.
    if (! ramp.isSmoothing())
    {
        const float gain = ramp.getTargetValue();
        if (gain != 1.0f)
            buffer.applyGain (0, numSamples, gain);
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    // Positions form the outer loop, so every channel gets the same gain at each position and the
    // ramp advances exactly numSamples steps.
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = ramp.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}

void DryPath::prepare (int numChannels, int maxBlockSize)
{
    // Sizes both copies and the mix table to the largest block; later calls clip to these sizes
    // rather than grow them.
    dry.setSize (numChannels, maxBlockSize);
    delayed.setSize (numChannels, maxBlockSize);
    mixValues.allocate ((size_t) maxBlockSize, true);
}

int DryPath::channelsOf (const juce::AudioBuffer<float>& buffer) const noexcept
{
    // Asserts in debug builds but clamps in release, so extra channels are left as they are.
    jassert (buffer.getNumChannels() <= dry.getNumChannels());
    return std::min (buffer.getNumChannels(), dry.getNumChannels());
}

int DryPath::samplesOf (int numSamples) const noexcept
{
    jassert (numSamples <= dry.getNumSamples());
    return std::min (numSamples, dry.getNumSamples());
}

void DryPath::capture (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Must run before the buffer is processed, since applyDelta and applyMix read this copy as the
    // dry signal.
    const int samples = samplesOf (numSamples);
    for (int ch = 0; ch < channelsOf (buffer); ++ch)
        dry.copyFrom (ch, 0, buffer, ch, 0, samples);
}

void DryPath::applyDelta (juce::AudioBuffer<float>& buffer, int numSamples,
                          juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>& delay) noexcept
{
    const int numChannels = channelsOf (buffer);
    numSamples = samplesOf (numSamples);
    double drySquares = 0.0, wetSquares = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = dry.getReadPointer (ch);
        auto* out = delayed.getWritePointer (ch);
        const auto* wet = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // Each dry sample goes through the delay, so out holds the dry signal lagged by the
            // delay's setting.
            delay.pushSample (ch, in[i]);
            out[i] = delay.popSample (ch);
            drySquares += (double) out[i] * (double) out[i];
            wetSquares += (double) wet[i] * (double) wet[i];
        }
    }

    // RMS is taken over all channels and samples together; a count of 0 gives both levels as 0.
    const double count = (double) numChannels * (double) numSamples;
    const double dryRms = count > 0.0 ? std::sqrt (drySquares / count) : 0.0;
    const double wetRms = count > 0.0 ? std::sqrt (wetSquares / count) : 0.0;
    // The ratio scales the wet to the dry level before subtracting; a wet RMS at or below 1e-8
    // counts as silent and is left unscaled. For example, dry RMS 0.2 and wet RMS 0.4 give a ratio
    // of 0.5.
    const double ratio = wetRms > 1e-8 ? dryRms / wetRms : 1.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* wet = buffer.getWritePointer (ch);
        const auto* d = delayed.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            wet[i] = (float) ((double) wet[i] * ratio) - d[i];
    }
}

void DryPath::applyMix (juce::AudioBuffer<float>& buffer, int numSamples,
                        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>& delay,
                        LinearRamp& mixRamp) noexcept
{
    numSamples = samplesOf (numSamples);
    // Mix values are drawn once per position into the table, so every channel uses the same m and
    // the ramp moves numSamples steps in total.
    for (int i = 0; i < numSamples; ++i)
        mixValues[i] = mixRamp.getNextValue();

    for (int ch = 0; ch < channelsOf (buffer); ++ch)
    {
        const auto* in = dry.getReadPointer (ch);
        auto* wet = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            delay.pushSample (ch, in[i]);
            const float d = delay.popSample (ch);
            const float m = mixValues[i];
            // m = 1 keeps only the wet signal, m = 0 only the delayed dry.
            wet[i] = (1.0f - m) * d + m * wet[i];
        }
    }
}

} // namespace Vorq
