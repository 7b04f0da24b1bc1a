/*
 * Checks LfoModulator, which pairs an info record that keeps settings exactly as given with an
 * engine that runs a clamped copy of them. The engine's advance takes elapsed seconds, tempo, host
 * position in quarter notes (negative when unknown) and whether the transport plays. When sync is
 * on, the position known and the transport playing, the phase comes from the position; otherwise
 * elapsed time is added to it. The tests cover defaults, clamping, frequency per rate mode, locked
 * and free running, waveform values, phase offset, disabling and live setting changes.
 */
#include "modulation/LfoModulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vorq
{
namespace
{

// Builds a modulator from an otherwise default info, where rate mode 0 runs at the rate in Hz;
// sync defaults to false here, although a new LFO's default is true.
LfoModulator makeLfo (float rate, int rateMode = 0, bool transportSync = false)
{
    LfoInfo info;
    info.rate = rate;
    info.rateMode = rateMode;
    info.transportSync = transportSync;
    return LfoModulator::fromInfo (info);
}

TEST (Lfo, NewLfoHasTheDocumentedDefaultsAndNoOutputBeforeItsFirstTick)
{
    // makeDefault takes the id; the engine has not advanced yet, so its value and phase are both
    // exactly 0.
    const auto lfo = LfoModulator::makeDefault (4);

    EXPECT_EQ (lfo.info.id, 4);
    EXPECT_FLOAT_EQ (lfo.info.rate, 1.0f);
    EXPECT_EQ (lfo.info.rateMode, 0);
    EXPECT_EQ (lfo.info.syncedNoteValue, 3);
    EXPECT_EQ (lfo.info.barCount, 1);
    EXPECT_TRUE (lfo.info.transportSync);
    EXPECT_FLOAT_EQ (lfo.info.phaseOffset, 0.0f);
    EXPECT_EQ (lfo.info.waveform, 0);
    EXPECT_TRUE (lfo.info.enabled);
    EXPECT_TRUE (lfo.info.targets.empty());

    const auto& engine = lfo.engine.getSettings();
    EXPECT_FLOAT_EQ (engine.rate, 1.0f);
    EXPECT_EQ (engine.syncedNoteValue, 3);
    EXPECT_TRUE (engine.transportSync);
    EXPECT_TRUE (engine.enabled);
    EXPECT_EQ (lfo.engine.getValue(), 0.0f);
    EXPECT_EQ (lfo.engine.getPhase(), 0.0f);
}

TEST (Lfo, OutOfRangeSettingsAreKeptInTheInfoPartAndRunClamped)
{
    // Each case gives an info with one field out of range and the value the engine must run with.
    // Read together, the cases give the engine's ranges: rate 0.01 to 20 Hz, bar count 1 to 32,
    // note index 0 to 7 and phase offset 0 to 1.
    struct Case { const char* name; LfoInfo info; float rate; int noteValue; int barCount; float phaseOffset; };
    const auto with = [] (auto change) { LfoInfo i; change (i); return i; };

    const Case cases[] = {
        { "rate 50 Hz", with ([] (LfoInfo& i) { i.rate = 50.0f; }), 20.0f, 3, 1, 0.0f },
        { "rate 0", with ([] (LfoInfo& i) { i.rate = 0.0f; }), 0.01f, 3, 1, 0.0f },
        { "negative rate", with ([] (LfoInfo& i) { i.rate = -3.0f; }), 0.01f, 3, 1, 0.0f },
        { "bar count 0", with ([] (LfoInfo& i) { i.barCount = 0; }), 1.0f, 3, 1, 0.0f },
        { "bar count 40", with ([] (LfoInfo& i) { i.barCount = 40; }), 1.0f, 3, 32, 0.0f },
        { "note index 9", with ([] (LfoInfo& i) { i.syncedNoteValue = 9; }), 1.0f, 7, 1, 0.0f },
        { "note index -1", with ([] (LfoInfo& i) { i.syncedNoteValue = -1; }), 1.0f, 0, 1, 0.0f },
        { "phase offset 1.5", with ([] (LfoInfo& i) { i.phaseOffset = 1.5f; }), 1.0f, 3, 1, 1.0f },
        { "phase offset -0.5", with ([] (LfoInfo& i) { i.phaseOffset = -0.5f; }), 1.0f, 3, 1, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto lfo = LfoModulator::fromInfo (c.info);
        // Exact comparisons: the info holds each input unchanged, zero and negative values
        // included.
        EXPECT_EQ (lfo.info.rate, c.info.rate);
        EXPECT_EQ (lfo.info.barCount, c.info.barCount);
        EXPECT_EQ (lfo.info.syncedNoteValue, c.info.syncedNoteValue);
        EXPECT_EQ (lfo.info.phaseOffset, c.info.phaseOffset);
        EXPECT_FLOAT_EQ (lfo.engine.getSettings().rate, c.rate);
        EXPECT_EQ (lfo.engine.getSettings().syncedNoteValue, c.noteValue);
        EXPECT_EQ (lfo.engine.getSettings().barCount, c.barCount);
        EXPECT_FLOAT_EQ (lfo.engine.getSettings().phaseOffset, c.phaseOffset);
    }
}

TEST (Lfo, FreeRunningPhaseAccumulatesAndWrapsWithinOneTick)
{
    // Fifteen ticks of 0.1 s at 1 Hz make 1.5 cycles, so the phase wraps once and ends at 0.5.
    auto slow = makeLfo (1.0f);
    for (int tick = 0; tick < 15; ++tick)
        slow.engine.advance (0.1f, 120.0, -1.0, false);
    EXPECT_NEAR (slow.engine.getPhase(), 0.5f, 1.0e-5f);

    // 20 Hz for 0.2625 s is 5.25 cycles in one tick.
    auto fast = makeLfo (20.0f);
    fast.engine.advance (0.2625f, 120.0, -1.0, false);
    // The phase stays below 1 even when one tick covers several cycles: 5.25 wraps to 0.25.
    EXPECT_LT (fast.engine.getPhase(), 1.0f);
    EXPECT_NEAR (fast.engine.getPhase(), 0.25f, 1.0e-5f);
}

TEST (Lfo, TempoSyncedFrequencyFollowsNoteValueOrBars)
{
    struct Case { int rateMode; int noteValue; int barCount; double bpm; float hz; };
    // In mode 1 the note index picks a length: 3 is a quarter note, 0 is 1/32 and 7 is four bars.
    // In mode 2 the length is barCount bars of four beats. At 120 bpm a beat lasts 0.5 s, so a
    // quarter gives 2 Hz, four bars (8 s) give 0.125 Hz and two bars (4 s) give 0.25 Hz. At 60 bpm
    // a single bar also lasts 4 s.
    const Case cases[] = {
        { 1, 3, 1, 120.0, 2.0f },   // a quarter note at 120 bpm
        { 1, 0, 1, 120.0, 16.0f },  // 1/32 note
        { 1, 7, 1, 120.0, 0.125f }, // 4 bars
        { 2, 3, 2, 120.0, 0.25f },  // 2 bars
        { 2, 3, 1, 60.0, 0.25f },
        { 5, 3, 1, 120.0, 1.0f },   // unknown mode runs in Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.rateMode << " note " << c.noteValue << " bars " << c.barCount);
        LfoInfo info;
        info.rateMode = c.rateMode;
        info.syncedNoteValue = c.noteValue;
        info.barCount = c.barCount;
        EXPECT_FLOAT_EQ (LfoModulator::fromInfo (info).engine.getFrequency (c.bpm), c.hz);
    }
}

TEST (Lfo, LockedToARunningTransportThePhaseComesFromTheHostPosition)
{
    LfoInfo info;
    info.rateMode = 1;
    info.syncedNoteValue = 3;
    auto lfo = LfoModulator::fromInfo (info);

    // Quarter-note sync runs one cycle per beat, so position 2.5 gives phase 0.5, where the
    // default waveform reads 0; the 1/30 s the tick carries plays no part.
    lfo.engine.advance (1.0f / 30.0f, 120.0, 2.5, true);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (lfo.engine.getValue(), 0.0f, 1.0e-5f);

    // The same host position lands on the same phase whatever time the ticks carried before.
    auto other = LfoModulator::fromInfo (info);
    // Seven free-running ticks of uneven length leave an arbitrary phase, and the locked tick must
    // replace it bit for bit.
    for (int tick = 0; tick < 7; ++tick)
        other.engine.advance (0.05f + 0.013f * static_cast<float> (tick), 120.0, -1.0, false);
    other.engine.advance (0.3f, 120.0, 2.5, true);
    EXPECT_EQ (other.engine.getPhase(), lfo.engine.getPhase());
}

TEST (Lfo, WithoutAKnownPositionOrARunningTransportItRunsFree)
{
    struct Case { const char* name; bool sync; bool playing; double ppq; };
    // Each case lacks one condition for locking: a known (non-negative) position, a playing
    // transport or sync on. Two 0.1 s ticks at 1 Hz then give 0.2.
    const Case cases[] = {
        { "position unknown", true, true, -1.0 },
        { "transport stopped", true, false, 8.0 },
        { "sync off", false, true, 8.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lfo = makeLfo (1.0f, 0, c.sync);
        lfo.engine.advance (0.1f, 120.0, c.ppq, c.playing);
        lfo.engine.advance (0.1f, 120.0, c.ppq, c.playing);
        EXPECT_NEAR (lfo.engine.getPhase(), 0.2f, 1.0e-6f);
    }
}

TEST (Lfo, WhenTheTransportStopsItRunsOnFromTheLastLockedPhase)
{
    auto lfo = makeLfo (1.0f, 0, true);
    // At 120 bpm, 1.5 beats is 0.75 s, which at 1 Hz is phase 0.75; the 0.1 s elapsed adds nothing
    // while locked.
    lfo.engine.advance (0.1f, 120.0, 1.5, true); // 0.75 s of song time at 1 Hz
    EXPECT_NEAR (lfo.engine.getPhase(), 0.75f, 1.0e-6f);

    // Once stopped, the 0.1 s is added to the last locked phase instead of starting again from 0:
    // 0.75 + 0.1 = 0.85.
    lfo.engine.advance (0.1f, 120.0, 1.5, false);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.85f, 1.0e-6f);
}

TEST (Lfo, WaveformsMatchTheirShapes)
{
    struct Case { int waveform; float x; float expected; };
    // Waveform 0 passes 0, 1 and -1 at 0, 0.25 and 0.75. Waveform 1 is linear between those
    // points, so 0.875 gives -0.5. Waveform 2 is +1 and then -1 from the half. Waveform 3 rises
    // from -1 at 0 through 0 at 0.5. An index outside these gives 0.
    const Case cases[] = {
        { 0, 0.0f, 0.0f }, { 0, 0.25f, 1.0f }, { 0, 0.75f, -1.0f },
        { 1, 0.0f, 0.0f }, { 1, 0.25f, 1.0f }, { 1, 0.5f, 0.0f }, { 1, 0.75f, -1.0f }, { 1, 0.875f, -0.5f },
        { 2, 0.25f, 1.0f }, { 2, 0.5f, -1.0f }, { 2, 0.99f, -1.0f },
        { 3, 0.0f, -1.0f }, { 3, 0.5f, 0.0f }, { 3, 0.75f, 0.5f },
        { 4, 0.25f, 0.0f }, { -1, 0.25f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "waveform " << c.waveform << " at " << c.x);
        EXPECT_NEAR (Lfo::waveformValue (c.waveform, c.x), c.expected, 1.0e-6f);
    }
}

TEST (Lfo, PhaseOffsetShiftsTheWaveformButNotTheReportedPhase)
{
    LfoInfo info;
    info.transportSync = false;
    info.phaseOffset = 0.25f;
    auto lfo = LfoModulator::fromInfo (info);

    // A zero-length tick still forms the value: phase 0 plus offset 0.25 reads waveform 0 at 0.25,
    // which is 1, while getPhase reports 0 without the offset.
    lfo.engine.advance (0.0f, 120.0, -1.0, false);
    EXPECT_EQ (lfo.engine.getPhase(), 0.0f);
    EXPECT_FLOAT_EQ (lfo.engine.getValue(), 1.0f);
}

TEST (Lfo, DisabledItOutputsZeroAndHoldsItsPhaseUntilEnabledAgain)
{
    LfoInfo info;
    info.transportSync = false;
    info.waveform = 3;
    auto lfo = LfoModulator::fromInfo (info);
    // At 1 Hz, 0.3 s gives phase 0.3.
    lfo.engine.advance (0.3f, 120.0, -1.0, false);

    info.enabled = false;
    lfo.engine.setSettings (info);
    // While disabled, the 0.4 s is not added to the phase and the value is forced to 0.
    lfo.engine.advance (0.4f, 120.0, -1.0, false);
    EXPECT_EQ (lfo.engine.getValue(), 0.0f);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.3f, 1.0e-6f);

    info.enabled = true;
    lfo.engine.setSettings (info);
    // Enabled again, it goes on from 0.3 to 0.4, and waveform 3 there is -1 + 2 × 0.4 = -0.2.
    lfo.engine.advance (0.1f, 120.0, -1.0, false);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (lfo.engine.getValue(), -0.2f, 1.0e-5f);
}

TEST (Lfo, AConfigurationChangeNeverRestartsIt)
{
    auto lfo = makeLfo (1.0f);
    lfo.engine.advance (0.4f, 120.0, -1.0, false);

    LfoInfo faster;
    faster.rate = 2.0f;
    faster.transportSync = false;
    // setSettings replaces only the settings; the phase reached at 1 Hz stays 0.4.
    lfo.engine.setSettings (faster);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.4f, 1.0e-6f);

    // The next 0.1 s runs at the new 2 Hz and adds 0.2, giving 0.6.
    lfo.engine.advance (0.1f, 120.0, -1.0, false);
    EXPECT_NEAR (lfo.engine.getPhase(), 0.6f, 1.0e-6f);
}

} // namespace
} // namespace Vorq
