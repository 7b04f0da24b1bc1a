#include "WindowTestSupport.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <thread>

// The plug-in window as hosts really drive it: closed at any moment while its
// page loads, or created where the browser's helper process cannot run. The host
// lives through each and is left as it was.
namespace
{

using namespace VorqGuiTest;

// The host's own handling of SIGPIPE on this thread, which the module must leave alone.
struct PipeSignalHandling
{
    bool ignored = false, blocked = false, pending = false;

    static PipeSignalHandling now()
    {
        struct sigaction action {};
        sigaction (SIGPIPE, nullptr, &action);
        sigset_t mask, waiting;
        pthread_sigmask (SIG_BLOCK, nullptr, &mask);
        sigpending (&waiting);
        return { action.sa_handler == SIG_IGN, sigismember (&mask, SIGPIPE) == 1, sigismember (&waiting, SIGPIPE) == 1 };
    }

    bool operator== (const PipeSignalHandling& other) const
    {
        return ignored == other.ignored && blocked == other.blocked && pending == other.pending;
    }
};

std::ostream& operator<< (std::ostream& out, const PipeSignalHandling& handling)
{
    return out << "ignored " << handling.ignored << ", blocked " << handling.blocked << ", pending " << handling.pending;
}

// Sets an environment variable for the helper processes started while it lives.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        if (const auto* old = getenv (name))
            previous = old;
        setenv (name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

void expectHostAsItWas (const VorqHost::ProcessCounts& baseline)
{
    const auto after = waitForCountsBackTo (baseline, 120000);
    EXPECT_EQ (after.children, baseline.children) << describeChildProcesses();
    EXPECT_LE (after.threads, baseline.threads);
    EXPECT_LE (after.fileDescriptors, baseline.fileDescriptors) << describeFileDescriptors();
}

// Opens the window and runs the message loop until its page reports it has loaded.
bool openAndWaitForThePage (std::unique_ptr<VorqHost::PluginWindow>& window, VorqHost::HostedPlugin& hosted)
{
    bool ready = false;
    reports.onReport = [&] (const juce::String& what) { ready = ready || what == "ready"; };
    window = std::make_unique<VorqHost::PluginWindow> (hosted.instance());
    const auto loaded = runUntil ([&] { return ready; }, 60000);
    reports.onReport = nullptr;
    return loaded;
}

// A DAW closes the window whenever the user toggles it or the host swaps editors
// as the selection changes: before the page has loaded, while it loads, or just
// after. Whatever the window queued must find it gone and do nothing.
TEST_F (PluginWindowTest, ClosingAtAnyMomentOfThePageLoadWhileAudioRuns)
{
    const auto cycle = [&] (int openMs)
    {
        window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
        ASSERT_NE (window->getEditor(), nullptr);
        if (openMs > 0)
            dispatchFor (openMs);
        window.reset();
        dispatchFor (20);   // what the closed window left queued runs now
    };

    // The first page to load opens the module's archive for good: that
    // descriptor belongs in the baseline, however slowly this machine loads.
    ASSERT_TRUE (openAndWaitForThePage (window, *hosted)) << "the first page never loaded";
    window.reset();
    ASSERT_TRUE (runUntil ([] { return VorqHost::ProcessCounts::now().children == 0; }, 60000)) << describeChildProcesses();
    dispatchFor (500);
    const auto baseline = VorqHost::ProcessCounts::now();
    const auto handling = PipeSignalHandling::now();
    const auto blocksBefore = audio->blocks.load();

    const int cyclesEach = 6;
    for (const int openMs : { 0, 2, 5, 10, 20, 50, 150, 400 })
    {
        const auto start = juce::Time::getMillisecondCounter();
        for (int i = 0; i < cyclesEach; ++i)
        {
            cycle (openMs);
            ASSERT_FALSE (HasFatalFailure()) << openMs << " ms open, cycle " << i;
        }
        std::cout << cyclesEach << " windows open for " << openMs << " ms: "
                  << juce::Time::getMillisecondCounter() - start << " ms\n";
    }

    expectHostAsItWas (baseline);
    EXPECT_EQ (PipeSignalHandling::now(), handling);
    EXPECT_GT (audio->blocks.load(), blocksBefore);
}

// The helper process cannot open a display and exits at once (here GTK is told
// to use a backend the helper does not allow); the window then holds no page,
// and the editor's navigation and 30 events a second go into a closed pipe.
TEST_F (PluginWindowTest, WindowWhoseBrowserHelperExitsAtOnceLeavesTheHostRunning)
{
    const ScopedEnvironment unusableBackend ("GDK_BACKEND", "wayland");
    const auto open = [&]
    {
        window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
        auto* editor = window->getEditor();
        ASSERT_NE (editor, nullptr);
        dispatchFor (300);
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 768);
        window.reset();
        dispatchFor (20);
    };

    open();   // the first window starts what the host keeps for later ones
    const auto handling = PipeSignalHandling::now();
    const auto baseline = VorqHost::ProcessCounts::now();
    for (int i = 0; i < 3 && ! HasFatalFailure(); ++i)
        open();
    EXPECT_TRUE (reports.list.empty()) << "a page loaded: the helper did not exit; " << reports.names();
    EXPECT_EQ (PipeSignalHandling::now(), handling);
    expectHostAsItWas (baseline);
}

// The browser process dies while the window is open (WebKit can crash): the
// editor's events then go into a closed pipe, and closing the window must not
// wait for a process that has gone.
TEST_F (PluginWindowTest, WindowWhoseBrowserHelperDiesLeavesTheHostRunning)
{
    const auto open = [&] (bool killHelper)
    {
        ASSERT_TRUE (openAndWaitForThePage (window, *hosted)) << "the page never loaded";
        ASSERT_NE (window->getEditor(), nullptr);
        if (killHelper)
        {
            const auto helpers = childProcessIds();
            ASSERT_FALSE (helpers.empty());
            for (const auto id : helpers)
                kill (id, SIGKILL);
        }
        dispatchFor (300);   // ten ticks of events into the helper's pipe
        window.reset();
        dispatchFor (20);
    };

    open (false);
    ASSERT_FALSE (HasFatalFailure());
    const auto handling = PipeSignalHandling::now();
    const auto baseline = VorqHost::ProcessCounts::now();
    for (int i = 0; i < 3 && ! HasFatalFailure(); ++i)
        open (true);
    EXPECT_EQ (PipeSignalHandling::now(), handling);
    expectHostAsItWas (baseline);
}

// On a loaded machine the helper can take longer to quit than the window waits
// for it (here it is stopped when the window closes and resumes three seconds
// later): it is then terminated, and the close returns once it has gone.
TEST_F (PluginWindowTest, WindowWhoseBrowserHelperIsSlowToQuitClosesOnceItHasGone)
{
    ASSERT_TRUE (openAndWaitForThePage (window, *hosted)) << "the page never loaded";

    const auto helpers = childProcessIds();
    ASSERT_FALSE (helpers.empty());
    for (const auto id : helpers)
        kill (id, SIGSTOP);
    std::thread resume ([helpers]
    {
        std::this_thread::sleep_for (std::chrono::seconds (3));
        for (const auto id : helpers)
            kill (id, SIGCONT);
    });

    // A close that never returns is what this guards against: say so before CTest's time-out.
    std::atomic<bool> closed { false };
    std::thread watchdog ([&closed]
    {
        for (int i = 0; i < 300 && ! closed; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (! closed)
        {
            std::cerr << "closing the window did not return within 30 s\n";
            std::_Exit (1);
        }
    });

    const auto start = juce::Time::getMillisecondCounter();
    window.reset();
    closed = true;
    const auto closeMs = juce::Time::getMillisecondCounter() - start;
    resume.join();
    watchdog.join();

    std::cout << "the close took " << closeMs << " ms\n";
    EXPECT_GE (closeMs, 1000u) << "the stopped helper cannot have quit";
    EXPECT_TRUE (runUntil ([] { return childProcessIds().empty(); }, 10000)) << describeChildProcesses();
}

// The browser's helper runs from a temporary executable with a random name;
// nothing named after it may stay in the user's cache folder, or every window
// ever opened would leave one behind.
TEST_F (PluginWindowTest, WindowsLeaveNothingInTheUsersCacheFolder)
{
    const juce::TemporaryFile cacheHome;
    ASSERT_TRUE (cacheHome.getFile().createDirectory());
    const ScopedEnvironment cache ("XDG_CACHE_HOME", cacheHome.getFile().getFullPathName().toRawUTF8());

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (openAndWaitForThePage (window, *hosted)) << "the page never loaded";
        window.reset();
    }
    ASSERT_TRUE (runUntil ([] { return childProcessIds().empty(); }, 60000)) << describeChildProcesses();

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (cacheHome.getFile(), false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().contains ("subprocess"))
            left.add (entry.getFile().getFileName());
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
    cacheHome.getFile().deleteRecursively();
}

// Headless plug-in scanners and validators ask for the editor with no display at
// all: JUCE's host makes one to answer hasEditor() and releases it at once.
TEST_F (PluginWindowTest, EditorWithoutADisplayLeavesTheHostRunning)
{
    ASSERT_EQ (getenv ("DISPLAY"), nullptr) << "this check runs without DISPLAY";
    const auto create = [&]
    {
        EXPECT_TRUE (hosted->instance().hasEditor());
        dispatchFor (100);
    };

    create();
    const auto handling = PipeSignalHandling::now();
    const auto baseline = VorqHost::ProcessCounts::now();
    for (int i = 0; i < 3; ++i)
        create();
    EXPECT_EQ (PipeSignalHandling::now(), handling);
    expectHostAsItWas (baseline);
}

} // namespace
