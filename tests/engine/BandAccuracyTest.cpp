#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using namespace Vorq::EngineTest;

// A band plays its gain at its centre frequency, also for narrow bands far
// below the sample rate, where the poles sit close to the unit circle and
// single-precision filters drift by dB.
TEST (BandAccuracy, GainAtTheCentreWithinATenthOfADecibel)
{
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
    const float frequencies[] { 20.0f, 25.0f, 60.0f, 250.0f, 1000.0f, 6000.0f, 20000.0f };
    const float qs[] { 0.1f, 0.7f, 4.0f, 16.0f };
    const float gains[] { 12.0f, -12.0f };

    for (const double rate : rates)
        for (const float freq : frequencies)
            for (const float q : qs)
                for (const float gain : gains)
                {
                    auto engine = makePreparedEngine (rate);
                    publishBands (*engine, { peak (freq, q, gain) }, true);

                    // Settle for eight amplitude time constants (Q / (pi f)), then
                    // measure over half a second: a whole number of periods.
                    const int settle = (int) (rate * std::max (0.05, 8.0 * q / (juce::MathConstants<double>::pi * freq)));
                    const int window = (int) (rate / 2);
                    auto buffer = sine (1, settle + window, freq, rate, 0.25f);
                    render (*engine, buffer, 512);

                    const double measured = juce::Decibels::gainToDecibels (
                        toneAmplitude (buffer.getReadPointer (0), settle, window, freq, rate) / 0.25);
                    EXPECT_NEAR (measured, gain, 0.1) << freq << " Hz, Q " << q << ", " << gain << " dB at " << rate << " Hz";
                }
}

} // namespace
