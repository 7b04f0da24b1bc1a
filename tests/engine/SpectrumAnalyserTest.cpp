/*
 * Checks SpectrumAnalyser, which keeps the last 5120 pushed samples in a ring and turns them into
 * 64 log-spaced band levels in decibels, held between −90 and 0. ReferenceAnalyser recomputes the
 * levels the plain way from the same ring positions, and FrameTransform's magnitudes are compared
 * bin by bin with JUCE's FFT. Further groups check the band table across sample rates, and the
 * ring's wrapping with long, empty and missing blocks. Others cover the floor on silence and
 * non-finite input, and writes to output arrays of any length. The last group checks agreement
 * with the reference over many block sizes, randomly skipped analyses and a sample rate change.
 */
#include "engine/SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using Vorq::SpectrumAnalyser;
using Levels = std::array<float, SpectrumAnalyser::numBands>;

// The analysis written the plain way: the whole ring, four transforms with JUCE's
// FFT on every call, an accumulator over bins 0..1023. The analyser must read the
// same levels however it gets there.
class ReferenceAnalyser
{
public:
    // fftData is twice the 2048-point transform length because JUCE's frequency-only transform
    // works in place on 2·size floats.
    ReferenceAnalyser() : fifo (SpectrumAnalyser::ringSize, 0.0f), fftData (4096, 0.0f) {}

    void setSampleRate (double fs)
    {
        const float lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
        for (int i = 0; i < 64; ++i)
        {
            // Band i sits at 20 · 1000^(i/63) Hz and starts at bin f · 2048 / fs, truncated and
            // clamped to 0..1023. At 44.1 kHz, band 63 (20 kHz) starts at bin 928.
            bandFreq[(size_t) i] = std::pow (10.0f, lo + (float) i / 63.0f * (hi - lo));
            bandBin[(size_t) i] = juce::jlimit (0, 1023, (int) (bandFreq[(size_t) i] * 2048.0f / (float) fs));
        }
    }

    void pushSamples (int n, const float* samples)
    {
        // A block longer than 5120 keeps only its last 5120 samples; totalWritten counts stored
        // samples and decides where the next one goes.
        const int k = std::min (n, 5120);
        for (int i = n - k; i < n; ++i)
            fifo[(size_t) (totalWritten++ % 5120)] = samples[i];
    }

    Levels computeBandLevels()
    {
        std::vector<float> accumulator (1024, 0.0f);
        // The four 2048-sample frames start at ring positions 0, 1024, 2048 and 3072, overlap by
        // half and together cover all 5120 positions.
        for (int frame = 0; frame < 4; ++frame)
        {
            std::copy_n (fifo.begin() + frame * 1024, 2048, fftData.begin());
            fft.performFrequencyOnlyForwardTransform (fftData.data(), true);
            for (int bin = 0; bin < 1024; ++bin)
                accumulator[(size_t) bin] += fftData[(size_t) bin];
        }

        Levels out {};
        for (int j = 0; j < 64; ++j)
        {
            const int start = bandBin[(size_t) j];
            const int end = j < 63 ? bandBin[(size_t) j + 1] : 1024;
            // A band whose first bin equals the next band's has no bins and reads the floor.
            if (start >= end)
            {
                out[(size_t) j] = -90.0f;
                continue;
            }
            float total = 0.0f;
            for (int bin = start; bin < end; ++bin)
                total += accumulator[(size_t) bin];
            const auto count = (float) (end - start);
            // Summed magnitudes are divided by 8192 and the bin count, then doubled. A full-scale
            // cosine on one bin, 1024 per frame and 4096 over four frames, gives 1, which is 0 dB.
            // A tilt of 4.5 dB per octave from 1 kHz is added and the result is held in −90..0.
            const float level = 20.0f * std::log10 (std::max (1.0e-10f, total * (1.0f / 8192.0f) / count * 2.0f))
                              + 4.5f * std::log2 (bandFreq[(size_t) j] / 1000.0f);
            out[(size_t) j] = level < -90.0f ? -90.0f : std::min (level, 0.0f);
        }
        return out;
    }

private:
    std::array<float, 64> bandFreq {};
    std::array<int, 64> bandBin {};
    juce::dsp::FFT fft { 11 };
    std::vector<float> fifo, fftData;
    int64_t totalWritten = 0;
};

