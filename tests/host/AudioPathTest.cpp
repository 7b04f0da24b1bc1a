/*
 * Drives the loaded module with synthetic signals and checks its audio path: reported latency
 * against a measured impulse, the Delta null, bit-exact bypass, a click-free Morph sweep, odd
 * layouts and block sizes, and the output limiter. The AudioPath helpers set parameters by name,
 * re-prepare the module and cut a long buffer into in-place blocks, so each test chooses a
 * setting, prepares and then renders. The free edition must report zero latency at every
 * oversampling choice, and its Delta null is checked only at choice 0.
 */
#include "HostFixture.h"

#include <cmath>
#include <iostream>

namespace
{

using Set = juce::AudioChannelSet;

// Every channel gets the same sine, with phase zero at sample 0 of each call, so two calls with
// equal arguments give identical buffers.
juce::AudioBuffer<float> sine (int channels, int numSamples, double freq, double rate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate));
    return buffer;
}

// The clamp at 1e-30 turns an exact zero into a finite -600 dB instead of minus infinity, which
// still passes any bound used here.
double toDb (double value) { return 20.0 * std::log10 (std::max (value, 1e-30)); }

// RMS of one channel over [start, start + length); the max guards a zero length, which then yields
// 0.
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, length));
}

struct AudioPath : HostFixture
{
    // ASSERT_TRUE inside this void helper returns only from the helper, so the test carries on
    // after a failed set; the name is streamed so the failure says which parameter.
    void set (const char* name, float normalised) { ASSERT_TRUE (hosted->setParameter (name, normalised)) << name; }

    // Intensity 0 and Drive 0: the bands leave the signal as it is.
    void makeNeutral (int oversamplingIndex)
    {
        set ("Intensity", 0.0f);
        set ("Drive", 0.0f);
        // Oversampling has five choices, so index / 4 lands on choice index: index 2 gives 0.5.
        set ("Oversampling", (float) oversamplingIndex / 4.0f);
    }

    // Release comes before prepare so every call re-prepares with the current settings; the tests
    // read the reported latency only after this.
    void prepare (double rate, int blockSize)
    {
        hosted->release();
        hosted->prepare (rate, blockSize);
    }

    // The buffer is processed in place in blocks of at most blockSize, because each view aliases
    // the buffer's channel pointers from start. 24000 samples in blocks of 512 make 46 full blocks
    // and a last one of 448.
    void render (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int length = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            hosted->process (view);
        }
    }
};

// For each oversampling choice, where a single-sample impulse at 1000 comes out must match the
// latency the module reports.
TEST_F (AudioPath, ReportedLatencyMatchesTheImpulseDelay)
{
    for (int index = 0; index <= 4; ++index)
    {
        makeNeutral (index);
        prepare (48000.0, 512);
        const int reported = hosted->instance().getLatencySamples();
        if (! isPro() || index == 0)
        {
            EXPECT_EQ (reported, 0) << index;
        }

        // 8192 samples leave room for a delay of about 7000 samples after the impulse.
        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        constexpr int at = 1000;
        impulse.setSample (0, at, 0.5f);
        impulse.setSample (1, at, 0.5f);
        render (impulse, 512);

        // The largest absolute sample on channel 0 is found with a strict >, so the earliest of
        // equal peaks wins; the tolerance of one sample absorbs a peak split over two samples.
        int peak = 0;
        for (int i = 1; i < impulse.getNumSamples(); ++i)
            if (std::abs (impulse.getSample (0, i)) > std::abs (impulse.getSample (0, peak)))
                peak = i;
        EXPECT_NEAR (peak - at, reported, 1) << "oversampling choice " << index;
    }
}

// The dry path lags by the integer part of the oversampler's latency, so what
// Delta leaves of a neutral setting is the dry signal against itself shifted by
// the fractional part d: a 997 Hz tone at -9 dBFS RMS leaves 2 sin (pi f d / fs)
// of its level. 2x has a whole-sample latency and nulls to rounding.
TEST_F (AudioPath, DeltaNullsWithANeutralSetting)
{
    constexpr double rate = 48000.0, freq = 997.0;
    struct Case { int index; double fractionalLatency; };
    const Case cases[] { { 0, 0.0 }, { 1, 0.0 }, { 2, 0.5 }, { 3, 0.25 }, { 4, 0.125 } };
    for (const auto& c : cases)
    {
        // The free edition checks only choice 0, and break drops the later choices.
        if (! isPro() && c.index > 0)
            break;
        makeNeutral (c.index);
        set ("Delta", 1.0f);
        prepare (rate, 480);
        auto signal = sine (2, 48000, freq, rate, 0.5f);
        render (signal, 480);
        // The measurement skips the first 0.2 s and runs to the end: 9600 + 38400 = 48000.
        const double depth = toDb (rms (signal, 0, 9600, 38400));
        std::cout << "Delta null depth, oversampling choice " << c.index << ": " << depth << " dBFS\n";

        // This is the RMS of a sine with peak 0.5.
        const double level = 0.5 / std::sqrt (2.0);
        const double shiftResidual = 2.0 * std::sin (juce::MathConstants<double>::pi * freq * c.fractionalLatency / rate) * level;
        // At choice 2 (d = 0.5), 2 sin (pi × 997 × 0.5 / 48000) ≈ 0.065, times 0.354 ≈ 0.023,
        // which is about -32.7 dBFS, so the bound is about -32.2. Whole-sample cases must reach
        // below -140.
        const double bound = c.fractionalLatency == 0.0 ? -140.0 : toDb (shiftResidual) + 0.5;
        EXPECT_LT (depth, bound) << "oversampling choice " << c.index;
    }
}

