/*
 * Implements the band helpers. It steps BandState's five ramps together, marks BandBank keys so
 * that coefficients get built, applies the band coefficient rule (clamp frequency and Q, map gain
 * through the dB table, normalise JUCE's peak filter) and sanitises targets.
 */
#include "engine/BandTable.h"

#include "core/SharedConstants.h"

#include <cmath>
#include <limits>

namespace Vorq
{

bool BandState::isSmoothing() const noexcept
{
    return freq.isSmoothing() || q.isSmoothing() || gainDb.isSmoothing() || drive.isSmoothing() || satMix.isSmoothing();
}

bool BandState::advance (int numSamples) noexcept
{
    // Returning false tells callers that the band has settled and its coefficients need no
    // rebuild.
    if (! isSmoothing())
        return false;

    freq.skip (numSamples);
    q.skip (numSamples);
    gainDb.skip (numSamples);
    drive.skip (numSamples);
    satMix.skip (numSamples);
    return true;
}

void BandState::setRampLength (int numSteps) noexcept
{
    freq.reset (numSteps);
    q.reset (numSteps);
    gainDb.reset (numSteps);
    drive.reset (numSteps);
    satMix.reset (numSteps);
}

BandBank::BandBank()
{
    // NaN never compares equal, so the first rebuild after construction always builds
    // coefficients.
    for (auto& key : builtFrom)
        key.fill (std::numeric_limits<float>::quiet_NaN());
}

float clampBandFrequency (double sampleRate, float freq) noexcept
{
    // The test is negated so that NaN, which fails every comparison, also lands on 20 Hz.
    if (! (freq >= 20.0f))
        return 20.0f;
    // At 48 kHz the upper limit is 0.49 x 48000 = 23520 Hz.
    return std::min (freq, static_cast<float> (0.49 * sampleRate));
}

float clampBandQ (float q) noexcept
{
    return q >= 0.1f ? q : 0.1f;
}

BiquadCoefficients makeBandCoefficients (double sampleRate, float freq, float q, float gainDb) noexcept
{
    return BiquadCoefficients::fromUnnormalised (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (
        sampleRate, (double) clampBandFrequency (sampleRate, freq), (double) clampBandQ (q),
        (double) decibelGainFromTable (gainDb)));
}

BandTarget BandTarget::sanitised() const noexcept
{
    const auto finiteOr = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };

    BandTarget safe = *this;
    // The clamp handles the infinities: +inf becomes 1 MHz and -inf becomes 20 Hz.
    safe.freq = std::isnan (freq) ? 1000.0f : juce::jlimit (20.0f, 1.0e6f, freq);
    safe.q = finiteOr (q, 1.0f);
    safe.gainDb = finiteOr (gainDb, 0.0f);
    safe.drive = finiteOr (drive, 0.0f);
    safe.satMix = juce::jlimit (0.0f, 1.0f, finiteOr (satMix, 0.0f));
    return safe;
}

} // namespace Vorq
