/*
 * Tests PageEvents::tick, which reads processor state on each call and sends events through a
 * callback. It sends queued backend log lines, the band snapshot when interpolatedStateChanged is
 * set, and the preset name and JSON when presetChanged is set. It also sends spectrum data, the
 * limiter flag and the bypass flag on every tick. The fixture records each event with its payload;
 * hiddenTick passes a callback that drops them, to show that flags and logs are consumed even when
 * nothing is shown. The cases cover event order, payload shape, a held band or spectrum lock,
 * merged preset changes, host restores and logs drained elsewhere.
 */
#include "core/BinaryState.h"
#include "core/VorqAudioProcessorWrapper.h"
#include "editor/PageEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace Vorq;

// One recorded emit: the event name as text and its payload.
struct Sent
{
    juce::String event;
    juce::var payload;
};

struct PageEventsTest : ::testing::Test
{
    VorqAudioProcessorWrapper processor;
    PageEvents events;
    std::vector<Sent> sent;

    // Clears logs and both flags so that each test's first tick sends only what the test set up.
    PageEventsTest()
    {
        processor.getAndClearBackendLogs();
        processor.interpolatedStateChanged = false;
        processor.presetChanged = false;
    }

    // One tick with a visible page; the events it sent stay readable until the next tick.
    const std::vector<Sent>& tick()
    {
        // Clearing first means the returned reference holds only this tick's events; pointers from
        // find become invalid at the next tick.
        sent.clear();
        events.tick (processor, [this] (const juce::Identifier& event, const juce::var& payload)
        {
            sent.push_back ({ event.toString(), payload });
        });
        return sent;
    }

    // One tick while the page is hidden: every emit is dropped.
    void hiddenTick()
    {
        events.tick (processor, [] (const juce::Identifier&, const juce::var&) {});
    }

    static juce::StringArray names (const std::vector<Sent>& list)
    {
        juce::StringArray result;
        for (const auto& s : list)
            result.add (s.event);
        return result;
    }

    static int count (const std::vector<Sent>& list, const juce::String& event)
    {
        return (int) std::count_if (list.begin(), list.end(), [&] (const Sent& s) { return s.event == event; });
    }

    static const Sent* find (const std::vector<Sent>& list, const juce::String& event)
    {
        for (const auto& s : list)
            if (s.event == event)
                return &s;
        return nullptr;
    }

    void setSnapshot (const juce::Array<EQPoint>& points)
    {
        // Writes under the same spin lock the tick reads with, then raises the flag so the next
        // tick sends the snapshot.
        const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
        processor.bandSnapshot = points;
        processor.interpolatedStateChanged = true;
    }
};

TEST_F (PageEventsTest, AllSixEventsInTheirOrder)
{
    processor.applyPreset (defaultPresetName);
    setSnapshot ({ EQPoint { 100.0f, 0.7f, 3.0f, 0.5f, SaturationType::tube } });
    // Drops any lines applyPreset queued, so the two log lines below are the only ones.
    processor.getAndClearBackendLogs();
    processor.addBackendLog ("first");
    processor.addBackendLog ("second");

    // Log lines go first in queue order, then the two flag-driven events, then the three sent on
    // every tick.
    const auto list = tick();
    EXPECT_EQ (names (list), (juce::StringArray { "backendLog", "backendLog", "interpolatedState", "presetChanged",
                                                  "spectrumData", "limiterActive", "bypassActive" }));
    EXPECT_EQ (list[0].payload.toString(), "first");
    EXPECT_EQ (list[1].payload.toString(), "second");

    // Later ticks: only what is sent every tick.
    EXPECT_EQ (names (tick()), (juce::StringArray { "spectrumData", "limiterActive", "bypassActive" }));
}

