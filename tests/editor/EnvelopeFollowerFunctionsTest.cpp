/*
 * Tests the envelope-follower natives as the editor calls them by name: adding and removing
 * followers and their targets, setting their configuration, reading their live value, and the
 * side-chain status. Each test drives the functions through the fixture's call. It then checks the
 * returned var, the log lines drained by takeLogs, the state text, the list from getModulators
 * and, through manager().withEnvelopeFollower, the settings the engine actually runs with. feed
 * pushes audio through the manager so a follower has an envelope to report.
 */
#include "ModulationFunctionsTestSupport.h"

#include "editor/natives/EnvelopeFollowerFunctions.h"
#include "editor/natives/ModulationListFunctions.h"
#include "modulation/RecordLookup.h"

#include <vector>

namespace
{

using namespace Vorq;
using namespace Vorq::ModulationFunctionsTest;

using EnvelopeFollowerFunctions = ModulationFunctions;

// Feeds the followers one block of a constant level on the main input.
void feed (ModulationManager& manager, float level, int numSamples = 4800)
{
    // One buffer of 4800 samples by default, all at the given level.
    std::vector<float> samples (static_cast<size_t> (numSamples), level);
    // Both channel pointers share that buffer, so left and right carry the same level.
    const float* channels[] = { samples.data(), samples.data() };
    manager.processEnvelopeFollowers (channels, 2, numSamples, nullptr, 0);
}

TEST_F (EnvelopeFollowerFunctions, AddingRemovingAndTargetEditsLogTheirLines)
{
    // Ids start at 1 in a fresh fixture.
    EXPECT_EQ (static_cast<int> (call ("addEnvelopeFollower")), 1);
    EXPECT_TRUE (static_cast<bool> (call ("addEnvelopeFollowerTarget", { 1, "gain", 0.4 })));
    EXPECT_TRUE (static_cast<bool> (call ("addEnvelopeFollowerTarget", { 1, "gain", 0.8 })));
    // Of the eight calls, this one alone leaves no log line, so seven lines are expected.
    EXPECT_TRUE (static_cast<bool> (call ("setEnvelopeFollowerTargetDepth", { 1, "gain", -1.5 })));
    // Removing a target the follower lacks, or a follower id never added (3 below), still returns
    // true and logs a line.
    EXPECT_TRUE (static_cast<bool> (call ("removeEnvelopeFollowerTarget", { 1, "drive" })));
    EXPECT_TRUE (static_cast<bool> (call ("removeEnvelopeFollowerTarget", { 1, "gain" })));
    EXPECT_TRUE (static_cast<bool> (call ("removeEnvelopeFollower", { 3 })));
    EXPECT_TRUE (static_cast<bool> (call ("removeEnvelopeFollower", { 1 })));

    EXPECT_EQ (takeLogs(), (juce::StringArray { "Added envelope follower with id: 1",
                                                "Added envelope follower target: gain to id: 1",
                                                "Added envelope follower target: gain to id: 1",
                                                "Removed envelope follower target: drive from id: 1",
                                                "Removed envelope follower target: gain from id: 1",
                                                "Removed envelope follower with id: 3",
                                                "Removed envelope follower with id: 1" }));
    // Removing follower 1 leaves no modulators at all.
    EXPECT_EQ (call ("getModulators").size(), 0);
}

TEST_F (EnvelopeFollowerFunctions, TargetWithoutDepthIsRefused)
{
    const auto id = static_cast<int> (call ("addEnvelopeFollower"));
    // Drains the add line, so the refused call can be shown to log nothing.
    takeLogs();
    const auto before = stateText();

    // Only the id and target name are sent. The depth is required, so the call returns false, and
    // neither state nor log changes.
    EXPECT_EQ (call ("addEnvelopeFollowerTarget", { id, "morph" }), juce::var (false));
    EXPECT_EQ (stateText(), before);
    EXPECT_TRUE (takeLogs().isEmpty());
}

// Trailing settings absent from the list take their defaults, replacing what was there.
TEST_F (EnvelopeFollowerFunctions, ConfigResetsTheTrailingSettingsTheListDoesNotReach)
{
    // After the id, the values run attack ms, release ms, sensitivity, detection mode, enabled,
    // audio source, filter enabled, filter type and filter frequency.
    const auto id = static_cast<int> (call ("addEnvelopeFollower"));

    struct Expected { int audioSource; bool filterEnabled; int filterType; double filterFrequency; };
    // Six values is the shortest list accepted. Example: the seven-value case sets audio source 1,
    // while filter enabled, type and frequency fall back to false, 0 and 100.0, though the
    // starting config had true, 1 and 8000.
    const struct { Args args; Expected expected; } cases[] = {
        { { id, 5.0, 50.0, 2.0, 1, true, 1, true, 1, 2500.0 }, { 1, true, 1, 2500.0 } },
        { { id, 5.0, 50.0, 2.0, 1, true },                     { 0, false, 0, 100.0 } },
        { { id, 5.0, 50.0, 2.0, 1, true, 1 },                  { 1, false, 0, 100.0 } },
        { { id, 5.0, 50.0, 2.0, 1, true, 1, true },            { 1, true, 0, 100.0 } },
        { { id, 5.0, 50.0, 2.0, 1, true, 1, true, 1 },         { 1, true, 1, 100.0 } },
    };

    for (const auto& c : cases)
    {
        // The argument count names the failing case.
        SCOPED_TRACE (c.args.size());
        // Start from a follower that listens to the side-chain through a filter.
        call ("setEnvelopeFollowerConfig", { id, 1.0, 1.0, 1.0, 0, true, 1, true, 1, 8000.0 });
        // The reset before it uses values unlike the defaults, so a setting the list does not
        // reach is seen to revert.
        EXPECT_TRUE (static_cast<bool> (call ("setEnvelopeFollowerConfig", c.args)));

        const auto listed = call ("getModulators")[0];
        EXPECT_EQ (static_cast<double> (listed["attackMs"]), 5.0);
        EXPECT_EQ (static_cast<double> (listed["releaseMs"]), 50.0);
        EXPECT_EQ (static_cast<double> (listed["sensitivity"]), 2.0);
        EXPECT_EQ (static_cast<int> (listed["detectionMode"]), 1);
        EXPECT_EQ (static_cast<int> (listed["audioSource"]), c.expected.audioSource);
        EXPECT_EQ (static_cast<bool> (listed["filterEnabled"]), c.expected.filterEnabled);
        EXPECT_EQ (static_cast<int> (listed["filterType"]), c.expected.filterType);
        EXPECT_EQ (static_cast<double> (listed["filterFrequency"]), c.expected.filterFrequency);

        // The engine's own settings must follow too, not only the stored copy that getModulators
        // lists.
        const auto engine = manager().withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f)
        {
            return deref (f).engine.getSettings();
        });
        EXPECT_EQ (engine.audioSource, c.expected.audioSource);
        EXPECT_EQ (engine.filterEnabled, c.expected.filterEnabled);
    }

    const auto before = stateText();
    // Five values, ending at the detection mode, are too few: refused, with the state unchanged.
    EXPECT_EQ (call ("setEnvelopeFollowerConfig", { id, 5.0, 50.0, 2.0, 1 }), juce::var (false));
    EXPECT_EQ (stateText(), before);
}

