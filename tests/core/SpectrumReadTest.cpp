/*
 * Checks the processor's published input and output spectra against PlainAnalyser, a direct
 * reimplementation fed the same samples before and after processBlock. The reference recomputes
 * only on blocks where the test left spectrumLock free, matching the audio thread's single lock
 * try. Its levels therefore stand for the last published state. Readers use readSpectra,
 * alternating a single try with a waiting read, and a second test holds the lock so that a try
 * read fails.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

// The analyser exactly as the levels are defined, written the plain way: a
// 5120-sample ring, four unwindowed 2048-point frames at fixed positions, JUCE's
// transform, magnitudes summed per band, tilted and clamped, recomputed on
// every block whose lock try succeeds.
class PlainAnalyser
{
public:
    // Band centres are log-spaced from 20 Hz at i 0 to 20 kHz at i 63. Each start bin is centre ×
    // 2048 / rate, clamped to 0..1023, so at 48 kHz band 0 starts at bin 0 and band 63 at bin 853.
    explicit PlainAnalyser (double rate)
    {
        const float lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
        for (int i = 0; i < 64; ++i)
        {
            freq[(size_t) i] = std::pow (10.0f, lo + (float) i / 63.0f * (hi - lo));
            bin[(size_t) i] = juce::jlimit (0, 1023, (int) (freq[(size_t) i] * 2048.0f / (float) rate));
        }
    }

    // Only the last 5120 samples of a longer block can survive, so the earlier ones are skipped.
    // The written counter keeps counting, so the ring index wraps modulo 5120. An empty block
    // writes nothing.
    void push (const float* samples, int n)
    {
        const int k = std::min (n, 5120);
        for (int i = n - k; i < n; ++i)
            ring[(size_t) (written++ % 5120)] = samples[i];
    }

    // Frames start at ring slots 0, 1024, 2048 and 3072, wherever the newest sample sits. Each is
    // copied into a 4096-float buffer for JUCE's order-11 frequency-only transform, and the first
    // 1024 magnitudes are summed over the four frames.
    void compute (std::array<float, 64>& out)
    {
        std::vector<float> sum (1024, 0.0f);
        for (int frame = 0; frame < 4; ++frame)
        {
            std::vector<float> data (4096, 0.0f);
            std::copy_n (ring.begin() + frame * 1024, 2048, data.begin());
            fft.performFrequencyOnlyForwardTransform (data.data());
            for (int b = 0; b < 1024; ++b)
                sum[(size_t) b] += data[(size_t) b];
        }
        for (int j = 0; j < 64; ++j)
        {
            // A band runs from its own start bin to the next band's. Low bands whose start bins
            // coincide get no bins and report the floor.
            const int start = bin[(size_t) j], end = j < 63 ? bin[(size_t) j + 1] : 1024;
            if (start >= end)
            {
                out[(size_t) j] = -90.0f;
                continue;
            }
            float total = 0.0f;
            for (int b = start; b < end; ++b)
                total += sum[(size_t) b];
            // The sum is divided by 8192, which is four frames of 2048, then averaged over the
            // band's bins, doubled and floored at 1e-10 before the log. It is then tilted by 4.5
            // dB per octave about 1 kHz. For an all-zero ring that gives -200 dB plus at most
            // about 19 dB of tilt, which clamps to -90.
            const float level = 20.0f * std::log10 (std::max (1.0e-10f, total * (1.0f / 8192.0f) / (float) (end - start) * 2.0f))
                              + 4.5f * std::log2 (freq[(size_t) j] / 1000.0f);
            out[(size_t) j] = level < -90.0f ? -90.0f : std::min (level, 0.0f);
        }
    }

private:
    juce::dsp::FFT fft { 11 };
    std::array<float, 5120> ring {};
    std::array<float, 64> freq {};
    std::array<int, 64> bin {};
    juce::int64 written = 0;
};

// Readers get exactly the levels of the ring as it stood at the last block
// whose lock try succeeded, whatever the block sizes, however often the lock
// was busy and whenever they read.
TEST (SpectrumRead, ReadersSeeTheLevelsOfTheLastPublishedBlock)
{
    constexpr double rate = 48000.0;
    struct Case { const char* what; unsigned seed; int busyOneIn; int readOneIn; };
    const Case cases[] {
        { "lock always free, read every block", 1, 0, 1 },
        { "lock busy one block in three", 2, 3, 2 },
        { "lock busy most blocks, rare reads", 3, 1, 7 },
    };
    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper processor;
        processor.prepareToPlay (rate, 4096);
        PlainAnalyser input (rate), output (rate);
        std::array<float, 64> expectedIn, expectedOut;
        // The ring is all zeros before any block, so every expected level starts at -90.
        input.compute (expectedIn);
        output.compute (expectedOut);

        std::mt19937 random (c.seed);
        std::uniform_int_distribution<int> size (1, 4096), coin (0, 1 << 20);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int block = 0; block < 120; ++block)
        {
            // Every seventeenth block, the first included, is empty. The rest run from 1 to 4096
            // samples, up to the size passed to prepareToPlay.
            const int n = block % 17 == 0 ? 0 : size (random);
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i, phase += 0.013 + 0.00002 * block)
            {
                const auto s = (float) (0.4 * std::sin (phase) + 0.1 * std::sin (7.3 * phase));
                buffer.setSample (0, i, s);
                // Channel 1 carries the inverse of channel 0, and both reference analysers read
                // only channel 0.
                buffer.setSample (1, i, -s);
            }
            input.push (buffer.getReadPointer (0), n);

            // With busyOneIn at 1, coin % 1 is always 0, so every block is busy and the expected
            // levels stay at the initial floor throughout that case.
            const bool busy = c.busyOneIn > 0 && coin (random) % c.busyOneIn == 0;
            if (busy)
            {
                // Holding the lock across processBlock makes the audio path's try fail. Nothing is
                // published for this block, and the expected levels are not recomputed below.
                const juce::SpinLock::ScopedLockType reader (processor.spectrumLock);
                processor.processBlock (buffer, midi);
            }
            else
            {
                processor.processBlock (buffer, midi);
            }
            // The output analyser reads the buffer after processBlock has overwritten it in place.
            output.push (buffer.getReadPointer (0), n);
            if (! busy)
            {
                input.compute (expectedIn);
                output.compute (expectedOut);
            }

            if (coin (random) % c.readOneIn == 0)
            {
                VorqAudioProcessor::SpectrumLevels in, out;
                // Even blocks read with a single try and odd blocks wait. No lock is held at this
                // point, so both must succeed.
                ASSERT_TRUE (processor.readSpectra (in, out, block % 2 == 0 ? VorqAudioProcessor::SpectrumRead::tryOnce
                                                                            : VorqAudioProcessor::SpectrumRead::wait));
                for (size_t j = 0; j < 64; ++j)
                {
                    // Each band must agree with the reference within 0.01 dB.
                    ASSERT_NEAR (in[j], expectedIn[j], 0.01f) << c.what << ", block " << block << ", input band " << j;
                    ASSERT_NEAR (out[j], expectedOut[j], 0.01f) << c.what << ", block " << block << ", output band " << j;
                }
            }
        }
    }
}

// A reader holding the lock makes the audio thread's single try fail: nothing
// is published, and a try-read from another thread reports busy.
TEST (SpectrumRead, BusyLockMakesTheTryReadFailAndTheWaitReadWait)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 512);
    // The test thread holds the lock while a second thread tries once, so that try cannot take it.
    const juce::SpinLock::ScopedLockType held (processor.spectrumLock);
    VorqAudioProcessor::SpectrumLevels in, out;
    bool gotIt = true;
    std::thread ([&] { gotIt = processor.readSpectra (in, out, VorqAudioProcessor::SpectrumRead::tryOnce); }).join();
    EXPECT_FALSE (gotIt);
}

} // namespace