Levels levelsOf (SpectrumAnalyser& analyser)
{
    Levels levels {};
    analyser.computeBandLevels ((int) levels.size(), levels.data());
    return levels;
}

// A band's bins run up to the next band's first bin, and the last band runs to 1024.
int binCount (const SpectrumAnalyser& analyser, int band)
{
    const int end = band < 63 ? analyser.getBandBin (band + 1) : 1024;
    return end - analyser.getBandBin (band);
}

std::vector<float> noise (std::mt19937& rng, int n, float amplitude)
{
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> samples ((size_t) n);
    for (auto& s : samples)
        s = dist (rng);
    return samples;
}

//==============================================================================
// Every bin, not only band sums: an error in one bin can hide inside a wide band.
TEST (SpectrumAnalyserFrameTransform, EveryBinMatchesJucesTransform)
{
    std::mt19937 rng (3);
    std::vector<std::vector<float>> inputs;
    inputs.push_back (noise (rng, 2048, 1.0f));
    inputs.emplace_back (2048, 0.0f);
    inputs.back()[777] = 1.0f;                       // impulse: flat magnitude 1
    inputs.emplace_back (2048, 0.25f);               // DC only
    inputs.emplace_back (2048);
    for (size_t i = 0; i < 2048; ++i)                // between bins, plus the Nyquist pattern
        inputs.back()[i] = (float) std::sin (0.3 * (double) i) + ((i & 1) != 0 ? 0.5f : -0.5f);

    Vorq::FrameTransform transform;
    juce::dsp::FFT fft (11);
    std::vector<float> ours (1024), juces (4096);

    for (size_t c = 0; c < inputs.size(); ++c)
    {
        transform.computeMagnitudes (inputs[c].data(), ours.data());
        std::copy (inputs[c].begin(), inputs[c].end(), juces.begin());
        fft.performFrequencyOnlyForwardTransform (juces.data(), true);

        // The tolerance scales with each input's largest magnitude, so the impulse and DC inputs
        // are judged on their own size.
        const float peak = *std::max_element (juces.begin(), juces.begin() + 1024);
        for (size_t bin = 0; bin < 1024; ++bin)
            ASSERT_NEAR (ours[bin], juces[bin], 2.0e-6f * peak) << "input " << c << ", bin " << bin;
    }
}

//==============================================================================
struct BandTableCase
{
    double sampleRate;
    int band;
    float frequency;
    int bin;
};

TEST (SpectrumAnalyserBandTable, CentresAndFirstBins)
{
    // 20 kHz at 44.1 kHz: 20000 · 2048 / 44100 ≈ 928.8, truncated to 928. At 48 kHz 853.3 gives
    // 853, and at 96 kHz 426.7 gives 426. At 8 kHz, 20 Hz lands on 5.12 and so on bin 5.
    const BandTableCase cases[] = {
        { 44100.0, 0, 20.0f, 0 },
        { 44100.0, 63, 20000.0f, 928 },
        { 48000.0, 63, 20000.0f, 853 },
        { 96000.0, 63, 20000.0f, 426 },
        { 8000.0, 63, 20000.0f, 1023 },    // above Nyquist: clamped to the last bin
        { 8000.0, 0, 20.0f, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, band " + juce::String (c.band));
        SpectrumAnalyser analyser;
        analyser.setSampleRate (c.sampleRate);
        EXPECT_DOUBLE_EQ (analyser.getSampleRate(), c.sampleRate);
        EXPECT_NEAR (analyser.getBandFrequency (c.band), c.frequency, c.frequency * 1.0e-5f);
        EXPECT_EQ (analyser.getBandBin (c.band), c.bin);
    }
}

TEST (SpectrumAnalyserBandTable, BandsAreLogSpacedAndLowBandsShareBins)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (44100.0);

    // Neighbouring centres differ by 1000^(1/63), the 1000:1 span from 20 Hz to 20 kHz split into
    // 63 steps.
    const float ratio = std::pow (1000.0f, 1.0f / 63.0f);
    int emptyBands = 0;
    for (int j = 0; j < 64; ++j)
    {
        if (j > 0)
        {
            EXPECT_NEAR (analyser.getBandFrequency (j) / analyser.getBandFrequency (j - 1), ratio, 1.0e-4f);
            EXPECT_GE (analyser.getBandBin (j), analyser.getBandBin (j - 1));
        }
        if (binCount (analyser, j) == 0)
        {
            EXPECT_LT (j, 17) << "band " << j;
            ++emptyBands;
        }
    }
    // At 44.1 kHz exactly 12 low bands share their first bin with the next band, all below band
    // 17. The last band holds the 96 bins from 928 up.
    EXPECT_EQ (emptyBands, 12);
    EXPECT_EQ (binCount (analyser, 63), 1024 - 928);
}

