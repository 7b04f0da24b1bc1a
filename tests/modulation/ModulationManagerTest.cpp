/*
 * Exercises ModulationManager, which owns lists of four kinds of modulator: LFOs, envelope
 * followers, step sequencers and MSEGs. Each modulator is an info record that keeps settings as
 * given plus an engine that runs clamped copies. Ids come from one counter shared by all kinds.
 * Targets pair a destination string with a depth, and the manager sums value times depth into the
 * morph, gain, q and drive offsets after ticks, audio blocks and target edits. The KindOperations
 * table wraps each kind's calls, so one loop runs the same checks on all four. Later groups cover
 * limits, side-chain routing, host-position locking and edits made while the audio side runs.
 */
#include "modulation/ModulationManager.h"
#include "modulation/RecordLookup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace Vorq
{
namespace
{

// The operations every kind shares, so one table of cases covers all four.
struct KindOperations
{
    // Shown through SCOPED_TRACE so that a failure names its kind.
    const char* name;
    // The kind's maximum number of modulators, taken from the manager's maximum constant for that
    // kind.
    int limit;
    // Returns the new id, or nullopt when the kind is full.
    std::function<std::optional<int> (ModulationManager&)> add;
    std::function<void (ModulationManager&, int)> remove;
    // Returns false only when the modulator already holds its maximum of targets and the name is
    // new; see the target-limit test.
    std::function<bool (ModulationManager&, int, const juce::String&, float)> addTarget;
    std::function<void (ModulationManager&, int, const juce::String&)> removeTarget;
    std::function<void (ModulationManager&, int, const juce::String&, float)> setDepth;
    // Targets of the first record carrying the id, or an empty list when no record has it.
    std::function<std::vector<ModulationTarget> (const ModulationManager&, int)> targetsOf;
    // Ids in list order, with repeats kept.
    std::function<std::vector<int> (const ModulationManager&)> ids;
};

template <typename Infos>
std::vector<int> idsOf (const Infos& infos)
{
    std::vector<int> ids;
    for (const auto& info : infos)
        ids.push_back (info.id);
    return ids;
}

template <typename Infos>
std::vector<ModulationTarget> firstTargets (const Infos& infos, int id)
{
    // Stops at the first match, so a later record with the same id cannot be seen through this
    // lookup.
    for (const auto& info : infos)
        if (info.id == id)
            return info.targets;
    return {};
}

const std::vector<KindOperations>& kinds()
{
    using M = ModulationManager;
    // Built once on first use. None of the lambdas captures anything, so every test, including the
    // editing thread of the concurrency test, can share the table.
    static const std::vector<KindOperations> table {
        { "LFO", M::maximumLfos, [] (M& m) { return m.addLfo(); }, [] (M& m, int id) { m.removeLfo (id); },
          [] (M& m, int id, const juce::String& t, float d) { return m.addLfoTarget (id, t, d); },
          [] (M& m, int id, const juce::String& t) { m.removeLfoTarget (id, t); },
          [] (M& m, int id, const juce::String& t, float d) { m.setLfoTargetDepth (id, t, d); },
          [] (const M& m, int id) { return firstTargets (m.getLfos(), id); },
          [] (const M& m) { return idsOf (m.getLfos()); } },
        { "envelope follower", M::maximumEnvelopeFollowers, [] (M& m) { return m.addEnvelopeFollower(); },
          [] (M& m, int id) { m.removeEnvelopeFollower (id); },
          [] (M& m, int id, const juce::String& t, float d) { return m.addEnvelopeFollowerTarget (id, t, d); },
          [] (M& m, int id, const juce::String& t) { m.removeEnvelopeFollowerTarget (id, t); },
          [] (M& m, int id, const juce::String& t, float d) { m.setEnvelopeFollowerTargetDepth (id, t, d); },
          [] (const M& m, int id) { return firstTargets (m.getEnvelopeFollowers(), id); },
          [] (const M& m) { return idsOf (m.getEnvelopeFollowers()); } },
        { "step sequencer", M::maximumStepSequencers, [] (M& m) { return m.addStepSequencer(); },
          [] (M& m, int id) { m.removeStepSequencer (id); },
          [] (M& m, int id, const juce::String& t, float d) { return m.addStepSequencerTarget (id, t, d); },
          [] (M& m, int id, const juce::String& t) { m.removeStepSequencerTarget (id, t); },
          [] (M& m, int id, const juce::String& t, float d) { m.setStepSequencerTargetDepth (id, t, d); },
          [] (const M& m, int id) { return firstTargets (m.getStepSequencers(), id); },
          [] (const M& m) { return idsOf (m.getStepSequencers()); } },
        { "MSEG", M::maximumMsegs, [] (M& m) { return m.addMseg(); }, [] (M& m, int id) { m.removeMseg (id); },
          [] (M& m, int id, const juce::String& t, float d) { return m.addMsegTarget (id, t, d); },
          [] (M& m, int id, const juce::String& t) { m.removeMsegTarget (id, t); },
          [] (M& m, int id, const juce::String& t, float d) { m.setMsegTargetDepth (id, t, d); },
          [] (const M& m, int id) { return firstTargets (m.getMsegs(), id); },
          [] (const M& m) { return idsOf (m.getMsegs()); } },
    };
    return table;
}

// Lets an expected list be written as braced {name, depth} pairs inside EXPECT_EQ.
std::vector<ModulationTarget> targets (std::initializer_list<ModulationTarget> list) { return list; }

// A step sequencer whose every step is v and that jumps to it at the first tick.
int addSteadySequencer (ModulationManager& m, float v)
{
    // The last config argument enables the sequencer; the offset tests switch it off with false.
    // Index 32 is ignored by setStepSequencerStepValue, so 32 slots cover every step, and
    // whichever step plays reads v.
    const auto id = m.addStepSequencer().value();
    m.setStepSequencerConfig (id, 16, 0.0f, 1, false, true);
    for (int i = 0; i < 32; ++i)
        m.setStepSequencerStepValue (id, i, v);
    return id;
}

//==================================================================================================
TEST (ModulationManagerIds, OneCounterForAllKindsThatNeverReusesAnId)
{
    ModulationManager m;
    // Ids start at 1. Removing id 1 does not free it for reuse, so the MSEG gets 3, and the same
    // counter runs across kinds.
    EXPECT_EQ (m.addLfo(), 1);
    EXPECT_EQ (m.addStepSequencer(), 2);
    m.removeLfo (1);
    EXPECT_EQ (m.addMseg(), 3);
    EXPECT_EQ (m.addEnvelopeFollower(), 4);
    EXPECT_TRUE (m.getLfos().empty());
}

// The counter never wraps; once the top id is held, each add takes the lowest positive id that no
// modulator holds, so every added modulator can be reached by its own id.
TEST (ModulationManagerIds, AtTheTopOfTheRangeAnAddTakesAnIdNoModulatorHolds)
{
    ModulationManager m;
    // Restoring ids 2147483646 and 2 moves the counter past the highest, so the next add gets
    // INT_MAX.
    m.fromVar (juce::JSON::parse (R"({"lfos": [{"id": 2147483646}, {"id": 2}]})"));
    EXPECT_EQ (m.addLfo(), INT_MAX);
    // With the top id held, an add takes the lowest free positive id: first 1, then 3, since 1 and
    // 2 are held.
    EXPECT_EQ (m.addLfo(), 1);
    EXPECT_EQ (m.addMseg(), 3);
    m.removeLfo (1);
    // Freeing 1 lets another kind take it; after that the lowest free id is 4.
    EXPECT_EQ (m.addStepSequencer(), 1);
    EXPECT_EQ (m.addLfo(), 4);
}

TEST (ModulationManagerOperations, TargetEditsOnEveryKind)
{
    for (const auto& kind : kinds())
    {
        SCOPED_TRACE (kind.name);
        ModulationManager m;
        // value() throws on a refused add, and a fresh manager has room in every kind.
        const auto id = kind.add (m).value();

        kind.addTarget (m, id, "morph", 0.5f);
        kind.addTarget (m, id, "morph", 0.8f); // already there: depth stays
        // Names match case-sensitively, so "Morph" is a separate target. Depths such as -1 and 2
        // are stored unclamped and kept in insertion order.
        kind.addTarget (m, id, "Morph", -1.0f);
        kind.addTarget (m, id, "somewhere", 2.0f);
        EXPECT_EQ (kind.targetsOf (m, id),
                   targets ({ { "morph", 0.5f }, { "Morph", -1.0f }, { "somewhere", 2.0f } }));

        kind.setDepth (m, id, "Morph", -7.5f); // unclamped
        // Setting the depth of an absent target does not add it.
        kind.setDepth (m, id, "nothing", 1.0f);
        EXPECT_EQ (kind.targetsOf (m, id),
                   targets ({ { "morph", 0.5f }, { "Morph", -7.5f }, { "somewhere", 2.0f } }));

        // Removal keeps the remaining targets in their order.
        kind.removeTarget (m, id, "morph");
        EXPECT_EQ (kind.targetsOf (m, id), targets ({ { "Morph", -7.5f }, { "somewhere", 2.0f } }));

        // An unknown id changes nothing.
        kind.addTarget (m, id + 100, "q", 1.0f);
        kind.removeTarget (m, id + 100, "Morph");
        kind.setDepth (m, id + 100, "Morph", 3.0f);
        kind.remove (m, id + 100);
        EXPECT_EQ (kind.targetsOf (m, id), targets ({ { "Morph", -7.5f }, { "somewhere", 2.0f } }));
        EXPECT_EQ (kind.ids (m), std::vector<int> { id });

        kind.remove (m, id);
        EXPECT_TRUE (kind.ids (m).empty());
    }
}

// A state may repeat an id within a kind (edited by hand, damaged): every modulator it restores
// is still edited and removed on its own.
TEST (ModulationManagerOperations, EveryModulatorOfAStateWithRepeatedIdsIsReachedOnItsOwn)
{
    // Each kind restores id 3 at least twice, and the same ids also appear in the other kinds.
    const auto state = juce::JSON::parse (R"({
        "lfos": [{"id": 3}, {"id": 5}, {"id": 3}],
        "envelopeFollowers": [{"id": 3}, {"id": 3}],
        "stepSequencers": [{"id": 3}, {"id": 5}, {"id": 3}],
        "msegs": [{"id": 3}, {"id": 5}, {"id": 3}]})");

    for (const auto& kind : kinds())
    {
        SCOPED_TRACE (kind.name);
        ModulationManager m;
        m.fromVar (state);
        // targetsOf finds the first record with an id. Giving each record its own depth and
        // reading it back through ids[i] therefore passes only if the restore gave the repeated
        // records distinct ids.
        const auto ids = kind.ids (m);

        for (size_t i = 0; i < ids.size(); ++i)
            kind.addTarget (m, ids[i], "drive", static_cast<float> (i + 1));

        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (kind.targetsOf (m, ids[i]), targets ({ { "drive", static_cast<float> (i + 1) } })) << i;

        // Removing the last id leaves exactly the records listed before it.
        kind.remove (m, ids.back());
        EXPECT_EQ (kind.ids (m), std::vector<int> (ids.begin(), ids.end() - 1));
    }
}

TEST (ModulationManagerOperations, ConfigurationsGoRawIntoTheInfoAndClampedIntoTheEngine)
{
    ModulationManager m;
    m.fromVar (juce::JSON::parse (R"({"lfos": [{"id": 3}, {"id": 3}], "envelopeFollowers": [{"id": 4}],
                                      "stepSequencers": [{"id": 5}], "msegs": [{"id": 6}]})"));

    // The note index (9), bar count (0), phase offset (1.5) and enabled flag (true) are the third,
    // fourth, sixth and last arguments. Each value is stored raw in the info and clamped in the
    // engine: rate 50 becomes 20, note 9 becomes 7, bar 0 becomes 1 and offset 1.5 becomes 1.
    m.setLfoConfig (3, 50.0f, 1, 9, 0, true, 1.5f, 2, true);
    const auto lfos = m.getLfos();
    EXPECT_FLOAT_EQ (lfos[0].rate, 50.0f);
    EXPECT_EQ (lfos[0].syncedNoteValue, 9);
    EXPECT_EQ (lfos[0].barCount, 0);
    EXPECT_FLOAT_EQ (lfos[0].phaseOffset, 1.5f);
    EXPECT_TRUE (lfos[0].enabled);
    EXPECT_FALSE (lfos[1].enabled); // only the first of the two
    // withLfo passes the callback the modulator with that id, or nullptr, and returns the
    // callback's result.
    m.withLfo (3, [] (const LfoModulator* lfo)
    {
        EXPECT_FLOAT_EQ (deref (lfo).engine.getSettings().rate, 20.0f);
        EXPECT_EQ (deref (lfo).engine.getSettings().syncedNoteValue, 7);
        EXPECT_EQ (deref (lfo).engine.getSettings().barCount, 1);
        EXPECT_FLOAT_EQ (deref (lfo).engine.getSettings().phaseOffset, 1.0f);
        return 0;
    });

    // The engine gets attack 0 → 0.1 ms, release 5000 → 2000 ms, sensitivity 3 → 2 and filter
    // 30000 → 20000 Hz, while the info keeps the given values and audio source 1.
    m.setEnvelopeFollowerConfig (4, 0.0f, 5000.0f, 3.0f, 1, true, 1, true, 1, 30000.0f);
    const auto follower = m.getEnvelopeFollowers()[0];
    EXPECT_FLOAT_EQ (follower.attackMs, 0.0f);
    EXPECT_FLOAT_EQ (follower.filterFrequency, 30000.0f);
    EXPECT_EQ (follower.audioSource, 1);
    m.withEnvelopeFollower (4, [] (const EnvelopeFollowerModulator* f)
    {
        EXPECT_FLOAT_EQ (deref (f).engine.getSettings().attackMs, 0.1f);
        EXPECT_FLOAT_EQ (deref (f).engine.getSettings().releaseMs, 2000.0f);
        EXPECT_FLOAT_EQ (deref (f).engine.getSettings().sensitivity, 2.0f);
        EXPECT_FLOAT_EQ (deref (f).engine.getSettings().filterFrequency, 20000.0f);
        return 0;
    });

    // The engine clamps step count 40 → 32, glide 2 → 1 and note index -1 → 0.
    m.setStepSequencerConfig (5, 40, 2.0f, -1, true, true);
    m.setStepSequencerStepValue (5, 20, 1.5f);
    m.setStepSequencerStepValue (5, 32, 0.1f); // ignored
    m.setStepSequencerStepValue (5, -1, 0.1f); // ignored
    EXPECT_EQ (m.getStepSequencers()[0].stepCount, 40);
    EXPECT_FLOAT_EQ (m.getStepSequencers()[0].glide, 2.0f);
    // Step values are clamped where they are stored, so even the info reads 1 for 1.5. Unset
    // steps, out-of-range indices and unknown ids all read 0.5.
    EXPECT_FLOAT_EQ (m.getStepSequencerStepValue (5, 20), 1.0f);
    EXPECT_FLOAT_EQ (m.getStepSequencerStepValue (5, 31), 0.5f);
    EXPECT_FLOAT_EQ (m.getStepSequencerStepValue (5, 32), 0.5f);
    EXPECT_FLOAT_EQ (m.getStepSequencerStepValue (99, 0), 0.5f);
    m.withStepSequencer (5, [] (const StepSequencerModulator* s)
    {
        EXPECT_EQ (deref (s).engine.getSettings().stepCount, 32);
        EXPECT_FLOAT_EQ (deref (s).engine.getSettings().glide, 1.0f);
        EXPECT_EQ (deref (s).engine.getSettings().syncedNoteValue, 0);
        EXPECT_FLOAT_EQ (deref (s).engine.getSettings().stepValues[20], 1.0f);
        return 0;
    });

    // The engine gets duration 5 → 10 ms and note 8 → 7, and keeps loop mode 2.
    m.setMsegConfig (6, 5.0f, 8, true, false, 2, true);
    EXPECT_FLOAT_EQ (m.getMsegs()[0].durationMs, 5.0f);
    m.withMseg (6, [] (const MsegModulator* s)
    {
        EXPECT_FLOAT_EQ (deref (s).engine.getSettings().durationMs, 10.0f);
        EXPECT_EQ (deref (s).engine.getSettings().syncedNoteValue, 7);
        EXPECT_EQ (deref (s).engine.getSettings().loopMode, 2);
        return 0;
    });

    // When no modulator has that id, the callback receives nullptr and its result comes back,
    // which is false here.
    EXPECT_FALSE (m.withLfo (99, [] (const LfoModulator* lfo) { return lfo != nullptr; }));
}

TEST (ModulationManagerOperations, MsegPointEditsKeepTheInfoAndEngineListsAsTheyShould)
{
    ModulationManager m;
    const auto id = m.addMseg().value();
    auto engineTimes = [&]
    {
        return m.withMseg (id, [] (const MsegModulator* s)
        {
            std::vector<float> times;
            for (const auto& p : deref (s).engine.getPoints())
                times.push_back (p.time);
            return times;
        });
    };

    // The times are given unsorted. The info keeps the list as given, while the engine's list
    // reads 0, 0.5 and 1: sorted, with its first and last times at 0 and 1.
    const std::vector<MsegPoint> unsorted { { 0.7f, 0.1f, 0, 0.0f }, { 0.2f, 0.9f, 1, 0.5f }, { 0.5f, 0.4f, 2, 0.0f } };
    m.setMsegPoints (id, unsorted);
    EXPECT_EQ (m.getMsegs()[0].points, unsorted);
    EXPECT_EQ (engineTimes(), (std::vector<float> { 0.0f, 0.5f, 1.0f }));

    // Index 0 is a different point in each list.
    m.updateMsegPoint (id, 0, { 0.6f, 2.0f, 0, 3.0f });
    // The info keeps the raw value 2 and last field 3; the engine copy has both clamped to 1.
    EXPECT_EQ (m.getMsegs()[0].points[0], (MsegPoint { 0.6f, 2.0f, 0, 3.0f }));
    const auto engineAfterUpdate = m.withMseg (id, [] (const MsegModulator* s) { return deref (s).engine.getPoints(); });
    ASSERT_EQ (engineAfterUpdate.size(), 3u);
    EXPECT_EQ (engineAfterUpdate[1], (MsegPoint { 0.6f, 1.0f, 0, 1.0f })); // clamped, sorted into place
    EXPECT_EQ (engineAfterUpdate.front().time, 0.0f);
    m.updateMsegPoint (id, 3, { 0.1f, 0.1f, 0, 0.0f }); // outside the info list: nothing
    EXPECT_EQ (m.getMsegs()[0].points.size(), 3u);

    m.addMsegPoint (id, { 0.3f, 0.3f, 0, 0.0f });
    EXPECT_EQ (m.getMsegs()[0].points.size(), 4u);
    // After an add, the info and engine lists are equal point for point.
    EXPECT_EQ (m.getMsegs()[0].points, m.withMseg (id, [] (const MsegModulator* s) { return deref (s).engine.getPoints(); }));

    m.removeMsegPoint (id, 1);
    EXPECT_EQ (m.getMsegs()[0].points.size(), 3u);

    m.setMsegPoints (id, {});
    EXPECT_TRUE (m.getMsegs()[0].points.empty());
    // With no points the engine still holds two, at times 0 and 1.
    EXPECT_EQ (engineTimes(), (std::vector<float> { 0.0f, 1.0f }));

    // With far more points than the limit, the info is cut to maximumMsegPoints.
    std::vector<MsegPoint> many (10000, MsegPoint { 0.5f, 0.5f, 0, 0.0f });
    m.setMsegPoints (id, many);
    EXPECT_EQ (m.getMsegs()[0].points.size(), static_cast<size_t> (ModulationManager::maximumMsegPoints));
}

//==================================================================================================
TEST (ModulationManagerOffsets, EnabledModulatorsSumIntoTheirTargetsOnly)
{
    ModulationManager m;
    // A steady value of 0.8 gives gain 0.5 × 0.8 = 0.4 and q -1 × 0.8 = -0.8. "Morph", "morph "
    // and "" are not destinations, so morph stays 0, and drive has no target at all.
    const auto id = addSteadySequencer (m, 0.8f);
    m.addStepSequencerTarget (id, "gain", 0.5f);
    m.addStepSequencerTarget (id, "q", -1.0f);
    m.addStepSequencerTarget (id, "Morph", 1.0f);
    m.addStepSequencerTarget (id, "morph ", 1.0f);
    m.addStepSequencerTarget (id, "", 1.0f);
    m.advance (1.0f / 30.0f);

    EXPECT_NEAR (m.getGainOffset(), 0.4f, 1e-6f);
    EXPECT_NEAR (m.getQOffset(), -0.8f, 1e-6f);
    EXPECT_EQ (m.getMorphOffset(), 0.0f);
    EXPECT_EQ (m.getDriveOffset(), 0.0f);

    // A second one adds up; a disabled one with targets adds nothing.
    const auto second = addSteadySequencer (m, 1.0f);
    m.addStepSequencerTarget (second, "gain", 0.25f);
    const auto off = addSteadySequencer (m, 1.0f);
    m.addStepSequencerTarget (off, "gain", 10.0f);
    // Disabled after its target was added, so its 1 × 10 must not count: 0.4 + 1 × 0.25 = 0.65.
    m.setStepSequencerConfig (off, 16, 0.0f, 1, false, false);
    m.advance (1.0f / 30.0f);
    EXPECT_NEAR (m.getGainOffset(), 0.65f, 1e-6f);
}

TEST (ModulationManagerOffsets, OppositeDepthsOnLockedTwinsCancel)
{
    ModulationManager m;
    for (const auto depth : { 0.5f, -0.5f })
    {
        const auto id = m.addLfo().value();
        // Both twins lock to the same host position with the same settings, so their values are
        // bit-identical. 0.5v − 0.5v is then exactly 0 at every position, as EXPECT_EQ demands.
        m.setLfoConfig (id, 1.0f, 1, 3, 1, true, 0.0f, 0, true);
        m.addLfoTarget (id, "morph", depth);
    }
    m.bpm = 120.0;
    m.isPlaying = true;

    for (const auto ppq : { 0.1, 0.3, 2.7, 13.05 })
    {
        m.ppqPosition = ppq;
        m.advance (1.0f / 30.0f);
        EXPECT_EQ (m.getMorphOffset(), 0.0f) << ppq;
    }
}

TEST (ModulationManagerOffsets, RecomputedOnTargetEditsAndRemovalsButNotOnConfiguration)
{
    ModulationManager m;
    const auto id = addSteadySequencer (m, 1.0f);
    m.addStepSequencerTarget (id, "drive", 0.5f);
    m.advance (0.01f);
    ASSERT_FLOAT_EQ (m.getDriveOffset(), 0.5f);

    // A configuration change does not recompute the offsets, but hasModulatorsFor sees the enabled
    // flag at once.
    m.setStepSequencerConfig (id, 16, 0.0f, 1, false, false); // switched off: no change yet
    EXPECT_FLOAT_EQ (m.getDriveOffset(), 0.5f);
    EXPECT_FALSE (m.hasModulatorsFor ("drive"));

    m.removeLfo (12345); // unknown id of another kind still recomputes
    // The recompute drops the disabled sequencer's 0.5.
    EXPECT_EQ (m.getDriveOffset(), 0.0f);

    m.setStepSequencerConfig (id, 16, 0.0f, 1, false, true);
    m.advance (0.01f);
    // A depth edit recomputes without any tick: the held value 1 × -2.
    m.setStepSequencerTargetDepth (id, "drive", -2.0f);
    EXPECT_FLOAT_EQ (m.getDriveOffset(), -2.0f);
    m.removeStepSequencerTarget (id, "drive");
    EXPECT_EQ (m.getDriveOffset(), 0.0f);
}

TEST (ModulationManagerOffsets, SumsThatOverflowBecomeZero)
{
    struct Case { const char* name; std::vector<float> depths; float expected; };
    const Case cases[] = {
        { "finite", { 0.25f, 0.5f }, 0.75f },
        { "overflow to infinity", { FLT_MAX, FLT_MAX }, 0.0f },
        { "infinite depth", { std::numeric_limits<float>::infinity() }, 0.0f },
        { "infinities cancel to NaN", { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() }, 0.0f },
        { "NaN depth", { std::numeric_limits<float>::quiet_NaN() }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModulationManager m;
        for (const auto depth : c.depths)
        {
            const auto id = addSteadySequencer (m, 1.0f);
            m.addStepSequencerTarget (id, "morph", depth);
            m.addStepSequencerTarget (id, "q", 0.5f);
        }
        m.advance (0.01f);
        EXPECT_FLOAT_EQ (m.getMorphOffset(), c.expected);
        EXPECT_FLOAT_EQ (m.getQOffset(), 0.5f * static_cast<float> (c.depths.size())); // others unharmed
    }
}

TEST (ModulationManagerOffsets, HasModulatorsForNeedsAnEnabledRecordWithThatExactTarget)
{
    ModulationManager m;
    // A depth of 0 still counts as a modulator for morph. The follower's sixth config argument
    // disables it, so gain has none. Any name, such as "other", counts when matched exactly.
    const auto lfo = m.addLfo().value();
    m.addLfoTarget (lfo, "morph", 0.0f);
    const auto follower = m.addEnvelopeFollower().value();
    m.addEnvelopeFollowerTarget (follower, "gain", 1.0f);
    m.setEnvelopeFollowerConfig (follower, 10.0f, 100.0f, 1.0f, 0, false, 0, false, 0, 100.0f);
    const auto mseg = m.addMseg().value();
    m.addMsegTarget (mseg, "other", 1.0f);

    struct Case { const char* target; bool expected; };
    const Case cases[] = { { "morph", true }, { "gain", false }, { "q", false }, { "drive", false },
                           { "other", true }, { "Morph", false }, { "", false } };
    for (const auto& c : cases)
        EXPECT_EQ (m.hasModulatorsFor (c.target), c.expected) << c.target;
}

TEST (ModulationManagerOffsets, EveryKindReachesEveryDestinationByItsResolvedId)
{
    struct Destination
    {
        const char* id;
        ModulationDestination destination;
        std::function<float (const ModulationManager&)> offset;
    };
    const Destination destinations[] = {
        { "morph", ModulationDestination::morph, [] (const ModulationManager& m) { return m.getMorphOffset(); } },
        { "gain", ModulationDestination::gain, [] (const ModulationManager& m) { return m.getGainOffset(); } },
        { "q", ModulationDestination::q, [] (const ModulationManager& m) { return m.getQOffset(); } },
        { "drive", ModulationDestination::drive, [] (const ModulationManager& m) { return m.getDriveOffset(); } },
    };

    // Steady sources of every kind at a known value: an LFO square at its first half (1), a
    // sequencer at 0.5, an MSEG held at 1 from its start; the follower hears a constant level.
    const auto state = juce::JSON::parse (R"({
        "lfos": [{"id": 1, "rate": 0.01, "waveform": 2, "enabled": true, "transportSync": false}],
        "envelopeFollowers": [{"id": 2, "attackMs": 0.1, "releaseMs": 2000, "sensitivity": 1, "enabled": true}],
        "stepSequencers": [{"id": 3, "stepCount": 4, "enabled": true}],
        "msegs": [{"id": 4, "durationMs": 60000, "loopMode": 1, "enabled": true,
                   "points": [{"time": 0, "value": 1}, {"time": 1, "value": 1}]}]})");
    // 64 samples at a constant 0.5 give the follower a level before the tick.
    std::vector<float> level (64, 0.5f);
    const float* channels[] = { level.data() };

    for (const auto& kind : kinds())
        for (const auto& d : destinations)
        {
            SCOPED_TRACE (juce::String (kind.name) + " to " + d.id);
            ModulationManager m;
            m.fromVar (state);
            // Each kind restores one record, with ids 1 to 4.
            const auto id = kind.ids (m).front();

            // Ids that look alike do not act; the exact one does, at depth times the value.
            kind.addTarget (m, id, juce::String (d.id).toUpperCase(), 1.0f);
            kind.addTarget (m, id, juce::String (d.id) + " ", 1.0f);
            kind.addTarget (m, id, d.id, 0.5f);
            // The follower takes its level from this audio; the other kinds take their values from
            // the tick.
            m.processEnvelopeFollowers (channels, 1, 64, nullptr, 0);
            m.advance (0.01f);

            EXPECT_TRUE (m.hasModulatorsFor (d.destination));
            for (const auto& other : destinations)
            {
                // Only the exact destination is modulated; the upper-case and space-padded names
                // leave every other destination at 0.
                EXPECT_EQ (m.hasModulatorsFor (other.destination), &other == &d) << other.id;
                if (&other == &d)
                    EXPECT_GT (other.offset (m), 0.0f) << other.id;
                else
                    EXPECT_EQ (other.offset (m), 0.0f) << other.id;
            }
        }
}

//==================================================================================================
TEST (ModulationManagerLimits, PageAddsStopAtTheLimitOfEachKindWithoutSpendingAnId)
{
    for (size_t k = 0; k < kinds().size(); ++k)
    {
        const auto& kind = kinds()[k];
        const auto limit = kind.limit;
        // The next kind in the table, used to show that a refusal spends no id.
        const auto& other = kinds()[(k + 1) % kinds().size()];
        SCOPED_TRACE (kind.name);
        ModulationManager m;

        // A fresh manager hands out ids 1 to limit in order.
        for (int i = 1; i <= limit; ++i)
            ASSERT_EQ (kind.add (m), i);

        EXPECT_EQ (kind.add (m), std::nullopt);
        EXPECT_EQ (kind.ids (m).size(), static_cast<size_t> (limit));

        // The other kinds keep their room, the refusal took no id, and a removal makes room again.
        EXPECT_EQ (other.add (m), limit + 1);
        // Removing id 1 makes room but does not free its id. The other kind took limit + 1, so
        // this add gets limit + 2, and the kind is full again.
        kind.remove (m, 1);
        EXPECT_EQ (kind.add (m), limit + 2);
        EXPECT_EQ (kind.add (m), std::nullopt);
    }
}

TEST (ModulationManagerLimits, TargetAddsStopAtTheLimitOfEachModulator)
{
    constexpr auto limit = ModulationManager::maximumTargetsPerModulator;

    for (const auto& kind : kinds())
    {
        SCOPED_TRACE (kind.name);
        ModulationManager m;
        const auto id = kind.add (m).value();

        std::vector<ModulationTarget> expected;
        for (int t = 0; t < limit; ++t)
        {
            // The first target is "q"; the rest use any other names, since the manager accepts any
            // string.
            const auto name = t == 0 ? juce::String ("q") : "elsewhere" + juce::String (t);
            EXPECT_TRUE (kind.addTarget (m, id, name, 0.25f));
            expected.push_back ({ name, 0.25f });
        }

        // Full and new: the add is refused, so "morph" gains no modulator.
        EXPECT_FALSE (kind.addTarget (m, id, "morph", 1.0f));
        EXPECT_TRUE (kind.addTarget (m, id, "q", 3.0f));        // present already: no refusal, depth stays
        EXPECT_TRUE (kind.addTarget (m, id + 100, "morph", 1.0f)); // no such modulator: nothing to refuse
        EXPECT_EQ (kind.targetsOf (m, id), expected);
        EXPECT_FALSE (m.hasModulatorsFor ("morph"));

        kind.removeTarget (m, id, "elsewhere1");
        // Freeing one slot lets the new target in.
        EXPECT_TRUE (kind.addTarget (m, id, "morph", 1.0f));
        EXPECT_TRUE (m.hasModulatorsFor ("morph"));
    }
}

//==================================================================================================
struct FollowerFixture : ::testing::Test
{
    ModulationManager m;
    // One block's worth of a constant level and one of silence.
    std::vector<float> loud = std::vector<float> (512, 0.9f);
    std::vector<float> quiet = std::vector<float> (512, 0.0f);

    int addFollower (int audioSource, const juce::String& target)
    {
        const auto id = m.addEnvelopeFollower().value();
        // Attack 0.1 ms, release 2000 ms, enabled by the sixth argument, with the audio source as
        // the seventh.
        m.setEnvelopeFollowerConfig (id, 0.1f, 2000.0f, 1.0f, 0, true, audioSource, false, 0, 100.0f);
        m.addEnvelopeFollowerTarget (id, target, 1.0f);
        return id;
    }

    float valueOf (int id)
    {
        // -1 marks an id with no follower.
        return m.withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f) { return f != nullptr ? deref (f).engine.getValue() : -1.0f; });
    }

    void run (const std::vector<float>& main, const std::vector<float>* side)
    {
        // The main input is one buffer used for two channels. The side chain is one channel, or
        // absent, passed as null with 0 channels.
        const float* mainChannels[] = { main.data(), main.data() };
        const float* sideChannels[] = { side != nullptr ? side->data() : nullptr };
        for (int block = 0; block < 8; ++block)
            m.processEnvelopeFollowers (mainChannels, 2, 512, side != nullptr ? sideChannels : nullptr,
                                        side != nullptr ? 1 : 0);
    }
};

