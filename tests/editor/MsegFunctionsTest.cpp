/*
 * Exercises the MSEG functions the page calls by comparing two views of one envelope. One view is
 * the point list as sent, read back from getModulators; the other is the points the engine plays,
 * copied out through the manager's withMseg. The MsegPointEditing fixture adds one MSEG per test
 * and converts between MsegPoint vectors and the page's point objects. setMSEGPoints keeps the
 * sent list while the engine sorts, clamps and pins its ends to 0 and 1. Adding or removing a
 * point copies the engine's list back into the listed one. Further tests check config clamping,
 * the live value, and which edits recompute the offsets.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/ModulationListFunctions.h"
#include "editor/natives/MsegFunctions.h"
#include "modulation/RecordLookup.h"

#include <vector>

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using MsegFunctions = ModulationFunctions;
using Points = std::vector<MsegPoint>;

// Builds a point object with all four keys, in the form setMSEGPoints reads.
juce::var pointVar (float time, float value, int curveType = 0, float tension = 0.0f)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("time", time);
    object->setProperty ("value", value);
    object->setProperty ("curveType", curveType);
    object->setProperty ("curveTension", tension);
    return object;
}

class MsegPointEditing : public ModulationFunctions
{
protected:
    // The id comes from the add's reply, so it is whatever id the fresh manager hands out first.
    MsegPointEditing() : id (static_cast<int> (call ("addMSEG"))) {}

    Points listedPoints()
    {
        Points points;
        const auto listed = findListed (call ("getModulators"), 3, id);
        // getArray is dereferenced unchecked, so this expects the MSEG to be listed with a points
        // array.
        for (const auto& p : *listed["points"].getArray())
            points.push_back ({ static_cast<float> (static_cast<double> (p["time"])),
                                static_cast<float> (static_cast<double> (p["value"])),
                                static_cast<int> (p["curveType"]),
                                static_cast<float> (static_cast<double> (p["curveTension"])) });
        return points;
    }

    Points enginePoints()
    {
        // Copies the engine's points out inside withMseg, so tests compare a snapshot rather than
        // the live list.
        return manager().withMseg (id, [] (const MsegModulator* m) { return deref (m).engine.getPoints(); });
    }

    void setPoints (const Points& points)
    {
        juce::Array<juce::var> list;
        for (const auto& p : points)
            list.add (pointVar (p.time, p.value, p.curveType, p.curveTension));
        // Stops the test at once if the call replies false.
        ASSERT_TRUE (static_cast<bool> (call ("setMSEGPoints", { id, list })));
    }

    const int id;
};

// The line the engine plays when no usable point was sent: from value 0 at time 0 to 1 at time 1.
const Points defaultPoints { { 0.0f, 0.0f, 0, 0.0f }, { 1.0f, 1.0f, 0, 0.0f } };

// Of these calls, only adding and removing whole MSEGs log. Removing id 2, which was never added,
// still replies true and logs.
TEST_F (MsegFunctions, OnlyAddingAndRemovingLog)
{
    EXPECT_EQ (static_cast<int> (call ("addMSEG")), 1);
    EXPECT_TRUE (static_cast<bool> (call ("addMSEGTarget", { 1, "morph", 0.5 })));
    EXPECT_TRUE (static_cast<bool> (call ("setMSEGTargetDepth", { 1, "morph", 0.2 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeMSEGTarget", { 1, "morph" })));
    EXPECT_TRUE (static_cast<bool> (call ("addMSEGPoint", { 1, 0.5, 0.5, 0, 0.0 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeMSEG", { 2 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeMSEG", { 1 })));

    EXPECT_EQ (takeLogs(), (juce::StringArray { "Added MSEG with id: 1", "Removed MSEG with id: 2", "Removed MSEG with id: 1" }));
}

TEST_F (MsegPointEditing, SetPointsKeepsTheSentListWhileTheEnginePlaysItSortedWithFixedEnds)
{
    // Sorted by time the points are 0.2, 0.5, 0.7. The engine moves the first to time 0 and the
    // last to 1, keeping their values 0.9 and 0.1.
    setPoints ({ { 0.7f, 0.1f, 1, 0.5f }, { 0.2f, 0.9f, 2, -0.5f }, { 0.5f, 0.4f, 3, 2.0f } });

    EXPECT_EQ (listedPoints(), (Points { { 0.7f, 0.1f, 1, 0.5f }, { 0.2f, 0.9f, 2, -0.5f }, { 0.5f, 0.4f, 3, 2.0f } }));

    const auto engine = enginePoints();
    ASSERT_EQ (engine.size(), 3u);
    EXPECT_EQ (engine[0].time, 0.0f);
    EXPECT_EQ (engine[0].value, 0.9f);
    EXPECT_EQ (engine[1].time, 0.5f);
    EXPECT_EQ (engine[2].time, 1.0f);
    EXPECT_EQ (engine[2].value, 0.1f);
}

TEST_F (MsegPointEditing, SetPointsWithoutUsablePointsEmptiesTheListAndPlaysTheDefaultLine)
{
    // Each is sent as a second list, which must empty the listed points and fall back to the
    // default line while still replying true.
    const juce::var cases[] = {
        juce::Array<juce::var>(),
        42,
        "not a list",
        juce::var(),
        juce::Array<juce::var> { 1, "x", juce::Array<juce::var> { 0.5, 0.5 } },   // no element is an object
    };

    for (const auto& second : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (second, true));
        // Resets to three real points so each case starts away from the default line.
        setPoints ({ { 0.0f, 0.3f, 0, 0.0f }, { 0.4f, 0.6f, 0, 0.0f }, { 1.0f, 0.2f, 0, 0.0f } });
        EXPECT_TRUE (static_cast<bool> (call ("setMSEGPoints", { id, second })));
        EXPECT_TRUE (listedPoints().empty());
        EXPECT_EQ (enginePoints(), defaultPoints);
    }
}

TEST_F (MsegPointEditing, SetPointsReadsMissingKeysAsZeroAndSkipsNonObjects)
{
    auto* partial = new juce::DynamicObject();
    partial->setProperty ("time", 0.6);
    partial->setProperty ("value", 0.8);

    // The string and the number are skipped, the partial object's missing keys read as 0, and the
    // remaining order is kept as sent.
    call ("setMSEGPoints", { id, juce::Array<juce::var> { "skip me", juce::var (partial), 3, pointVar (0.1f, 0.2f, 4, 0.3f) } });

    EXPECT_EQ (listedPoints(), (Points { { 0.6f, 0.8f, 0, 0.0f }, { 0.1f, 0.2f, 4, 0.3f } }));
}

TEST_F (MsegPointEditing, OnePointPlaysAtTimeZeroOnItsOwnSegment)
{
    // A lone point moves to time 0 and forms the only segment, so after advancing 0.3 the current
    // segment is still 0.
    setPoints ({ { 0.4f, 0.7f, 0, 0.0f } });
    EXPECT_EQ (listedPoints(), (Points { { 0.4f, 0.7f, 0, 0.0f } }));
    EXPECT_EQ (enginePoints(), (Points { { 0.0f, 0.7f, 0, 0.0f } }));

    manager().advance (0.3f);
    EXPECT_EQ (static_cast<int> (call ("getMSEGValue", { id })["currentSegment"]), 0);
}

TEST_F (MsegPointEditing, AddingStopsAtSixtyFourEnginePointsAndCopiesTheEngineList)
{
    Points hundred;
    // 100 evenly spaced points; the engine takes all of them from setMSEGPoints, so that call is
    // not held to 64.
    for (int i = 0; i < 100; ++i)
        hundred.push_back ({ static_cast<float> (i) / 99.0f, 0.5f, 0, 0.0f });

    setPoints (hundred);
    EXPECT_EQ (listedPoints().size(), 100u);
    EXPECT_EQ (enginePoints().size(), 100u);

    // At 64 engine points nothing is added, yet the info list becomes the engine's.
    Points sixtyFour (hundred.begin(), hundred.begin() + 64);
    setPoints (sixtyFour);
    const auto playing = enginePoints();
    ASSERT_EQ (playing.size(), 64u);

    // The add replies true even though the engine is full at 64 points.
    EXPECT_TRUE (static_cast<bool> (call ("addMSEGPoint", { id, 0.5, 0.5, 0, 0.0 })));
    EXPECT_EQ (enginePoints(), playing);
    EXPECT_EQ (listedPoints(), playing);
}

TEST_F (MsegPointEditing, AddedPointsAreClampedSortedAndCopiedBack)
{
    setPoints ({ { 0.9f, 0.2f, 0, 0.0f }, { 0.1f, 0.4f, 0, 0.0f } });

    // Clamped to time 1, value 0 and tension 1, this point sorts after the existing end point at
    // time 1. The next add falls between, giving the four points checked below.
    EXPECT_TRUE (static_cast<bool> (call ("addMSEGPoint", { id, 1.5, -0.5, 2, 3.0 })));
    EXPECT_TRUE (static_cast<bool> (call ("addMSEGPoint", { id, 0.5, 0.6, 1, -0.25 })));

    const auto engine = enginePoints();
    EXPECT_EQ (listedPoints(), engine);
    ASSERT_EQ (engine.size(), 4u);
    EXPECT_EQ (engine[0], (MsegPoint { 0.0f, 0.4f, 0, 0.0f }));
    EXPECT_EQ (engine[1], (MsegPoint { 0.5f, 0.6f, 1, -0.25f }));
    EXPECT_EQ (engine[2].time, 1.0f);
    EXPECT_EQ (engine[3], (MsegPoint { 1.0f, 0.0f, 2, 1.0f }));
}

TEST_F (MsegPointEditing, RemovalNeverLeavesFewerThanTwoPointsAndCopiesTheEngineList)
{
    // Two points: nothing is removed, but the info list becomes the engine's.
    setPoints ({ { 0.6f, 0.2f, 0, 0.0f }, { 0.3f, 0.8f, 0, 0.0f } });
    // With two points the removal does nothing yet replies true; the engine keeps the sorted pair
    // pinned, 0.8 at time 0 and 0.2 at time 1.
    EXPECT_TRUE (static_cast<bool> (call ("removeMSEGPoint", { id, 0 })));
    EXPECT_EQ (enginePoints(), (Points { { 0.0f, 0.8f, 0, 0.0f }, { 1.0f, 0.2f, 0, 0.0f } }));
    EXPECT_EQ (listedPoints(), enginePoints());

    // Three points: index 0 goes, the former second point becomes the first, at time 0.
    setPoints ({ { 0.0f, 0.1f, 0, 0.0f }, { 0.4f, 0.5f, 3, 0.0f }, { 1.0f, 0.9f, 0, 0.0f } });
    EXPECT_TRUE (static_cast<bool> (call ("removeMSEGPoint", { id, 0 })));
    EXPECT_EQ (enginePoints(), (Points { { 0.0f, 0.5f, 3, 0.0f }, { 1.0f, 0.9f, 0, 0.0f } }));
    EXPECT_EQ (listedPoints(), enginePoints());

    // Invalid indices change nothing but still copy the engine list.
    for (const int index : { -1, 3, 1000 })
    {
        // Reset each round so every index starts from the same three points.
        setPoints ({ { 0.8f, 0.1f, 0, 0.0f }, { 0.0f, 0.5f, 0, 0.0f }, { 0.3f, 0.9f, 0, 0.0f } });
        const auto playing = enginePoints();
        // Index 3 is one past the last point, so it is out of range just like -1 and 1000.
        EXPECT_TRUE (static_cast<bool> (call ("removeMSEGPoint", { id, index })));
        EXPECT_EQ (enginePoints(), playing) << index;
        EXPECT_EQ (listedPoints(), playing) << index;
    }
}

TEST_F (MsegPointEditing, UpdateKeepsThePointAsSentAndPlaysItClamped)
{
    setPoints ({ { 0.0f, 0.0f, 0, 0.0f }, { 0.5f, 0.5f, 0, 0.0f }, { 1.0f, 1.0f, 0, 0.0f } });

    // Listed exactly as sent, but the engine clamps the value to 1 and the tension to -1; time
    // 0.25 lies between its neighbours and is kept.
    EXPECT_TRUE (static_cast<bool> (call ("updateMSEGPoint", { id, 1, 0.25, 1.8, 4, -7.0 })));
    EXPECT_EQ (listedPoints()[1], (MsegPoint { 0.25f, 1.8f, 4, -7.0f }));
    EXPECT_EQ (enginePoints()[1], (MsegPoint { 0.25f, 1.0f, 4, -1.0f }));

    // Indices at or beyond the info list's count, or negative, change nothing.
    const auto before = stateText();
    const auto playing = enginePoints();
    for (const int index : { 3, 4, -1 })
    {
        // 3 equals the listed count, so it is out of range just like 4 and -1.
        EXPECT_TRUE (static_cast<bool> (call ("updateMSEGPoint", { id, index, 0.5, 0.5, 0, 0.0 })));
        EXPECT_EQ (stateText(), before) << index;
        EXPECT_EQ (enginePoints(), playing) << index;
    }
}

TEST_F (MsegPointEditing, ConfigKeepsTheSentDurationAndLoopModeClearsAFinishedOneShot)
{
    const auto finished = [this] { return manager().withMseg (id, [] (const MsegModulator* m) { return deref (m).engine.isOneShotFinished(); }); };

    // A duration of 5 ms is listed as sent, but the engine raises it to its minimum, and note
    // value 11 is played as 7.
    call ("setMSEGConfig", { id, 5.0, 11, false, false, 0, true });
    EXPECT_EQ (static_cast<double> (findListed (call ("getModulators"), 3, id)["durationMs"]), 5.0);
    const auto engine = manager().withMseg (id, [] (const MsegModulator* m) { return deref (m).engine.getSettings(); });
    EXPECT_EQ (engine.durationMs, Mseg::minimumDurationMs);
    EXPECT_EQ (engine.syncedNoteValue, 7);

    // Ten advances of 0.01 carry the short envelope past its end, so the one-shot reports
    // finished.
    for (int tick = 0; tick < 10; ++tick)
        manager().advance (0.01f);
    ASSERT_TRUE (finished());

    call ("setMSEGConfig", { id, 5.0, 11, false, false, 0, true });
    // Resending the same config leaves it finished; only the later change to loop mode clears it.
    EXPECT_TRUE (finished());

    call ("setMSEGConfig", { id, 5.0, 11, false, false, 1, true });
    EXPECT_FALSE (finished());
}

TEST_F (MsegPointEditing, LiveValueIsZeroWhileDisabledButPositionStillShows)
{
    setPoints ({ { 0.0f, 0.0f, 0, 0.0f }, { 0.25f, 1.0f, 0, 0.0f }, { 0.5f, 0.5f, 0, 0.0f }, { 1.0f, 0.0f, 0, 0.0f } });
    manager().advance (0.3f);   // 0.3 of the default 1000 ms cycle: the second segment

    auto live = call ("getMSEGValue", { id });
    EXPECT_EQ (keysOf (live), (juce::StringArray { "value", "phase", "currentSegment" }));
    EXPECT_NEAR (static_cast<double> (live["phase"]), 0.3, 1e-6);
    // The segment runs linearly from 1.0 at 0.25 to 0.5 at 0.5, so at 0.3 the value is 1.0 − 0.5 ×
    // 0.05 / 0.25 = 0.9.
    EXPECT_NEAR (static_cast<double> (live["value"]), 0.9, 1e-5);
    EXPECT_TRUE (live["currentSegment"].isInt());
    EXPECT_EQ (static_cast<int> (live["currentSegment"]), 1);

    // The last argument disables the MSEG: the value reads 0, while phase and segment keep showing
    // the position.
    call ("setMSEGConfig", { id, 1000.0, 5, false, false, 1, false });
    live = call ("getMSEGValue", { id });
    EXPECT_EQ (static_cast<double> (live["value"]), 0.0);
    EXPECT_NEAR (static_cast<double> (live["phase"]), 0.3, 1e-6);
    EXPECT_EQ (static_cast<int> (live["currentSegment"]), 1);

    // An id with no MSEG gets 0 in every key; a call with no id at all gets void.
    const auto unknown = call ("getMSEGValue", { id + 1 });
    for (const auto* key : { "value", "phase", "currentSegment" })
        EXPECT_EQ (static_cast<double> (unknown[key]), 0.0) << key;
    EXPECT_TRUE (call ("getMSEGValue").isVoid());
}

// Target edits recompute the sums at once, also when nothing matched; point edits do not.
TEST_F (MsegPointEditing, TargetEditsRecomputeTheOffsetsAndPointEditsDoNot)
{
    call ("addMSEGTarget", { id, "gain", 1.0 });
    manager().advance (0.25f);
    const auto value = manager().getGainOffset();
    // Depth 1 on the default 0→1 line, a quarter of the way through the cycle, gives a gain offset
    // of 0.25.
    ASSERT_NEAR (value, 0.25f, 1e-5f);

    call ("setMSEGPoints", { id, juce::Array<juce::var>() });
    call ("addMSEGPoint", { id, 0.5, 1.0, 0, 0.0 });
    call ("setMSEGConfig", { id, 1000.0, 5, false, false, 1, false });
    // Point and config edits, disabling included, leave the stored offset where it was until a
    // target edit recomputes it.
    EXPECT_EQ (manager().getGainOffset(), value);

    call ("removeMSEGTarget", { id, "q" });
    // Removing a target that does not exist still recomputes, and with the MSEG now disabled the
    // gain sum drops to 0.
    EXPECT_EQ (manager().getGainOffset(), 0.0f);
}

} // namespace