TEST_F (EnvelopeFollowerFunctions, ConfigKeepsTheSentValuesWhileTheEnginePlaysThemClamped)
{
    const auto id = static_cast<int> (call ("addEnvelopeFollower"));
    // Every value here lies outside what the engine accepts: attack 10000, release 0, sensitivity
    // -4 and cutoff 1e6.
    call ("setEnvelopeFollowerConfig", { id, 10000.0, 0.0, -4.0, 0, true, 0, true, 0, 1.0e6 });

    // getModulators reports exactly what was sent.
    const auto listed = call ("getModulators")[0];
    EXPECT_EQ (static_cast<double> (listed["attackMs"]), 10000.0);
    EXPECT_EQ (static_cast<double> (listed["releaseMs"]), 0.0);
    EXPECT_EQ (static_cast<double> (listed["sensitivity"]), -4.0);
    EXPECT_EQ (static_cast<double> (listed["filterFrequency"]), 1.0e6);

    const auto engine = manager().withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f)
    {
        return deref (f).engine.getSettings();
    });
    // The engine holds the values clamped: attack down to its maximum, release up to its minimum,
    // sensitivity up to 0 and the cutoff down to its maximum.
    EXPECT_EQ (engine.attackMs, EnvelopeFollower::maximumAttackMs);
    EXPECT_EQ (engine.releaseMs, EnvelopeFollower::minimumReleaseMs);
    EXPECT_EQ (engine.sensitivity, 0.0f);
    EXPECT_EQ (engine.filterFrequency, EnvelopeFollower::maximumCutoff);
}