TEST_F (FollowerFixture, InputFollowerHearsTheInputAndSideChainFollowerTheSideChain)
{
    const auto onInput = addFollower (0, "gain");
    const auto onSideChain = addFollower (1, "q");

    // Quiet input, loud side chain.
    run (quiet, &loud);
    EXPECT_EQ (valueOf (onInput), 0.0f);
    EXPECT_GT (valueOf (onSideChain), 0.5f);
    EXPECT_EQ (m.getGainOffset(), 0.0f);
    EXPECT_FLOAT_EQ (m.getQOffset(), valueOf (onSideChain)); // summed after the block
}

TEST_F (FollowerFixture, SideChainFollowerIgnoresTheInputWhileTheSideChainIsPresent)
{
    const auto onInput = addFollower (0, "gain");
    const auto onSideChain = addFollower (1, "q");

    run (loud, &quiet);
    EXPECT_GT (valueOf (onInput), 0.5f);
    EXPECT_EQ (valueOf (onSideChain), 0.0f);
}

TEST_F (FollowerFixture, SideChainFollowerFallsBackToTheInputWithoutASideChain)
{
    const auto onSideChain = addFollower (1, "q");
    run (loud, nullptr);
    EXPECT_GT (valueOf (onSideChain), 0.5f);
}

TEST_F (FollowerFixture, FollowersArePreparedAtTheManagersRate)
{
    const auto before = addFollower (0, "gain");
    m.prepare (96000.0, 256);
    const auto after = addFollower (0, "gain");

    for (const auto id : { before, after })
        m.withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f)
        {
            // 960 samples is 10 ms at 96 kHz, so followers added both before and after prepare use
            // the manager's rate.
            EXPECT_EQ (deref (f).engine.getRmsWindowLength(), 960);
            return 0;
        });

    run (loud, nullptr);
    m.prepare (48000.0, 512); // preparing again starts every follower from silence
    EXPECT_EQ (valueOf (before), 0.0f);
    EXPECT_EQ (m.getSampleRate(), 48000.0);
    EXPECT_EQ (m.getBlockSize(), 512);
}

