/*
 * Drives the plug-in's editor window in a hosted instance while the fixture's audio thread keeps
 * processing blocks, and checks what the page sends back through the shared reports collector.
 * Each test opens a window and pumps the JUCE message loop with runUntil until the page reports
 * readiness, "done" or "failed". It then inspects the recorded report data and the host's own
 * parameter values. The signal test repeats a full page run under a stream of SIGPROF signals, and
 * the fifty-window test compares processes, threads, descriptors and resident memory against a
 * baseline taken after one warm-up window.
 */
#include "WindowTestSupport.h"

#include <chrono>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace
{

using namespace VorqGuiTest;

// Asserting here returns only from this helper, so the caller carries on after a non-array.
// Elements may be any of the three numeric var types, because JSON parsing can produce int, int64
// or double.
void expectNumberArray (const juce::var& list, int size, const char* what)
{
    ASSERT_TRUE (list.isArray()) << what;
    EXPECT_EQ (list.size(), size) << what;
    for (int i = 0; i < list.size(); ++i)
        EXPECT_TRUE (list[i].isDouble() || list[i].isInt() || list[i].isInt64()) << what << " " << i;
}

TEST_F (PluginWindowTest, PageDrivesThePluginThroughTheBridge)
{
    // Read before any window opens, so later checks can show that the page's move was a real
    // change and that undo returned to this value.
    const auto morphBefore = parameter ("Morph");
    // A value stays at -1 when its report never arrives, so the NEAR and GE checks below fail
    // instead of passing by chance.
    float morphMoved = -1.0f, morphUndone = -1.0f, bypassAfter = -1.0f;
    reports.onReport = [&] (const juce::String& what)
    {
        // The host's own view of the parameters at the moment the page reports.
        if (what == "moved")    morphMoved = parameter ("Morph");
        if (what == "undone")   morphUndone = parameter ("Morph");
        if (what == "bypassed") bypassAfter = parameter ("Bypass");
    };

    window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
    auto* editor = window->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 768);

    // Either final report ends the wait, so a failing page stops it early instead of running the
    // full 90 s.
    ASSERT_TRUE (runUntil ([] { return reports.find ("done") != nullptr || reports.find ("failed") != nullptr; }, 90000))
        << "the page never finished; reports: " << reports.list.size();
    // gtest builds the streamed message only when the assertion fails, and then find("failed") is
    // non-null, so the dereference is only reached with a real report.
    ASSERT_EQ (reports.find ("failed"), nullptr) << juce::JSON::toString (*reports.find ("failed"));

    // Initialisation data: strings in arrays, as the bridge delivers them.
    const auto& ready = *reports.find ("ready");
    // Each expected value must be the single string inside its array. The edition flag is compared
    // as the text "true" or "false", not as a bool.
    const std::pair<const char*, juce::String> initialisation[] = {
        { "isPro", isPro() ? "true" : "false" }, { "pluginVersion", "0.1.7" }, { "companyName", "Olmet Studios" },
        { "isDebug", "false" },
    };
    for (const auto& [key, value] : initialisation)
    {
        const auto entry = ready["init"][juce::Identifier (key)];
        ASSERT_TRUE (entry.isArray()) << key;
        ASSERT_EQ (entry.size(), 1) << key;
        EXPECT_TRUE (entry[0].isString()) << key;
        EXPECT_EQ (entry[0].toString(), value) << key;
    }
    EXPECT_TRUE (ready["init"]["companyWebsite"][0].toString().startsWith ("https://"));
    const auto functions = ready["functions"];
    ASSERT_TRUE (functions.isArray());
    juce::StringArray registered;
    for (const auto& name : *functions.getArray())
        registered.add (name.toString());
    EXPECT_TRUE (registered.contains ("loadPreset"));
    EXPECT_TRUE (registered.contains ("vorqTestReport"));
    // In the Pro edition this check passes whatever is registered. In any other edition none of
    // these preset-editor functions may appear.
    for (const char* presetEditorOnly : { "createNewPreset", "getWorkingPreset", "updateEQPoint", "addState",
                                          "removeState", "reorderState", "saveUserPreset", "getUserPresetsPath",
                                          "getEditModeStatus", "enterEditMode", "exitEditMode",
                                          "renameWorkingPreset", "setEditStateIndex", "setEditMorphPreview" })
        EXPECT_TRUE (isPro() || ! registered.contains (presetEditorOnly)) << presetEditorOnly;
    EXPECT_EQ (ready["sliders"].size(), 14);
    EXPECT_EQ (ready["toggles"].size(), 4);

    // Native replies the page received.
    const auto& done = *reports.find ("done");
    const auto replies = done["replies"];
    // The reply is JSON text that is parsed a second time. On failure, only its first 300
    // characters are shown. The second call sends no name and must get this exact error text.
    const auto loaded = juce::JSON::parse (replies["loadPreset"][0].toString());
    EXPECT_EQ (loaded["preset"]["name"].toString(), "Basic 4-Band Morph") << replies["loadPreset"][0].toString().substring (0, 300);
    EXPECT_EQ (replies["loadPreset"][1].toString(), R"({"error": "No preset name provided"})");
    // Rows of the other native families, checked once they are registered.
    if (registered.contains ("sayHello"))
    {
        EXPECT_EQ (replies["sayHello"][0].toString(), "Hello Vorq");
        EXPECT_EQ (replies["sayHelloBeyondAscii"][0].toString(),
                   juce::String (juce::CharPointer_UTF8 ("Hello Zo\xc3\xab \xe2\x99\xaa \xe6\x9d\xb1\xe4\xba\xac")));
        EXPECT_TRUE ((bool) replies["sayHelloLarge"][0]["whole"]) << juce::JSON::toString (replies["sayHelloLarge"]);
    }
    if (registered.contains ("getCurrentPresetName"))
    {
        EXPECT_EQ (replies["getCurrentPresetName"][0].toString(), "Basic 4-Band Morph");
    }
    if (registered.contains ("getPresetNames"))
    {
        EXPECT_EQ (replies["getPresetNames"][0].size(), 121);
    }

    // The relay moved the parameter in the processor, one undoable gesture.
    const auto& moved = *reports.find ("moved");
    EXPECT_NEAR (morphMoved, 0.75f, 0.01f) << juce::JSON::toString (moved);
    EXPECT_GT (std::abs (morphBefore - 0.75f), 0.1f);
    // Undo is only checked when the build registers it: the reply must be truthy and Morph must be
    // back within 0.001 of its value before the move.
    if (registered.contains ("undo"))
    {
        EXPECT_TRUE ((bool) (*reports.find ("undone"))["reply"]);
        EXPECT_NEAR (morphUndone, morphBefore, 0.001f);
    }
    else
    {
        std::cout << "note: this build registers no \"undo\"; the revert is checked once it does\n";
    }
    // Bypass was read when the page reported "bypassed", and 0.5 or more counts as on.
    EXPECT_GE (bypassAfter, 0.5f);

    // The six events, with their shapes.
    const auto events = done["events"];
    for (const char* name : { "backendLog", "interpolatedState", "presetChanged", "spectrumData", "limiterActive", "bypassActive" })
        EXPECT_GT ((int) events[name]["count"], 0) << name;

    EXPECT_TRUE (events["backendLog"]["first"].isString());
    const auto bands = events["interpolatedState"]["last"];
    ASSERT_TRUE (bands.isArray());
    ASSERT_GT (bands.size(), 0);
    // Each band object must have exactly these five keys in this order. The order test relies on
    // the parsed object keeping the order in which the page sent its keys.
    for (const auto& point : *bands.getArray())
    {
        const auto& keys = point.getDynamicObject()->getProperties();
        ASSERT_EQ (keys.size(), 5);
        const char* order[] = { "freq", "q", "gain", "drive", "satType" };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (keys.getName (i).toString(), order[i]);
        EXPECT_TRUE (point["satType"].isString());
        EXPECT_GT ((double) point["freq"], 0.0);
    }
    const auto preset = events["presetChanged"]["last"];
    EXPECT_EQ (preset["name"].toString(), "Basic 4-Band Morph");
    EXPECT_TRUE (preset["data"].isString());
    // data holds a whole preset as nested JSON text, so it is parsed again here.
    EXPECT_EQ (juce::JSON::parse (preset["data"].toString())["preset"]["name"].toString(), "Basic 4-Band Morph");
    const auto spectra = events["spectrumData"]["last"];
    expectNumberArray (spectra["input"], 64, "input");
    expectNumberArray (spectra["output"], 64, "output");
    EXPECT_TRUE (events["limiterActive"]["last"].isBool());
    EXPECT_TRUE (events["bypassActive"]["last"].isBool());
    EXPECT_TRUE ((bool) events["bypassActive"]["last"]);
    // More than ten processed blocks show that the audio thread kept running during the page's
    // run.
    EXPECT_GT (audio->blocks.load(), 10);

    saveScreenshot (*window, "window-" + editionName() + ".png");
}

