/*
 * Checks the engine's audio behaviour band by band. Tests publish bands through the support
 * helpers, render noise, tones, impulses or DC, and compare the result with a second engine, with
 * a reference StereoBiquad given the coefficients the engine should have played, or with measured
 * gain and delay. The groups cover the coefficient rule's clamps, jumps and glides advanced in
 * sub-blocks of eight, block-size independence, latency per oversampling choice, saturation drive
 * and its ramps, and survival of bad band values and non-finite input. playingBand reads the
 * engine's active bank directly to see ramp state.
 */
#include "EngineTestSupport.h"

#include "core/SharedConstants.h"
#include "engine/Saturation.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{

using namespace Vorq;
using namespace Vorq::EngineTest;

// With the default seed two calls return identical buffers, which the two-engine comparisons rely
// on.
juce::AudioBuffer<float> noise (int channels, int numSamples, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, level (random));
    return buffer;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Exact float equality; b must have at least a's channels and samples.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

const BandState& playingBand (const MorphEQEngine& engine, int band)
{
    // Reads the bank selected by activeBank, the one block processing plays from, so tests see the
    // ramp state processing has reached.
    return engine.banks[(size_t) engine.activeBank].bands[(size_t) band];
}

//==============================================================================
TEST (BandCoefficientRule, ClampsFrequencyQAndQuantisesGain)
{
    // tableIndex is the decibelGainTable entry the gain should quantise to; the cases put index 0
    // at -102.4 dB and 2048 at +102.4 dB, so each index is 0.1 dB and 1024 is 0 dB, e.g. 6 dB
    // gives 1084.
    struct Case { const char* what; double rate; float freq, q, gain; float playedFreq, playedQ; int tableIndex; };
    // Both gains between steps go to the lower step, -3.05 to -3.1 and 2.37 to 2.3; the 30 kHz
    // case expects 21609 Hz, which is 0.49 of 44.1 kHz.
    const Case cases[] {
        { "10 Hz plays at 20 Hz", 48000.0, 10.0f, 1.0f, 0.0f, 20.0f, 1.0f, 1024 },
        { "30 kHz at 44.1 kHz plays at 21609 Hz", 44100.0, 30000.0f, 1.0f, 0.0f, 21609.0f, 1.0f, 1024 },
        { "0 Hz plays at 20 Hz", 48000.0, 0.0f, 1.0f, 6.0f, 20.0f, 1.0f, 1084 },
        { "NaN frequency plays at 20 Hz", 48000.0, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 20.0f, 1.0f, 1024 },
        { "Q 0.05 plays at 0.1", 48000.0, 1000.0f, 0.05f, 0.0f, 1000.0f, 0.1f, 1024 },
        { "Q 0 plays at 0.1", 48000.0, 1000.0f, 0.0f, 0.0f, 1000.0f, 0.1f, 1024 },
        { "-3.05 dB takes the step below, -3.1 dB", 48000.0, 1000.0f, 1.0f, -3.05f, 1000.0f, 1.0f, 993 },
        { "2.37 dB plays as 2.3 dB", 48000.0, 1000.0f, 1.0f, 2.37f, 1000.0f, 1.0f, 1047 },
        { "+200 dB is held at +102.4 dB", 48000.0, 1000.0f, 1.0f, 200.0f, 1000.0f, 1.0f, 2048 },
        { "-200 dB is held at -102.4 dB", 48000.0, 1000.0f, 1.0f, -200.0f, 1000.0f, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        // The expected values come from JUCE's double-precision peak filter at the clamped
        // frequency and Q and the table gain, and EXPECT_EQ requires the rule to give exactly
        // these.
        const auto expected = BiquadCoefficients::fromUnnormalised (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (
            c.rate, (double) c.playedFreq, (double) c.playedQ, (double) decibelGainTable[(size_t) c.tableIndex]));
        EXPECT_EQ (makeBandCoefficients (c.rate, c.freq, c.q, c.gain), expected) << c.what;
    }
}

TEST (MorphEQEngine, BandGainAtItsCentreFrequency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float freq : { 100.0f, 1000.0f, 8000.0f })
            for (const float gain : { -12.0f, 4.5f, 12.0f })
            {
                auto engine = makePreparedEngine (rate);
                publishBands (*engine, { peak (freq, 2.0f, gain) }, true);
                // One second of tone; only its second half is measured, after the band's start-up
                // transient.
                const int length = (int) rate;
                auto buffer = sine (2, length, freq, rate, 0.25f);
                render (*engine, buffer, 512);

                for (int ch = 0; ch < 2; ++ch)
                {
                    // Dividing by the 0.25 input amplitude turns the measured amplitude into the
                    // band's gain.
                    const double measured = juce::Decibels::gainToDecibels (
                        toneAmplitude (buffer.getReadPointer (ch), length / 2, length / 2, freq, rate) / 0.25);
                    EXPECT_NEAR (measured, gain, 0.1) << rate << " Hz rate, band at " << freq << ", channel " << ch;
                    // The 0.01 dB check against the table's quantised gain tests the filter
                    // itself, apart from the table's 0.1 dB step.
                    EXPECT_NEAR (measured, juce::Decibels::gainToDecibels (decibelGainFromTable (gain)), 0.01);
                }
            }
}