//==================================================================================================
// Drives the manager the way the processor does: host position per block, a tick whenever the
// accumulated audio reaches 1/30 s (counted in samples here, so the tick positions are exact).
struct HostRun
{
    // One record per tick: the position of the block that triggered it and each modulator's value
    // after the tick.
    struct Tick { double ppq; float lfo, sequencer, mseg; };

    static std::vector<Tick> run (int blockSize, int totalSamples)
    {
        // At 48 kHz, 1600 samples are 1/30 s.
        constexpr double rate = 48000.0, bpm = 123.0;
        ModulationManager m;
        m.prepare (rate, blockSize);
        addLocked (m);

        std::vector<Tick> ticks;
        int accumulated = 0;
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            m.bpm = bpm;
            // The host position in quarter notes at the block's first sample is seconds × bpm /
            // 60; for example, start 48000 gives 2.05.
            m.ppqPosition = start / rate * bpm / 60.0;
            m.isPlaying = true;
            accumulated += blockSize;

            // Block sizes that don't divide 1600 give uneven ticks. Size 441 ticks every fourth
            // block (1764 samples), and 4096 ticks on every block.
            if (accumulated >= 1600)
            {
                // The tick carries all the accumulated time, which a locked modulator must not
                // depend on.
                m.advance (static_cast<float> (accumulated / rate));
                accumulated = 0;
                ticks.push_back ({ m.ppqPosition.load(), value (m, 1), value (m, 2), value (m, 3) });
            }
        }
        return ticks;
    }

    static void addLocked (ModulationManager& m)
    {
        // On a fresh manager these get ids 1, 2 and 3, which value and the tests rely on.
        const auto lfo = m.addLfo().value();
        // Note index 2, phase offset 0.1, waveform 3, enabled, with sync on.
        m.setLfoConfig (lfo, 1.0f, 1, 2, 1, true, 0.1f, 3, true);
        const auto seq = m.addStepSequencer().value();
        m.setStepSequencerConfig (seq, 8, 0.0f, 1, true, true);
        // Steps read 0, 1/8, … 7/8, so each step differs and a wrong step shows up in the value.
        for (int i = 0; i < 8; ++i)
            m.setStepSequencerStepValue (seq, i, static_cast<float> (i) / 8.0f);
        const auto mseg = m.addMseg().value();
        // Duration 1000 ms, note index 4, loop mode 2, enabled.
        m.setMsegConfig (mseg, 1000.0f, 4, true, true, 2, true);
    }

    static float value (const ModulationManager& m, int id)
    {
        if (id == 1) return m.withLfo (id, [] (const LfoModulator* s) { return deref (s).engine.getValue(); });
        if (id == 2) return m.withStepSequencer (id, [] (const StepSequencerModulator* s) { return deref (s).engine.getValue(); });
        return m.withMseg (id, [] (const MsegModulator* s) { return deref (s).engine.getValue(); });
    }
};

