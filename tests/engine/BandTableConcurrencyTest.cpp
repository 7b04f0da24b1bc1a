/*
 * Stresses the band table from several threads at once and checks what the audio side hears. The
 * first test runs an audio thread beside three writer threads that change morph, scales, preset
 * source, drive and oversampling, each calling updateInterpolatedState, and requires every block
 * to stay finite with a band count the presets allow. The smoothness tests play a 100 Hz tone
 * through an engine while writers publish glides and measure clicks with RoughnessMeter. The last
 * test shows the meter does see a click when the same bands jump instead of gliding.
 */
#include "EngineTestSupport.h"

#include "core/VorqAudioProcessorWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

// These tests are the race referee under ThreadSanitizer: three writers hammer
// band updates while a fourth thread plays audio.

namespace
{

using namespace Vorq;
using namespace Vorq::EngineTest;

// The fixed seed makes every run build the same preset; the saturation type cycles through values
// 0 to 4, shifted by the state index so neighbouring states differ.
Preset presetOf (int numPoints, int numStates, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> freq (40.0f, 16000.0f), q (0.3f, 8.0f), gain (-15.0f, 15.0f), drive (0.0f, 1.0f);
    Preset preset;
    preset.numPoints = numPoints;
    for (int s = 0; s < numStates; ++s)
    {
        PresetState state;
        for (int i = 0; i < numPoints; ++i)
            state.add (EQPoint { freq (random), q (random), gain (random), drive (random), (SaturationType) ((i + s) % 5) });
        preset.states.add (state);
    }
    return preset;
}

TEST (BandTableConcurrency, WritersOnThreeThreadsWhileAudioPlays)
{
    VorqAudioProcessorWrapper processor;
    // The three presets have 4, 12 and 30 points; the audio check accepts 24 for the largest,
    // while the snapshot check accepts 30.
    const Preset four = presetOf (4, 3, 1), twelve = presetOf (12, 2, 2), thirty = presetOf (30, 4, 3);
    processor.currentPreset = &four;
    processor.engine.prepare ({ 48000.0, 256, 2 });
    processor.updateInterpolatedState (0.0f, true);

    std::atomic<bool> done { false };
    std::atomic<int> writes { 0 };

    std::thread audio ([&] {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> level (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, 256);
        // Runs at least 400 blocks and then keeps going until the writers have made 300 writes,
        // which is what lets the final EXPECT_GE hold on a slow machine.
        for (int blockIndex = 0; blockIndex < 400 || writes.load() < 300; ++blockIndex)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, level (random));
            juce::dsp::AudioBlock<float> block (buffer);
            processor.engine.processBlock (block);
            const int bands = processor.engine.numBands.load();
            // The 30-point source plays as 24 bands, so 4, 12 and 24 are the only counts a
            // published table can give here.
            if (! allFinite (buffer) || ! (bands == 4 || bands == 12 || bands == 24))
            {
                ADD_FAILURE() << "block " << blockIndex << ": non-finite output or " << bands << " bands";
                break;
            }

            // This refresh runs on the audio thread itself and is the only call that passes
            // tryOnce; the writer threads use the default access.
            if (blockIndex % 8 == 0)  // the 30 Hz modulation refresh
                processor.updateInterpolatedState (processor.getModulatedMorph(), false, MorphEQEngine::WriterAccess::tryOnce);
        }
        done = true;
    });

    std::thread parameters ([&] {
        std::mt19937 random (21);
        std::uniform_real_distribution<float> morph (0.0f, 127.0f), scale (0.0f, 3.0f);
        while (! done.load())
        {
            processor.morphValue = morph (random);
            processor.gainScaleValue = scale (random);
            // Q scale spans -1.5 to 1.5 and gain scale 0 to 3, so both signs of Q scaling race
            // against the other writers.
            processor.qScaleValue = scale (random) - 1.5f;
            processor.updateInterpolatedState (processor.getModulatedMorph(), false);
            ++writes;
        }
    });

    std::thread presets ([&] {
        std::mt19937 random (31);
        const Preset* sources[] { nullptr, &twelve, &thirty };
        while (! done.load())
        {
            processor.setMorphSourceOverride (sources[random() % 3]);
            // The second argument is random, so both of its values are exercised while the other
            // writers run.
            processor.updateInterpolatedState (processor.morphValue.load(), random() % 2 == 0);
            ++writes;
            std::this_thread::yield();
        }
        processor.clearMorphSourceOverride();
    });

    std::thread host ([&] {
        std::mt19937 random (41);
        std::uniform_real_distribution<float> drive (0.0f, 3.0f);
        while (! done.load())
        {
            processor.engine.setDriveAmount (drive (random));
            processor.engine.setOversamplingIndex ((int) (random() % 5));
            processor.scaleKeyValue = (int) (random() % 12);
            processor.scaleTypeValue = (int) (random() % 7);
            processor.updateInterpolatedState (processor.morphValue.load(), false);
            ++writes;

            // What the editor's timer does with the snapshot.
            const juce::SpinLock::ScopedTryLockType lock (processor.bandSnapshotLock);
            // exchange(false) consumes the changed flag, so each change is checked at most once;
            // when the lock is busy the flag stays set for a later pass.
            if (lock.isLocked() && processor.interpolatedStateChanged.exchange (false))
            {
                const int shown = processor.bandSnapshot.size();
                // The snapshot keeps every point of the source, so 30 is valid here even though
                // audio plays 24.
                EXPECT_TRUE (shown == 4 || shown == 12 || shown == 30) << shown;
            }
            juce::ignoreUnused (processor.engine.getLatencyInSamples());
        }
    });

    audio.join();
    parameters.join();
    presets.join();
    host.join();
    // The count is shared by all three writer threads.
    EXPECT_GE (writes.load(), 300);
}

