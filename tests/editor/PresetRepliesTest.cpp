/*
 * Checks the page-facing preset functions, reached through the fixture's call helper, against the
 * processor's PresetManager: the name list, rescans, and the current name and data after each
 * load. The fixture's processor is shared state across calls: loadPreset decides what
 * getCurrentPresetName and getCurrentPresetData reply next. The last test appends a duplicate
 * entry to the manager's list to see which entry the data follows.
 */
#include "PageTestSupport.h"

#include "presets/PresetManager.h"

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;

using PresetReplies = PageFixture;

// Each reply entry must mirror the manager's entry at the same index, both name and category path,
// so the page sees presets in the manager's load order.
TEST_F (PresetReplies, ListHoldsTheFactoryPresetsInLoadOrder)
{
    const auto reply = call ("getPresetNames");
    const auto* entries = reply.getArray();
    ASSERT_NE (entries, nullptr);
    const auto& presets = processor.presetManager.presets;
    // The fixed count pins the bundled set. The next assert ties the reply to the live list, so
    // the loop below cannot index past either one.
    ASSERT_EQ (entries->size(), 121);
    ASSERT_EQ (entries->size(), presets.size());
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& entry = entries->getReference (i);
        EXPECT_EQ (entry["name"], juce::var (presets[i].name)) << i;
        juce::StringArray path;
        // Each path element must be a string. toString would convert anything, so only the
        // isString check catches a wrong type.
        for (const auto& element : *entry["categoryPath"].getArray())
        {
            EXPECT_TRUE (element.isString());
            path.add (element.toString());
        }
        EXPECT_EQ (path, presets[i].categoryPath) << presets[i].name;
    }

    // Resource order is byte order of the file names: "Bass--808-character.json" first.
    EXPECT_EQ (jsonOf (entries->getFirst()), R"({"name": ")" + presets[0].name + R"(", "categoryPath": ["Bass"]})");
}

// A rescan replies the whole list again and ignores extra arguments. Draining the logs first
// leaves only what the two rescans add, one line per call.
TEST_F (PresetReplies, RescanRepliesTheSameListAndLogsEachCall)
{
    const auto list = jsonOf (call ("getPresetNames"));
    processor.getAndClearBackendLogs();
    EXPECT_EQ (jsonOf (call ("rescanPresets")), list);
    EXPECT_EQ (jsonOf (call ("rescanPresets", { "ignored" })), list);
    EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray ({ "Presets rescanned", "Presets rescanned" }));
}

TEST_F (PresetReplies, CurrentPresetNameAndData)
{
    const auto* known = processor.presetManager.findPreset ("Basic 4-Band Morph");
    ASSERT_NE (known, nullptr);

    struct Step { juce::Array<juce::var> load; const char* name; juce::var data; };
    // The name is echoed as current even when nothing matches. Only an exact, case-sensitive match
    // yields the preset's JSON; an unknown name yields the text "{}", and the empty name clears,
    // so the data is void.
    const Step steps[] {
        { { "Basic 4-Band Morph" }, "Basic 4-Band Morph", PresetManager::presetToJson (*known) },
        { { "No Such Preset" }, "No Such Preset", "{}" },
        { { "basic 4-band morph" }, "basic 4-band morph", "{}" },     // names compare exactly
        { { "" }, "", juce::var() },                                 // the empty name clears
        { { 7 }, "7", "{}" },
    };

    // Before any load, the name is empty and the data is void.
    EXPECT_EQ (call ("getCurrentPresetName"), juce::var (""));
    EXPECT_TRUE (call ("getCurrentPresetData").isVoid());
    for (const auto& step : steps)
    {
        call ("loadPreset", step.load);
        EXPECT_EQ (call ("getCurrentPresetName"), juce::var (step.name));
        const auto data = call ("getCurrentPresetData", { "ignored" });
        EXPECT_EQ (data.isVoid(), step.data.isVoid()) << step.name;
        EXPECT_EQ (data.toString(), step.data.toString()) << step.name;
    }
}

TEST_F (PresetReplies, DataFollowsTheFirstListedPresetOfThatName)
{
    // The copy differs only in numPoints and is added after the original. A lookup that stops at
    // the first match of the name therefore never reports 99.
    Preset shadow = *processor.presetManager.findPreset ("Basic 4-Band Morph");
    shadow.numPoints = 99;
    processor.presetManager.presets.add (shadow);
    call ("loadPreset", { "Basic 4-Band Morph" });
    const auto data = juce::JSON::parse (call ("getCurrentPresetData").toString());
    EXPECT_NE ((int) data["numPoints"], 99);
}

} // namespace