TEST (ModulationManagerTempoSync, LockedModulatorsDependOnlyOnTheHostPosition)
{
    // Whatever the block size (and so wherever the ticks fall and however long they are), every
    // tick gives what a fresh manager gives at that host position.
    for (const auto blockSize : { 1, 32, 64, 441, 512, 1000, 1600, 4096 })
    {
        // Two seconds of audio at each block size.
        const auto ticks = HostRun::run (blockSize, 48000 * 2);
        ASSERT_GE (ticks.size(), 5u) << blockSize;

        for (const auto& tick : ticks)
        {
            ModulationManager fresh;
            HostRun::addLocked (fresh);
            fresh.bpm = 123.0;
            fresh.ppqPosition = tick.ppq;
            fresh.isPlaying = true;
            // A fresh manager given one half-second tick must match bit for bit, so neither
            // earlier ticks nor tick length may affect a locked value.
            fresh.advance (0.5f);
            ASSERT_EQ (tick.lfo, HostRun::value (fresh, 1)) << blockSize << " at " << tick.ppq;
            ASSERT_EQ (tick.sequencer, HostRun::value (fresh, 2)) << blockSize << " at " << tick.ppq;
            ASSERT_EQ (tick.mseg, HostRun::value (fresh, 3)) << blockSize << " at " << tick.ppq;
        }
    }
}

