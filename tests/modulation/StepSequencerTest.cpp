/*
 * Tests StepSequencerModulator, which pairs a StepSequencerInfo with a StepSequencer engine that
 * clamps what the info keeps raw. The tests cover step-value storage, the glide coefficient, free
 * and host-locked stepping, count changes and disabling. rampInfo gives every step a distinct
 * value, so the value played shows which step is sounding. Each test builds its own sequencer,
 * except the step-value cases, which share one engine.
 */
#include "modulation/StepSequencerModulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vorq
{
namespace
{

// Step i holds i/31, so step 0 is 0 and step 31 is 1; all maximumStepCount entries are filled,
// including those beyond stepCount.
StepSequencerInfo rampInfo (int stepCount, float glide)
{
    StepSequencerInfo info;
    info.stepCount = stepCount;
    info.glide = glide;
    for (int i = 0; i < maximumStepCount; ++i)
        info.stepValues[static_cast<size_t> (i)] = static_cast<float> (i) / 31.0f;
    return info;
}

TEST (StepSequencer, NewSequencerHasTheDocumentedDefaults)
{
    const auto seq = StepSequencerModulator::makeDefault (2);

    EXPECT_EQ (seq.info.id, 2);
    EXPECT_EQ (seq.info.stepCount, 16);
    EXPECT_FLOAT_EQ (seq.info.glide, 0.2f);
    EXPECT_EQ (seq.info.syncedNoteValue, 1);
    EXPECT_FALSE (seq.info.transportSync);
    EXPECT_TRUE (seq.info.enabled);
    for (auto v : seq.info.stepValues)
        EXPECT_EQ (v, 0.5f);

    EXPECT_EQ (seq.engine.getValue(), 0.5f);
    EXPECT_EQ (seq.engine.getTargetValue(), 0.5f);
    EXPECT_EQ (seq.engine.getCurrentStep(), 0);
    EXPECT_EQ (seq.engine.getStepPhase(), 0.0f);
}

// The info keeps the raw value, and the engine clamps count to 1–32, glide to 0–1 and note value
// to 0–7.
TEST (StepSequencer, OutOfRangeSettingsRunClamped)
{
    struct Case { int stepCount; float glide; int noteValue; int expectedCount; float expectedGlide; int expectedNote; };
    const Case cases[] = {
        { 0, 0.2f, 1, 1, 0.2f, 1 },
        { 40, 0.2f, 1, 32, 0.2f, 1 },
        { 16, 2.0f, 1, 16, 1.0f, 1 },
        { 16, -1.0f, 1, 16, 0.0f, 1 },
        { 16, 0.2f, -1, 16, 0.2f, 0 },
        { 16, 0.2f, 12, 16, 0.2f, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.stepCount << " steps, glide " << c.glide << ", note " << c.noteValue);
        StepSequencerInfo info;
        info.stepCount = c.stepCount;
        info.glide = c.glide;
        info.syncedNoteValue = c.noteValue;
        const auto seq = StepSequencerModulator::fromInfo (info);
        EXPECT_EQ (seq.info.stepCount, c.stepCount);
        EXPECT_EQ (seq.engine.getSettings().stepCount, c.expectedCount);
        EXPECT_FLOAT_EQ (seq.engine.getSettings().glide, c.expectedGlide);
        EXPECT_EQ (seq.engine.getSettings().syncedNoteValue, c.expectedNote);
    }
}

// Values are clamped to 0–1 and NaN is stored as 0.5; indices outside 0–31 return false and store
// nothing.
TEST (StepSequencer, StepValuesAreClampedAndOnlyIndicesZeroTo31Count)
{
    StepSequencer seq;
    struct Case { int index; float value; bool accepted; float stored; };
    const Case cases[] = {
        { 0, 0.25f, true, 0.25f }, { 31, 1.5f, true, 1.0f }, { 20, -0.5f, true, 0.0f },
        { 5, std::nanf (""), true, 0.5f }, { -1, 0.1f, false, 0.0f }, { 32, 0.1f, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " value " << c.value);
        EXPECT_EQ (seq.setStepValue (c.index, c.value), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (seq.getSettings().stepValues[static_cast<size_t> (c.index)], c.stored);
        }
    }
}

// The expected values fit k = exp(−0.1·rate/glide) with rate in steps per second. For example, 120
// bpm with note 1 is 8 steps/s, and 8/0.2 × 0.1 = 4 gives exp(−4).
TEST (StepSequencer, GlideCoefficientFollowsTempoNoteValueAndGlide)
{
    struct Case { double bpm; int noteValue; float glide; float k; };
    const Case cases[] = {
        { 120.0, 1, 0.2f, std::exp (-4.0f) },  // 8 steps/s: T = 0.75 ticks
        { 120.0, 1, 1.0f, std::exp (-0.8f) },  // T = 3.75 ticks
        { 60.0, 3, 0.5f, std::exp (-0.2f) },   // one step per quarter note
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, note " << c.noteValue << ", glide " << c.glide);
        StepSequencerInfo info;
        info.syncedNoteValue = c.noteValue;
        info.glide = c.glide;
        const auto seq = StepSequencerModulator::fromInfo (info);
        EXPECT_NEAR (seq.engine.getGlideCoefficient (seq.engine.getRate (c.bpm)), c.k, 1.0e-5f);
    }
}

// Even a zero-length tick applies one glide step: the value moves from 0.5 toward step 0's target
// 0, leaving k·0.5. A glide of 0.001 makes k about exp(−800), so the value reaches its target at
// once.
TEST (StepSequencer, GlideMovesMostOfTheWayInOneTickAndATinyGlideJumps)
{
    auto gliding = StepSequencerModulator::fromInfo (rampInfo (16, 0.2f));
    gliding.engine.advance (0.0f, 120.0, -1.0, false); // step 0 holds 0
    const auto k = std::exp (-4.0f);
    EXPECT_NEAR (gliding.engine.getValue(), k * 0.5f, 1.0e-6f);

    auto jumping = StepSequencerModulator::fromInfo (rampInfo (16, 0.001f));
    jumping.engine.advance (0.0f, 120.0, -1.0, false);
    EXPECT_EQ (jumping.engine.getValue(), 0.0f);
    // 0.125 s at 8 steps/s is exactly one step.
    jumping.engine.advance (0.125f, 120.0, -1.0, false);
    EXPECT_EQ (jumping.engine.getCurrentStep(), 1);
    EXPECT_FLOAT_EQ (jumping.engine.getValue(), 1.0f / 31.0f);
}

TEST (StepSequencer, LockedTheStepFollowsTheHostGrid)
{
    auto info = rampInfo (16, 0.0f);
    info.transportSync = true;
    auto seq = StepSequencerModulator::fromInfo (info);

    seq.engine.advance (1.0f / 30.0f, 120.0, 5.3, true);
    EXPECT_EQ (seq.engine.getCurrentStep(), 5);
    EXPECT_NEAR (seq.engine.getStepPhase(), 0.2f, 1.0e-5f);
    EXPECT_FLOAT_EQ (seq.engine.getValue(), 5.0f / 31.0f);

    // 16 sixteenths: step 0 starts on every multiple of 4 quarter notes.
    seq.engine.advance (1.0f / 30.0f, 120.0, 12.0, true);
    EXPECT_EQ (seq.engine.getCurrentStep(), 0);

    // Unknown position: free from where it stands (8 steps per second).
    seq.engine.advance (0.25f, 120.0, -1.0, true);
    EXPECT_EQ (seq.engine.getCurrentStep(), 2);
}

TEST (StepSequencer, ALongFreeTickPassesSeveralStepsAndWraps)
{
    struct Case { int stepCount; float elapsed; int step; float phase; };
    const Case cases[] = {
        { 16, 0.5f, 4, 0.0f },
        { 6, 1.0f, 2, 0.0f },    // 8 steps wrap at 6
        { 3, 0.5625f, 1, 0.5f }, // 4.5 steps
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.stepCount << " steps, " << c.elapsed << " s");
        auto seq = StepSequencerModulator::fromInfo (rampInfo (c.stepCount, 0.0f));
        seq.engine.advance (c.elapsed, 120.0, -1.0, false);
        EXPECT_EQ (seq.engine.getCurrentStep(), c.step);
        EXPECT_NEAR (seq.engine.getStepPhase(), c.phase, 1.0e-5f);
    }
}

// A value can be set on a step beyond the count. ppq 5 is 20 sixteenths, which plays step 4 of 16
// but step 20 once the count is 21.
TEST (StepSequencer, StepsBeyondTheCountAreStoredAndPlayOnceTheCountReachesThem)
{
    auto info = rampInfo (16, 0.0f);
    info.transportSync = true;
    auto seq = StepSequencerModulator::fromInfo (info);
    ASSERT_TRUE (seq.engine.setStepValue (20, 0.9f));

    seq.engine.advance (0.0f, 120.0, 5.0, true); // position 20 sixteenths: step 4 of 16
    EXPECT_EQ (seq.engine.getCurrentStep(), 4);

    info.stepCount = 21;
    // The info passed to setSettings carries 0.9 too, so that step's value is 0.9 in the settings
    // the engine receives.
    info.stepValues[20] = 0.9f;
    seq.engine.setSettings (info);
    seq.engine.advance (0.0f, 120.0, 5.0, true);
    EXPECT_EQ (seq.engine.getCurrentStep(), 20);
    EXPECT_FLOAT_EQ (seq.engine.getValue(), 0.9f);
}

// 1.3 s at 8 steps/s is 10.4 steps, step 10 at phase 0.4. A count of 8 or 10 no longer holds step
// 10, so it restarts at step 0; a count of 11 keeps step 10. The phase stays 0.4 either way.
TEST (StepSequencer, ShrinkingTheCountBelowTheCurrentStepRestartsAtStepZero)
{
    struct Case { int newCount; int expectedStep; };
    const Case cases[] = { { 8, 0 }, { 10, 0 }, { 11, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "new count " << c.newCount);
        auto info = rampInfo (16, 0.0f);
        auto seq = StepSequencerModulator::fromInfo (info);
        seq.engine.advance (1.3f, 120.0, -1.0, false); // 10.4 steps
        ASSERT_EQ (seq.engine.getCurrentStep(), 10);

        info.stepCount = c.newCount;
        seq.engine.setSettings (info);
        EXPECT_EQ (seq.engine.getCurrentStep(), c.expectedStep);
        EXPECT_NEAR (seq.engine.getStepPhase(), 0.4f, 1.0e-4f);
    }
}

// While disabled the output is 0 and the step and phase do not move through the 0.7 s. After
// re-enabling, the value glides up from 0, reaching (1 − k) of the target in one tick.
TEST (StepSequencer, DisabledItOutputsZeroAndStandsStillThenGlidesUpAgain)
{
    auto info = rampInfo (16, 0.5f);
    auto seq = StepSequencerModulator::fromInfo (info);
    seq.engine.advance (0.3f, 120.0, -1.0, false);
    const auto step = seq.engine.getCurrentStep();
    const auto stepPhase = seq.engine.getStepPhase();

    info.enabled = false;
    seq.engine.setSettings (info);
    seq.engine.advance (0.7f, 120.0, -1.0, false);
    EXPECT_EQ (seq.engine.getValue(), 0.0f);
    EXPECT_EQ (seq.engine.getCurrentStep(), step);
    EXPECT_EQ (seq.engine.getStepPhase(), stepPhase);

    info.enabled = true;
    seq.engine.setSettings (info);
    seq.engine.advance (0.0f, 120.0, -1.0, false);
    // 8 steps/s is the default note value's rate at 120 bpm.
    const auto k = seq.engine.getGlideCoefficient (8.0f);
    EXPECT_NEAR (seq.engine.getValue(), (1.0f - k) * seq.engine.getTargetValue(), 1.0e-6f);
}

} // namespace
} // namespace Vorq
