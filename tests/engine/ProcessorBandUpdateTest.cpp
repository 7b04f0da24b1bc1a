/*
 * Drives VorqAudioProcessorWrapper's band update from a preset to the engine, then checks what the
 * engine's active bank and the processor's band snapshot hold. Each test sets currentPreset and
 * calls updateInterpolatedState with a Morph position. It then plays one silent block so the
 * engine takes what was published, and reads the bands and the snapshot back. The cases cover the
 * 24-band cap, the Intensity, Sharpness and Drive scales with their modulation offsets, unplayable
 * presets, an override source, the modulated Morph value, and a writer turn the update can only
 * try once to take.
 */
#include "core/VorqAudioProcessorWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace
{

using namespace Vorq;

// Builds two states in which point i sits at 100 + 50i Hz. State 0 has Q 1 and gain 2, state 1 has
// Q 2 and gain 3, and drive is 0.5 throughout. The lower type is set against hardclip, so half way
// point i has gain 2.5.
Preset rampPreset (int numPoints, SaturationType lowerType = SaturationType::tanh)
{
    Preset preset;
    preset.name = "ramp";
    preset.numPoints = numPoints;
    for (int s = 0; s < 2; ++s)
    {
        PresetState state;
        for (int i = 0; i < numPoints; ++i)
            state.add (EQPoint { 100.0f + 50.0f * (float) i, 1.0f + (float) s, 2.0f + (float) s, 0.5f,
                                 s == 0 ? lowerType : SaturationType::hardclip });
        preset.states.add (state);
    }
    return preset;
}

struct ProcessorBands : public ::testing::Test
{
    ProcessorBands()
    {
        // Prepares the engine at 48 kHz, 512 samples and 2 channels before any test publishes
        // bands.
        processor.engine.prepare ({ 48000.0, 512, 2 });
    }

    // Plays one block so the engine takes what the update published.
    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        processor.engine.processBlock (block);
    }

    const BandState& band (int i) const
    {
        return processor.engine.banks[(size_t) processor.engine.activeBank].bands[(size_t) i];
    }

    juce::Array<EQPoint> snapshot()
    {
        // The copy is taken under bandSnapshotLock, so the test reads one whole list.
        const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
        return processor.bandSnapshot;
    }

    VorqAudioProcessorWrapper processor;
};

TEST_F (ProcessorBands, ThirtyPointsPlay24AndShowAll)
{
    const auto preset = rampPreset (30);
    processor.currentPreset = &preset;
    processor.updateInterpolatedState (0.0f, true);
    playBlock();

    // Thirty points yield 24 engine bands, which are the first 24, as band 23 at 1250 Hz shows.
    // The snapshot keeps all 30, with point 29 at 1550 Hz.
    EXPECT_EQ (processor.engine.numBands.load(), 24);
    EXPECT_TRUE (processor.interpolatedStateChanged.load());
    const auto points = snapshot();
    ASSERT_EQ (points.size(), 30);
    EXPECT_FLOAT_EQ (points[29].freq, 100.0f + 50.0f * 29);
    EXPECT_FLOAT_EQ (band (23).freq.getCurrentValue(), 100.0f + 50.0f * 23);
}