// Hosts take signals while the window talks to its page (a child's exit, a
// profiler's tick), with handlers installed with SA_RESTART or without it: a
// read or write on the browser process's pipes that a signal cuts short must
// go on to the whole message, and the handshake that starts it too.
TEST_F (PluginWindowTest, LargeRepliesReachThePageWhileTheHostTakesSignals)
{
    // The whole page run is repeated once with each flag value, and SCOPED_TRACE labels any
    // failure with the round it came from.
    for (const auto flags : { SA_RESTART, 0 })
    {
        SCOPED_TRACE (flags == SA_RESTART ? "handler with SA_RESTART" : "handler without SA_RESTART");
        struct sigaction tick {}, previous {};
        // The lambda captures nothing, so it converts to the plain function pointer that
        // sa_handler needs.
        tick.sa_handler = [] (int) {};
        tick.sa_flags = flags;
        sigemptyset (&tick.sa_mask);
        ASSERT_EQ (sigaction (SIGPROF, &tick, &previous), 0);
        std::atomic<bool> ticking { true };
        // Taken on the test thread, which runs the message loop, so the ticker interrupts the
        // loop's own reads and writes about every 50 µs.
        const auto messageThread = pthread_self();
        std::thread ticker ([&]
        {
            while (ticking)
            {
                pthread_kill (messageThread, SIGPROF);
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        // Cleared so that find only sees this round's reports, not the previous round's "done".
        reports.list.clear();
        window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
        const bool finished = runUntil ([] { return reports.find ("done") != nullptr || reports.find ("failed") != nullptr; }, 90000);
        // The ticker is stopped and joined before the old handler comes back. If SIGPROF arrived
        // with its default action, it would terminate the process.
        ticking = false;
        ticker.join();
        sigaction (SIGPROF, &previous, nullptr);
        window.reset();

        // Checked only after cleanup, so a failed assertion cannot leave the handler installed or
        // the ticker running.
        ASSERT_TRUE (finished) << "the page never finished; reports: " << reports.names();
        ASSERT_EQ (reports.find ("failed"), nullptr) << juce::JSON::toString (*reports.find ("failed"));
        const auto large = (*reports.find ("done"))["replies"]["sayHelloLarge"][0];
        EXPECT_TRUE ((bool) large["whole"]) << juce::JSON::toString (large);
        // The reply must arrive at full length: 6 + 16 × 32768 = 524294.
        EXPECT_EQ ((int) large["length"], 6 + 16 * 32768);
    }
}

// The second field of statm is the count of resident pages. For example, 5000 pages × 4096 bytes /
// 1024 gives 20000 kB.
long residentKilobytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), true);
    return fields[1].getLargeIntValue() * (long) sysconf (_SC_PAGESIZE) / 1024;
}

