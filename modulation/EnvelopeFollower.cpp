#include "modulation/EnvelopeFollower.h"

#include "modulation/ModulationMath.h"

#include <algorithm>
#include <cmath>

namespace Vorq
{

namespace
{
    constexpr float filterQ = 0.707f;

    // Beyond any real stream: a host's NaN, infinity or absurd level must not poison the filter or
    // the RMS sum for good. Anything louder than this already saturates the level at 1.
    constexpr float maximumInputLevel = 1.0e4f;

    // The scratch buffer follows the block size within these bounds; longer blocks run in pieces.
    constexpr int minimumScratchSize = 256;
    constexpr int maximumScratchSize = 16384;

    double usableSampleRate (double rate) noexcept
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return EnvelopeFollower::defaultSampleRate;

        return std::clamp (rate, 1000.0, 4.0e6);
    }

    float coefficientFor (float milliseconds, double sampleRate) noexcept
    {
        const auto samples = milliseconds / 1000.0f * static_cast<float> (sampleRate);
        return std::exp (-1.0f / std::max (1.0f, samples));
    }

    int countChannels (const float* const* channels, int numChannels) noexcept
    {
        if (channels == nullptr)
            return 0;

        int count = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                ++count;

        return count;
    }

    float sanitisedSample (float x) noexcept
    {
        if (std::abs (x) <= maximumInputLevel)
            return x;

        return std::isnan (x) ? 0.0f : std::copysign (maximumInputLevel, x);
    }
} // namespace

EnvelopeFollower::EnvelopeFollower()
{
    prepare (defaultSampleRate, defaultBlockSize);
}

float EnvelopeFollower::usableCutoff (float wantedCutoff, double rate) noexcept
{
    if (! (wantedCutoff >= minimumCutoff))
        return minimumCutoff;

    return std::min (wantedCutoff, static_cast<float> (0.49 * rate));
}

void EnvelopeFollower::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = usableSampleRate (newSampleRate);
    updateCoefficients();

    rmsWindowLength = std::max (1, static_cast<int> (sampleRate * 0.01));
    rmsWindow.assign (static_cast<size_t> (rmsWindowLength), 0.0f);
    rmsWriteIndex = 0;
    rmsSum = 0.0f;

    cutoffSmoother.reset (static_cast<int> (std::floor (sampleRate * 0.05)));
    cutoffSmoother.setCurrentAndTargetValue (settings.filterFrequency);

    monoBuffer.assign (static_cast<size_t> (std::clamp (maximumBlockSize, minimumScratchSize, maximumScratchSize)), 0.0f);

    // The follower's own coefficient set, rewritten in place from now on.
    filterCoefficients = new juce::dsp::IIR::Coefficients<float> (
        juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, minimumCutoff, filterQ));
    filter.coefficients = filterCoefficients;
    updateFilter (settings.filterFrequency);
    filter.reset();

    envelope = 0.0f;
    value.store (0.0f);
}

void EnvelopeFollower::setSettings (const EnvelopeFollowerInfo& info) noexcept
{
    const Settings defaults;
    settings.attackMs = ModulationMath::clampSetting (info.attackMs, minimumAttackMs, maximumAttackMs, defaults.attackMs);
    settings.releaseMs = ModulationMath::clampSetting (info.releaseMs, minimumReleaseMs, maximumReleaseMs,
                                                       defaults.releaseMs);
    settings.sensitivity = ModulationMath::clampSetting (info.sensitivity, 0.0f, maximumSensitivity,
                                                         defaults.sensitivity);
    settings.enabled = info.enabled;
    settings.detectionMode = info.detectionMode;
    settings.audioSource = info.audioSource;
    settings.filterEnabled = info.filterEnabled;
    settings.filterType = info.filterType;
    settings.filterFrequency = ModulationMath::clampSetting (info.filterFrequency, minimumCutoff, maximumCutoff,
                                                             defaults.filterFrequency);

    updateCoefficients();
    cutoffSmoother.setTargetValue (settings.filterFrequency);
}

void EnvelopeFollower::updateCoefficients() noexcept
{
    attackCoeff = coefficientFor (settings.attackMs, sampleRate);
    releaseCoeff = coefficientFor (settings.releaseMs, sampleRate);
}