TEST_F (PageEventsTest, BandPayloadShape)
{
    // The last band's type is outside the named values and is expected to be reported as "none".
    setSnapshot ({ EQPoint { 1.2f, 0.7f, -3.5f, 0.25f, SaturationType::tanh },
                   EQPoint { 2000.0f, 1.0f, 0.0f, 0.0f, SaturationType::softclip },
                   EQPoint { 3000.0f, 1.0f, 0.0f, 0.0f, SaturationType::hardclip },
                   EQPoint { 4000.0f, 1.0f, 0.0f, 0.0f, SaturationType::tube },
                   EQPoint { 5000.0f, 1.0f, 0.0f, 0.0f, SaturationType::none },
                   EQPoint { 6000.0f, 1.0f, 0.0f, 0.0f, (SaturationType) 9 } });
    const auto* bands = find (tick(), "interpolatedState");
    ASSERT_NE (bands, nullptr);
    ASSERT_EQ (bands->payload.size(), 6);

    const auto& first = bands->payload[0];
    const auto& keys = first.getDynamicObject()->getProperties();
    ASSERT_EQ (keys.size(), 5);
    // Properties must appear in this order.
    const char* order[] = { "freq", "q", "gain", "drive", "satType" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (keys.getName (i).toString(), order[i]);
    // 32-bit values widened, not rounded to their decimal text.
    EXPECT_EQ ((double) first["freq"], (double) 1.2f);
    EXPECT_EQ ((double) first["gain"], -3.5);
    EXPECT_EQ ((double) first["drive"], 0.25);

    const char* types[] = { "tanh", "softclip", "hardclip", "tube", "none", "none" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (bands->payload[i]["satType"].toString(), types[i]) << i;

    // An empty snapshot is still sent, as an empty array rather than void.
    setSnapshot ({});
    const auto* empty = find (tick(), "interpolatedState");
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->payload.isArray());
    EXPECT_EQ (empty->payload.size(), 0);
}

TEST_F (PageEventsTest, BusyBandLockPostponesTheBandsWithoutLosingThem)
{
    setSnapshot ({ EQPoint { 440.0f, 1.0f, 1.0f, 0.0f, SaturationType::none } });
    {
        // While the lock is held on this thread, tick returns without waiting, sends no bands and
        // leaves the flag set. After release, the bands go out once and the flag clears.
        const juce::SpinLock::ScopedLockType held (processor.bandSnapshotLock);
        EXPECT_EQ (find (tick(), "interpolatedState"), nullptr);
        EXPECT_EQ (find (tick(), "interpolatedState"), nullptr);
        EXPECT_TRUE (processor.interpolatedStateChanged.load());
    }
    const auto* bands = find (tick(), "interpolatedState");
    ASSERT_NE (bands, nullptr);
    EXPECT_EQ ((double) bands->payload[0]["freq"], 440.0);
    EXPECT_FALSE (processor.interpolatedStateChanged.load());
}

TEST_F (PageEventsTest, BusySpectrumLockSkipsOnlyThatTick)
{
    {
        // Only spectrumData is skipped. The writes made under the lock appear on the next tick: 64
        // bins each, input before output.
        const juce::SpinLock::ScopedLockType held (processor.spectrumLock);
        const auto list = tick();
        EXPECT_EQ (find (list, "spectrumData"), nullptr);
        // The events after it still go out.
        EXPECT_EQ (names (list), (juce::StringArray { "limiterActive", "bypassActive" }));
        processor.inputSpectrum[3] = -12.0f;
        processor.outputSpectrum[63] = -3.0f;
    }
    const auto* spectra = find (tick(), "spectrumData");
    ASSERT_NE (spectra, nullptr);
    const auto& keys = spectra->payload.getDynamicObject()->getProperties();
    EXPECT_EQ (keys.getName (0).toString(), "input");
    EXPECT_EQ (keys.getName (1).toString(), "output");
    ASSERT_EQ (spectra->payload["input"].size(), 64);
    ASSERT_EQ (spectra->payload["output"].size(), 64);
    EXPECT_EQ ((double) spectra->payload["input"][3], -12.0);
    EXPECT_EQ ((double) spectra->payload["output"][63], -3.0);
}

TEST_F (PageEventsTest, PresetChangesBetweenTicksGiveOneEventWithTheLastName)
{
    const auto& presets = processor.presetManager.presets;
    ASSERT_GE (presets.size(), 3);
    // Three switches before one tick produce one event with the last name and that preset's JSON
    // as a string; the following tick sends none.
    processor.applyPreset (presets[0].name);
    processor.applyPreset (presets[1].name);
    processor.applyPreset (presets[2].name);

    const auto list = tick();
    ASSERT_EQ (count (list, "presetChanged"), 1);
    const auto* changed = find (list, "presetChanged");
    ASSERT_NE (changed, nullptr);
    const auto& keys = changed->payload.getDynamicObject()->getProperties();
    EXPECT_EQ (keys.getName (0).toString(), "name");
    EXPECT_EQ (keys.getName (1).toString(), "data");
    EXPECT_EQ (changed->payload["name"].toString(), presets[2].name);
    EXPECT_TRUE (changed->payload["data"].isString());
    EXPECT_EQ (changed->payload["data"].toString(), PresetManager::presetToJson (presets[2]));
    EXPECT_EQ (find (tick(), "presetChanged"), nullptr);

    // No preset, or a name without one: "data" is "{}".
    for (const auto& name : { juce::String(), juce::String ("No Such Preset") })
    {
        // Sets the name and flag directly; an empty or unknown name still sends the name, with
        // "{}" as data.
        processor.currentPresetName = name;
        processor.presetChanged = true;
        const auto* cleared = find (tick(), "presetChanged");
        ASSERT_NE (cleared, nullptr);
        EXPECT_EQ (cleared->payload["name"].toString(), name);
        EXPECT_EQ (cleared->payload["data"].toString(), "{}");
    }
}

// A host restore puts a saved preset name back while the page shows another: the page is told
// the restored name and its document, as after a switch, so that its preset button, arrows and
// list start from what plays. A block that restores nothing tells it nothing.
TEST_F (PageEventsTest, AHostRestoreSendsTheRestoredPreset)
{
    processor.applyPreset (defaultPresetName);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto* restored = processor.presetManager.findPreset (defaultPresetName);
    ASSERT_NE (restored, nullptr);

    // tells says whether the restore must send presetChanged; name and data are the payload it
    // must carry.
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool tells;
        juce::String name, data;
    };
    const Case cases[] = {
        { "the project's own state", saved, true, defaultPresetName, PresetManager::presetToJson (*restored) },
        { "a name no preset has", VorqTest::binaryState ("<STATE currentPresetName=\"Gone Preset\"/>"), true, "Gone Preset", "{}" },
        { "no name", VorqTest::binaryState ("<STATE/>"), true, {}, "{}" },
        { "text that is no XML", VorqTest::binaryState ("not a state"), false, {}, {} },
        { "another root", VorqTest::binaryState ("<OTHER currentPresetName=\"Gone Preset\"/>"), false, {}, {} },
    };
    for (const auto& c : cases)
    {
        // Switches away and consumes that event first, so any presetChanged after
        // setStateInformation can only come from the restore.
        processor.applyPreset ("Focus Sweep");
        ASSERT_NE (find (tick(), "presetChanged"), nullptr) << c.what;

        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        const auto list = tick();
        // Text that is not XML, or a different root element, restores nothing: no event, and
        // "Focus Sweep" is still current.
        if (! c.tells)
        {
            EXPECT_EQ (find (list, "presetChanged"), nullptr) << c.what;
            EXPECT_EQ (processor.getCurrentPresetName(), "Focus Sweep") << c.what;
            continue;
        }
        ASSERT_EQ (count (list, "presetChanged"), 1) << c.what;
        const auto& payload = find (list, "presetChanged")->payload;
        EXPECT_EQ (payload["name"].toString(), c.name) << c.what;
        EXPECT_EQ (payload["data"].toString(), c.data) << c.what;
        EXPECT_EQ (find (tick(), "presetChanged"), nullptr) << c.what << ": once";
    }
}

