#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

constexpr double rate = 48000.0;

struct AudioChain : ::testing::Test
{
    VorqAudioProcessorWrapper processor;

    void prepare (int blockSize = 512)
    {
        processor.prepareToPlay (rate, blockSize);
        processor.getAndClearBackendLogs();
    }
};

TEST_F (AudioChain, BypassReturnsTheInputBitExactlyAndFreezesTheMeters)
{
    prepare();
    auto loud = sine (2, 4096, 440.0, rate, 2.0f);
    render (processor, loud, 512);
    ASSERT_TRUE (processor.limiterActive.load());
    VorqAudioProcessor::SpectrumLevels inputBefore, outputBefore, inputAfter, outputAfter;
    ASSERT_TRUE (processor.readSpectra (inputBefore, outputBefore, VorqAudioProcessor::SpectrumRead::tryOnce));
    ASSERT_GT (*std::max_element (outputBefore.begin(), outputBefore.end()), -90.0f);

    setPlain (processor, ParamIDs::bypass, 1.0f);
    auto quiet = sine (2, 4096, 1000.0, rate, 0.1f);
    const auto original = quiet;
    render (processor, quiet, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            ASSERT_EQ (quiet.getSample (ch, i), original.getSample (ch, i));
    EXPECT_TRUE (processor.limiterActive.load());
    ASSERT_TRUE (processor.readSpectra (inputAfter, outputAfter, VorqAudioProcessor::SpectrumRead::wait));
    EXPECT_EQ (inputAfter, inputBefore);
    EXPECT_EQ (outputAfter, outputBefore);
}

TEST_F (AudioChain, NeutralDeltaNullsWithoutOversampling)
{
    makeNeutral (processor);
    setPlain (processor, ParamIDs::delta, 1.0f);
    prepare();
    auto signal = sine (2, 48000, 997.0, rate, 0.5f);
    render (processor, signal, 480);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (toDb (rms (signal, ch, 4800, 43200)), -100.0) << ch;
}

// Delta matches the processed level to the dry one before subtracting, so a
// change of level alone must cancel; with the ratio the wrong way round a +6 dB
// output would leave three quarters of the signal standing.
TEST_F (AudioChain, DeltaCancelsAChangeOfLevelAlone)
{
    struct Case { float inputGainDb, outputGainDb; };
    for (const auto& c : { Case { 0.0f, 6.0f }, Case { -9.0f, 0.0f }, Case { 4.0f, -12.0f } })
    {
        VorqAudioProcessorWrapper p;
        makeNeutral (p);
        setPlain (p, ParamIDs::inputGain, c.inputGainDb);
        setPlain (p, ParamIDs::outputGain, c.outputGainDb);
        setPlain (p, ParamIDs::delta, 1.0f);
        p.prepareToPlay (rate, 480);
        auto signal = sine (2, 48000, 997.0, rate, 0.25f);
        render (p, signal, 480);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (toDb (rms (signal, ch, 4800, 43200)), -100.0)
                << "input " << c.inputGainDb << " dB, output " << c.outputGainDb << " dB, channel " << ch;
    }
}

// At 99.9 % the dry path is not used at all: the output is the fully processed
// signal, bit for bit; at 99.8 % it is mixed in.
TEST_F (AudioChain, MixAtNinetyNinePointNineIsExactlyTheProcessedSignal)
{
    const auto playedAt = [] (float mix)
    {
        VorqAudioProcessorWrapper p;
        setPlain (p, ParamIDs::oversamplingFactor, 0.0f);
        setPlain (p, ParamIDs::mix, mix);
        p.prepareToPlay (rate, 256);
        auto signal = sine (2, 9600, 331.0, rate, 0.4f);
        render (p, signal, 256);
        return signal;
    };
    const auto full = playedAt (100.0f), almost = playedAt (99.9f), less = playedAt (99.8f);
    bool lessDiffers = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < full.getNumSamples(); ++i)
        {
            ASSERT_EQ (almost.getSample (ch, i), full.getSample (ch, i)) << ch << " " << i;
            lessDiffers = lessDiffers || less.getSample (ch, i) != full.getSample (ch, i);
        }
    EXPECT_TRUE (lessDiffers);
}

