#pragma once

#include <array>
#include <cstddef>

namespace Vorq
{

// Normalised second-order coefficients (a0 = 1). Double precision: a narrow
// band at 20 Hz puts its poles within a hair of the unit circle, where
// single-precision coefficients move the band by dB at high sample rates.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // From JUCE's {b0, b1, b2, a0, a1, a2} or first-order {b0, b1, a0, a1}.
    static BiquadCoefficients fromUnnormalised (const std::array<double, 6>& c) noexcept;
    static BiquadCoefficients fromFirstOrder (const std::array<double, 4>& c) noexcept;

    bool operator== (const BiquadCoefficients&) const = default;
};

// One coefficient set played on up to two channels, transposed direct form II
// with double-precision memories. Coefficients may change between any two
// samples; the memories carry over. Nothing allocates.
class StereoBiquad
{
public:
    static constexpr int maxChannels = 2;

    BiquadCoefficients coefficients;

    void reset() noexcept { state = {}; }

    // Filters numChannels (at most 2) channels of numSamples in place.
    void process (float* const* channels, size_t numChannels, size_t numSamples) noexcept;

    float processSample (size_t channel, float x) noexcept
    {
        auto& s = state[channel];
        const double in = x;
        const double out = coefficients.b0 * in + s[0];
        s[0] = coefficients.b1 * in - coefficients.a1 * out + s[1];
        s[1] = coefficients.b2 * in - coefficients.a2 * out;
        return (float) out;
    }

private:
    std::array<std::array<double, 2>, maxChannels> state {};
};

} // namespace Vorq
