/*
 * Normalises JUCE coefficient arrays by a0 and runs the transposed direct form II recurrence in
 * place over one or two channels. process copies the memories into locals for the loop and writes
 * them back afterwards, so a later process or processSample call continues from them.
 */
#include "engine/Biquad.h"

namespace Vorq
{

BiquadCoefficients BiquadCoefficients::fromUnnormalised (const std::array<double, 6>& c) noexcept
{
    // a0 sits at index 3, so a1 and a2 come from indices 4 and 5. The code divides once and
    // multiplies five times.
    const double scale = 1.0 / c[3];
    return { c[0] * scale, c[1] * scale, c[2] * scale, c[4] * scale, c[5] * scale };
}

BiquadCoefficients BiquadCoefficients::fromFirstOrder (const std::array<double, 4>& c) noexcept
{
    const double scale = 1.0 / c[2];
    // A first-order section has no b2 or a2 terms. Both stay 0, so the second memory stays 0 as
    // well.
    return { c[0] * scale, c[1] * scale, 0.0, c[3] * scale, 0.0 };
}

void StereoBiquad::process (float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;

    // With more than two channels, only the first two are filtered.
    if (numChannels >= 2)
    {
        // Both channels in one loop: two independent recurrences keep the
        // arithmetic units busy while each waits on its own feedback.
        auto* left = channels[0];
        auto* right = channels[1];
        double l1 = state[0][0], l2 = state[0][1], r1 = state[1][0], r2 = state[1][1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double inL = left[i], inR = right[i];
            const double outL = b0 * inL + l1;
            const double outR = b0 * inR + r1;
            l1 = b1 * inL - a1 * outL + l2;
            r1 = b1 * inR - a1 * outR + r2;
            l2 = b2 * inL - a2 * outL;
            r2 = b2 * inR - a2 * outR;
            left[i] = (float) outL;
            right[i] = (float) outR;
        }
        state[0] = { l1, l2 };
        state[1] = { r1, r2 };
        return;
    }

    // With zero channels, the buffers and memories are left untouched.
    if (numChannels == 1)
    {
        auto* samples = channels[0];
        double s1 = state[0][0], s2 = state[0][1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double in = samples[i];
            const double out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            samples[i] = (float) out;
        }
        state[0] = { s1, s2 };
    }
}

} // namespace Vorq