// The flag says whether the block's peak went over the threshold: a peak of
// exactly 0.966 passes unchanged and leaves it down, the next float up raises it.
TEST_F (AudioChain, LimiterFlagAtExactlyTheThreshold)
{
    makeNeutral (processor);
    prepare (64);
    struct Case { float peak; bool flagged; };
    const float above = std::nextafter (SoftLimiter::threshold, 2.0f);
    for (const auto& c : { Case { SoftLimiter::threshold, false }, Case { above, true }, Case { SoftLimiter::threshold, false } })
    {
        juce::AudioBuffer<float> block (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                block.setSample (ch, i, 0.5f * (float) std::sin (0.2 * i));
        block.setSample (1, 17, c.peak);
        const auto original = block;
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        EXPECT_EQ (processor.limiterActive.load(), c.flagged) << c.peak;
        if (! c.flagged)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i)) << ch << " " << i;
        else
            EXPECT_LE (block.getSample (1, 17), c.peak);
    }
}

TEST_F (AudioChain, MixZeroReturnsTheInputDelayedByTheLatency)
{
    setPlain (processor, ParamIDs::mix, 0.0f);
    prepare();
    const int delay = processor.dryDelayTarget.load();
    EXPECT_EQ (delay, processor.getLatencySamples());

    auto signal = sine (2, 8192, 331.0, rate, 0.5f);
    const auto original = signal;
    render (processor, signal, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = delay; i < signal.getNumSamples(); ++i)
            ASSERT_NEAR (signal.getSample (ch, i), original.getSample (ch, i - delay), 1e-6f) << ch << " " << i;
}

TEST_F (AudioChain, LimiterBendsLoudSignalsAndFlagsThem)
{
    makeNeutral (processor);
    prepare();
    struct Case { float amplitude; bool flagged; };
    for (const auto& c : { Case { 1.9952623f, true }, Case { 0.5011872f, false } })
    {
        auto signal = sine (2, 9600, 1000.0, rate, c.amplitude);
        render (processor, signal, 480);
        EXPECT_LE (signal.getMagnitude (0, signal.getNumSamples()), 1.0f) << c.amplitude;
        EXPECT_EQ (processor.limiterActive.load(), c.flagged) << c.amplitude;
    }
}

TEST (SoftLimiter, CurveValues)
{
    const float k = SoftLimiter::knee();
    EXPECT_FLOAT_EQ (k, 0.0339999795f);
    struct Case { float in, out; };
    const Case cases[] {
        { 0.966f, 0.966f }, { -0.5f, -0.5f }, { 2.0f, 1.0f }, { -2.0f, -1.0f }, { 1000.0f, 1.0f },
        { 0.97f, 0.966f + k * std::tanh (0.004f / k) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoftLimiter::limitSample (c.in), c.out) << c.in;
    EXPECT_LT (SoftLimiter::limitSample (0.97f), 0.97f);
}

TEST_F (AudioChain, CutFilterSlopes)
{
    // Two octaves below a 1 kHz high-pass cut-off: 6 dB/oct per order.
    struct Case { int slope; double expectedDb; double tolerance; };
    const Case cases[] { { 0, -12.3, 0.5 }, { 1, -24.1, 0.7 }, { 2, -48.2, 1.5 }, { 3, -96.4, 3.0 } };
    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper p;
        makeNeutral (p);
        setPlain (p, ParamIDs::highpassEnabled, 1.0f);
        setPlain (p, ParamIDs::highpassFreq, 1000.0f);
        setPlain (p, ParamIDs::highpassSlope, (float) c.slope);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (cutFilterStagesInUse (c.slope), c.slope == 3 ? 4 : (c.slope == 2 ? 2 : 1));
        auto signal = sine (2, 48000, 250.0, rate, 0.5f);
        render (p, signal, 512);
        const double gainDb = toDb (rms (signal, 0, 24000, 24000) / (0.5 / std::sqrt (2.0)));
        EXPECT_NEAR (gainDb, c.expectedDb, c.tolerance) << "slope " << c.slope;
    }
}