TEST (SpectrumAnalyserBandTable, NonsenseSampleRatesKeepBinsInRange)
{
    // Zero, negative, NaN and tiny rates must still leave every first bin in 0..1023; with nothing
    // pushed, every band reads the floor.
    for (double fs : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e-3 })
    {
        SpectrumAnalyser analyser;
        analyser.setSampleRate (fs);
        for (int j = 0; j < 64; ++j)
        {
            EXPECT_GE (analyser.getBandBin (j), 0);
            EXPECT_LE (analyser.getBandBin (j), 1023);
        }
        for (float level : levelsOf (analyser))
            EXPECT_EQ (level, -90.0f);
    }
}

//==============================================================================
TEST (SpectrumAnalyserRing, LongBlockKeepsOnlyItsLastSamples)
{
    SpectrumAnalyser analyser;
    std::vector<float> block (8000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) i;

    analyser.pushSamples ((int) block.size(), block.data());

    // Only the last 5120 of the 8000 samples are stored and counted, at ring positions 0..5119
    // holding the values 2880..7999.
    EXPECT_EQ (analyser.getTotalWritten(), 5120);
    for (int p = 0; p < 5120; ++p)
        ASSERT_EQ (analyser.getRing()[p], (float) (8000 - 5120 + p)) << "ring position " << p;
}

TEST (SpectrumAnalyserRing, SecondBlockWrapsToTheStart)
{
    SpectrumAnalyser analyser;
    std::vector<float> first (3000, 1.0f), second (3000);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = 100.0f + (float) i;

    // The first block fills positions 0..2999. The second fills 3000..5119 with its first 2120
    // samples and wraps its last 880 onto 0..879.
    analyser.pushSamples (3000, first.data());
    analyser.pushSamples (3000, second.data());

    EXPECT_EQ (analyser.getTotalWritten(), 6000);
    const float* ring = analyser.getRing();
    for (int p = 0; p < 880; ++p)                 // the last 880 of the second block
        ASSERT_EQ (ring[p], 100.0f + (float) (2120 + p)) << p;
    for (int p = 880; p < 3000; ++p)              // the oldest samples of the first block
        ASSERT_EQ (ring[p], 1.0f) << p;
    for (int p = 3000; p < 5120; ++p)             // the first 2120 of the second block
        ASSERT_EQ (ring[p], 100.0f + (float) (p - 3000)) << p;
}

TEST (SpectrumAnalyserRing, EmptyOrMissingBlocksChangeNothing)
{
    SpectrumAnalyser analyser;
    const float sample = 1.0f;
    // A zero count, a negative count and a null pointer each leave the write count at 0.
    analyser.pushSamples (0, &sample);
    analyser.pushSamples (-5, &sample);
    analyser.pushSamples (4, nullptr);
    EXPECT_EQ (analyser.getTotalWritten(), 0);
}