TEST (MorphEQEngine, OutOfRangeBandPlaysAsTheClampedOne)
{
    struct Case { const char* what; double rate; BandTarget given, played; };
    const Case cases[] {
        { "30 kHz at 44.1 kHz", 44100.0, peak (30000.0f, 1.0f, 9.0f), peak (21609.0f, 1.0f, 9.0f) },
        { "Q 0", 48000.0, peak (500.0f, 0.0f, -9.0f), peak (500.0f, 0.1f, -9.0f) },
        { "10 Hz", 48000.0, peak (10.0f, 0.7f, 12.0f), peak (20.0f, 0.7f, 12.0f) },
    };
    for (const auto& c : cases)
    {
        auto given = makePreparedEngine (c.rate);
        auto played = makePreparedEngine (c.rate);
        publishBands (*given, { c.given }, true);
        publishBands (*played, { c.played }, true);
        // Both engines get the same seed-1 noise, so any differing sample means the given band did
        // not play as its clamped form.
        auto a = noise (2, 3000), b = noise (2, 3000);
        render (*given, a, 512);
        render (*played, b, 512);
        EXPECT_TRUE (sameSamples (a, b)) << c.what;
    }
}

//==============================================================================
TEST (MorphEQEngine, JumpPlaysNewValuesAtOnce)
{
    auto engine = makePreparedEngine (48000.0);
    publishBands (*engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
    auto warmup = noise (2, 512, 3);
    // The warm-up leaves non-zero filter memories behind, so the jump happens on a running filter.
    render (*engine, warmup, 512);

    publishBands (*engine, { peak (2000.0f, 3.0f, 12.0f) }, true);
    auto input = noise (2, 512, 4);
    auto output = input;
    render (*engine, output, 512);

    // A jump leaves no ramp running: the band is already at its target after one block.
    EXPECT_FALSE (playingBand (*engine, 0).isSmoothing());
    EXPECT_EQ (playingBand (*engine, 0).gainDb.getCurrentValue(), 12.0f);

    // The same samples through a filter that always had the new coefficients,
    // started from the memories the engine had: the difference dies out fast,
    // and from the first sample the new gain is what plays.
    auto reference = input;
    StereoBiquad filter;
    filter.coefficients = makeBandCoefficients (48000.0, 2000.0f, 3.0f, 12.0f);
    float* left[] { reference.getWritePointer (0) };
    filter.process (left, 1, 512);
    // Only the last quarter is compared, after the effect of different starting memories has
    // decayed below 1e-5.
    for (int i = 384; i < 512; ++i)
        ASSERT_NEAR (output.getSample (0, i), reference.getSample (0, i), 1e-5f) << i;
}

TEST (MorphEQEngine, GlideReachesItsTargetInExactlyTheRampLength)
{
    struct Case { double rate; int blockSize; int rampLength; int oversampling; };
    const Case cases[] {
        { 48000.0, 512, 2400, 0 },
        { 44100.0, 512, 2205, 0 },
        { 48000.0, 1, 2400, 0 },
        { 48000.0, 10, 2400, 0 },
        { 48000.0, 10, 2400, 1 },
    };
    for (const auto& c : cases)
    {
        auto engine = makePreparedEngine (c.rate, 2, 512, c.oversampling);
        publishBands (*engine, { peak (100.0f, 1.0f, 0.0f) }, true);
        // Frequency, Q and gain all change, so all three ramps run together.
        publishBands (*engine, { peak (1600.0f, 4.0f, 12.0f) }, false);

        // rampLength − 1 samples must leave the ramp one step short and the single sample after
        // must finish it; 2400 is 50 ms at 48 kHz and 2205 at 44.1 kHz.
        auto buffer = noise (2, c.rampLength - 1);
        render (*engine, buffer, c.blockSize);
        const auto& before = playingBand (*engine, 0);
        EXPECT_TRUE (before.isSmoothing()) << c.rate << "/" << c.blockSize;
        EXPECT_LT (before.gainDb.getCurrentValue(), 12.0f);
        EXPECT_LT (before.freq.getCurrentValue(), 1600.0f);

        auto last = noise (2, 1);
        render (*engine, last, 1);
        const auto& after = playingBand (*engine, 0);
        EXPECT_FALSE (after.isSmoothing()) << c.rate << "/" << c.blockSize;
        EXPECT_EQ (after.gainDb.getCurrentValue(), 12.0f);
        EXPECT_EQ (after.q.getCurrentValue(), 4.0f);
        EXPECT_EQ (after.freq.getCurrentValue(), 1600.0f);
    }
}

TEST (MorphEQEngine, RampsAdvanceByWholeBlocksInSubBlocksOfEight)
{
    for (const int oversampling : { 0, 2 })
    {
        auto engine = makePreparedEngine (48000.0, 2, 512, oversampling);
        publishBands (*engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
        publishBands (*engine, { peak (1000.0f, 1.0f, 24.0f) }, false);

        auto block = noise (2, 10);
        render (*engine, block, 10);
        // Gain ramps linearly: 10 samples of a 2400-sample ramp to 24 dB reach 24 × 10 / 2400 =
        // 0.1 dB, the same at oversampling choice 2, so the ramp counts base-rate samples.
        EXPECT_NEAR (playingBand (*engine, 0).gainDb.getCurrentValue(), 24.0f * 10.0f / 2400.0f, 1e-5f) << oversampling;
    }
}

TEST (MorphEQEngine, TenSampleBlockPlaysAsSubBlocksOfEightAndTwo)
{
    auto engine = makePreparedEngine (48000.0);
    publishBands (*engine, { peak (1000.0f, 1.0f, 12.0f) }, true);
    publishBands (*engine, { peak (2000.0f, 1.0f, 12.0f) }, false);
    const auto input = noise (1, 10);
    juce::AudioBuffer<float> output (2, 10);
    output.clear();
    output.copyFrom (0, 0, input, 0, 0, 10);
    render (*engine, output, 10);

    // The same ramp, held for 8 samples at its value after 8 steps, then for
    // 2 at its value after 10.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> freq (1000.0f);
    // Frequency glides on a multiplicative ramp, unlike gain, over the same 2400 samples.
    freq.reset (2400);
    freq.setTargetValue (2000.0f);
    // skip returns the value after those steps, the frequency whose coefficients each sub-block
    // plays with.
    const float afterEight = freq.skip (8);
    const float afterTen = freq.skip (2);

    auto reference = input;
    StereoBiquad filter;
    filter.coefficients = makeBandCoefficients (48000.0, afterEight, 1.0f, 12.0f);
    float* first[] { reference.getWritePointer (0) };
    filter.process (first, 1, 8);
    filter.coefficients = makeBandCoefficients (48000.0, afterTen, 1.0f, 12.0f);
    float* second[] { reference.getWritePointer (0) + 8 };
    filter.process (second, 1, 2);

    // Exact equality: the engine must compute the same coefficients and run the same arithmetic as
    // this reference.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (output.getSample (0, i), reference.getSample (0, i)) << i;
}

TEST (MorphEQEngine, SecondGlideStartsWhereTheFirstHadGot)
{
    auto engine = makePreparedEngine (48000.0);
    publishBands (*engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
    publishBands (*engine, { peak (1000.0f, 1.0f, 12.0f) }, false);
    auto tenMs = noise (2, 480);
    render (*engine, tenMs, 480);
    const float reached = playingBand (*engine, 0).gainDb.getCurrentValue();
    // 480 samples of a 2400-sample ramp to 12 dB is a fifth of the way, 2.4 dB.
    EXPECT_NEAR (reached, 2.4f, 1e-4f);

    publishBands (*engine, { peak (1000.0f, 1.0f, -12.0f) }, false);
    auto eight = noise (2, 8);
    render (*engine, eight, 8);
    // The new glide starts from 2.4 dB, not from 0 or the old target: after 8 samples it is 2.4 −
    // 14.4 × 8 / 2400 = 2.352 dB.
    EXPECT_NEAR (playingBand (*engine, 0).gainDb.getCurrentValue(), reached + (-12.0f - reached) * 8.0f / 2400.0f, 1e-4f);

    auto rest = noise (2, 2400 - 8);
    // The remaining 2392 samples complete the new full-length ramp.
    render (*engine, rest, 512);
    EXPECT_FALSE (playingBand (*engine, 0).isSmoothing());
    EXPECT_EQ (playingBand (*engine, 0).gainDb.getCurrentValue(), -12.0f);
}

TEST (MorphEQEngine, JumpIsNotLostBehindAGlideBeforeTheNextBlock)
{
    auto engine = makePreparedEngine (48000.0);
    publishBands (*engine, { peak (1000.0f, 1.0f, -6.0f) }, true);
    auto first = noise (2, 64);
    render (*engine, first, 64);

    publishBands (*engine, { peak (4000.0f, 1.0f, 6.0f) }, true);   // preset switch
    publishBands (*engine, { peak (4000.0f, 1.0f, 12.0f) }, false); // then a parameter glide
    auto block = noise (2, 8);
    render (*engine, block, 8);

    const auto& band = playingBand (*engine, 0);
    // Frequency is exactly 4000 Hz, so the jump was applied first; the glide then moves gain only
    // from 6 toward 12, reaching 6.02 dB after 8 samples.
    EXPECT_EQ (band.freq.getCurrentValue(), 4000.0f);
    EXPECT_NEAR (band.gainDb.getCurrentValue(), 6.0f + 6.0f * 8.0f / 2400.0f, 1e-5f);
    EXPECT_EQ (band.gainDb.getTargetValue(), 12.0f);
}

TEST (MorphEQEngine, BeforePreparationGlidesTakeEffectAtOnce)
{
    MorphEQEngine engine;
    // Both the jump and the glide are published before prepare, and both must be in place once
    // prepare runs, with no ramp left.
    publishBands (engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
    publishBands (engine, { peak (2000.0f, 1.0f, 5.0f) }, false);
    engine.prepare ({ 48000.0, 512, 2 });
    const auto& band = playingBand (engine, 0);
    EXPECT_FALSE (band.isSmoothing());
    EXPECT_EQ (band.gainDb.getCurrentValue(), 5.0f);
    EXPECT_EQ (engine.numBands.load(), 1);
}

TEST (MorphEQEngine, BlockSizeDoesNotChangeStaticBands)
{
    for (const int oversampling : { 0, 1 })
    {
        std::unique_ptr<MorphEQEngine> engines[3];
        juce::AudioBuffer<float> outputs[3];
        const int blockSizes[] { 512, 10, 1 };
        for (int k = 0; k < 3; ++k)
        {
            engines[k] = makePreparedEngine (48000.0, 2, 512, oversampling);
            publishBands (*engines[k], { peak (300.0f, 2.0f, 8.0f), peak (3000.0f, 0.7f, -5.0f) }, true);
            outputs[k] = noise (2, 1500);
            render (*engines[k], outputs[k], blockSizes[k]);
        }
        if (oversampling == 0)
        {
            // Same arithmetic in any grouping.
            EXPECT_TRUE (sameSamples (outputs[0], outputs[1]));
            EXPECT_TRUE (sameSamples (outputs[0], outputs[2]));
        }
        else
        {
            // With oversampling on, the outputs need only agree within 1e-4, checked on channel 1.
            for (int k = 1; k < 3; ++k)
                for (int i = 0; i < 1500; ++i)
                    ASSERT_NEAR (outputs[k].getSample (1, i), outputs[0].getSample (1, i), 1e-4f) << blockSizes[k];
        }
    }
}

TEST (MorphEQEngine, MonoPreparationProcessesOnlyChannelZero)
{
    auto engine = makePreparedEngine (48000.0, 1);
    publishBands (*engine, { peak (1000.0f, 1.0f, 12.0f) }, true);
    const auto input = sine (2, 4800, 1000.0, 48000.0, 0.25f);
    auto output = input;
    render (*engine, output, 480);

    // Channel 1 must pass bit for bit when the engine was prepared for one channel, while channel
    // 0 gets the 12 dB band.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));
    EXPECT_NEAR (juce::Decibels::gainToDecibels (toneAmplitude (output.getReadPointer (0), 2400, 2400, 1000.0, 48000.0) / 0.25),
                 12.0, 0.1);
}

TEST (MorphEQEngine, NoBandsLeaveTheSignalAlone)
{
    auto engine = makePreparedEngine (48000.0, 2, 512, 0);
    const auto input = noise (2, 512);
    auto output = input;
    render (*engine, output, 512);
    // With no bands published the output must equal the input exactly.
    EXPECT_TRUE (sameSamples (input, output));
}

//==============================================================================
double impulseCentre (MorphEQEngine& engine, int at, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, at, 1.0f);
    buffer.setSample (1, at, 1.0f);
    render (engine, buffer, 512);

    // The centroid, sum of i·x[i] over sum of x[i], of a 0 dB band's impulse response sits at the
    // impulse position plus the delay, fractional delays included.
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        moment += i * (double) buffer.getSample (0, i);
        sum += buffer.getSample (0, i);
    }
    return moment / sum;
}

TEST (MorphEQEngine, MeasuredDelayEqualsReportedLatency)
{
   #if VORQ_EDITION_PRO
    const int choices[] { 0, 1, 2, 3, 4 };
   #else
    const int choices[] { 0, 4 };  // held at Off
   #endif
    for (const int choice : choices)
    {
        auto engine = makePreparedEngine (48000.0, 2, 512, choice);
        publishBands (*engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
        const float latency = engine->getLatencyInSamples();
        // The free edition reports no latency whatever choice was asked for.
        if (choice == 0 || ! VORQ_EDITION_PRO)
            EXPECT_EQ (latency, 0.0f);
        else
            EXPECT_GT (latency, 0.0f);

        // The impulse response of the linear-phase half-band chain is centred
        // on its delay; try both phases of the 2x grid.
        for (const int at : { 1000, 1001 })
            EXPECT_NEAR (impulseCentre (*engine, at, 4096) - at, latency, 0.05) << "choice " << choice << " at " << at;
    }
}

TEST (MorphEQEngine, OversamplingChoiceTakesEffectOnTheNextBlock)
{
    // Starts at choice 1 with a block already played, so the switch happens on a running
    // oversampler.
    auto engine = makePreparedEngine (48000.0, 2, 512, 1);
    publishBands (*engine, { peak (1000.0f, 1.0f, 0.0f) }, true);
    auto warm = noise (2, 512);
    render (*engine, warm, 512);

    engine->setOversamplingIndex (0);
    EXPECT_EQ (engine->getLatencyInSamples(), 0.0f);
    const double centre = impulseCentre (*engine, 100, 512);
    // A centre at 100 within 1e-3 shows the old choice's delay is gone in the very next block.
    EXPECT_NEAR (centre, 100.0, 1e-3);
}

#if VORQ_EDITION_PRO
TEST (MorphEQEngine, SaturationFollowsEffectiveDrive)
{
    struct Case { const char* what; float bandDrive, globalDrive; bool saturates; };
    // Effective drive is band drive times global drive: 0.009 × 0.1 = 0.0009 leaves the output
    // identical to a plain band, 0.02 × 0.1 = 0.002 changes it, and a zero in either factor
    // switches saturation off.
    const Case cases[] {
        { "effective 0.0009 leaves the signal", 0.009f, 0.1f, false },
        { "effective 0.002 saturates", 0.02f, 0.1f, true },
        { "band drive 0 switches it off", 0.0f, 3.0f, false },
        { "global drive 0 switches it off", 1.0f, 0.0f, false },
    };
    for (const int oversampling : { 0, 1 })
        for (const auto& c : cases)
        {
            auto saturated = makePreparedEngine (48000.0, 2, 512, oversampling);
            auto clean = makePreparedEngine (48000.0, 2, 512, oversampling);
            auto band = peak (1000.0f, 1.0f, 3.0f, c.bandDrive);
            band.satTypeA = band.satTypeB = SaturationType::tanh;
            saturated->setDriveAmount (c.globalDrive);
            publishBands (*saturated, { band }, true);
            publishBands (*clean, { peak (1000.0f, 1.0f, 3.0f) }, true);
            auto a = noise (2, 1024), b = noise (2, 1024);
            render (*saturated, a, 512);
            render (*clean, b, 512);
            EXPECT_EQ (! sameSamples (a, b), c.saturates) << c.what << ", oversampling " << oversampling;
        }
}

// The saturation stage runs at the raised rate but its drive and mix ramps advance at the base
// rate, so a glide takes its 50 ms at every oversampling factor. DC through a neutral band shows
// the stage sample by sample, delayed by the oversampler's latency: each 8 samples play the ramp
// value it has reached at their end.
TEST (MorphEQEngine, SaturationRampsGlideAtTheBaseRateAtEveryOversamplingFactor)
{
    constexpr double rate = 48000.0;
    constexpr int rampLength = 2400, blockSize = 512;
    constexpr float level = 0.5f;
    struct Case { const char* what; float driveFrom, driveTo, mixFrom, mixTo; };
    const Case cases[] {
        { "drive glides", 0.2f, 1.0f, 0.0f, 0.0f },
        { "mix glides", 0.6f, 0.6f, 0.0f, 1.0f },
    };
    // A 0 dB band keeps the filter neutral, so only the saturation stage shapes the DC.
    const auto band = [] (float drive, float mix)
    {
        auto b = peak (1000.0f, 1.0f, 0.0f, drive);
        b.satMix = mix;
        b.satTypeA = SaturationType::none;
        b.satTypeB = SaturationType::hardclip;
        return b;
    };
    const auto constant = [] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (1, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), level, numSamples);
        return buffer;
    };

    for (const int oversampling : { 0, 1, 2, 3, 4 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", oversampling choice " + juce::String (oversampling));
            auto engine = makePreparedEngine (rate, 1, blockSize, oversampling);
            engine->setDriveAmount (1.0f);
            publishBands (*engine, { band (c.driveFrom, c.mixFrom) }, true);
            auto settled = constant (4 * blockSize);
            // Four blocks of DC settle the filter and oversampler, so the last sample is the
            // steady output at the start values.
            render (*engine, settled, blockSize);

            publishBands (*engine, { band (c.driveTo, c.mixTo) }, false);
            const int latency = juce::roundToInt (engine->getLatencyInSamples());
            // Long enough for the whole ramp, the oversampler's delay and one further block after
            // the ramp ends.
            auto glide = constant (rampLength + latency + blockSize);
            render (*engine, glide, blockSize);

            const auto stage = [&c] (float progress)
            {
                float y = level;
                applySaturationStage (&y, 1, c.driveFrom + (c.driveTo - c.driveFrom) * progress,
                                      c.mixFrom + (c.mixTo - c.mixFrom) * progress, SaturationType::none,
                                      SaturationType::hardclip);
                return y;
            };
            // The half-band chains pass DC within their ripple, not exactly.
            const float dcGain = settled.getSample (0, settled.getNumSamples() - 1) / stage (0.0f);

            float worst = 0.0f;
            int worstAt = 0;
            for (int t = 0; t < rampLength + blockSize; ++t)
            {
                // Progress steps by sub-block: samples 0–7 expect 8/2400, samples 2392–2399 expect
                // 1, and later samples stay at 1.
                const float progress = (float) std::min ((t / 8 + 1) * 8, rampLength) / (float) rampLength;
                // The output at t + latency is divided by the DC gain before it is compared with
                // the stage applied to one sample directly.
                const float error = std::abs (glide.getSample (0, t + latency) / dcGain - stage (progress));
                if (error > worst)
                {
                    worst = error;
                    worstAt = t;
                }
            }
            EXPECT_LT (worst, 0.02f) << "at sample " << worstAt << " of the glide";
        }
}
#else
TEST (MorphEQEngine, FreeEditionHoldsDriveAndOversamplingAtZero)
{
    MorphEQEngine engine;
    // In this edition the setters are ignored: drive stays 0 and the oversampling index stays 0.
    EXPECT_EQ (engine.driveAmount.load(), 0.0f);
    EXPECT_EQ (engine.oversamplingIndex.load(), 0);
    engine.setDriveAmount (3.0f);
    engine.setOversamplingIndex (4);
    EXPECT_EQ (engine.driveAmount.load(), 0.0f);
    EXPECT_EQ (engine.oversamplingIndex.load(), 0);

    // A driven tanh band sounds exactly like the plain filter.
    auto driven = makePreparedEngine (48000.0);
    auto plain = makePreparedEngine (48000.0);
    auto band = peak (1000.0f, 1.0f, 3.0f, 2.0f);
    band.satTypeA = band.satTypeB = SaturationType::tanh;
    publishBands (*driven, { band }, true);
    publishBands (*plain, { peak (1000.0f, 1.0f, 3.0f) }, true);
    auto a = noise (2, 1024), b = noise (2, 1024);
    render (*driven, a, 512);
    render (*plain, b, 512);
    EXPECT_TRUE (sameSamples (a, b));
    EXPECT_EQ (driven->getLatencyInSamples(), 0.0f);
}
#endif

//==============================================================================
TEST (MorphEQEngine, BadBandValuesNeverReachTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; BandTarget band; };
    // Each bad band is published twice, as a jump and as a glide, at three oversampling choices,
    // with global drive 3 so the drive path takes part.
    const Case cases[] {
        { "NaN everywhere", BandTarget { nan, nan, nan, nan, nan } },
        { "infinities", BandTarget { inf, inf, inf, inf, inf } },
        { "negative infinities", BandTarget { -inf, -inf, -inf, -inf, -inf } },
        { "Q 0", peak (1000.0f, 0.0f, 12.0f) },
        { "frequency 0", peak (0.0f, 1.0f, 12.0f) },
        { "frequency above Nyquist", peak (40000.0f, 1.0f, 12.0f) },
        { "huge drive", peak (1000.0f, 1.0f, 12.0f, 1.0e30f) },
    };
    for (const int oversampling : { 0, 1, 4 })
        for (const auto& c : cases)
            for (const bool immediate : { true, false })
            {
                auto engine = makePreparedEngine (44100.0, 2, 512, oversampling);
                engine->setDriveAmount (3.0f);
                publishBands (*engine, { peak (500.0f, 1.0f, 3.0f) }, true);
                publishBands (*engine, { c.band, c.band }, immediate);
                auto buffer = noise (2, 4096);
                render (*engine, buffer, 512);
                EXPECT_TRUE (allFinite (buffer)) << c.what << ", oversampling " << oversampling;

                // And it can glide away again to a usable band.
                publishBands (*engine, { peak (2000.0f, 1.0f, -3.0f) }, false);
                // After 4096 samples, past the ramp, frequency must be exactly 2000 Hz, so the bad
                // values did not leave the ramp stuck.
                auto after = noise (2, 4096);
                render (*engine, after, 512);
                EXPECT_TRUE (allFinite (after)) << c.what;
                EXPECT_EQ (playingBand (*engine, 0).freq.getCurrentValue(), 2000.0f) << c.what;
            }
}