// Largest second difference of the output: a 100 Hz tone has almost none, a
// coefficient step acting on it shows at once.
struct RoughnessMeter
{
    // History carries across add calls, so a step at a block boundary is measured just like one
    // inside a block.
    float previous = 0.0f, beforePrevious = 0.0f, largest = 0.0f;
    int seen = 0;

    void add (const float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The first two samples lack a full history and would be compared against the zero
            // start. For a 0.5 sine at 100 Hz and 48 kHz the second difference peaks near 0.5 ×
            // (2π·100/48000)², about 8.6e-5.
            if (seen >= 2)
                largest = std::max (largest, std::abs (samples[i] - 2.0f * previous + beforePrevious));
            beforePrevious = previous;
            previous = samples[i];
            ++seen;
        }
    }
};

std::vector<BandTarget> highBands (float gainDb)
{
    // Four wide bands from 2 kHz up: at 0 dB they leave the 100 Hz tone untouched, and gain
    // changes still reach it through their wide skirts.
    return { peak (2000.0f, 0.3f, gainDb), peak (3500.0f, 0.5f, gainDb), peak (5000.0f, 0.3f, gainDb), peak (8000.0f, 0.7f, gainDb) };
}

// The limit sits far above the tone's own 8.6e-5 and is a quarter of what the jump test must
// exceed.
constexpr float roughnessAllowedByRamps = 0.05f;

float playToneWhile (MorphEQEngine& engine, int numBlocks, const std::function<void (int)>& beforeBlock)
{
    constexpr int blockSize = 128;
    // One continuous tone is cut into blocks, so its phase carries across block edges and any step
    // comes from the engine.
    const auto tone = sine (2, numBlocks * blockSize, 100.0, 48000.0, 0.5f);
    RoughnessMeter left, right;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        // beforeBlock runs ahead of each block, which lets a test change bands at exact block
        // positions.
        beforeBlock (b);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, tone, ch, b * blockSize, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.processBlock (block);
        left.add (buffer.getReadPointer (0), blockSize);
        right.add (buffer.getReadPointer (1), blockSize);
    }
    // The worse of the two channels decides.
    return std::max (left.largest, right.largest);
}

TEST (BandTableConcurrency, OutputStaysSmoothWhileGlidesAreHammered)
{
   #if VORQ_EDITION_PRO
    // The Pro edition also runs oversampling choice 1; the free edition holds oversampling at 0.
    const int choices[] { 0, 1 };
   #else
    const int choices[] { 0 };
   #endif
    for (const int oversampling : choices)
    {
        auto engine = makePreparedEngine (48000.0, 2, 128, oversampling);
        engine->setDriveAmount (0.0f);
        // Starts from neutral bands placed at once, so the only changes during play are the
        // writers' glides.
        publishBands (*engine, highBands (0.0f), true);

        std::atomic<bool> done { false };
        std::vector<std::thread> writers;
        for (unsigned w = 0; w < 3; ++w)
            writers.emplace_back ([&, w] {
                std::mt19937 random (100 + w);
                std::uniform_real_distribution<float> gain (-12.0f, 12.0f), freq (1500.0f, 9000.0f), q (0.3f, 1.0f);
                while (! done.load())
                {
                    std::vector<BandTarget> bands;
                    for (int i = 0; i < 4; ++i)
                        bands.push_back (peak (freq (random), q (random), gain (random)));
                    // Every update here glides, so the output should never show a coefficient
                    // step.
                    publishBands (*engine, bands, false);
                    std::this_thread::yield();
                }
            });

        // 1500 blocks of 128 samples is 4 seconds of audio at 48 kHz.
        const float roughness = playToneWhile (*engine, 1500, [] (int) {});
        done = true;
        for (auto& writer : writers)
            writer.join();

        EXPECT_LT (roughness, roughnessAllowedByRamps) << "oversampling " << oversampling;
    }
}

// The meter above must see a click when there is one: the same bands, jumped
// instead of glided.
TEST (BandTableConcurrency, RoughnessMeterCatchesAJump)
{
    auto engine = makePreparedEngine (48000.0, 2, 128, 0);
    publishBands (*engine, highBands (-12.0f), true);
    const float roughness = playToneWhile (*engine, 200, [&] (int block) {
        // Jumps at blocks 10, 30, 50 and so on, alternating +12 and -12 dB from a -12 dB start, so
        // each one moves all four bands by 24 dB.
        if (block % 20 == 10)
            publishBands (*engine, highBands ((block / 20) % 2 == 0 ? 12.0f : -12.0f), true);
    });
    // The click must exceed four times the allowance, so the smoothness test's meter cannot be
    // passing merely because it sees nothing.
    EXPECT_GT (roughness, 4.0f * roughnessAllowedByRamps);
}

} // namespace