//==============================================================================
TEST (SpectrumAnalyserLevels, SilenceReadsFloorEverywhere)
{
    std::mt19937 rng (7);
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);

    for (float level : levelsOf (analyser))
        EXPECT_EQ (level, -90.0f) << "fresh ring";

    // Without a sample rate the band table is all zero: every band reads the floor.
    SpectrumAnalyser unprepared;
    const auto someNoise = noise (rng, 3000, 1.0f);
    unprepared.pushSamples ((int) someNoise.size(), someNoise.data());
    for (float level : levelsOf (unprepared))
        EXPECT_EQ (level, -90.0f) << "before setSampleRate";

    const auto loud = noise (rng, 5120, 1.0f);
    analyser.pushSamples (5120, loud.data());
    // Analysing once while the ring is loud makes sure results from the loud ring exist before the
    // silence arrives.
    levelsOf (analyser);

    // Silence arriving in small blocks must replace every cached frame.
    const std::vector<float> silence (64, 0.0f);
    // 80 blocks of 64 make exactly 5120 samples, enough to overwrite every ring position.
    for (int i = 0; i < 5120 / 64; ++i)
        analyser.pushSamples (64, silence.data());

    for (float level : levelsOf (analyser))
        EXPECT_EQ (level, -90.0f) << "after the loud block scrolled out";
}

struct SineCase
{
    double sampleRate;
    int band;
};

// A full-scale sine on one bin reads 0 dB before the tilt in a band of that one
// bin, and -20 log10 (bins) in a wider band.
TEST (SpectrumAnalyserLevels, FullScaleSineOnABinReadsItsBandLevel)
{
    const SineCase cases[] = {
        { 48000.0, 21 },     // one bin, 200 Hz
        { 44100.0, 26 },     // one bin, 346 Hz
        { 48000.0, 30 },     // three bins
        { 96000.0, 44 },     // six bins, above 1 kHz
        { 48000.0, 58 },     // 57 bins
        { 384000.0, 40 },    // one bin at 1.6 kHz: the tilt lifts it over 0, shown as 0
    };

    for (const auto& c : cases)
    {
        SpectrumAnalyser analyser;
        analyser.setSampleRate (c.sampleRate);
        const int bin = analyser.getBandBin (c.band);
        const int count = binCount (analyser, c.band);
        ASSERT_GT (count, 0);

        // The cosine makes exactly bin cycles per 2048 samples, and the frames start at multiples
        // of 1024, so every frame sees whole periods on that one bin.
        std::vector<float> sine (5120);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) std::cos (juce::MathConstants<double>::twoPi * bin * (double) i / 2048.0);
        analyser.pushSamples ((int) sine.size(), sine.data());

        const float tilt = 4.5f * std::log2 (analyser.getBandFrequency (c.band) / 1000.0f);
        // With three bins this is −20 log10 3 ≈ −9.54 dB before the tilt.
        const float beforeTilt = -20.0f * std::log10 ((float) count);
        const auto levels = levelsOf (analyser);

        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, band " + juce::String (c.band) + ", "
                      + juce::String (count) + " bins");
        EXPECT_NEAR (levels[(size_t) c.band], std::min (0.0f, beforeTilt + tilt), 0.01f);
    }
}

TEST (SpectrumAnalyserLevels, NonFiniteInputNeverReachesTheLevelsAndScrollsOut)
{
    std::mt19937 rng (11);
    SpectrumAnalyser analyser;
    ReferenceAnalyser reference;
    analyser.setSampleRate (48000.0);
    reference.setSampleRate (48000.0);

    auto block = noise (rng, 256, 0.5f);
    // The reference gets the block before the non-finite values go in, so both rings are filled at
    // the same positions.
    reference.pushSamples ((int) block.size(), block.data());    // same ring positions from here on
    block[10] = std::numeric_limits<float>::quiet_NaN();
    block[20] = std::numeric_limits<float>::infinity();
    block[30] = -std::numeric_limits<float>::infinity();
    analyser.pushSamples ((int) block.size(), block.data());

    // While NaN and infinities are in the ring, every level must stay finite and within −90..0.
    for (float level : levelsOf (analyser))
    {
        EXPECT_TRUE (std::isfinite (level));
        EXPECT_GE (level, -90.0f);
        EXPECT_LE (level, 0.0f);
    }

    const auto clean = noise (rng, 5120, 0.5f);
    // 5120 clean samples overwrite the whole ring, so from here on both analysers must agree.
    analyser.pushSamples ((int) clean.size(), clean.data());
    reference.pushSamples ((int) clean.size(), clean.data());

    const auto expected = reference.computeBandLevels();
    const auto actual = levelsOf (analyser);
    for (size_t j = 0; j < 64; ++j)
        EXPECT_NEAR (actual[j], expected[j], 1.0e-3f) << "band " << j;
}

