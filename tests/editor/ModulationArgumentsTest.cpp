/*
 * Runs every modulation native listed in rows() against a seeded state that holds one routed
 * modulator of each kind. Each row gives a well-formed call, how many arguments the native needs,
 * the reply due for a short list and the kind of reply a full call must give. The tests first look
 * each name up in nativeFunctionTable, then send every too-short list, then place each garbage
 * value in every argument position. The state is reseeded before every call. After each garbage
 * call the stored modulators must still play finite offsets, list only finite numbers and come
 * back unchanged from a save and restore.
 */
#include "ModulationFunctionsTestSupport.h"

#include <cmath>
#include <limits>

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

// One modulator of each kind, each routed: lfo 1, follower 2, sequencer 3, MSEG 4.
constexpr auto seedState = R"({
    "lfos": [{"id": 1, "rate": 1, "rateMode": 0, "syncedNoteValue": 3, "transportSync": false, "waveform": 0,
              "enabled": true, "targets": [{"targetId": "morph", "depth": 0.5}]}],
    "envelopeFollowers": [{"id": 2, "attackMs": 10, "releaseMs": 100, "sensitivity": 1, "detectionMode": 0,
              "enabled": true, "audioSource": 0, "filterEnabled": false, "filterType": 0, "filterFrequency": 100,
              "targets": [{"targetId": "gain", "depth": 0.5}]}],
    "stepSequencers": [{"id": 3, "stepCount": 16, "glide": 0.2, "syncedNoteValue": 1, "transportSync": false,
              "enabled": true, "stepValues": [0.1, 0.9], "targets": [{"targetId": "q", "depth": 0.5}]}],
    "msegs": [{"id": 4, "durationMs": 1000, "syncedNoteValue": 5, "tempoSync": false, "transportSync": false,
              "loopMode": 1, "enabled": true, "points": [{"time": 0, "value": 0, "curveType": 0, "curveTension": 0},
              {"time": 0.5, "value": 1, "curveType": 3, "curveTension": 0.5}, {"time": 1, "value": 0, "curveType": 0,
              "curveTension": 0}], "targets": [{"targetId": "drive", "depth": 0.5}]}]
})";

// flag must be exactly true; answer may be any bool; newId is an int above the seeded ids; object
// and array are a dynamic object and an array; number is a double from 0 to 1.
enum class Reply { flag, newId, object, number, array, answer };

struct Row
{
    const char* name;
    juce::Array<juce::var> arguments;   // a well-formed call on the seeded modulators
    int needed;                         // fewer than this is a short list
    // The exact reply, type included, due when fewer than needed arguments arrive; it is void
    // where the native returns nothing for that case.
    juce::var shortReply;
    Reply reply;
};

// Builds an MSEG point by parsing JSON, with a fixed curve type 1 and tension 0.2, so it has the
// same shape as the points in a saved state.
juce::var point (double time, double value)
{
    return juce::JSON::parse ("{\"time\": " + juce::String (time) + ", \"value\": " + juce::String (value)
                              + ", \"curveType\": 1, \"curveTension\": 0.2}");
}