TEST (ModulationManagerTempoSync, UnusableHostTempoKeepsEveryOffsetFinite)
{
    // Zero, negative, NaN, infinite and huge tempos.
    const double tempos[] = { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1.0e9 };
    for (const auto tempo : tempos)
        for (const auto playing : { false, true })
        {
            ModulationManager m;
            HostRun::addLocked (m);
            // Each kind's add hits an existing record at one id only (LFO 1, sequencer 2, MSEG 3);
            // the other calls name unknown ids and change nothing. So morph, gain and q each have
            // a single source at depth 1.
            for (int id = 1; id <= 3; ++id)
            {
                m.addLfoTarget (id, "morph", 1.0f);
                m.addStepSequencerTarget (id, "gain", 1.0f);
                m.addMsegTarget (id, "q", 1.0f);
            }
            m.bpm = tempo;
            m.isPlaying = playing;
            for (int tick = 0; tick < 40; ++tick)
            {
                m.ppqPosition = tick * 0.37;
                m.advance (1.0f / 30.0f);
                // At depth 1 the bound of 1 means each source value stays finite and within [-1,
                // 1] whatever the tempo.
                ASSERT_TRUE (std::isfinite (m.getMorphOffset()) && std::abs (m.getMorphOffset()) <= 1.0f) << tempo;
                ASSERT_TRUE (std::isfinite (m.getGainOffset()) && std::abs (m.getGainOffset()) <= 1.0f) << tempo;
                ASSERT_TRUE (std::isfinite (m.getQOffset()) && std::abs (m.getQOffset()) <= 1.0f) << tempo;
            }
        }
}

