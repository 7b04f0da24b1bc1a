#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Vorq
{

// Magnitudes of bins 0..1023 of an unwindowed 2048-point real transform, the same
// values juce::dsp::FFT::performFrequencyOnlyForwardTransform gives (up to float
// rounding), at a fraction of the built-in engine's cost: the 2048 real samples
// are packed into 1024 complex ones, run through a radix-4 Stockham transform on
// split real/imaginary arrays (which the compiler vectorises), and unpacked.
// All tables and work buffers are allocated by the constructor.
class FrameTransform
{
public:
    static constexpr int order = 11;
    static constexpr int size = 1 << order;
    static constexpr int numBins = size / 2;

    FrameTransform();

    // input: size samples; magnitudes: numBins values.
    void computeMagnitudes (const float* input, float* magnitudes) noexcept;

private:
    static constexpr int complexSize = size / 2;

    std::vector<float> re, im, workRe, workIm;
    std::vector<float> passTwiddles;      // per pass: w1, w2, w3 re and im, six runs of n / 4
    std::vector<float> unpackCos, unpackSin;
};

} // namespace Vorq