TEST_F (PluginWindowTest, OpeningAndClosingFiftyTimesWhileAudioRuns)
{
    // The fixed seed makes the kind-2 delays repeat from run to run.
    juce::Random random (11);
    int pagesLoaded = 0;

    // Kind 0 closes before the page has loaded, kind 1 as soon as the page has
    // fired its burst of calls (they are still on their way), kind 2 a little later.
    const auto cycle = [&] (int kind)
    {
        bool ready = false;
        reports.onReport = [&] (const juce::String& what) { ready = ready || what == "ready"; };
        window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
        ASSERT_NE (window->getEditor(), nullptr);
        if (kind > 0)
        {
            // Only pages that load within 20 s are counted, and a slow page does not fail the
            // cycle.
            if (runUntil ([&] { return ready; }, 20000))
                ++pagesLoaded;
            if (kind == 2)
                runUntil ([] { return false; }, random.nextInt (200));
        }
        window.reset();
        reports.onReport = nullptr;
        runUntil ([] { return false; }, 10);
    };

    // A first window of kind 1, followed by a second of dispatch, puts whatever a loaded page
    // keeps open into the baseline.
    cycle (1);
    runUntil ([] { return false; }, 1000);
    const auto baseline = VorqHost::ProcessCounts::now();
    const auto baselineMemory = residentKilobytes();

    const int cycles = 50;
    for (int i = 0; i < cycles; ++i)
    {
        // The three kinds take turns: 17 cycles close before loading, 17 cycles of kind 1 and 16
        // of kind 2. That gives 33 load attempts, so up to three may miss the 20 s wait before the
        // pagesLoaded check fails.
        cycle (i % 3);
        // An ASSERT inside the lambda only returns from the lambda, so HasFatalFailure is what
        // stops the loop.
        ASSERT_FALSE (HasFatalFailure()) << "cycle " << i;
    }

    // The browser's helper process and thread end after the window, later on a busy machine.
    const auto after = waitForCountsBackTo (baseline, 120000);
    EXPECT_LE (after.threads, baseline.threads);
    // Every window's pipes to the helper process and its thread's wake-up pipe
    // are closed with it: fifty windows leave no descriptor behind.
    EXPECT_LE (after.fileDescriptors, baseline.fileDescriptors) << describeFileDescriptors();
    EXPECT_EQ (after.children, baseline.children) << describeChildProcesses();
    // A zero here shows that the warm-up window's helper had already exited when the baseline was
    // taken.
    EXPECT_EQ (baseline.children, 0);
    EXPECT_GE (pagesLoaded, 30);

    const auto growth = residentKilobytes() - baselineMemory;
    std::cout << cycles << " windows: " << pagesLoaded << " pages loaded, resident memory grew by " << growth << " kB, "
              << audio->blocks.load() << " audio blocks, " << after.fileDescriptors - baseline.fileDescriptors
              << " descriptors left open\n";
    // Resident memory may grow by less than 16 MB (16 × 1024 kB) across the fifty windows.
    EXPECT_LT (growth, 16 * 1024);
}

} // namespace
