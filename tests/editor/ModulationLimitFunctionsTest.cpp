/*
 * Confirms, for each of the four modulator families, that two kinds of add are refused once full:
 * an add past the manager's per-family limit, and a target add past the per-modulator target
 * limit. A refused call replies false, logs exactly one refusal line and leaves the serialized
 * modulation state unchanged. Each case empties the manager through fromVar and fills it through
 * the page's function table. It captures the JSON text just before the refused call, so any change
 * shows as a text difference. It then frees a slot and expects the next add to succeed with the
 * family's usual log line.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/EnvelopeFollowerFunctions.h"
#include "editor/natives/LfoFunctions.h"
#include "editor/natives/MsegFunctions.h"
#include "editor/natives/StepSequencerFunctions.h"

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using ModulationLimitFunctions = ModulationFunctions;

// The add and target functions of each family, with the words of its refusal lines.
struct Family
{
    // Names the family in its refusal line and in the trace of a failing case.
    const char* kind;
    // Number of adds that must succeed from an empty manager before the next one is refused.
    int limit;
    const char* add;
    const char* remove;
    const char* addTarget;
    const char* addedLine;       // the family's own line for a successful add
    const char* targetAddedLine; // ... and for an added target; empty where the family logs none
};

// Each test resets the manager before every family, so the order of these rows does not matter.
const Family families[] = {
    { "modulator", ModulationManager::maximumLfos, "addModulator", "removeModulator", "addModulatorTarget", "Added modulator with id: ", "Added target gain to modulator " },
    { "envelope follower", ModulationManager::maximumEnvelopeFollowers, "addEnvelopeFollower", "removeEnvelopeFollower", "addEnvelopeFollowerTarget",
      "Added envelope follower with id: ", "Added envelope follower target: gain to id: " },
    { "step sequencer", ModulationManager::maximumStepSequencers, "addStepSequencer", "removeStepSequencer", "addStepSequencerTarget", "Added step sequencer with id: ", "" },
    { "MSEG", ModulationManager::maximumMsegs, "addMSEG", "removeMSEG", "addMSEGTarget", "Added MSEG with id: ", "" },
};

TEST_F (ModulationLimitFunctions, AddsPastTheLimitReplyFalseWithALogLineAndChangeNothing)
{
    for (const auto& family : families)
    {
        SCOPED_TRACE (family.kind);
        const auto limit = family.limit;
        processor.modulationManager.fromVar (juce::var()); // empty, id counter back to 1
        takeLogs();

        // Because the counter restarted, the replies must run 1, 2, … limit; the ASSERT ends this
        // family's run at the first add that does not.
        for (int i = 1; i <= limit; ++i)
            ASSERT_EQ (call (family.add), juce::var (i));
        takeLogs();
        // Taken after the logs are drained, so only the refused add can make a difference.
        const auto full = stateText();

        // As a failed add of the family replies: false, which the page shows as a failure.
        const auto reply = call (family.add);
        EXPECT_TRUE (reply.isBool());
        EXPECT_FALSE (static_cast<bool> (reply));
        EXPECT_EQ (takeLogs(), juce::StringArray (juce::String ("Refused to add ") + family.kind + ": the limit is "
                                                  + juce::String (limit)));
        EXPECT_EQ (stateText(), full);

        // A removal makes room; the refusal took no id.
        call (family.remove, { 2 });
        // Drops the removal's own log line so only the add's line is compared.
        takeLogs();
        // The new id is limit + 1, not the freed 2: ids are not reused, and the refusal did not
        // advance the counter.
        EXPECT_EQ (call (family.add), juce::var (limit + 1));
        EXPECT_EQ (takeLogs(), juce::StringArray (family.addedLine + juce::String (limit + 1)));
    }
}

TEST_F (ModulationLimitFunctions, TargetAddsPastTheLimitReplyFalseWithALogLineAndChangeNothing)
{
    // The expected refusal line below spells the limit as 8, so this test only passes while this
    // constant is 8.
    constexpr auto limit = ModulationManager::maximumTargetsPerModulator;

    for (const auto& family : families)
    {
        SCOPED_TRACE (family.kind);
        processor.modulationManager.fromVar (juce::var());
        const auto id = static_cast<int> (call (family.add));
        for (int t = 0; t < limit; ++t)
            ASSERT_TRUE (static_cast<bool> (call (family.addTarget, { id, "elsewhere" + juce::String (t), 1.0 })));
        takeLogs();
        const auto full = stateText();

        const auto reply = call (family.addTarget, { id, "gain", 0.5 });
        EXPECT_TRUE (reply.isBool());
        EXPECT_FALSE (static_cast<bool> (reply));
        EXPECT_EQ (takeLogs(), juce::StringArray (juce::String ("Refused to add target gain to ") + family.kind + " "
                                                  + juce::String (id) + ": the limit is 8 targets"));
        EXPECT_EQ (stateText(), full);
        // Exactly zero, because the refused target never entered the sums.
        EXPECT_EQ (manager().getGainOffset(), 0.0f);

        // A target already present is no refusal; with room again, the add succeeds as ever.
        EXPECT_TRUE (static_cast<bool> (call (family.addTarget, { id, "elsewhere0", 2.0 })));
        // All four removers are called so the loop needs no per-family choice; after the reset,
        // only the family under test has a modulator with this id.
        manager().removeLfoTarget (id, "elsewhere1");
        manager().removeEnvelopeFollowerTarget (id, "elsewhere1");
        manager().removeStepSequencerTarget (id, "elsewhere1");
        manager().removeMsegTarget (id, "elsewhere1");
        takeLogs();
        EXPECT_TRUE (static_cast<bool> (call (family.addTarget, { id, "gain", 0.5 })));
        // The step sequencer and MSEG rows log nothing for an added target, so an empty list is
        // expected for them.
        const auto expectedLines = juce::String (family.targetAddedLine).isEmpty()
                                       ? juce::StringArray()
                                       : juce::StringArray (family.targetAddedLine + juce::String (id));
        EXPECT_EQ (takeLogs(), expectedLines);
    }
}

} // namespace
