// The page draws the EQ curve with its own copy of the band coefficient rule.
// Both sides check themselves against one committed table of magnitudes, so a
// change to either one that makes the drawn curve lie fails here or there.

#include "engine/BandTable.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{

juce::var loadFixture()
{
    // The fixture path comes from a compile-time macro, so the test reads the committed table
    // wherever it runs from.
    const auto file = juce::File (VORQ_BAND_RESPONSE_FIXTURE);
    return juce::JSON::parse (file.loadFileAsString());
}

double magnitudeDb (const juce::dsp::IIR::Coefficients<float>& coefficients, double frequency, double sampleRate)
{
    // The -600 dB floor turns a zero magnitude into a finite number that EXPECT_NEAR can compare,
    // instead of minus infinity.
    return juce::Decibels::gainToDecibels (coefficients.getMagnitudeForFrequency (frequency, sampleRate), -600.0);
}

double magnitudeDb (const std::array<float, 6>& c, double frequency, double sampleRate)
{
    // JUCE reads six values as b0, b1, b2, a0, a1, a2 of a second-order section, and four as b0,
    // b1, a0, a1 of a first-order one.
    return magnitudeDb (juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], c[3], c[4], c[5]), frequency, sampleRate);
}

double magnitudeDb (const std::array<float, 4>& c, double frequency, double sampleRate)
{
    return magnitudeDb (juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], c[3]), frequency, sampleRate);
}

double magnitudeDb (const Vorq::BiquadCoefficients& c, double frequency, double sampleRate)
{
    // Evaluates the biquad on the unit circle with a0 taken as 1: z1 is e^(-jw), so at a quarter
    // of the sample rate w is pi/2 and z1 is -j.
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto response = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return juce::Decibels::gainToDecibels (std::abs (response), -600.0);
}

double engineMagnitudeDb (const juce::var& c, double probe)
{
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto kind = c["kind"].toString();
    const double sampleRate = c["sampleRate"];
    const auto freq = (float) (double) c["freq"];

    // Only peak bands go through the engine's own rule; the filter kinds use JUCE's factories, the
    // second-order ones at Q 0.707.
    if (kind == "peak")
        return magnitudeDb (Vorq::makeBandCoefficients (sampleRate, freq, (float) (double) c["q"], (float) (double) c["gainDb"]),
                            probe, sampleRate);
    if (kind == "highpass1")
        return magnitudeDb (Array::makeFirstOrderHighPass (sampleRate, freq), probe, sampleRate);
    if (kind == "lowpass1")
        return magnitudeDb (Array::makeFirstOrderLowPass (sampleRate, freq), probe, sampleRate);
    if (kind == "highpass2")
        return magnitudeDb (Array::makeHighPass (sampleRate, freq, 0.707f), probe, sampleRate);
    if (kind == "lowpass2")
        return magnitudeDb (Array::makeLowPass (sampleRate, freq, 0.707f), probe, sampleRate);

    // An unknown kind fails the test but still returns a value, so the loop goes on and reports
    // every other probe.
    ADD_FAILURE() << "unknown kind " << kind;
    return 0.0;
}

TEST (BandCurveFixture, EngineCoefficientsGiveTheCommittedMagnitudes)
{
    const auto fixture = loadFixture();
    const auto* cases = fixture["cases"].getArray();
    ASSERT_NE (cases, nullptr) << "fixture missing or unreadable: " << VORQ_BAND_RESPONSE_FIXTURE;
    // Fewer than ten cases means a truncated or wrong table, which would otherwise pass with
    // little checked.
    ASSERT_GE (cases->size(), 10);

    for (const auto& c : *cases)
    {
        const auto* probes = c["probes"].getArray();
        const auto* expected = c["magnitudesDb"].getArray();
        // Probes and expected magnitudes pair by index, so their lengths must match before the
        // inner loop reads both.
        ASSERT_TRUE (probes != nullptr && expected != nullptr && probes->size() == expected->size())
            << c["why"].toString();

        for (int i = 0; i < probes->size(); ++i)
        {
            const double probe = (*probes)[i];
            const double actual = engineMagnitudeDb (c, probe);
            // Each failure names the case's why text, the probe and the engine's value to six
            // places, so the wrong table entry can be found.
            EXPECT_NEAR (actual, (double) (*expected)[i], 1.0e-4)
                << c["why"].toString() << " at " << probe << " Hz: engine gives "
                << juce::String (actual, 6);
        }
    }
}

} // namespace