// A host that prepares again at another rate must hear each cut filter where
// it is set: coefficients built for the first rate put a 1 kHz cut-off at
// 2.2 kHz when the rate goes from 44.1 to 96 kHz. Measured an octave into the
// stop band, where a shifted cut-off moves the level by many dB, against a
// processor prepared once at the second rate.
TEST_F (AudioChain, CutFiltersSitAtTheirFrequencyAfterTheHostPreparesAgainAtAnotherRate)
{
    struct Case { const char* what; bool highpass; int slope; double firstRate, secondRate; };
    const Case cases[] {
        { "high-pass, one first-order stage, to a higher rate", true, 0, 44100.0, 96000.0 },
        { "high-pass, two biquads, to a lower rate", true, 2, 96000.0, 44100.0 },
        { "low-pass, one biquad, to a higher rate", false, 1, 48000.0, 192000.0 },
        { "low-pass, four biquads, to a lower rate", false, 3, 96000.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const auto levelAt = [&c] (VorqAudioProcessor& p, double sampleRate)
        {
            const double frequency = c.highpass ? 500.0 : 4000.0;
            auto signal = sine (2, (int) sampleRate, frequency, sampleRate, 0.5f);
            render (p, signal, 512);
            const int half = signal.getNumSamples() / 2;
            return toDb (rms (signal, 0, half, half) / (0.5 / std::sqrt (2.0)));
        };
        const auto configured = [&c] (VorqAudioProcessor& p)
        {
            makeNeutral (p);
            setPlain (p, c.highpass ? ParamIDs::highpassEnabled : ParamIDs::lowpassEnabled, 1.0f);
            setPlain (p, c.highpass ? ParamIDs::highpassFreq : ParamIDs::lowpassFreq, c.highpass ? 1000.0f : 2000.0f);
            setPlain (p, c.highpass ? ParamIDs::highpassSlope : ParamIDs::lowpassSlope, (float) c.slope);
        };

        VorqAudioProcessorWrapper preparedTwice;
        configured (preparedTwice);
        preparedTwice.prepareToPlay (c.firstRate, 512);
        levelAt (preparedTwice, c.firstRate);
        preparedTwice.prepareToPlay (c.secondRate, 512);

        VorqAudioProcessorWrapper preparedOnce;
        configured (preparedOnce);
        preparedOnce.prepareToPlay (c.secondRate, 512);

        const auto expected = levelAt (preparedOnce, c.secondRate);
        EXPECT_LT (expected, -5.0) << c.what << ": the probe lies in the stop band";
        EXPECT_NEAR (levelAt (preparedTwice, c.secondRate), expected, 0.05) << c.what;
    }
}

TEST_F (AudioChain, CutoffIsLimitedBelowNyquist)
{
    makeNeutral (processor);
    setPlain (processor, ParamIDs::lowpassEnabled, 1.0f);
    setPlain (processor, ParamIDs::lowpassFreq, 20000.0f);
    processor.prepareToPlay (22050.0, 256);
    auto signal = sine (2, 22050, 1000.0, 22050.0, 0.5f);
    render (processor, signal, 256);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (signal.getSample (0, i)));
    EXPECT_NEAR (toDb (rms (signal, 0, 11025, 11025) / (0.5 / std::sqrt (2.0))), 0.0, 0.5);
}

TEST_F (AudioChain, InputGainRampsLinearlyOver50ms)
{
    makeNeutral (processor);
    prepare (64);
    setPlain (processor, ParamIDs::inputGain, -24.0f);
    juce::AudioBuffer<float> ones (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 0.25f, ones.getNumSamples());
    render (processor, ones, 64);
    const float target = 0.25f * std::pow (10.0f, -1.2f);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (ones.getSample (ch, 2399), target, 1e-5f);
        EXPECT_NEAR (ones.getSample (ch, 4799), target, 1e-5f);
        EXPECT_GT (ones.getSample (ch, 1200), target + 0.05f);
    }
    for (int i = 0; i < ones.getNumSamples(); ++i)
        ASSERT_EQ (ones.getSample (0, i), ones.getSample (1, i)) << i;
}

