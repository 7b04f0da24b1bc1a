/*
 * Calls the general page natives through the page fixture by name, with a list of page values, and
 * checks the reply, the processor's state and the desktop launches that takeOpened returns. The
 * cases fix how loose argument types are turned into values: only the first argument counts, extra
 * ones are ignored, and a missing one falls back to a default. Tests that look for launches read
 * them back after each call, so a launch from one case cannot count for the next.
 */
#include "PageTestSupport.h"

#include "editor/natives/GeneralFunctions.h"
#include "presets/PresetManager.h"

namespace
{

using namespace Vorq;
using namespace Vorq::PageTest;

using GeneralFunctions = PageFixture;

TEST_F (GeneralFunctions, GreetingTakesItsFirstArgumentAsText)
{
    // Each case pairs an argument list with the exact reply, and the reply also labels a failing
    // case.
    struct Case { juce::Array<juce::var> args; const char* reply; };
    // The first argument becomes text through juce::var's own conversion: no argument or a void
    // one leaves an empty tail after the space, true gives 1, 1.5 stays 1.5 and any later argument
    // is dropped.
    const Case cases[] {
        { {}, "Hello " },
        { { 42 }, "Hello 42" },
        { { "page" }, "Hello page" },
        { { 1.5, "ignored" }, "Hello 1.5" },
        { { true }, "Hello 1" },
        { { juce::var() }, "Hello " },
    };
    for (const auto& c : cases)
        EXPECT_EQ (call ("sayHello", c.args), juce::var (c.reply)) << c.reply;
}

TEST_F (GeneralFunctions, BackendLogIsDrainedOnceInOrder)
{
    // Empties whatever the processor logged before the test, so the first drain sees just the two
    // lines added below.
    processor.getAndClearBackendLogs();
    processor.addBackendLog ("first");
    processor.addBackendLog ("second");
    // Lines come back in the order they were added, and the second call shows that the drain also
    // cleared them.
    EXPECT_EQ (jsonOf (call ("getBackendLogs")), R"(["first", "second"])");
    EXPECT_EQ (jsonOf (call ("getBackendLogs")), "[]");

    // Whoever drains first gets the lines: the editor's timer then sees none.
    processor.addBackendLog ("third");
    // Arguments to the getter are ignored.
    EXPECT_EQ (jsonOf (call ("getBackendLogs", { "any", 1 })), R"(["third"])");
    // The page's drain takes the lines out of the processor itself, so no other reader gets them
    // afterwards.
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
}

TEST_F (GeneralFunctions, SidebarFlagFollowsThePageAndTravelsWithTheState)
{
    // A fresh processor starts with the sidebar collapsed.
    EXPECT_EQ (call ("getModulationSidebarCollapsed"), juce::var (true));

    // Each value is read as juce::var's bool: 1 and "true" collapse, while 0 and void expand; the
    // empty list gives false only because the case before left false.
    struct Case { juce::Array<juce::var> args; bool collapsed; };
    const Case cases[] {
        { { false }, false },
        { {}, false },                 // no argument: unchanged
        { { 1 }, true },
        { { 0 }, false },
        { { "true" }, true },
        { { juce::var() }, false },
        { { true, false }, true },     // only the first counts
    };
    for (const auto& c : cases)
    {
        // The setter replies void whatever it is given.
        EXPECT_TRUE (call ("setModulationSidebarCollapsed", c.args).isVoid());
        EXPECT_EQ (call ("getModulationSidebarCollapsed"), juce::var (c.collapsed))
            << juce::JSON::toString (juce::var (c.args), true);
    }

    // Leaves the flag at its non-default value so the restore below can show that it was saved.
    call ("setModulationSidebarCollapsed", { false });
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // A processor built from scratch still reports the default, so the change after
    // setStateInformation can only come from the saved block.
    VorqAudioProcessorWrapper restored;
    EXPECT_EQ (getModulationSidebarCollapsed (restored, {}), juce::var (true));
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (getModulationSidebarCollapsed (restored, {}), juce::var (false));
}

TEST_F (GeneralFunctions, OnlyWebAddressesAreOpened)
{
    // launched is the exact string the opener must receive, or nullptr when nothing may be
    // launched.
    struct Case { juce::Array<juce::var> args; bool reply; const char* launched; };
    // Only the http and https schemes pass, in any letter case, and the address goes out unaltered
    // with shell-like characters included; non-strings, arrays, a bare scheme, other schemes,
    // paths, options, a leading space and an embedded newline all get false and no launch.
    const Case cases[] {
        { { "https://olmetstudios.com/manual?page=2#eq" }, true, "https://olmetstudios.com/manual?page=2#eq" },
        { { "http://127.0.0.1:4200/" }, true, "http://127.0.0.1:4200/" },
        { { "HTTPS://EXAMPLE.ORG" }, true, "HTTPS://EXAMPLE.ORG" },
        { { "https://a.b/x;y&z=$(id)", "extra" }, true, "https://a.b/x;y&z=$(id)" },
        { {}, false, nullptr },
        { { 5 }, false, nullptr },
        { { juce::var() }, false, nullptr },
        { { juce::var (juce::Array<juce::var> { "https://x.y" }) }, false, nullptr },
        { { "" }, false, nullptr },
        { { "https://" }, false, nullptr },
        { { "file:///etc/passwd" }, false, nullptr },
        { { "javascript:alert(1)" }, false, nullptr },
        { { "mailto:someone@example.org" }, false, nullptr },
        { { "vorq-handler://run" }, false, nullptr },
        { { "/usr/bin/xterm" }, false, nullptr },
        { { "--help" }, false, nullptr },
        { { " https://leading.space" }, false, nullptr },
        { { "https://a.b/\nsecond line" }, false, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto label = juce::JSON::toString (juce::var (c.args), true);
        EXPECT_EQ (call ("openUrlInBrowser", c.args), juce::var (c.reply)) << label;
        // Read after every case so a launch is matched to the case that made it.
        const auto launches = takeOpened();
        if (c.launched != nullptr)
            EXPECT_EQ (launches, std::vector<juce::String> { c.launched }) << label;
        else
            EXPECT_TRUE (launches.empty()) << label;
    }
}

TEST_F (GeneralFunctions, FailedLaunchStillRepliesTrue)
{
    // The opener now reports failure, yet the reply stays true: it says the address was accepted,
    // not that a browser opened.
    Platform::setDesktopOpenerForTesting ([] (const juce::String&) { return false; });
    EXPECT_EQ (call ("openUrlInBrowser", { "https://olmetstudios.com" }), juce::var (true));
}

TEST_F (GeneralFunctions, UserPresetsFolderIsCreatedThenRevealed)
{
    // The folder sits under the fixture's appData directory, which begins without the application
    // folder.
    const auto folder = appData.getChildFile ("Vorq").getChildFile ("User Presets");
    EXPECT_EQ (PresetManager::getUserPresetsFolder(), folder);
    // Both the application folder and the presets folder must therefore be made by the call
    // itself.
    ASSERT_FALSE (appData.getChildFile ("Vorq").exists());

    EXPECT_EQ (call ("revealUserPresetsFolder"), juce::var (true));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (takeOpened(), std::vector<juce::String> { folder.getFullPathName() });

    // Existing: revealed only, its content untouched.
    ASSERT_TRUE (folder.getChildFile ("Mine.json").replaceWithText ("{}"));
    // The argument is ignored, the existing folder is handed to the desktop again, and the preset
    // file inside it survives.
    EXPECT_EQ (call ("revealUserPresetsFolder", { "ignored" }), juce::var (true));
    EXPECT_EQ (takeOpened(), std::vector<juce::String> { folder.getFullPathName() });
    EXPECT_TRUE (folder.getChildFile ("Mine.json").existsAsFile());
}

TEST_F (GeneralFunctions, UserPresetsFolderThatCannotBeMadeIsNotOpened)
{
    // A file where the folder belongs: not replaced, and not handed to the
    // desktop, which would open it rather than reveal it.
    const auto vorq = appData.getChildFile ("Vorq");
    ASSERT_TRUE (vorq.createDirectory());
    // A plain file now occupies the path where the folder belongs.
    ASSERT_TRUE (vorq.getChildFile ("User Presets").replaceWithText ("not a folder"));
    // The reply is true even though nothing is opened.
    EXPECT_EQ (call ("revealUserPresetsFolder"), juce::var (true));
    EXPECT_TRUE (takeOpened().empty());
    EXPECT_TRUE (vorq.getChildFile ("User Presets").existsAsFile());

    // Without an application-data folder nothing is made below the root.
    EXPECT_EQ (PresetManager::userPresetsFolderIn (juce::File()), juce::File());
}

} // namespace