TEST (SpectrumAnalyserLevels, OutputArrayOfAnyLengthIsWrittenWithinBounds)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);

    std::array<float, 80> longer;
    longer.fill (123.0f);
    // Entries past the 64 bands are written as 0.
    analyser.computeBandLevels ((int) longer.size(), longer.data());
    for (size_t i = 0; i < longer.size(); ++i)
        EXPECT_EQ (longer[i], i < 64 ? -90.0f : 0.0f) << i;

    std::array<float, 40> shorter;
    shorter.fill (123.0f);
    // Asking for 16 levels writes exactly 16 and leaves the rest of the array untouched.
    analyser.computeBandLevels (16, shorter.data());
    for (size_t i = 0; i < shorter.size(); ++i)
        EXPECT_EQ (shorter[i], i < 16 ? -90.0f : 123.0f) << i;
}

//==============================================================================
struct EquivalenceCase
{
    const char* name;
    std::vector<int> blockSizes;    // cycled; 0 means a random size from 1 to 6000
    int numBlocks;
};

// Random signals of random loudness (silence included) in blocks of the given
// sizes; the display lock is sometimes busy, so some blocks are not analysed;
// the sample rate changes midway. Every analysed block must read the reference's levels.
TEST (SpectrumAnalyserEquivalence, MatchesTheWholeTransformOnEveryAnalysedBlock)
{
    // Sizes run from 1 to 4096, and 0 means random up to 6000. That can exceed the 5120-sample
    // ring, so both wrapping and the keep-the-last-samples path come up.
    const EquivalenceCase cases[] = {
        { "1", { 1 }, 6000 },
        { "17", { 17 }, 800 },
        { "64", { 64 }, 500 },
        { "512", { 512 }, 120 },
        { "4096", { 4096 }, 40 },
        { "varying", { 1, 17, 64, 512, 4096, 0, 3, 1023, 1024, 1025, 2048, 0 }, 400 },
        { "random", { 0 }, 150 },
    };

    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> randomSize (1, 6000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("block sizes ") + c.name);
        SpectrumAnalyser analyser;
        ReferenceAnalyser reference;
        analyser.setSampleRate (44100.0);
        reference.setSampleRate (44100.0);

        // Frequent analyses for large blocks, fewer for tiny ones (the reference is slow).
        const float analyseChance = c.blockSizes.front() == 1 ? 0.15f : 0.8f;
        float worst = 0.0f;
        int analysed = 0;

        for (int b = 0; b < c.numBlocks; ++b)
        {
            // Half way through, both switch to 96 kHz, so the band table changes while the
            // reference keeps its ring.
            if (b == c.numBlocks / 2)
            {
                analyser.setSampleRate (96000.0);
                reference.setSampleRate (96000.0);
            }

            int n = c.blockSizes[(size_t) b % c.blockSizes.size()];
            if (n == 0)
                n = randomSize (rng);

            const float loudness = unit (rng);
            // One block in ten is silent; the rest have amplitudes from 1 down to 10^-4, about −80
            // dB.
            const float amplitude = loudness < 0.1f ? 0.0f : std::pow (10.0f, -4.0f * unit (rng));
            const auto block = noise (rng, n, amplitude);
            analyser.pushSamples (n, block.data());
            reference.pushSamples (n, block.data());

            // Skipping analysis at random lets several blocks pile up between analyses, so the
            // analyser must catch up on all of them at once.
            if (unit (rng) >= analyseChance)
                continue;

            const auto expected = reference.computeBandLevels();
            const auto actual = levelsOf (analyser);
            ++analysed;
            for (size_t j = 0; j < 64; ++j)
            {
                worst = std::max (worst, std::abs (actual[j] - expected[j]));
                ASSERT_NEAR (actual[j], expected[j], 1.0e-3f) << "block " << b << ", band " << j;
            }
        }

        // More than 20 analyses must have run for the case to mean anything.
        EXPECT_GT (analysed, 20);
        // Records the largest difference seen in each case as a test property.
        RecordProperty (std::string ("worstDifferenceDb_") + c.name, juce::String (worst, 7).toStdString());
    }
}

} // namespace