// needed can be lower than the length of the well-formed list, where the trailing arguments are
// optional: setEnvelopeFollowerConfig sends ten but needs six, addModulatorTarget needs only id
// and target, and hasModulatorsFor needs none.
std::vector<Row> rows()
{
    const auto none = juce::var();
    return {
        { "getModulators", {}, 0, none, Reply::array },
        { "addModulator", {}, 0, none, Reply::newId },
        { "removeModulator", { 1 }, 1, false, Reply::flag },
        { "setModulatorConfig", { 1, 2.0, 0, 3, 1, false, 0.1, 1, true }, 9, false, Reply::flag },
        { "addModulatorTarget", { 1, "gain", 0.5 }, 2, false, Reply::flag },
        { "removeModulatorTarget", { 1, "morph" }, 2, false, Reply::flag },
        { "setModulatorTargetDepth", { 1, "morph", 0.3 }, 3, false, Reply::flag },
        { "getModulatorLfoValue", { 1 }, 1, none, Reply::object },
        { "hasModulatorsFor", { "morph" }, 0, none, Reply::answer },
        { "getModulationOffsets", {}, 0, none, Reply::object },
        { "addEnvelopeFollower", {}, 0, none, Reply::newId },
        { "removeEnvelopeFollower", { 2 }, 1, false, Reply::flag },
        { "setEnvelopeFollowerConfig", { 2, 5.0, 50.0, 1.0, 0, true, 1, true, 1, 1000.0 }, 6, false, Reply::flag },
        { "addEnvelopeFollowerTarget", { 2, "morph", 0.5 }, 3, false, Reply::flag },
        { "removeEnvelopeFollowerTarget", { 2, "gain" }, 2, false, Reply::flag },
        { "setEnvelopeFollowerTargetDepth", { 2, "gain", 0.3 }, 3, false, Reply::flag },
        { "getEnvelopeFollowerValue", { 2 }, 1, none, Reply::object },
        { "getSidechainStatus", {}, 0, none, Reply::object },
        { "addStepSequencer", {}, 0, none, Reply::newId },
        { "removeStepSequencer", { 3 }, 1, false, Reply::flag },
        { "setStepSequencerConfig", { 3, 8, 0.2, 1, false, true }, 6, false, Reply::flag },
        { "setStepSequencerStepValue", { 3, 3, 0.9 }, 3, false, Reply::flag },
        { "getStepSequencerStepValue", { 3, 1 }, 2, 0.5, Reply::number },
        { "addStepSequencerTarget", { 3, "morph", 0.5 }, 3, false, Reply::flag },
        { "removeStepSequencerTarget", { 3, "q" }, 2, false, Reply::flag },
        { "setStepSequencerTargetDepth", { 3, "q", 0.3 }, 3, false, Reply::flag },
        { "getStepSequencerValue", { 3 }, 1, none, Reply::object },
        { "addMSEG", {}, 0, none, Reply::newId },
        { "removeMSEG", { 4 }, 1, false, Reply::flag },
        { "setMSEGConfig", { 4, 500.0, 5, false, false, 1, true }, 7, false, Reply::flag },
        { "setMSEGPoints", { 4, juce::Array<juce::var> { point (0.0, 0.2), point (0.6, 0.8), point (1.0, 0.1) } }, 2, false, Reply::flag },
        { "addMSEGPoint", { 4, 0.3, 0.5, 1, 0.2 }, 5, false, Reply::flag },
        { "removeMSEGPoint", { 4, 1 }, 2, false, Reply::flag },
        { "updateMSEGPoint", { 4, 1, 0.4, 0.6, 2, 0.1 }, 6, false, Reply::flag },
        { "addMSEGTarget", { 4, "q", 0.5 }, 3, false, Reply::flag },
        { "removeMSEGTarget", { 4, "drive" }, 2, false, Reply::flag },
        { "setMSEGTargetDepth", { 4, "drive", 0.3 }, 3, false, Reply::flag },
        { "getMSEGValue", { 4 }, 1, none, Reply::object },
    };
}

// Returns the handler registered under that exact name, or nullptr when no row of the table
// carries it.
NativeHandler registeredHandler (const char* name)
{
    for (const auto& row : nativeFunctionTable())
        if (juce::String (row.name) == name)
            return row.handler;

    return nullptr;
}