TEST_F (ProcessorBands, ScaleFactorsAndOffsets)
{
    const auto preset = rampPreset (2);
    processor.currentPreset = &preset;

    struct Case
    {
        const char* what;
        float intensity, sharpness, drive;
        float gainOffset, qOffset, driveOffset;
        bool suspended;
        float expectedGain, expectedQ, expectedDrive;
    };
    // At Morph 0 the point has gain 2 and Q 1.
    const Case cases[] {
        { "Intensity 0 flattens", 0.0f, 0.0f, 0.1f, 0, 0, 0, false, 0.0f, 1.0f, 0.1f },
        { "Sharpness 1 doubles Q", 1.0f, 1.0f, 0.1f, 0, 0, 0, false, 2.0f, 2.0f, 0.1f },
        { "Sharpness -3 divides Q by 8", 1.0f, -3.0f, 0.1f, 0, 0, 0, false, 2.0f, 0.125f, 0.1f },
        { "Intensity 1 + offset 1 clamps to 3", 1.0f, 0.0f, 0.1f, 1, 0, 0, false, 6.0f, 1.0f, 0.1f },
        { "Sharpness offset 0.25 adds 1.5", 1.0f, 0.0f, 0.1f, 0, 0.25f, 0, false, 2.0f, std::pow (2.0f, 1.5f), 0.1f },
        { "Drive offset 1 clamps to 3", 1.0f, 0.0f, 2.0f, 0, 0, 1, false, 2.0f, 1.0f, 3.0f },
        { "suspended ignores the offsets", 1.0f, 0.0f, 0.5f, 1, 1, 1, true, 2.0f, 1.0f, 0.5f },
    };
    // Gain is scaled by Intensity combined with its offset, held at 3, so Intensity 1 plus offset
    // 1 turns 2 into 6. Q is multiplied by 2 to the power of Sharpness: 1 doubles it, −3 gives
    // 1/8, and a Q offset of 0.25 adds 1.5 to the exponent. The Drive scale goes to the engine's
    // global driveAmount, also held at 3, while each band's own drive stays 0.5.
    for (const auto& c : cases)
    {
        processor.gainScaleValue = c.intensity;
        processor.qScaleValue = c.sharpness;
        processor.driveScaleValue = c.drive;
        processor.modulationManager.gainOffset = c.gainOffset;
        processor.modulationManager.qOffset = c.qOffset;
        processor.modulationManager.driveOffset = c.driveOffset;
        processor.modulationSuspended = c.suspended;

        processor.updateInterpolatedState (0.0f, true);
        playBlock();

        EXPECT_FLOAT_EQ (band (0).gainDb.getCurrentValue(), c.expectedGain) << c.what;
        EXPECT_FLOAT_EQ (band (0).q.getCurrentValue(), c.expectedQ) << c.what;
        EXPECT_FLOAT_EQ (band (0).drive.getCurrentValue(), 0.5f) << c.what << ": band drive is unscaled";
        const auto points = snapshot();
        EXPECT_FLOAT_EQ (points[0].gain, c.expectedGain) << c.what;
        EXPECT_FLOAT_EQ (points[0].q, c.expectedQ) << c.what;
       #if VORQ_EDITION_PRO
        // Only the Pro edition passes the Drive scale on; otherwise driveAmount stays 0.
        EXPECT_FLOAT_EQ (processor.engine.driveAmount.load(), c.expectedDrive) << c.what;
       #else
        EXPECT_EQ (processor.engine.driveAmount.load(), 0.0f) << c.what;
       #endif
    }
}

TEST_F (ProcessorBands, SnapshotCarriesDriveAndLowerTypeAndShowsTargets)
{
    const auto preset = rampPreset (3, SaturationType::tube);
    processor.currentPreset = &preset;
    processor.updateInterpolatedState (0.0f, true);
    playBlock();
    // This second update moves to the half way point with false as its second argument. One
    // 64-sample block later band 1 is still gliding below 2.5, while the snapshot already shows
    // the 2.5 target.
    processor.updateInterpolatedState (63.5f, false);
    playBlock();

    const auto points = snapshot();
    ASSERT_EQ (points.size(), 3);
    EXPECT_EQ (points[1].satType, SaturationType::tube);
    EXPECT_FLOAT_EQ (points[1].drive, 0.5f);
    EXPECT_FLOAT_EQ (points[1].gain, 2.5f);                       // the target
    EXPECT_TRUE (band (1).isSmoothing());
    EXPECT_LT (band (1).gainDb.getCurrentValue(), 2.5f);          // still on its way
    // Band 1 blends the lower state's tube curve into the upper state's hardclip at weight 0.5.
    EXPECT_EQ (band (1).satTypeA, SaturationType::tube);
    EXPECT_EQ (band (1).satTypeB, SaturationType::hardclip);
    EXPECT_FLOAT_EQ (band (1).satMix.getTargetValue(), 0.5f);
}