TEST (MorphEQEngine, MoreBandsThanTheTableHoldsPlayTheFirst24)
{
    auto engine = makePreparedEngine (48000.0);
    auto writer = engine->beginBandUpdate();
    writer.setNumBands (30);
    for (int i = 0; i < 30; ++i)
        writer.setBand (i, peak (100.0f + 100.0f * (float) i, 1.0f, 24.0f));
    writer.publish (true);
    auto buffer = noise (2, 2048);
    render (*engine, buffer, 512);
    // Thirty bands are written, and numBands reports 24.
    EXPECT_EQ (engine->numBands.load(), 24);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (MorphEQEngine, RecoversFromNonFiniteInputWithinOneBlock)
{
    const float poison[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (const int oversampling : { 0, 1 })
        for (const float bad : poison)
        {
            auto engine = makePreparedEngine (48000.0, 2, 512, oversampling);
            auto fresh = makePreparedEngine (48000.0, 2, 512, oversampling);
            for (auto* e : { engine.get(), fresh.get() })
                publishBands (*e, { peak (200.0f, 4.0f, 12.0f), peak (5000.0f, 1.0f, -6.0f) }, true);

            auto poisoned = noise (2, 512);
            // One bad sample in channel 0 at index 100 is enough to poison the filter memories.
            poisoned.setSample (0, 100, bad);
            render (*engine, poisoned, 512);
            // The poisoned block itself must come out finite.
            EXPECT_TRUE (allFinite (poisoned)) << "the poisoned block is silenced";

            // From the next block on it plays exactly as an engine that never saw it.
            auto next = noise (2, 2048, 9);
            auto reference = next;
            render (*engine, next, 512);
            render (*fresh, reference, 512);
            // Bit-identical output from the next block on means the filter memories and
            // oversampler state were fully reset, not just the bad sample removed.
            EXPECT_TRUE (sameSamples (next, reference)) << "oversampling " << oversampling;
        }
}

TEST (MorphEQEngine, GainsStackedPastTheFloatRangeStayFinite)
{
    auto engine = makePreparedEngine (48000.0);
    // 24 bands of 102.4 dB at one frequency stack to 2457.6 dB, far beyond float's largest value
    // of about 770 dB, and the output must still be finite.
    std::vector<BandTarget> bands (24, peak (1000.0f, 0.5f, 102.4f));
    publishBands (*engine, bands, true);
    auto buffer = sine (2, 4096, 1000.0, 48000.0, 1.0f);
    render (*engine, buffer, 512);
    EXPECT_TRUE (allFinite (buffer));
}

} // namespace