// Preparing again (at the same or another rate and block size) cuts both gain
// ramps short at the parameters' current values, also while they glide or
// when the values changed after the last block: with Input at -6 dB and
// Output at +4 dB the output lies 2 dB below the input from the first sample
// after it. Input and Output lie apart, so a ramp restarted at the other one's
// value, at the default or where it was is heard. A change afterwards glides
// for 50 ms at the new rate.
TEST_F (AudioChain, GainsPlayAtTheirParameterValuesFromTheFirstSampleAfterTheHostPreparesAgain)
{
    enum class GainsSet { beforeFirstPreparation, whileGliding, afterTheLastBlock };
    struct Case { const char* what; double rate; int blockSize; GainsSet set; };
    const Case cases[] {
        { "the same rate and block size", 48000.0, 512, GainsSet::beforeFirstPreparation },
        { "a lower rate, smaller blocks", 44100.0, 128, GainsSet::beforeFirstPreparation },
        { "a higher rate, larger blocks", 96000.0, 1024, GainsSet::beforeFirstPreparation },
        { "both ramps still gliding when prepared again", 44100.0, 256, GainsSet::whileGliding },
        { "both gains set after the last block", 96000.0, 512, GainsSet::afterTheLastBlock },
    };
    const float inputGain = gainFromDecibels (-6.0f);
    const auto constant = [] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, numSamples);
        return buffer;
    };
    const auto setGains = [] (VorqAudioProcessor& p)
    {
        setPlain (p, ParamIDs::inputGain, -6.0f);
        setPlain (p, ParamIDs::outputGain, 4.0f);
    };

    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper p;
        makeNeutral (p);
        if (c.set == GainsSet::beforeFirstPreparation)
            setGains (p);
        p.prepareToPlay (rate, 512);
        auto first = constant (4800);
        render (p, first, 512);
        if (c.set != GainsSet::beforeFirstPreparation)
            setGains (p);
        if (c.set == GainsSet::whileGliding)
        {
            auto glide = constant (480);   // 10 ms of a 50 ms glide
            render (p, glide, 480);
        }

        p.prepareToPlay (c.rate, c.blockSize);
        auto played = constant ((int) (c.rate / 10.0));
        render (p, played, c.blockSize);
        const float expected = 0.25f * inputGain * gainFromDecibels (4.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
                ASSERT_NEAR (played.getSample (ch, i), expected, 1e-5f) << c.what << ", channel " << ch << ", sample " << i;

        setPlain (p, ParamIDs::outputGain, -8.0f);
        auto changed = constant ((int) (c.rate / 10.0));
        render (p, changed, c.blockSize);
        const auto steps = (int) std::floor (0.05 * c.rate);
        const float target = 0.25f * inputGain * gainFromDecibels (-8.0f);
        EXPECT_NEAR (changed.getSample (0, steps / 2 - 1), 0.5f * (expected + target), 1e-4f) << c.what << ": half the glide";
        EXPECT_GT (changed.getSample (0, steps - 2), target) << c.what << ": the glide's last step";
        EXPECT_NEAR (changed.getSample (0, steps - 1), target, 1e-5f) << c.what << ": the glide's end";
    }
}

// A host may hand over a block longer than it announced. With the dry path in
// use (Mix below 100 %, or Delta), such a block must neither write past what
// was prepared nor allocate on the audio thread, and plays as announced blocks
// do: neutral bands with Output at +6 dB give 1.5 times the input at Mix 50 %,
// Delta of them nulls, and at Mix 0 % the output is the input delayed by the
// latency to the sample, within blocks as across them.
TEST_F (AudioChain, BlocksLongerThanAnnouncedPlayTheDryPathRight)
{
    struct Case { const char* what; float mix; bool delta; float oversampling, outputGainDb; };
    const Case cases[] {
        { "Mix 50 %", 50.0f, false, 0.0f, 6.0f },
        { "Delta", 100.0f, true, 0.0f, 6.0f },
        { "Mix 0 %, 2x oversampling", 0.0f, false, 1.0f, 0.0f },
    };
    constexpr int announced = 256;
    // The first block makes the processor learn its audio thread; from the
    // second on nothing may allocate.
    const int blocks[] { announced, 4096, 1000, announced, 3000, announced + 1, 4096 };

    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper p;
        makeNeutral (p);
        setPlain (p, ParamIDs::oversamplingFactor, c.oversampling);
        setPlain (p, ParamIDs::mix, c.mix);
        setPlain (p, ParamIDs::delta, c.delta ? 1.0f : 0.0f);
        setPlain (p, ParamIDs::outputGain, c.outputGainDb);
        p.prepareToPlay (rate, announced);
        // Free plays without oversampling, so without latency.
        const int delay = p.dryDelayTarget.load();
        ASSERT_EQ (delay > 0, VORQ_EDITION_PRO && c.oversampling > 0.0f) << c.what;

        int total = 0;
        for (int size : blocks)
            total += size;
        const auto input = sine (2, total, 997.0, rate, 0.25f);
        auto played = input;
        juce::MidiBuffer midi;
        int allocations = 0;
        for (int start = 0, index = 0; start < total; start += blocks[index++])
        {
            juce::AudioBuffer<float> view (played.getArrayOfWritePointers(), 2, start, blocks[index]);
            const TestAllocations::CountingScope counter;
            p.processBlock (view, midi);
            if (index > 0)
                allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0) << c.what;

        const float m = c.mix / 100.0f;
        const float wetGain = gainFromDecibels (c.outputGainDb);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.delta)
            {
                EXPECT_LT (toDb (rms (played, ch, 0, total)), -100.0) << c.what << ", channel " << ch;
                continue;
            }
            for (int i = 0; i < total; ++i)
            {
                const float dry = i >= delay ? input.getSample (ch, i - delay) : 0.0f;
                const float expected = m == 0.0f ? dry : (1.0f - m) * dry + m * wetGain * input.getSample (ch, i);
                ASSERT_NEAR (played.getSample (ch, i), expected, m == 0.0f ? 0.0f : 1e-5f) << c.what << ", channel " << ch << ", sample " << i;
            }
        }
    }
}