TEST_F (ProcessorBands, UnplayablePresetChangesNothing)
{
    const auto good = rampPreset (4);
    processor.currentPreset = &good;
    processor.updateInterpolatedState (0.0f, true);
    playBlock();
    // The flag is cleared so it shows whether the next update changed anything.
    processor.interpolatedStateChanged = false;

    auto broken = rampPreset (4);
    // State 1 loses its last point, so the preset no longer matches numPoints 4.
    broken.states.getReference (1).removeLast();
    processor.currentPreset = &broken;
    processor.updateInterpolatedState (100.0f, true);
    playBlock();

    // The unplayable preset leaves the flag, the snapshot, the band count and band 0's gain of 2
    // exactly as the good preset set them.
    EXPECT_FALSE (processor.interpolatedStateChanged.load());
    EXPECT_EQ (snapshot().size(), 4);
    EXPECT_EQ (processor.engine.numBands.load(), 4);
    EXPECT_FLOAT_EQ (band (0).gainDb.getCurrentValue(), 2.0f);
    EXPECT_FALSE (processor.isPresetMorphable (&broken));
    EXPECT_TRUE (processor.isPresetMorphable (&good));
    EXPECT_FALSE (processor.isPresetMorphable (nullptr));
}

TEST_F (ProcessorBands, OverrideSourceFeedsTheBands)
{
    const auto current = rampPreset (2);
    auto working = rampPreset (5);
    processor.currentPreset = &current;
    // The override's 5 points take the place of the current preset's 2 until the override is
    // cleared.
    processor.setMorphSourceOverride (&working);
    processor.updateInterpolatedState (0.0f, true);
    playBlock();
    EXPECT_EQ (processor.engine.numBands.load(), 5);

    processor.clearMorphSourceOverride();
    processor.updateInterpolatedState (0.0f, true);
    playBlock();
    EXPECT_EQ (processor.engine.numBands.load(), 2);
}

TEST_F (ProcessorBands, ModulatedMorph)
{
    struct Case { float morph, offset; bool suspended; float expected; };
    // The Morph offset is scaled by 127 and the sum is held in 0..127. So 20 + 0.25 · 127 = 51.75,
    // 120 + 12.7 clamps to 127, and 20 − 63.5 clamps to 0. Suspended modulation ignores the
    // offset.
    const Case cases[] {
        { 120.0f, 0.1f, false, 127.0f },
        { 120.0f, 0.1f, true, 120.0f },
        { 20.0f, -0.5f, false, 0.0f },
        { 20.0f, 0.25f, false, 51.75f },
    };
    for (const auto& c : cases)
    {
        processor.morphValue = c.morph;
        processor.modulationManager.morphOffset = c.offset;
        processor.modulationSuspended = c.suspended;
        EXPECT_FLOAT_EQ (processor.getModulatedMorph(), c.expected) << c.morph << " + " << c.offset;
    }
}

TEST_F (ProcessorBands, AudioThreadRefreshSkipsWhileAnotherWriterHasTheTurn)
{
    const auto preset = rampPreset (2);
    processor.currentPreset = &preset;

    std::promise<void> holding, release;
    // The other thread takes the writer turn and keeps it until release is set; holding tells the
    // test that the turn is taken.
    std::thread otherWriter ([&] {
        auto turn = processor.engine.beginBandUpdate();
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // With tryOnce the update gives up instead of waiting, so nothing changes while the turn is
    // held.
    processor.updateInterpolatedState (0.0f, true, MorphEQEngine::WriterAccess::tryOnce);
    EXPECT_FALSE (processor.interpolatedStateChanged.load());
    release.set_value();
    otherWriter.join();

    // Once the other writer has let go, the same single try succeeds.
    processor.updateInterpolatedState (0.0f, true, MorphEQEngine::WriterAccess::tryOnce);
    EXPECT_TRUE (processor.interpolatedStateChanged.load());
}

} // namespace