TEST_F (AudioPath, BypassIsBitExactAndMixZeroIsTheDelayedInput)
{
    // With Bypass on, every sample must come back unchanged, compared with exact float equality.
    prepare (48000.0, 256);
    set ("Bypass", 1.0f);
    auto bypassed = sine (2, 8192, 440.0, 48000.0, 0.7f);
    const auto original = bypassed;
    render (bypassed, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < bypassed.getNumSamples(); ++i)
            ASSERT_EQ (bypassed.getSample (ch, i), original.getSample (ch, i)) << ch << " " << i;

    set ("Bypass", 0.0f);
    set ("Mix", 0.0f);
    // The module is prepared again after the changes, so the latency read next belongs to this
    // setting.
    prepare (48000.0, 256);
    const int delay = hosted->instance().getLatencySamples();
    auto dry = original;
    render (dry, 256);
    // The comparison starts one block past the delay: with a delay of 0 it starts at sample 256.
    // Each later output must equal the input from delay samples earlier, to within 1e-6.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = delay + 256; i < dry.getNumSamples(); ++i)
            ASSERT_NEAR (dry.getSample (ch, i), original.getSample (ch, i - delay), 1e-6f) << ch << " " << i;
}

TEST_F (AudioPath, MorphSweepOverTheDefaultPresetIsClickFree)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    const int length = (int) rate * 20;
    prepare (rate, blockSize);

    auto signal = sine (2, length, 220.0, rate, 0.3f);
    const auto original = signal;
    for (int start = 0; start < length; start += blockSize)
    {
        // Morph is set before each 64-sample block and rises linearly from 0 to (length - 64) /
        // length over 15000 blocks.
        set ("Morph", (float) start / (float) length);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));
        hosted->process (view);
    }

    // Steps are compared on channel 0 only, but both channels must stay finite.
    float largestStep = 0.0f, inputStep = 0.0f;
    for (int i = 1; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (signal.getSample (0, i)) && std::isfinite (signal.getSample (1, i))) << i;
        largestStep = std::max (largestStep, std::abs (signal.getSample (0, i) - signal.getSample (0, i - 1)));
        inputStep = std::max (inputStep, std::abs (original.getSample (0, i) - original.getSample (0, i - 1)));
    }
    // The input's own largest step is about 0.3 × 2π × 220 / 48000 ≈ 0.0086, so the output may
    // step by at most about 0.035.
    EXPECT_LT (largestStep, inputStep * 4.0f);
}

TEST_F (AudioPath, LayoutsRatesAndBlockSizes)
{
    // Each layout is prepared once for blocks of up to 4096 and then fed sizes that include 0 and
    // 1, in a changing order, for four rounds; only finiteness is checked.
    struct Case { const char* what; Set main; Set sidechain; double rate; std::vector<int> blocks; };
    const std::vector<Case> cases {
        { "mono 44.1k", Set::mono(), Set::disabled(), 44100.0, { 1, 17, 512, 4096 } },
        { "stereo 96k", Set::stereo(), Set::disabled(), 96000.0, { 4096, 17, 1, 512 } },
        { "stereo + stereo side-chain", Set::stereo(), Set::stereo(), 48000.0, { 512, 0, 33, 4096, 1 } },
    };
    for (const auto& c : cases)
    {
        hosted->release();
        ASSERT_TRUE (hosted->setLayout (VorqHost::makeLayout (c.main, c.sidechain))) << c.what;
        hosted->prepare (c.rate, 4096);
        // Blocks carry every input channel, main and side-chain together: four in the stereo plus
        // stereo side-chain case.
        const int channels = hosted->instance().getTotalNumInputChannels();
        for (int repeat = 0; repeat < 4; ++repeat)
        {
            for (int size : c.blocks)
            {
                auto block = sine (channels, size, 440.0, c.rate, 0.5f);
                hosted->process (block);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    for (int i = 0; i < size; ++i)
                        ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << c.what;
            }
        }
    }
}

TEST_F (AudioPath, LimiterHoldsFullScale)
{
    makeNeutral (0);
    prepare (48000.0, 512);
    // This sine peaks near 2.0, above full scale, and must come out at no more than 1.0 in
    // magnitude.
    auto loud = sine (2, 24000, 1000.0, 48000.0, 1.9952623f);
    render (loud, 512);
    EXPECT_LE (loud.getMagnitude (0, loud.getNumSamples()), 1.0f);

    // The quiet signal follows without a re-prepare. Over its second half, RMS times √2 gives the
    // peak, which must read -6 dB within 0.1.
    auto quiet = sine (2, 24000, 1000.0, 48000.0, 0.5011872f);
    render (quiet, 512);
    EXPECT_NEAR (toDb (rms (quiet, 0, 12000, 12000) * std::sqrt (2.0)), -6.0, 0.1);
}

} // namespace