TEST_F (AudioChain, SideChainReachesNeitherBandsNorOutput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    prepare();

    VorqAudioProcessorWrapper reference;
    reference.prepareToPlay (rate, 512);

    auto main = sine (2, 4096, 440.0, rate, 0.3f);
    juce::AudioBuffer<float> withSideChain (4, 4096);
    for (int ch = 0; ch < 2; ++ch)
    {
        withSideChain.copyFrom (ch, 0, main, ch, 0, 4096);
        withSideChain.copyFrom (ch + 2, 0, sine (1, 4096, 3000.0, rate, 0.9f), 0, 0, 4096);
    }
    render (processor, withSideChain, 512);
    render (reference, main, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (withSideChain.getSample (ch, i), main.getSample (ch, i)) << ch << " " << i;
}

TEST_F (AudioChain, DefaultPresetShapesTheSoundAndMorphStaysClickFree)
{
    prepare (64);
    const int length = (int) rate * 4;
    auto signal = sine (2, length, 220.0, rate, 0.3f);
    const auto original = signal;
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < length; start += 64, ++block)
    {
        // A full sweep of Morph over the four seconds, one automation step per block.
        setPlain (processor, ParamIDs::morph, std::round (127.0f * (float) start / (float) length));
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, std::min (64, length - start));
        processor.processBlock (view, midi);
    }
    float largestStep = 0.0f, inputStep = 0.0f;
    for (int i = 1; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (signal.getSample (0, i))) << i;
        largestStep = std::max (largestStep, std::abs (signal.getSample (0, i) - signal.getSample (0, i - 1)));
        inputStep = std::max (inputStep, std::abs (original.getSample (0, i) - original.getSample (0, i - 1)));
    }
    // The bands may raise the level a few dB; a click would jump far beyond the signal's own slope.
    EXPECT_LT (largestStep, inputStep * 4.0f);
    EXPECT_GT (std::abs (rms (signal, 0, 0, length) - rms (original, 0, 0, length)), 1e-3);
}

// However the host cuts the stream into blocks (empty, one sample, odd sizes,
// larger than promised for the oversampler), the output is the one a steady
// 512-sample stream gives, finite throughout.
TEST_F (AudioChain, BlockSizesLayoutsAndRates)
{
    struct Case { double rate; int channels; std::vector<int> blocks; };
    const std::vector<Case> cases {
        { 44100.0, 2, { 1 } }, { 44100.0, 1, { 17 } }, { 96000.0, 2, { 4096 } }, { 96000.0, 1, { 512 } },
        { 48000.0, 2, { 0, 1, 17, 512, 4096, 3, 0, 64 } },
    };
    for (const auto& c : cases)
    {
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (set);

        VorqAudioProcessorWrapper p, steady;
        ASSERT_TRUE (p.setBusesLayout (layout));
        ASSERT_TRUE (steady.setBusesLayout (layout));
        p.prepareToPlay (c.rate, 4096);
        steady.prepareToPlay (c.rate, 4096);

        int total = 0;
        for (int repeat = 0; repeat < 8; ++repeat)
            for (int size : c.blocks)
                total += size;
        const auto input = sine (c.channels, total, 440.0, c.rate, 0.5f);

        auto cut = input;
        juce::MidiBuffer midi;
        for (int repeat = 0, start = 0; repeat < 8; ++repeat)
            for (int size : c.blocks)
            {
                juce::AudioBuffer<float> view (cut.getArrayOfWritePointers(), c.channels, start, size);
                p.processBlock (view, midi);
                start += size;
            }
        auto reference = input;
        render (steady, reference, 512);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < total; ++i)
            {
                ASSERT_TRUE (std::isfinite (cut.getSample (ch, i))) << c.rate << " Hz, sample " << i;
                ASSERT_NEAR (cut.getSample (ch, i), reference.getSample (ch, i), 1e-5f) << c.rate << " Hz, sample " << i;
            }
    }
}

} // namespace
