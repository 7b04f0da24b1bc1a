/*
 * Tests the MSEG modulator. MsegModulator::fromInfo pairs a stored MsegInfo with a running Mseg
 * engine. The info keeps settings and points as given, while the engine clamps the settings and
 * sorts and normalises its points. The tests check how segments are shaped, how the point list is
 * edited, and how advance moves the phase in free, host-locked, ping-pong and one-shot modes. Each
 * test builds its own engine, so no state passes from one test to the next.
 */
#include "modulation/MsegModulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vorq
{
namespace
{

// Curve type numbers as the engine reads them; the shape cases below also try 17, a type outside
// this set, and expect it to act like linear.
constexpr int linear = 0, easeIn = 1, easeOut = 2, sCurve = 3, hold = 4;

// Defaults give a straight segment with no tension, so most points in these tests are plain lines.
MsegPoint point (float time, float value, int curveType = linear, float tension = 0.0f)
{
    return { time, value, curveType, tension };
}

// Reads times in the engine's stored order, that is after any sorting and end-moving the engine
// has done.
std::vector<float> timesOf (const Mseg& mseg)
{
    std::vector<float> times;
    for (const auto& p : mseg.getPoints())
        times.push_back (p.time);
    return times;
}

// Goes through fromInfo so the engine gets clamped settings; a fresh added info has tempo and
// transport sync off, so the engine runs free on durationMs (1 s per cycle by default).
Mseg freeMseg (int loopMode, float durationMs = 1000.0f)
{
    auto info = MsegInfo::makeAdded (1);
    info.loopMode = loopMode;
    info.durationMs = durationMs;
    return MsegModulator::fromInfo (info).engine;
}

// An added MSEG starts free-running, while a default-constructed MsegInfo, which restored state
// starts from, has both syncs on.
TEST (Mseg, AddedAndRestoredMsegsStartFromTheirOwnDefaults)
{
    const auto added = MsegModulator::makeDefault (3);
    EXPECT_EQ (added.info.id, 3);
    EXPECT_EQ (added.info.points, makeDefaultMsegPoints());
    EXPECT_FLOAT_EQ (added.info.durationMs, 1000.0f);
    EXPECT_EQ (added.info.syncedNoteValue, 5);
    EXPECT_FALSE (added.info.tempoSync);
    EXPECT_FALSE (added.info.transportSync);
    EXPECT_EQ (added.info.loopMode, 1);
    EXPECT_TRUE (added.info.enabled);
    EXPECT_FALSE (added.engine.getSettings().tempoSync);
    EXPECT_EQ (added.engine.getPoints(), makeDefaultMsegPoints());
    EXPECT_EQ (added.engine.getValue(), 0.0f);
    EXPECT_EQ (added.engine.getPhase(), 0.0f);

    const MsegInfo restoredStart;
    EXPECT_TRUE (restoredStart.tempoSync);
    EXPECT_TRUE (restoredStart.transportSync);
}

// The info keeps the raw value and only the engine clamps it: duration to 10–60000 ms and note
// value to 0–7, e.g. 5 ms runs as 10 ms and note -2 as 0.
TEST (Mseg, OutOfRangeSettingsRunClamped)
{
    struct Case { float durationMs; int noteValue; float expectedMs; int expectedNote; };
    const Case cases[] = {
        { 5.0f, 5, 10.0f, 5 }, { 100000.0f, 5, 60000.0f, 5 }, { 1000.0f, 8, 1000.0f, 7 }, { 1000.0f, -2, 1000.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.durationMs << " ms, note " << c.noteValue);
        auto info = MsegInfo::makeAdded (1);
        info.durationMs = c.durationMs;
        info.syncedNoteValue = c.noteValue;
        const auto mseg = MsegModulator::fromInfo (info);
        EXPECT_EQ (mseg.info.durationMs, c.durationMs);
        EXPECT_FLOAT_EQ (mseg.engine.getSettings().durationMs, c.expectedMs);
        EXPECT_EQ (mseg.engine.getSettings().syncedNoteValue, c.expectedNote);
    }
}

// The default points rise linearly from 0 to 1, so the value equals the phase; each 0.1 s tick of
// a 1 s cycle adds 0.1. Tick 10 lands on the wrap and is not checked, and after twelve ticks the
// phase 1.2 has wrapped to 0.2.
TEST (Mseg, FreeLoopRisesWithTheDefaultLineAndWraps)
{
    auto mseg = freeMseg (1);

    for (int tick = 1; tick <= 12; ++tick)
    {
        mseg.advance (0.1f, 120.0, -1.0, false);
        if (tick <= 9)
        {
            EXPECT_NEAR (mseg.getValue(), 0.1f * static_cast<float> (tick), 1.0e-5f) << "tick " << tick;
        }
    }

    EXPECT_NEAR (mseg.getValue(), 0.2f, 1.0e-5f);
}

// The ease expectations fit an exponent of 2 + 2·tension for ease-in, t^e, and 2 − 2·tension for
// ease-out, 1 − (1 − t)^e. For example, ease-in at t 0.5 with tension 1 gives 0.5^4 = 0.0625. Hold
// stays at 0 inside the segment, and linear ignores tension.
TEST (Mseg, SegmentShapesFollowTheirCurveAndTension)
{
    struct Case { int curveType; float tension; float t; float expected; };
    const Case cases[] = {
        { easeIn, 0.0f, 0.5f, 0.25f },
        { easeIn, 1.0f, 0.5f, 0.0625f },
        { easeIn, -1.0f, 0.0f, 1.0f }, // t^0: jumps at once
        { easeOut, 0.0f, 0.5f, 0.75f },
        { easeOut, -1.0f, 0.5f, 0.9375f },
        { easeOut, 1.0f, 1.0f, 0.0f }, // exponent 0 holds until the segment ends
        { sCurve, 0.0f, 0.25f, 0.105f },
        { sCurve, 1.0f, 0.25f, 0.0025f },
        { sCurve, -1.0f, 0.5f, 0.5f },
        { hold, 0.0f, 0.7f, 0.0f },
        { linear, 0.9f, 0.3f, 0.3f },
        { 17, 0.0f, 0.3f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curveType << " tension " << c.tension << " t " << c.t);
        // The 1e-3 tolerance allows for the rounded s-curve figures.
        EXPECT_NEAR (Mseg::shapeSegment (c.t, c.curveType, c.tension), c.expected, 1.0e-3f);
    }
}

// The hold segment keeps 0.2 up to just before 0.5. At 0.5 the next segment starts at 0.9, and its
// line down to 0.1 is halfway, 0.5, at 0.75.
TEST (Mseg, HoldKeepsTheSegmentStartUntilTheNextPoint)
{
    Mseg mseg;
    mseg.setPoints ({ point (0.0f, 0.2f, hold), point (0.5f, 0.9f), point (1.0f, 0.1f) });

    EXPECT_FLOAT_EQ (mseg.getValueAt (0.0f), 0.2f);
    EXPECT_FLOAT_EQ (mseg.getValueAt (0.49f), 0.2f);
    EXPECT_FLOAT_EQ (mseg.getValueAt (0.5f), 0.9f);
    EXPECT_NEAR (mseg.getValueAt (0.75f), 0.5f, 1.0e-6f);
}

// With two points at 0.5, time 0.5 falls in segment 2, which starts at the later point, so it
// gives 0.8, while just before it the first segment is nearly 0.3. With two points at 1.0, time
// 1.0 falls in the zero-length segment 1, and its start value 0.4 wins over 0.9.
TEST (Mseg, ZeroLengthSegmentsAreSkippedOrGiveTheirStartValue)
{
    Mseg inner;
    inner.setPoints ({ point (0.0f, 0.0f), point (0.5f, 0.3f), point (0.5f, 0.8f), point (1.0f, 1.0f) });
    EXPECT_EQ (inner.findSegment (0.5f), 2);
    EXPECT_FLOAT_EQ (inner.getValueAt (0.5f), 0.8f);
    EXPECT_NEAR (inner.getValueAt (0.4999f), 0.3f, 1.0e-3f);

    Mseg atEnd;
    atEnd.setPoints ({ point (0.0f, 0.0f), point (1.0f, 0.4f), point (1.0f, 0.9f) });
    EXPECT_EQ (atEnd.findSegment (1.0f), 1);
    EXPECT_FLOAT_EQ (atEnd.getValueAt (1.0f), 0.4f);
}

// setPoints sorts stably by time and moves the first point to time 0 and the last to time 1,
// keeping their values. For example, the unsorted 0.7/0.2/0.5 become 0.2, 0.5, 0.7 and then 0,
// 0.5, 1. An empty list gets the default 0-to-1 line, and a single point stays alone at 0.
TEST (Mseg, WholeListsAreSortedStablyAndTheirEndsMovedToZeroAndOne)
{
    struct Case { const char* name; std::vector<MsegPoint> given; std::vector<float> times; std::vector<float> values; };
    const Case cases[] = {
        { "one segment inside", { point (0.3f, 0.1f), point (0.6f, 0.7f) }, { 0.0f, 1.0f }, { 0.1f, 0.7f } },
        { "unsorted", { point (0.7f, 0.7f), point (0.2f, 0.2f), point (0.5f, 0.5f) },
          { 0.0f, 0.5f, 1.0f }, { 0.2f, 0.5f, 0.7f } },
        { "equal times keep their order", { point (0.5f, 0.1f), point (0.0f, 0.0f), point (0.5f, 0.2f), point (1.0f, 1.0f) },
          { 0.0f, 0.5f, 0.5f, 1.0f }, { 0.0f, 0.1f, 0.2f, 1.0f } },
        { "single point", { point (0.4f, 0.6f) }, { 0.0f }, { 0.6f } },
        { "empty", {}, { 0.0f, 1.0f }, { 0.0f, 1.0f } },
        { "values are not clamped", { point (0.0f, -0.5f), point (1.0f, 1.5f) }, { 0.0f, 1.0f }, { -0.5f, 1.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Mseg mseg;
        mseg.setPoints (c.given);
        EXPECT_EQ (timesOf (mseg), c.times);
        std::vector<float> values;
        for (const auto& p : mseg.getPoints())
            values.push_back (p.value);
        EXPECT_EQ (values, c.values);
    }

    // With one point there is only segment 0, and every time gives that point's value.
    Mseg single;
    single.setPoints ({ point (0.4f, 0.6f) });
    EXPECT_EQ (single.findSegment (0.7f), 0);
    EXPECT_FLOAT_EQ (single.getValueAt (0.7f), 0.6f);
}

// fromInfo leaves info.points as given, so saving it back keeps the order, while the engine holds
// its own sorted and normalised copy.
TEST (Mseg, TheRestoredInfoKeepsItsOrderWhileTheEngineSorts)
{
    auto info = MsegInfo::makeAdded (1);
    info.points = { point (0.7f, 0.7f), point (0.2f, 0.2f), point (0.5f, 0.5f) };
    const auto mseg = MsegModulator::fromInfo (info);

    EXPECT_EQ (mseg.info.points[0].time, 0.7f);
    EXPECT_EQ (timesOf (mseg.engine), (std::vector<float> { 0.0f, 0.5f, 1.0f }));
}

// addPoint clamps time and value to 0–1 and tension to −1–1. Here (1.5, −0.5, 3) is stored as (1,
// 0, 1) and sorts after the existing end point at 1.
TEST (Mseg, AddedPointsAreClampedSortedAndLimitedTo64)
{
    Mseg mseg;
    ASSERT_TRUE (mseg.addPoint (point (1.5f, -0.5f, easeIn, 3.0f)));
    EXPECT_EQ (mseg.getPoints().back(), point (1.0f, 0.0f, easeIn, 1.0f));

    Mseg inner;
    inner.addPoint (point (0.4f, 0.5f));
    EXPECT_EQ (timesOf (inner), (std::vector<float> { 0.0f, 0.4f, 1.0f }));

    Mseg full;
    // Starting from the default points, this fills the list up to the limit; once full, addPoint
    // returns false and the size stays the same.
    while (full.getPoints().size() < Mseg::maximumAddedPoints)
        ASSERT_TRUE (full.addPoint (point (0.5f, 0.5f)));
    EXPECT_FALSE (full.addPoint (point (0.25f, 0.5f)));
    EXPECT_EQ (full.getPoints().size(), Mseg::maximumAddedPoints);
}

// Removal is refused when only two points remain and for indices outside the list. Removing the 0
// point leaves the 0.4 point first, moved to time 0 but keeping its value 0.3.
TEST (Mseg, RemovingKeepsAtLeastTwoPointsAndRenormalisesTheEnds)
{
    Mseg two;
    EXPECT_FALSE (two.removePoint (0));
    EXPECT_EQ (two.getPoints().size(), 2u);

    Mseg three;
    three.setPoints ({ point (0.0f, 0.0f), point (0.4f, 0.3f), point (1.0f, 1.0f) });
    EXPECT_FALSE (three.removePoint (3));
    EXPECT_FALSE (three.removePoint (-1));
    ASSERT_TRUE (three.removePoint (0));
    EXPECT_EQ (three.getPoints().front(), point (0.0f, 0.3f));
    EXPECT_EQ (three.getPoints().size(), 2u);
}

// The update clamps (2, 7, −4) to (1, 1, −1) and re-sorts. The updated point ties with the old end
// at time 1, and the stable sort keeps it at index 1, ahead of the old end.
TEST (Mseg, UpdatingAPointClampsSortsAndRenormalises)
{
    Mseg mseg;
    mseg.setPoints ({ point (0.0f, 0.0f), point (0.4f, 0.3f), point (1.0f, 1.0f) });

    ASSERT_TRUE (mseg.updatePoint (1, point (2.0f, 7.0f, sCurve, -4.0f)));
    EXPECT_EQ (timesOf (mseg), (std::vector<float> { 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ (mseg.getPoints()[1], point (1.0f, 1.0f, sCurve, -1.0f));
    EXPECT_EQ (mseg.getPoints()[2], point (1.0f, 1.0f, linear));

    EXPECT_FALSE (mseg.updatePoint (3, point (0.5f, 0.5f)));
}

// With transport sync and a playing host position, the phase comes from the position and not from
// elapsed time. At 120 bpm one quarter is 0.5 s, so ppq 6 is 3 s, or 1.5 two-second bars, which
// gives phase 0.5. In ping-pong, 0.25 s is phase 0.5 going out, 0.5 s turns at 1, and 0.75 s is
// 0.5 coming back. One-shot at 1.25 s repeats to 0.25 instead of finishing.
TEST (Mseg, LockedPhaseComesFromTheHostPosition)
{
    struct Case { const char* name; bool tempoSync; int noteValue; int loopMode; double ppq; float phase; };
    const Case cases[] = {
        { "tempo-synced bar at 120 bpm", true, 5, 1, 6.0, 0.5f },
        { "1 s cycle at 120 bpm", false, 5, 1, 1.0, 0.5f },
        { "ping-pong out", false, 5, 2, 0.5, 0.5f },   // 0.25 s
        { "ping-pong back", false, 5, 2, 1.5, 0.5f },  // 0.75 s
        { "ping-pong turn", false, 5, 2, 1.0, 1.0f },  // 0.5 s
        { "one-shot repeats", false, 5, 0, 2.5, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto info = MsegInfo::makeAdded (1);
        info.tempoSync = c.tempoSync;
        info.transportSync = true;
        info.syncedNoteValue = c.noteValue;
        info.loopMode = c.loopMode;
        auto mseg = MsegModulator::fromInfo (info).engine;
        if (c.tempoSync)
        {
            // Note value 5 is a 2 s cycle at 120 bpm, four quarter notes.
            EXPECT_FLOAT_EQ (mseg.getCycleSeconds (120.0), 2.0f);
        }

        // The 1/30 s tick does not change a locked phase; only ppq sets it, and the value equals
        // the phase on the default line.
        mseg.advance (1.0f / 30.0f, 120.0, c.ppq, true);
        EXPECT_NEAR (mseg.getPhase(), c.phase, 1.0e-5f);
        EXPECT_NEAR (mseg.getValue(), c.phase, 1.0e-5f);
        EXPECT_FALSE (mseg.isOneShotFinished());
    }
}

// Free ping-pong over a 1 s cycle: two 0.6 s ticks reach 1.2, but the phase stops at 1 and turns,
// dropping the extra 0.2. Then 0.3 s back gives 0.7, and 0.9 s more would pass 0, so the phase
// stops at 0 and turns forward.
TEST (Mseg, FreePingPongTakesOneCycleEachWayAndDropsTheOvershoot)
{
    auto mseg = freeMseg (2);
    mseg.advance (0.6f, 120.0, -1.0, false);
    mseg.advance (0.6f, 120.0, -1.0, false);
    EXPECT_EQ (mseg.getPhase(), 1.0f);
    EXPECT_TRUE (mseg.isReversing());

    mseg.advance (0.3f, 120.0, -1.0, false);
    EXPECT_NEAR (mseg.getPhase(), 0.7f, 1.0e-6f);
    mseg.advance (0.9f, 120.0, -1.0, false);
    EXPECT_EQ (mseg.getPhase(), 0.0f);
    EXPECT_FALSE (mseg.isReversing());
}

// A one-shot run past its 1 s cycle holds phase 1 and the last point's value 0.7.
TEST (Mseg, OneShotHoldsItsEndUntilALoopingModeRestartsIt)
{
    auto info = MsegInfo::makeAdded (1);
    info.loopMode = 0;
    info.points = { point (0.0f, 0.0f), point (1.0f, 0.7f) };
    auto mseg = MsegModulator::fromInfo (info).engine;

    mseg.advance (1.2f, 120.0, -1.0, false);
    EXPECT_TRUE (mseg.isOneShotFinished());
    EXPECT_EQ (mseg.getPhase(), 1.0f);
    EXPECT_FLOAT_EQ (mseg.getValue(), 0.7f);

    // Also a running transport leaves a finished one-shot where it is.
    info.transportSync = true;
    mseg.setSettings (info);
    // ppq 0.5 would give phase 0.25 to a locked loop, so an unchanged value shows the position was
    // ignored.
    mseg.advance (0.1f, 120.0, 0.5, true);
    EXPECT_FLOAT_EQ (mseg.getValue(), 0.7f);
    EXPECT_TRUE (mseg.isOneShotFinished());

    info.transportSync = false;
    mseg.setSettings (info);
    EXPECT_TRUE (mseg.isOneShotFinished());

    info.loopMode = 1;
    // Changing to a looping mode clears the finished flag and restarts the phase at 0, as the
    // following 0.25 s advance to exactly 0.25 shows.
    mseg.setSettings (info);
    EXPECT_FALSE (mseg.isOneShotFinished());
    mseg.advance (0.25f, 120.0, -1.0, false);
    EXPECT_NEAR (mseg.getPhase(), 0.25f, 1.0e-6f);

    info.loopMode = 0;
    mseg.setSettings (info);
    // Back in one-shot, 0.25 + 0.8 = 1.05 passes the end, so it finishes again.
    mseg.advance (0.8f, 120.0, -1.0, false);
    EXPECT_TRUE (mseg.isOneShotFinished());
}

// While disabled the output is 0 and the phase keeps the 0.3 it had reached.
TEST (Mseg, DisabledItOutputsZeroAndItsPhaseStandsStill)
{
    auto info = MsegInfo::makeAdded (1);
    auto mseg = MsegModulator::fromInfo (info).engine;
    mseg.advance (0.3f, 120.0, -1.0, false);

    info.enabled = false;
    mseg.setSettings (info);
    mseg.advance (0.3f, 120.0, -1.0, false);
    EXPECT_EQ (mseg.getValue(), 0.0f);
    EXPECT_NEAR (mseg.getPhase(), 0.3f, 1.0e-6f);
}

} // namespace
} // namespace Vorq