TEST_F (PageEventsTest, LimiterAndBypassFollowTheProcessor)
{
    // Dereferences find directly, which relies on both events being present on every tick.
    const auto state = [this]
    {
        const auto list = tick();
        return std::pair { (bool) find (list, "limiterActive")->payload, (bool) find (list, "bypassActive")->payload };
    };
    EXPECT_EQ (state(), std::pair (false, false));

    processor.limiterActive = true;
    // Sets bypass through its parameter at full value, as a host would; both payloads must be real
    // bools.
    processor.parameters.bypass->setValueNotifyingHost (1.0f);
    const auto list = tick();
    EXPECT_TRUE (find (list, "limiterActive")->payload.isBool());
    EXPECT_TRUE (find (list, "bypassActive")->payload.isBool());
    EXPECT_EQ (state(), std::pair (true, true));
}

TEST_F (PageEventsTest, HiddenPageDrainsAndConsumesWithoutReplay)
{
    processor.addBackendLog ("while hidden");
    setSnapshot ({ EQPoint {} });
    // applyPreset raises presetChanged, and the hidden tick must still clear the logs and both
    // flags.
    processor.applyPreset (defaultPresetName);

    hiddenTick();
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
    EXPECT_FALSE (processor.interpolatedStateChanged.load());
    EXPECT_FALSE (processor.presetChanged.load());

    processor.addBackendLog ("while hidden, again");
    hiddenTick();
    // The second hidden line is drained too, so the visible tick sends only the three events sent
    // on every tick.
    EXPECT_EQ (names (tick()), (juce::StringArray { "spectrumData", "limiterActive", "bypassActive" }));
}

TEST_F (PageEventsTest, LinesDrainedElsewhereAreNotSent)
{
    // A line the page took through its own call is not sent again; only the later line goes out.
    processor.addBackendLog ("taken by the page's own call");
    processor.getAndClearBackendLogs();
    processor.addBackendLog ("left for the timer");
    const auto list = tick();
    ASSERT_EQ (count (list, "backendLog"), 1);
    EXPECT_EQ (list[0].event, "backendLog");
    EXPECT_EQ (list[0].payload.toString(), "left for the timer");
}

} // namespace