// What the page cannot parse back: a number that is not finite anywhere in the reply.
bool holdsOnlyFiniteNumbers (const juce::var& v)
{
    // Only doubles are tested, since an int var cannot hold NaN or infinity.
    if (v.isDouble())
        return std::isfinite (static_cast<double> (v));

    // Arrays and object properties are searched recursively, so a bad number nested at any depth
    // fails the check.
    if (const auto* array = v.getArray())
        return std::all_of (array->begin(), array->end(), holdsOnlyFiniteNumbers);

    if (const auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (! holdsOnlyFiniteNumbers (property.value))
                return false;

    return true;
}

void expectReplyOfItsKind (const Row& row, const juce::var& reply)
{
    EXPECT_TRUE (holdsOnlyFiniteNumbers (reply));

    switch (row.reply)
    {
        // A flag must be the bool true, not merely something truthy such as 1.
        case Reply::flag:   EXPECT_EQ (reply, juce::var (true)); EXPECT_TRUE (reply.isBool()); break;
        case Reply::answer: EXPECT_TRUE (reply.isBool()); break;
        // The seed uses ids 1 to 4, so any new id must lie above them.
        case Reply::newId:  EXPECT_TRUE (reply.isInt()); EXPECT_GT (static_cast<int> (reply), 4); break;
        case Reply::object: EXPECT_NE (reply.getDynamicObject(), nullptr); break;
        case Reply::array:  EXPECT_TRUE (reply.isArray()); break;
        // Only getStepSequencerStepValue uses this kind, and step values lie between 0 and 1.
        case Reply::number:
            EXPECT_TRUE (reply.isDouble());
            EXPECT_GE (static_cast<double> (reply), 0.0);
            EXPECT_LE (static_cast<double> (reply), 1.0);
            break;
    }
}

class ModulationArgumentChecks : public ModulationFunctions
{
protected:
    void seed()
    {
        // Restores the four seeded modulators, then drains any log lines so that a test sees only
        // the lines its own call produced.
        manager().fromVar (juce::JSON::parse (seedState));
        takeLogs();
    }

    // Control ticks and a block for the followers: whatever was stored must play without
    // a non-finite offset.
    void play()
    {
        // 64 samples held at 0.5, with the same two channels passed for both channel sets.
        float samples[64] {};
        std::fill (std::begin (samples), std::end (samples), 0.5f);
        const float* channels[] = { samples, samples };
        manager().processEnvelopeFollowers (channels, 2, 64, channels, 2);
        // A control tick of 0.05 follows the follower block, so every kind of modulator has run
        // before the offsets are read.
        manager().advance (0.05f);

        // All four targets the seed routes are checked: morph, gain, q and drive.
        for (const auto offset : { manager().getMorphOffset(), manager().getGainOffset(), manager().getQOffset(),
                                   manager().getDriveOffset() })
            EXPECT_TRUE (std::isfinite (offset));
    }
};

TEST_F (ModulationArgumentChecks, EveryRowIsRegisteredUnderItsName)
{
    for (const auto& row : rows())
        EXPECT_NE (registeredHandler (row.name), nullptr) << row.name;
}

// A shorter list than the function needs is answered at once: nothing changes, nothing is logged.
TEST_F (ModulationArgumentChecks, ShortListsGetTheirReplyAndTouchNothing)
{
    for (const auto& row : rows())
    {
        const auto handler = registeredHandler (row.name);
        ASSERT_NE (handler, nullptr) << row.name;

        // count runs from 0 to needed - 1, so every too-short prefix of the well-formed list is
        // tried.
        for (int count = 0; count < row.needed; ++count)
        {
            SCOPED_TRACE (juce::String (row.name) + " with " + juce::String (count));
            // Reseeding for each count keeps an earlier call from hiding a change made by a later
            // one.
            seed();
            const auto before = stateText();

            juce::Array<juce::var> shortList;
            for (int i = 0; i < count; ++i)
                shortList.add (row.arguments[i]);

            const auto reply = call (row.name, shortList);
            // The type checks make the match exact, so a reply of another kind with an equal value
            // does not pass.
            EXPECT_EQ (reply.isVoid(), row.shortReply.isVoid());
            EXPECT_EQ (reply.isBool(), row.shortReply.isBool());
            EXPECT_EQ (reply, row.shortReply);
            EXPECT_EQ (stateText(), before);
            // A refused short call must also leave no log line.
            EXPECT_TRUE (takeLogs().isEmpty());
        }
    }
}

// Every argument position of every row takes every kind of wrong value, on live modulators:
// one well-formed reply each, and what was stored still plays finite offsets and saves.
TEST_F (ModulationArgumentChecks, WrongTypesInEveryPositionGetAWellFormedReply)
{
    // An object whose time property is text instead of a number.
    auto* object = new juce::DynamicObject();
    object->setProperty ("time", "soon");
    // Two raw bytes, which become a binary var in the garbage list.
    juce::MemoryBlock bytes ("\x00\xff", 2);

    // Covers void, empty and numeric-looking strings, an object, a mixed array, NaN and both
    // infinities, huge doubles, values just past the 32-bit ranges, the int64 and int extremes, a
    // bool, negative zero, a tiny value near the smallest float, and binary data.
    const juce::var garbage[] = {
        juce::var(), "", "text", "1e999", "-7", juce::var (object), juce::Array<juce::var> { 1, "two" },
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 4294967296.0, -2147483649.0,
        std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min(),
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), true, -0.0, 1.0e-45, bytes,
    };

    for (const auto& row : rows())
    {
        const auto handler = registeredHandler (row.name);
        ASSERT_NE (handler, nullptr) << row.name;

        // One position past the needed ones shows that extra arguments are ignored.
        const auto positions = std::max (row.arguments.size(), row.needed) + 1;

        for (int position = 0; position < positions; ++position)
        {
            for (const auto& wrong : garbage)
            {
                SCOPED_TRACE (juce::String (row.name) + " position " + juce::String (position) + " value "
                              + wrong.toString());
                seed();

                auto arguments = row.arguments;
                // Pads with void when the position lies past the end of the well-formed list.
                while (arguments.size() <= position)
                    arguments.add (juce::var());
                arguments.set (position, wrong);

                // The reply must keep its normal kind even with garbage: a flag native still
                // answers true and a new id is still above 4.
                expectReplyOfItsKind (row, call (row.name, arguments));
                play();
                // The page's listing of the state must hold only finite numbers as well.
                ASSERT_TRUE (holdsOnlyFiniteNumbers (call ("getModulators")));

                // Whatever was stored saves and restores as it was.
                const auto saved = stateText();
                // Restoring the saved text and saving again must give the same text, so whatever
                // the garbage left behind survives a round trip.
                manager().fromVar (juce::JSON::parse (saved));
                ASSERT_EQ (stateText(), saved);
            }
        }
    }
}

} // namespace