TEST_F (EnvelopeFollowerFunctions, LiveValueModulatesOnlyWhileEnabledButTheEnvelopeAlwaysShows)
{
    const auto id = static_cast<int> (call ("addEnvelopeFollower"));
    // Enabled with a 0.1 ms attack, so that one block at level 0.5 lifts the envelope above 0.1.
    call ("setEnvelopeFollowerConfig", { id, 0.1, 1.0, 1.0, 0, true });
    // Depth 1.0 on drive, so the drive offset should equal the live value.
    call ("addEnvelopeFollowerTarget", { id, "drive", 1.0 });
    feed (manager(), 0.5f);

    auto live = call ("getEnvelopeFollowerValue", { id });
    // The reply has exactly these two keys, in this order, and while the follower is enabled value
    // and envelope are the same number.
    EXPECT_EQ (keysOf (live), (juce::StringArray { "value", "envelope" }));
    EXPECT_GT (static_cast<double> (live["value"]), 0.1);
    EXPECT_EQ (live["value"], live["envelope"]);
    EXPECT_FLOAT_EQ (manager().getDriveOffset(), static_cast<float> (static_cast<double> (live["value"])));

    // Disabling zeroes the modulating value, but the envelope keeps reporting the engine's level.
    call ("setEnvelopeFollowerConfig", { id, 0.1, 1.0, 1.0, 0, false });
    live = call ("getEnvelopeFollowerValue", { id });
    EXPECT_EQ (static_cast<double> (live["value"]), 0.0);
    const auto level = manager().withEnvelopeFollower (id, [] (const EnvelopeFollowerModulator* f) { return deref (f).engine.getValue(); });
    EXPECT_EQ (static_cast<double> (live["envelope"]), static_cast<double> (level));

    // An unknown id answers zeros rather than nothing, while a call with no arguments answers
    // void.
    const auto unknown = call ("getEnvelopeFollowerValue", { id + 1 });
    EXPECT_EQ (static_cast<double> (unknown["value"]), 0.0);
    EXPECT_EQ (static_cast<double> (unknown["envelope"]), 0.0);
    EXPECT_TRUE (call ("getEnvelopeFollowerValue").isVoid());
}

TEST_F (EnvelopeFollowerFunctions, SidechainIsConnectedOnlyWhileTheHostEnablesItsBus)
{
    // Checks the reply's shape on every call: a single key, connected, holding a bool.
    const auto connected = [this]
    {
        const auto reply = call ("getSidechainStatus");
        EXPECT_EQ (keysOf (reply), juce::StringArray { "connected" });
        EXPECT_TRUE (reply["connected"].isBool());
        return static_cast<bool> (reply["connected"]);
    };

    // Disabled, mono, stereo, then disabled again. The last case shows the status turns off once
    // the bus goes away, not only that it starts off.
    const struct { juce::AudioChannelSet sideChain; bool expected; } cases[] = {
        { juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        auto layout = processor.getBusesLayout();
        // Input bus 1 is the side-chain. setBusesLayout must accept each layout for the status
        // check to mean anything.
        layout.inputBuses.getReference (1) = c.sideChain;
        ASSERT_TRUE (processor.setBusesLayout (layout));
        // On failure the layout's channel count is printed.
        EXPECT_EQ (connected(), c.expected) << c.sideChain.size();
    }
}

} // namespace
