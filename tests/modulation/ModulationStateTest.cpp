/*
 * Tests how ModulationManager writes its state with toVar and reads it back with fromVar and
 * fromText: key order and types, round trips, defaults, old forms, id assignment, limits, refusals
 * and a seeded fuzz. fillManager gives one modulator of each kind non-default settings, and
 * restore and text wrap JSON parsing and writing. Most tests fill the manager before a restore, so
 * they also check that every restore clears what was there. The boundary states come from
 * ModulationStateFixtures, shared with the text scan tests.
 */
#include "modulation/ModulationManager.h"
#include "text/JsonInputGuard.h"
#include "modulation/RecordLookup.h"
#include "modulation/ModulationStateFixtures.h"
#include "JsonKeys.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <functional>
#include <iterator>
#include <optional>
#include <cmath>
#include <random>
#include <vector>

namespace Vorq
{
namespace
{

using VorqTest::keysOf;
using namespace ModulationStateFixtures;

// The result of fromVar is dropped here. Text that does not parse gives a void var, which the
// id-counter cases expect to restore nothing.
void restore (ModulationManager& m, const char* json)
{
    m.fromVar (juce::JSON::parse (json));
}

juce::String text (const ModulationManager& m)
{
    return juce::JSON::toString (m.toVar());
}

// One modulator of each kind with every setting away from its default.
void fillManager (ModulationManager& m)
{
    // value() throws std::bad_optional_access if the add returns no id; on a fresh manager each
    // kind has room.
    const auto lfo = m.addLfo().value();
    m.setLfoConfig (lfo, 50.0f, 2, 6, 4, false, 0.25f, 3, true);
    m.addLfoTarget (lfo, "morph", 0.4f);
    m.addLfoTarget (lfo, "somewhere", -1.25f);

    const auto follower = m.addEnvelopeFollower().value();
    m.setEnvelopeFollowerConfig (follower, 3.5f, 250.0f, 1.5f, 1, false, 1, true, 1, 2500.0f);
    m.addEnvelopeFollowerTarget (follower, "gain", 0.3f);

    const auto sequencer = m.addStepSequencer().value();
    m.setStepSequencerConfig (sequencer, 8, 0.7f, 2, true, true);
    // All 32 stored steps are set although stepCount is 8. Steps 8 to 31 hold 1.0, which the round
    // trip expects back as 0.5 because only stepCount values are written.
    for (int i = 0; i < 32; ++i)
        m.setStepSequencerStepValue (sequencer, i, i < 8 ? static_cast<float> (i) / 10.0f : 1.0f);
    m.addStepSequencerTarget (sequencer, "q", -0.5f);

    const auto mseg = m.addMseg().value();
    m.setMsegConfig (mseg, 2500.0f, 6, true, true, 0, true);
    // The points are out of time order, and one value and tension lie outside 0 to 1. The round
    // trip expects them back exactly as given.
    m.setMsegPoints (mseg, { { 0.7f, 0.1f, 1, 0.5f }, { 0.2f, 0.9f, 3, -0.25f }, { 0.5f, 2.0f, 4, 7.0f } });
    m.addMsegTarget (mseg, "drive", 1.0f);
}

//==================================================================================================
TEST (ModulationStateWriting, EmptyManagerWritesFourEmptyArraysInOrder)
{
    ModulationManager m;
    const auto state = m.toVar();
    // The four kinds are written in this order even when all are empty.
    EXPECT_EQ (keysOf (state), juce::StringArray ("lfos", "envelopeFollowers", "stepSequencers", "msegs"));
    for (const auto& key : keysOf (state))
        EXPECT_TRUE (state[juce::Identifier (key)].isArray() && state[juce::Identifier (key)].size() == 0) << key;
}

TEST (ModulationStateWriting, EveryKindWritesItsKeysInOrderWithTheirTypes)
{
    ModulationManager m;
    fillManager (m);
    const auto state = m.toVar();

    struct Case { const char* kind; juce::StringArray keys; };
    const Case cases[] = {
        { "lfos", { "id", "rate", "rateMode", "syncedNoteValue", "transportSync", "waveform", "enabled", "targets",
                    "barCount", "phaseOffset" } },
        { "envelopeFollowers", { "id", "attackMs", "releaseMs", "sensitivity", "detectionMode", "enabled",
                                 "audioSource", "filterEnabled", "filterType", "filterFrequency", "targets" } },
        { "stepSequencers", { "id", "stepCount", "glide", "syncedNoteValue", "transportSync", "enabled",
                              "stepValues", "targets" } },
        { "msegs", { "id", "durationMs", "syncedNoteValue", "tempoSync", "transportSync", "loopMode", "enabled",
                     "points", "targets" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keysOf (state[c.kind][0]), c.keys) << c.kind;

    const auto& lfo = state["lfos"][0];
    EXPECT_TRUE (lfo["id"].isInt());
    EXPECT_TRUE (lfo["rate"].isDouble());
    EXPECT_TRUE (lfo["transportSync"].isBool());
    EXPECT_TRUE (lfo["barCount"].isInt());
    EXPECT_TRUE (lfo["phaseOffset"].isDouble());
    EXPECT_EQ (keysOf (lfo["targets"][0]), juce::StringArray ("targetId", "depth"));
    // The depth is written as the double of the float 0.4f, so it is compared with that and not
    // with 0.4.
    EXPECT_DOUBLE_EQ (static_cast<double> (lfo["targets"][0]["depth"]), static_cast<double> (0.4f));
    EXPECT_EQ (keysOf (state["msegs"][0]["points"][0]), juce::StringArray ("time", "value", "curveType", "curveTension"));
    // Only stepCount (8) of the 32 stored step values are written.
    EXPECT_EQ (state["stepSequencers"][0]["stepValues"].size(), 8);
}

TEST (ModulationStateWriting, StepValuesWrittenFollowTheStepCountWithinThe32Stored)
{
    struct Case { int stepCount; int written; };
    // The number written is stepCount clamped to 0 to 32: 40 writes 32 and -3 writes none.
    for (const auto& c : { Case { 8, 8 }, Case { 40, 32 }, Case { 0, 0 }, Case { -3, 0 }, Case { 32, 32 } })
    {
        ModulationManager m;
        const auto id = m.addStepSequencer().value();
        m.setStepSequencerConfig (id, c.stepCount, 0.2f, 1, false, true);
        EXPECT_EQ (m.toVar()["stepSequencers"][0]["stepValues"].size(), c.written) << c.stepCount;
    }
}

//==================================================================================================
TEST (ModulationStateRoundTrip, InfoPartsComeBackExceptTheDocumentedLosses)
{
    ModulationManager saved;
    fillManager (saved);

    ModulationManager restored;
    // The restore must replace this LFO; the size check below catches it if it survives.
    restored.addLfo().value(); // replaced by the restore
    restored.fromVar (juce::JSON::parse (text (saved)));

    const auto expectedLfos = saved.getLfos();
    const auto lfos = restored.getLfos();
    ASSERT_EQ (lfos.size(), 1u);
    EXPECT_EQ (lfos[0].id, expectedLfos[0].id);
    EXPECT_EQ (lfos[0].rate, 50.0f);
    EXPECT_EQ (lfos[0].rateMode, 2);
    EXPECT_EQ (lfos[0].syncedNoteValue, 6);
    EXPECT_EQ (lfos[0].barCount, 4);
    EXPECT_EQ (lfos[0].phaseOffset, 0.25f);
    EXPECT_FALSE (lfos[0].transportSync);
    EXPECT_EQ (lfos[0].waveform, 3);
    EXPECT_EQ (lfos[0].targets, expectedLfos[0].targets);
    // The stored rate comes back as 50, but the running engine reports 20 for it.
    EXPECT_EQ (restored.withLfo (1, [] (const LfoModulator* l) { return deref (l).engine.getSettings().rate; }), 20.0f);

    const auto followers = restored.getEnvelopeFollowers();
    const auto savedFollower = saved.getEnvelopeFollowers()[0];
    ASSERT_EQ (followers.size(), 1u);
    EXPECT_EQ (followers[0].attackMs, savedFollower.attackMs);
    EXPECT_EQ (followers[0].releaseMs, savedFollower.releaseMs);
    EXPECT_EQ (followers[0].sensitivity, savedFollower.sensitivity);
    EXPECT_EQ (followers[0].detectionMode, 1);
    EXPECT_FALSE (followers[0].enabled);
    EXPECT_EQ (followers[0].audioSource, 1);
    EXPECT_TRUE (followers[0].filterEnabled);
    EXPECT_EQ (followers[0].filterType, 1);
    EXPECT_EQ (followers[0].filterFrequency, 2500.0f);
    EXPECT_EQ (followers[0].targets, savedFollower.targets);

    const auto sequencers = restored.getStepSequencers();
    ASSERT_EQ (sequencers.size(), 1u);
    EXPECT_EQ (sequencers[0].stepCount, 8);
    EXPECT_EQ (sequencers[0].glide, 0.7f);
    EXPECT_TRUE (sequencers[0].transportSync);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ (sequencers[0].stepValues[i], i < 8 ? static_cast<float> (i) / 10.0f : 0.5f) << i;

    const auto msegs = restored.getMsegs();
    ASSERT_EQ (msegs.size(), 1u);
    EXPECT_EQ (msegs[0].points, saved.getMsegs()[0].points); // stored order, unclamped
    EXPECT_EQ (msegs[0].durationMs, 2500.0f);
    EXPECT_TRUE (msegs[0].tempoSync);
    EXPECT_EQ (msegs[0].loopMode, 0);
    EXPECT_EQ (msegs[0].targets, saved.getMsegs()[0].targets);

    // fillManager's four adds took ids 1 to 4, so the next add takes 5.
    EXPECT_EQ (restored.addLfo(), 5); // highest restored id + 1
}

TEST (ModulationStateRoundTrip, WritingARestoredStateGivesTheSameText)
{
    ModulationManager first;
    fillManager (first);
    ModulationManager second;
    second.fromVar (juce::JSON::parse (text (first)));
    ModulationManager third;
    third.fromVar (juce::JSON::parse (text (second)));
    // Compares the second and third writes: once a state has been restored, writing and reading it
    // again changes nothing.
    EXPECT_EQ (text (second), text (third));
}

//==================================================================================================
TEST (ModulationStateReading, MissingKeysTakeTheirDefaults)
{
    ModulationManager m;
    // Only ids are given, so every other field takes the default checked below.
    restore (m, R"({"lfos": [{"id": 7}], "envelopeFollowers": [{"id": 1}], "stepSequencers": [{"id": 2}],
                    "msegs": [{"id": 3}]})");

    const auto lfo = m.getLfos().at (0);
    EXPECT_EQ (lfo.id, 7);
    EXPECT_FALSE (lfo.enabled);
    EXPECT_EQ (lfo.rate, 0.0f);
    EXPECT_EQ (lfo.rateMode, 0);
    EXPECT_EQ (lfo.syncedNoteValue, 3);
    EXPECT_FALSE (lfo.transportSync);
    EXPECT_EQ (lfo.waveform, 0);
    EXPECT_EQ (lfo.barCount, 1);
    EXPECT_EQ (lfo.phaseOffset, 0.0f);
    EXPECT_TRUE (lfo.targets.empty());
    // With no rate stored the info reads 0, while the engine reports 0.01.
    EXPECT_EQ (m.withLfo (7, [] (const LfoModulator* l) { return deref (l).engine.getSettings().rate; }), 0.01f);

    const auto follower = m.getEnvelopeFollowers().at (0);
    EXPECT_EQ (follower.filterFrequency, 100.0f);
    EXPECT_EQ (follower.attackMs, 0.0f);
    EXPECT_EQ (follower.audioSource, 0);
    EXPECT_FALSE (follower.filterEnabled);
    EXPECT_FALSE (follower.enabled);

    const auto sequencer = m.getStepSequencers().at (0);
    EXPECT_EQ (sequencer.stepCount, 0);
    EXPECT_FALSE (sequencer.transportSync);
    EXPECT_EQ (sequencer.stepValues, makeDefaultStepValues());

    const auto mseg = m.getMsegs().at (0);
    EXPECT_FALSE (mseg.tempoSync);
    EXPECT_FALSE (mseg.transportSync);
    EXPECT_TRUE (mseg.points.empty());
    // An empty stored point list stays empty in the info, but the engine runs on
    // makeDefaultMsegPoints.
    EXPECT_EQ (m.withMseg (3, [] (const MsegModulator* s) { return deref (s).engine.getPoints(); }), makeDefaultMsegPoints());

    // Restored ids are 7, 1, 2 and 3, so the next add takes 7 + 1 = 8.
    EXPECT_EQ (m.addMseg(), 8);
}

// Every number field may arrive as text. It reads as JUCE reads text; text whose reading would
// overflow (an exponent of ten digits or more) reads as no value, as the field left out does.
TEST (ModulationStateReading, NumbersWrittenAsTextReadAsTheFieldLeftOutWhereTheirReadingWouldOverflow)
{
    // Each "@name" is a number field: written as value, or left out when value is empty. Array
    // elements have no name to leave out: they are value or null.
    const juce::String state (R"({"lfos": [{"id": 1 @rate @rateMode @syncedNoteValue @waveform @barCount @phaseOffset,
                                            "targets": [{"targetId": "mix" @depth}]}],
                                  "envelopeFollowers": [{"id": 2 @attackMs @releaseMs @sensitivity @detectionMode
                                                         @audioSource @filterType @filterFrequency}],
                                  "stepSequencers": [{"id": 3 @stepCount @glide @syncedNoteValue, "stepValues": [#, #]}],
                                  "msegs": [{"id": 4 @durationMs @syncedNoteValue @loopMode,
                                             "points": [{"time": 0.5 @value @curveType @curveTension}]}]})");
    // Writes the template with each '#' replaced by value, or null when value is empty. Each
    // '@name' becomes , "name": value, or nothing when value is empty. For example with ("2.5")
    // turns "id": 1 @rate into "id": 1, "rate": 2.5.
    const auto with = [&state] (const juce::String& value)
    {
        juce::String text;
        for (int i = 0; i < state.length(); ++i)
        {
            const auto c = state[i];
            if (c == '#')
            {
                text << (value.isEmpty() ? juce::String ("null") : value);
                continue;
            }
            if (c != '@')
            {
                text << juce::String::charToString (c);
                continue;
            }
            auto end = i + 1;
            // The name runs to the first non-letter, such as the comma or space after @rate.
            while (juce::CharacterFunctions::isLetter (state[end]))
                ++end;
            if (value.isNotEmpty())
                text << ", \"" << state.substring (i + 1, end) << "\": " << value;
            // Setting i to end - 1 lets the loop's ++i resume at the first character after the
            // name.
            i = end - 1;
        }
        return text;
    };
    const auto restored = [] (const juce::String& text)
    {
        ModulationManager m;
        // Every variant must still restore: an unreadable number only drops its field.
        EXPECT_TRUE (m.fromText (text).restored) << text;
        return juce::JSON::toString (m.toVar());
    };

    // The state with every number field left out, the reading each overflowing text must match.
    const auto leftOut = restored (with ({}));
    for (const char* value : { R"("1e9999999999")", R"("-1e9999999999")", R"("1e-9999999999")", R"(" 2.5e00000000009999999999")",
                               R"("1234567890123456789e2147483647")" })
        EXPECT_EQ (restored (with (value)), leftOut) << value;

    // A leading space in the text is read like the bare number, and a short exponent such as 1e9
    // is read and not dropped.
    EXPECT_EQ (restored (with (R"(" 2.5")")), restored (with ("2.5")));
    EXPECT_EQ (restored (with (R"("1e9")")), restored (with ("1e9")));
}

TEST (ModulationStateReading, BareArrayIsAListOfLfos)
{
    ModulationManager m;
    m.addEnvelopeFollower().value();
    // The bare array replaces the whole state, so the follower added above goes. The elements 17,
    // "x" and [1] are skipped, leaving one LFO, and the next id is 2 + 1 = 3.
    restore (m, R"([{"id": 2, "rate": 1.5, "enabled": true}, 17, "x", [1]])");
    ASSERT_EQ (m.getLfos().size(), 1u);
    EXPECT_EQ (m.getLfos()[0].id, 2);
    EXPECT_EQ (m.getLfos()[0].rate, 1.5f);
    EXPECT_TRUE (m.getLfos()[0].enabled);
    EXPECT_TRUE (m.getEnvelopeFollowers().empty());
    EXPECT_EQ (m.addLfo(), 3);
}

TEST (ModulationStateReading, TargetsAndTheOlderSingleTargetForm)
{
    struct Case { const char* lfo; std::vector<ModulationTarget> expected; };
    // A "targets" array wins over the single-target form even when it is empty. A "targets" that
    // is not an array falls back to targetId and depth, and an empty targetId gives no target.
    // Non-object list entries are skipped, a missing targetId is kept as an empty name, a missing
    // depth reads 0, a number id becomes text, and depth text is read as a number.
    const Case cases[] = {
        { R"({"targetId": "morph", "depth": 0.4})", { { "morph", 0.4f } } },
        { R"({"targetId": "morph"})", { { "morph", 0.0f } } },
        { R"({"targetId": "", "depth": 0.4})", {} },
        { R"({"targets": [], "targetId": "morph", "depth": 0.4})", {} },
        { R"({"targets": "nope", "targetId": "q", "depth": -2})", { { "q", -2.0f } } },
        { R"({"targets": [{"targetId": "gain"}, 5, {"depth": 1}, {"targetId": "gain", "depth": 2}]})",
          { { "gain", 0.0f }, { "", 1.0f }, { "gain", 2.0f } } },
        { R"({"targets": [{"targetId": 12, "depth": "0.5"}]})", { { "12", 0.5f } } },
    };

    for (const auto& c : cases)
    {
        ModulationManager m;
        m.fromVar (juce::JSON::parse (juce::String ("{\"lfos\": [") + c.lfo + "]}"));
        ASSERT_EQ (m.getLfos().size(), 1u) << c.lfo;
        EXPECT_EQ (m.getLfos()[0].targets, c.expected) << c.lfo;
    }
}

TEST (ModulationStateReading, MsegPointsKeepTheirOrderAndTheEngineSortsThem)
{
    ModulationManager m;
    // The 3 in the first point list is not an object and is skipped. The first point has no
    // curveType or curveTension, so both read 0.
    restore (m, R"({"msegs": [{"id": 1, "points": [{"time": 0.7, "value": 1}, 3, {"time": 0.2}, {"time": 0.5}]},
                              {"id": 2, "points": []}]})");
    const auto msegs = m.getMsegs();
    ASSERT_EQ (msegs.size(), 2u);
    ASSERT_EQ (msegs[0].points.size(), 3u);
    EXPECT_EQ (msegs[0].points[0], (MsegPoint { 0.7f, 1.0f, 0, 0.0f }));
    EXPECT_EQ (msegs[0].points[1].time, 0.2f);
    const auto engineTimes = m.withMseg (1, [] (const MsegModulator* s)
    {
        std::vector<float> times;
        for (const auto& p : deref (s).engine.getPoints())
            times.push_back (p.time);
        return times;
    });
    // The engine's times differ from the stored 0.7, 0.2 and 0.5: this case expects 0, 0.5 and 1.
    EXPECT_EQ (engineTimes, (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    EXPECT_TRUE (msegs[1].points.empty());
}

TEST (ModulationStateReading, IdCounterIsTheHighestRestoredIdPlusOne)
{
    struct Case { const char* state; int nextId; size_t count; };
    // The next id is the highest restored id plus 1, with 1 as the least. So ids 0 and -5 give 1,
    // an id written as text ("12") gives 13, and a kind that is not a list restores nothing. A
    // root that is not an object or array restores nothing and leaves the counter at 1.
    const Case cases[] = {
        { R"({"lfos": [{"id": 3}], "msegs": [{"id": 3}], "stepSequencers": [{"id": -1}]})", 4, 3 },
        { R"({"lfos": [{"id": 0}, {"id": -5}]})", 1, 2 },
        { R"({"lfos": [], "envelopeFollowers": [{"id": 9}]})", 10, 1 },
        { R"({"lfos": {"id": 4}, "msegs": [{"id": 2}]})", 3, 1 },
        // The counter stays at the top; INT_MAX is held, so the add takes the lowest free id.
        { R"({"lfos": [{"id": 1e300}]})", 1, 1 },
        { R"({"lfos": [{"id": 2147483646}]})", INT_MAX, 1 },
        { R"({"lfos": [{"id": -1e300}, {"id": "12"}]})", 13, 2 },
        { "42", 1, 0 },
        { "\"text\"", 1, 0 },
        { "not json at all {", 1, 0 },
        { "null", 1, 0 },
    };

    for (const auto& c : cases)
    {
        ModulationManager m;
        fillManager (m); // always cleared first
        restore (m, c.state);
        const auto count = m.getLfos().size() + m.getEnvelopeFollowers().size() + m.getStepSequencers().size()
                           + m.getMsegs().size();
        EXPECT_EQ (count, c.count) << c.state;
        // addStepSequencer reads the counter; any kind's add would give the same id.
        EXPECT_EQ (m.addStepSequencer(), c.nextId) << c.state;
    }
}

// A state may repeat an id within a kind (edited by hand, damaged). Each repeat takes a fresh id,
// in list order, as an add would; one id across kinds is kept; the counter ends at the highest id
// in use plus 1.
TEST (ModulationStateReading, ARepeatedIdWithinAKindTakesAFreshOne)
{
    struct Case
    {
        const char* name;
        const char* state;
        std::vector<int> lfos, followers, sequencers, msegs;
        int nextId;
    };
    // In list order: LFO ids 3, 5, 3, 3 become 3, 5, 6, 7 and leave 8 next. In the third case the
    // highest id of all is 9, so the LFO repeat takes 10 and the MSEG repeat 11. In the last,
    // INT_MAX is held, so the repeat takes 3, the lowest id that neither LFO 1 nor MSEG 2 holds,
    // and the next add takes 4.
    const Case cases[] = {
        { "repeated within a kind", R"({"lfos": [{"id": 3}, {"id": 5}, {"id": 3}, {"id": 3}]})", { 3, 5, 6, 7 }, {}, {}, {}, 8 },
        { "one id across the kinds",
          R"({"lfos": [{"id": 1}], "envelopeFollowers": [{"id": 1}], "stepSequencers": [{"id": 1}], "msegs": [{"id": 1}]})",
          { 1 }, { 1 }, { 1 }, { 1 }, 2 },
        { "repeated in two kinds, above the highest id of all",
          R"({"lfos": [{"id": 2}, {"id": 2}], "envelopeFollowers": [{"id": 9}], "msegs": [{"id": 2}, {"id": 2}]})",
          { 2, 10 }, { 9 }, {}, { 2, 11 }, 12 },
        { "zero and negative ids", R"({"lfos": [{"id": 0}, {"id": 0}], "stepSequencers": [{"id": -4}, {"id": -4}]})",
          { 0, 1 }, {}, { -4, 2 }, {}, 3 },
        { "the older bare list of LFOs", R"([{"id": 4}, {"id": 4}])", { 4, 5 }, {}, {}, {}, 6 },
        { "at the top of the range: the lowest free id",
          R"({"lfos": [{"id": 2147483647}, {"id": 1}, {"id": 2147483647}], "msegs": [{"id": 2}]})",
          { INT_MAX, 1, 3 }, {}, {}, { 2 }, 4 },
    };

    // Generic over the four info types, which all expose an id.
    const auto ids = [] (const auto& infos)
    {
        std::vector<int> list;
        for (const auto& info : infos)
            list.push_back (info.id);
        return list;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModulationManager m;
        fillManager (m);
        restore (m, c.state);
        EXPECT_EQ (ids (m.getLfos()), c.lfos);
        EXPECT_EQ (ids (m.getEnvelopeFollowers()), c.followers);
        EXPECT_EQ (ids (m.getStepSequencers()), c.sequencers);
        EXPECT_EQ (ids (m.getMsegs()), c.msegs);
        EXPECT_EQ (m.addStepSequencer(), c.nextId);
    }
}

TEST (ModulationStateReading, StepValuesBeyondTheArrayStayAtHalfAndExtraOnesAreIgnored)
{
    ModulationManager m;
    juce::String values;
    // Three values of 1.5 and then 37 of 0.25, 40 in all, more than the 32 stored.
    for (int i = 0; i < 40; ++i)
        values << (i == 0 ? "" : ", ") << (i < 3 ? "1.5" : "0.25");
    restore (m, ("{\"stepSequencers\": [{\"id\": 1, \"stepCount\": 16, \"stepValues\": [" + values
                 + "]}, {\"id\": 2, \"stepValues\": [0.1, \"x\"]}]}").toRawUTF8());

    const auto sequencers = m.getStepSequencers();
    // The info keeps 1.5 as read, while the engine's first step, checked next, reports 1.0.
    EXPECT_EQ (sequencers[0].stepValues[0], 1.5f); // as read
    EXPECT_EQ (sequencers[0].stepValues[31], 0.25f);
    EXPECT_EQ (m.withStepSequencer (1, [] (const StepSequencerModulator* s) { return deref (s).engine.getSettings().stepValues[0]; }),
               1.0f);
    EXPECT_EQ (sequencers[1].stepValues[0], 0.1f);
    // The text "x" reads as 0. Steps past the two given keep the default 0.5.
    EXPECT_EQ (sequencers[1].stepValues[1], 0.0f);
    EXPECT_EQ (sequencers[1].stepValues[2], 0.5f);
}

// The lists a modulator stores at most, an MSEG's points and a sequencer's steps, one below,
// at and one above their limits: what lies past a limit is dropped, the state is not refused.
TEST (ModulationStateReading, PointAndStepListsHoldAtTheirLimits)
{
    constexpr int pointLimit = ModulationManager::maximumMsegPoints;
    for (const int delta : { -1, 0, 1 })
    {
        SCOPED_TRACE (delta);
        // Each of the two lists is built one below, at and one above its limit, so a single
        // manager checks both per delta.
        const int points = pointLimit + delta, steps = maximumStepCount + delta;
        juce::Array<juce::var> pointList, stepList;
        for (int i = 0; i < points; ++i)
        {
            auto* point = new juce::DynamicObject();
            point->setProperty ("time", i / (double) points);
            // Point i holds value i, so the last kept value shows which points survived the cut.
            point->setProperty ("value", i);
            pointList.add (juce::var (point));
        }
        for (int i = 0; i < steps; ++i)
            stepList.add (i / 64.0);

        auto* mseg = new juce::DynamicObject();
        mseg->setProperty ("id", 1);
        mseg->setProperty ("points", pointList);
        auto* sequencer = new juce::DynamicObject();
        sequencer->setProperty ("id", 2);
        sequencer->setProperty ("stepCount", steps);
        sequencer->setProperty ("stepValues", stepList);
        auto* root = new juce::DynamicObject();
        root->setProperty ("msegs", juce::Array<juce::var> { juce::var (mseg) });
        root->setProperty ("stepSequencers", juce::Array<juce::var> { juce::var (sequencer) });

        ModulationManager m;
        ASSERT_TRUE (m.fromVar (juce::var (root)).restored);
        const auto kept = m.getMsegs()[0].points;
        ASSERT_EQ (kept.size(), (size_t) std::min (points, pointLimit));
        EXPECT_EQ (kept.back().value, (float) (kept.size() - 1)) << "the first points are the ones kept";

        const auto sequencers = m.getStepSequencers();
        const auto& values = sequencers[0].stepValues;
        EXPECT_EQ (values[(size_t) maximumStepCount - 2], (maximumStepCount - 2) / 64.0f);
        // At delta -1 the last stored step is never given and keeps 0.5; at 0 and +1 it holds the
        // value read.
        EXPECT_EQ (values[(size_t) maximumStepCount - 1], delta < 0 ? 0.5f : (maximumStepCount - 1) / 64.0f);
    }
}

TEST (ModulationStateReading, RestoreKeepsTheOffsetsUntilTheNextTick)
{
    ModulationManager m;
    // A step sequencer with a morph target of depth 1 yields a morph offset of 0.5 after one
    // advance.
    const auto id = m.addStepSequencer().value();
    m.setStepSequencerConfig (id, 16, 0.0f, 1, false, true);
    m.addStepSequencerTarget (id, "morph", 1.0f);
    m.advance (0.01f);
    ASSERT_FLOAT_EQ (m.getMorphOffset(), 0.5f);

    restore (m, "{}");
    // Restoring "{}" removes the modulators but leaves the last offsets in place; the next advance
    // recomputes them, to 0.
    EXPECT_FLOAT_EQ (m.getMorphOffset(), 0.5f);
    m.advance (0.01f);
    EXPECT_EQ (m.getMorphOffset(), 0.0f);
}


TEST (ModulationStateReading, AStateAtTheLimitsRestoresWhole)
{
    constexpr auto targetsEach = ModulationManager::maximumTargetsPerModulator;

    // 5000 points, more than maximumMsegPoints: the first MSEG's list is cut to the limit and the
    // state is not refused.
    juce::Array<juce::var> points;
    for (int i = 0; i < 5000; ++i)
    {
        auto* point = new juce::DynamicObject();
        point->setProperty ("time", i / 5000.0);
        points.add (juce::var (point));
    }
    auto state = stateOfSize (atTheLimit, targetsEach);
    state["msegs"][0].getDynamicObject()->setProperty ("points", points);

    ModulationManager m;
    const auto restore = m.fromVar (state);
    EXPECT_TRUE (restore.restored);
    EXPECT_TRUE (restore.refusal.isEmpty());

    const auto lfos = m.getLfos();
    ASSERT_EQ (lfos.size(), static_cast<size_t> (ModulationManager::maximumLfos));
    EXPECT_EQ (m.getEnvelopeFollowers().size(), static_cast<size_t> (ModulationManager::maximumEnvelopeFollowers));
    EXPECT_EQ (m.getStepSequencers().size(), static_cast<size_t> (ModulationManager::maximumStepSequencers));
    ASSERT_EQ (m.getMsegs().size(), static_cast<size_t> (ModulationManager::maximumMsegs));
    for (const auto& info : m.getMsegs())
        EXPECT_EQ (info.targets.size(), static_cast<size_t> (targetsEach));
    // The fixture's depth of 1e300 is read as FLT_MAX.
    EXPECT_EQ (lfos[0].targets[0].depth, FLT_MAX);
    EXPECT_EQ (m.getMsegs()[0].points.size(), static_cast<size_t> (ModulationManager::maximumMsegPoints));
    EXPECT_EQ (m.addEnvelopeFollower(), std::nullopt); // the kind is full

    m.advance (0.01f);
    EXPECT_EQ (m.getMorphOffset(), 0.0f); // the overflowing sum is dropped
}

TEST (ModulationStateReading, AStateOverALimitIsRefusedWholeAndLeavesNoModulator)
{
    constexpr auto targetsEach = ModulationManager::maximumTargetsPerModulator;
    const auto oneOverFor = [] (const char* key)
    {
        // Returns a count function that gives each kind its limit and the named kind one more.
        return [key] (const KindLimit& kind) { return kind.limit + (juce::String (key) == kind.key ? 1 : 0); };
    };

    juce::Array<juce::var> bareLfos;
    // maximumLfos + 1 objects, all with id 1, in the bare-array form.
    for (int i = 0; i <= ModulationManager::maximumLfos; ++i)
        bareLfos.add (juce::JSON::parse (R"({"id": 1, "enabled": true})"));

    struct Case { const char* what; juce::var state; juce::String refusal; };
    const Case cases[] = {
        { "LFOs", stateOfSize (oneOverFor ("lfos"), 1), "17 LFOs, at most 16" },
        { "followers", stateOfSize (oneOverFor ("envelopeFollowers"), 1), "3 envelope followers, at most 2" },
        { "sequencers", stateOfSize (oneOverFor ("stepSequencers"), 1), "17 step sequencers, at most 16" },
        { "MSEGs", stateOfSize (oneOverFor ("msegs"), 1), "17 MSEGs, at most 16" },
        { "many of each", stateOfSize ([] (const KindLimit&) { return 256; }, 64), "256 LFOs, at most 16" },
        { "LFO targets", stateOfSize (atTheLimit, 1, "lfos", targetsEach + 1), "LFOs with 9 targets, at most 8 each" },
        { "MSEG targets", stateOfSize (atTheLimit, 1, "msegs", 200), "MSEGs with 200 targets, at most 8 each" },
        { "bare array", juce::var (bareLfos), "17 LFOs, at most 16" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ModulationManager m;
        fillManager (m);

        const auto restore = m.fromVar (c.state);
        EXPECT_FALSE (restore.restored);
        // fromVar puts this prefix before the scan's message.
        EXPECT_EQ (restore.refusal, "Refused modulation state: " + c.refusal);

        // Nothing of the session before stays beside the rest of the refused state.
        EXPECT_EQ (text (m), text (ModulationManager()));
        EXPECT_EQ (m.addMseg(), 1); // the id counter starts again
    }
}

TEST (ModulationStateReading, EveryLimitHoldsAtItsBoundary)
{
    for (const auto& b : limitBoundaries())
    {
        SCOPED_TRACE (b.what);
        ModulationManager m;
        fillManager (m);

        const auto restore = m.fromVar (b.state);
        // A boundary restores exactly when it expects no refusal; restoredOfKind and
        // restoredTargetsOfFirst are 0 for the refused ones.
        EXPECT_EQ (restore.restored, b.refusal.isEmpty());
        EXPECT_EQ (restore.refusal, b.refusal.isEmpty() ? juce::String() : "Refused modulation state: " + b.refusal);

        const auto restored = m.toVar()[b.kind->key];
        EXPECT_EQ (restored.size(), b.restoredOfKind);
        EXPECT_EQ (restored.size() > 0 ? restored[0]["targets"].size() : 0, b.restoredTargetsOfFirst);
    }
}


TEST (ModulationStateReading, DeeplyNestedValuesAreSkipped)
{
    // Wraps [1] in 2000 more arrays, 2001 levels in all.
    juce::var nested = juce::Array<juce::var> { juce::var (1) };
    for (int i = 0; i < 2000; ++i)
        nested = juce::Array<juce::var> { nested };

    auto* lfo = new juce::DynamicObject();
    lfo->setProperty ("id", nested);
    lfo->setProperty ("targets", nested);
    lfo->setProperty ("targetId", nested);
    auto* root = new juce::DynamicObject();
    // The nested array beside the LFO object is not an object and is skipped. The LFO itself is
    // kept with its id, targets and targetId values dropped, so it has no targets.
    root->setProperty ("lfos", juce::Array<juce::var> { nested, juce::var (lfo) });
    root->setProperty ("msegs", nested);

    ModulationManager m;
    m.fromVar (juce::var (root));
    ASSERT_EQ (m.getLfos().size(), 1u);
    EXPECT_TRUE (m.getLfos()[0].targets.empty());
    EXPECT_TRUE (m.getMsegs().empty());
}

//==================================================================================================
// Seeded fuzz: values shaped like a state, with every key given random types and absurd numbers,
// plus byte-mutated JSON texts of a real state.
class StateFuzzer
{
public:
    // A fixed seed makes each run generate the same values, so a failure can be traced by its
    // iteration.
    explicit StateFuzzer (unsigned seed) : random (seed) {}

    juce::var anyValue (int depth)
    {
        // Past depth 3 only cases 0 to 6 can be picked, none an array or object, so the recursion
        // ends.
        switch (pick (depth > 3 ? 7 : 9))
        {
            case 0: return {};
            case 1: return pick (2) == 0;
            case 2: return static_cast<int> (random());
            case 3: return absurdNumber();
            // A tail of the word list from a random start, possibly empty, mixing names, numbers
            // and words as text.
            case 4: return juce::String ("morph gain q drive 1e999 -3 true").substring (pick (30), 34);
            // A shifted 64-bit value, mostly outside the int range.
            case 5: return static_cast<juce::int64> (random()) << 31;
            case 6: return juce::var (pick (100) - 50);
            case 7:
            {
                juce::Array<juce::var> a;
                for (int i = pick (5); --i >= 0;)
                    a.add (anyValue (depth + 1));
                return a;
            }
            default:
            {
                auto* o = new juce::DynamicObject();
                for (int i = pick (4); --i >= 0;)
                    o->setProperty (keys[static_cast<size_t> (pick (static_cast<int> (keys.size())))], anyValue (depth + 1));
                return juce::var (o);
            }
        }
    }

    juce::var modulator()
    {
        auto* o = new juce::DynamicObject();
        for (const auto& key : keys)
            if (pick (3) != 0)
                o->setProperty (key, key.toString() == "targets" ? targetList() : key.toString() == "points" ? pointList()
                                     : key.toString() == "stepValues" ? numberList (40) : pick (4) == 0 ? anyValue (2) : absurdNumber());
        return juce::var (o);
    }

    juce::var state()
    {
        // One state in ten is not an object of kinds at all.
        if (pick (10) == 0)
            return anyValue (0);

        auto* root = new juce::DynamicObject();
        for (const auto* kind : { "lfos", "envelopeFollowers", "stepSequencers", "msegs" })
        {
            // One kind in six holds an arbitrary value instead of a list.
            if (pick (6) == 0)
                root->setProperty (kind, anyValue (1));
            else
            {
                juce::Array<juce::var> list;
                for (int i = pick (6); --i >= 0;)
                    list.add (pick (8) == 0 ? anyValue (2) : modulator());
                root->setProperty (kind, list);
            }
        }
        return juce::var (root);
    }

    juce::String mutatedText (const juce::String& source)
    {
        auto bytes = source.toStdString();
        // One to eight mutations: each overwrites a byte with JSON punctuation or a digit, erases
        // up to 19 bytes, or inserts a long run of nines.
        for (int i = pick (8) + 1; --i >= 0 && ! bytes.empty();)
        {
            const auto at = static_cast<size_t> (pick (static_cast<int> (bytes.size())));
            switch (pick (3))
            {
                // The string holds 21 characters, so pick (21) always indexes inside it.
                case 0: bytes[at] = "{}[]\",:0123456789e-.x"[pick (21)]; break;
                case 1: bytes.erase (at, static_cast<size_t> (pick (20))); break;
                default: bytes.insert (at, "9999999999999999999"); break;
            }
        }
        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
    }

    // Gives a value in 0 to n - 1; an n below 1 is treated as 1 and always gives 0.
    int pick (int n) { return static_cast<int> (random() % static_cast<unsigned> (std::max (1, n))); }

private:
    juce::var absurdNumber()
    {
        static const double numbers[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 7.0, 33.0, -5.0, 1.0e9, -1.0e9, 1.0e38,
                                          3.5e38, 1.0e300, -1.0e300, 4.9e-324, 2147483647.0, 2147483648.0,
                                          -2147483649.0, 0.999999999, 1.0e-45 };
        const auto n = numbers[pick (static_cast<int> (std::size (numbers)))];
        // Half come as doubles, half as ints. The clamp to ±1e9 comes first because casting a
        // double outside int's range to int is undefined behaviour.
        return pick (2) == 0 ? juce::var (n) : juce::var (static_cast<int> (std::clamp (n, -1.0e9, 1.0e9)));
    }

    juce::var targetList()
    {
        // One list in five is some other value.
        if (pick (5) == 0)
            return anyValue (2);
        juce::Array<juce::var> list;
        for (int i = pick (6); --i >= 0;)
        {
            const juce::var target (new juce::DynamicObject());
            auto* t = target.getDynamicObject();
            // One targetId in three is any value; the others are known target names or "x".
            t->setProperty ("targetId", pick (3) == 0 ? anyValue (2) : juce::var (juce::StringArray { "morph", "gain", "q", "drive", "x" }[pick (5)]));
            t->setProperty ("depth", absurdNumber());
            // One entry in six is replaced by an arbitrary value, often not an object.
            list.add (pick (6) == 0 ? anyValue (2) : target);
        }
        return list;
    }

    juce::var pointList()
    {
        juce::Array<juce::var> list;
        for (int i = pick (10); --i >= 0;)
        {
            auto* p = new juce::DynamicObject();
            for (const auto* key : { "time", "value", "curveType", "curveTension" })
                if (pick (4) != 0)
                    p->setProperty (key, absurdNumber());
            list.add (juce::var (p));
        }
        return list;
    }

    juce::var numberList (int maximum)
    {
        juce::Array<juce::var> list;
        // Up to maximum - 1 elements, each one time in five an arbitrary value.
        for (int i = pick (maximum); --i >= 0;)
            list.add (pick (5) == 0 ? anyValue (3) : absurdNumber());
        return list;
    }

    std::mt19937 random;
    // Every key the manager writes for any kind, plus a target's targetId and depth, so random
    // objects mostly carry names the reader looks for.
    const std::vector<juce::Identifier> keys { "id", "rate", "rateMode", "syncedNoteValue", "transportSync",
        "waveform", "enabled", "targets", "targetId", "depth", "attackMs", "releaseMs", "sensitivity",
        "detectionMode", "audioSource", "filterEnabled", "filterType", "filterFrequency", "stepCount", "glide",
        "stepValues", "durationMs", "tempoSync", "loopMode", "points", "barCount", "phaseOffset" };
};

std::vector<int> idsHeld (const ModulationManager& m)
{
    std::vector<int> ids;
    for (const auto& i : m.getLfos()) ids.push_back (i.id);
    for (const auto& i : m.getEnvelopeFollowers()) ids.push_back (i.id);
    for (const auto& i : m.getStepSequencers()) ids.push_back (i.id);
    for (const auto& i : m.getMsegs()) ids.push_back (i.id);
    return ids;
}

// What the next add must take: above the highest id held, or at the top of the range the lowest
// positive id that no modulator holds.
int nextIdFor (const ModulationManager& m)
{
    const auto ids = idsHeld (m);
    // Negative or zero ids give 1. For example ids 3 and -1 give 4, and no ids give 1. With
    // INT_MAX, 1 and 2 held, the loop below gives 3.
    const auto highest = std::max (0, ids.empty() ? 0 : *std::max_element (ids.begin(), ids.end()));
    if (highest < INT_MAX)
        return highest + 1;
    int id = 1;
    while (std::find (ids.begin(), ids.end(), id) != ids.end())
        ++id;
    return id;
}

TEST (ModulationStateFuzz, HostileStatesRestoreSafelyAndRunFinite)
{
    StateFuzzer fuzzer (20261213u);
    ModulationManager reference;
    fillManager (reference);
    const auto validText = text (reference);

    // One block of 64 samples at 0.7; the same two-channel pointer array is passed in both channel
    // places below.
    std::vector<float> block (64, 0.7f);
    const float* channels[] = { block.data(), block.data() };

    for (int i = 0; i < 4000; ++i)
    {
        SCOPED_TRACE (i);
        ModulationManager m;
        // Each manager starts with an LFO that every restore must clear.
        m.addLfo().value();

        // Every fourth iteration restores a mutated text of a real state; the rest restore
        // generated values.
        if (i % 4 == 3)
        {
            // As the state restore reads it: text the parser cannot take safely restores nothing.
            const auto mutated = fuzzer.mutatedText (validText);
            m.fromVar (JsonInputGuard::isSafeToParse (mutated) ? juce::JSON::parse (mutated) : juce::var());
        }
        else
            m.fromVar (fuzzer.state());

        // However many LFOs the input holds, the restore keeps at most the limit.
        ASSERT_LE (m.getLfos().size(), static_cast<size_t> (ModulationManager::maximumLfos));

        // Writing and reading back is stable once restored.
        const auto once = text (m);
        ModulationManager again;
        again.fromVar (m.toVar());
        ASSERT_EQ (text (again), once);

        // The running modulators stay finite whatever the host says.
        m.bpm = i % 3 == 0 ? -1.0 : 120.0;
        m.isPlaying = (i % 2) == 0;
        m.ppqPosition = i * 0.1;
        m.processEnvelopeFollowers (channels, 2, 64, channels, fuzzer.pick (3));
        m.advance (1.0f / 30.0f);
        for (const auto offset : { m.getMorphOffset(), m.getGainOffset(), m.getQOffset(), m.getDriveOffset() })
            ASSERT_TRUE (std::isfinite (offset));

        const auto expected = nextIdFor (m);
        // Checks the id rule of nextIdFor against whatever ids the hostile restore left.
        ASSERT_EQ (m.addMseg(), expected);
    }
}

} // namespace
} // namespace Vorq