//==================================================================================================
// Edits from one thread while another runs the audio path; meant for the thread sanitizer.
TEST (ModulationManagerConcurrency, EditsDuringAudioKeepTheListsWhole)
{
    ModulationManager m;
    std::atomic<bool> done { false };
    std::vector<float> block (256, 0.3f);

    // Audio side: it sets the host state and runs the per-block calls in a loop until done is set.
    std::thread audio ([&]
    {
        const float* channels[] = { block.data() };
        while (! done.load())
        {
            m.bpm = 120.0;
            m.isPlaying = true;
            m.ppqPosition = 1.0;
            m.processEnvelopeFollowers (channels, 1, 256, channels, 1);
            m.advance (1.0f / 30.0f);
            (void) m.hasModulatorsFor ("morph");
            (void) m.hasModulatorsFor (ModulationDestination::gain);
            (void) m.getMorphOffset();
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // Every kind fills up to its limit, then each add is refused until a removal makes room.
        const auto& kind = kinds()[static_cast<size_t> (i % 4)];
        // Kinds take turns, so each one fills up to its limit and is then refused until a removal
        // frees a slot.
        const auto id = kind.add (m);
        if (id)
        {
            kind.addTarget (m, *id, "morph", 0.1f);
            kind.addTarget (m, *id, "gain", 0.1f);
            // These two edits use the id whatever its kind; when it belongs to another kind they
            // are edits of an unknown id.
            m.setEnvelopeFollowerConfig (*id, 5.0f, 50.0f, 1.0f, i % 2, true, 1, true, 1, 1000.0f);
            m.addMsegPoint (*id, { 0.5f, 0.5f, 3, 0.0f });
        }
        if (i % 5 == 0)
            kind.remove (m, kind.ids (m).front());
        if (i % 50 == 0)
            m.fromVar (m.toVar());
    }

    done = true;
    audio.join();
    // The race itself is left to the thread sanitizer; the test only asserts that the gain offset
    // is finite.
    EXPECT_TRUE (std::isfinite (m.getGainOffset()));
}

} // namespace
} // namespace Vorq