void EnvelopeFollower::updateFilter (float wantedCutoff) noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto cutoff = usableCutoff (wantedCutoff, sampleRate);

    // Same order every time, so the filter keeps its state and assigning does not allocate.
    if (settings.filterType == static_cast<int> (EnvelopeFilterType::highPass))
        *filterCoefficients = Maker::makeHighPass (sampleRate, cutoff, filterQ);
    else
        *filterCoefficients = Maker::makeLowPass (sampleRate, cutoff, filterQ);
}

void EnvelopeFollower::decay() noexcept
{
    envelope *= 0.99f;
    value.store (envelope);
}

void EnvelopeFollower::process (const float* const* channels, int numChannels, int numSamples,
                                const float* const* sideChainChannels, int numSideChainChannels) noexcept
{
    if (! settings.enabled || numSamples <= 0)
    {
        decay();
        return;
    }

    auto source = channels;
    auto numSource = numChannels;
    auto numUsable = countChannels (channels, numChannels);

    if (settings.audioSource == static_cast<int> (EnvelopeAudioSource::sideChain))
    {
        if (const auto numSide = countChannels (sideChainChannels, numSideChainChannels); numSide > 0)
        {
            source = sideChainChannels;
            numSource = numSideChainChannels;
            numUsable = numSide;
        }
    }

    if (numUsable == 0)
    {
        decay();
        return;
    }

    if (settings.filterEnabled)
        updateFilter (cutoffSmoother.skip (numSamples));

    const auto level = std::clamp (detectLevel (source, numSource, numUsable, numSamples), 0.0f, 1.0f);

    // One step per block toward the block's level; an equal level releases.
    const auto k = level > envelope ? attackCoeff : releaseCoeff;
    envelope = (1.0f - k) * level + k * envelope;
    value.store (envelope);
}

float EnvelopeFollower::detectLevel (const float* const* source, int numSource, int numUsable, int numSamples) noexcept
{
    const auto capacity = static_cast<int> (monoBuffer.size());
    const auto divisor = static_cast<float> (numUsable);
    const auto isPeak = settings.detectionMode == static_cast<int> (EnvelopeDetectionMode::peak);
    auto* mono = monoBuffer.data();
    auto peak = 0.0f;

    // Mean and root are monotonic in the running sum, so its largest value gives the RMS level:
    // one division and one root per block instead of one per sample.
    auto largestSum = 0.0f;

    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto n = std::min (capacity, numSamples - start);
        auto first = true;

        for (int ch = 0; ch < numSource; ++ch)
        {
            const auto* input = source[ch];

            if (input == nullptr)
                continue;

            input += start;

            if (first)
                std::copy (input, input + n, mono);
            else
                for (int i = 0; i < n; ++i)
                    mono[i] += input[i];

            first = false;
        }

        for (int i = 0; i < n; ++i)
            mono[i] = sanitisedSample (mono[i] / divisor);

        // The block form keeps the filter's state in registers: the same arithmetic as sample by
        // sample, several times faster (states below 1e-8 snap to zero after each piece).
        if (settings.filterEnabled)
        {
            float* channel[] = { mono };
            juce::dsp::AudioBlock<float> piece (channel, 1, static_cast<size_t> (n));
            filter.process (juce::dsp::ProcessContextReplacing<float> (piece));
        }

        const auto sensitivity = settings.sensitivity;

        if (isPeak)
        {
            // Four running maxima the processor can keep apart; the largest of them is the same.
            float lanes[] = { peak, peak, peak, peak };
            int i = 0;

            for (; i + 4 <= n; i += 4)
                for (int lane = 0; lane < 4; ++lane)
                    lanes[lane] = std::max (lanes[lane], std::abs (mono[i + lane]) * sensitivity);

            for (; i < n; ++i)
                lanes[0] = std::max (lanes[0], std::abs (mono[i]) * sensitivity);

            peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        }
        else
        {
            // Locals, so the window's stores cannot make the compiler reload the running sum, and
            // one addition per sample on the sum's dependency chain instead of two.
            auto* window = rmsWindow.data();
            auto sum = rmsSum;
            auto index = rmsWriteIndex;

            for (int i = 0; i < n; ++i)
            {
                const auto x = std::abs (mono[i]) * sensitivity;
                auto& slot = window[index];
                const auto square = x * x;
                sum += square - slot;
                slot = square;

                if (++index == rmsWindowLength)
                    index = 0;

                largestSum = std::max (largestSum, sum);
            }

            rmsSum = sum;
            rmsWriteIndex = index;
        }
    }

    if (isPeak)
        return peak;

    return std::sqrt (std::max (0.0f, largestSum / static_cast<float> (rmsWindowLength)));
}

} // namespace Vorq
