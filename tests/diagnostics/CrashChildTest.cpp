/*
 * Runs the separate crash child program once per crash mode and checks the report it leaves in a
 * temporary application-data folder. runChild starts the executable beside this test with
 * posix_spawn, passing the mode, the folder and sometimes a marker path, and returns the signal
 * the child died of. The fixture gives each test its own folder, and report() reads the report
 * file from it. The tests check the signal, the report's thirteen CR LF lines of strict JSON, the
 * frame and breadcrumb format, that an earlier SIGSEGV handler still runs, and that a reporter
 * made afterwards uploads the report unchanged and removes it.
 */
#include "DiagnosticsTestSupport.h"

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// The child program sits next to the test executable, and the edition macro picks which of its two
// names to use.
juce::File crashChild()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile (VORQ_EDITION_PRO ? "VorqProCrashChild" : "VorqFreeCrashChild");
}

// Runs the child to its end; returns the signal it died of, or 0.
int runChild (const juce::StringArray& arguments)
{
    // argv points into the buffers of these strings, so text must outlive argv. posix_spawn takes
    // argv[0] as a path and does not search PATH, which is why it gets the full path.
    std::vector<std::string> text { crashChild().getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        text.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : text)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // Under a sanitizer the child would end in the sanitizer's own fault
    // handler rather than die of its signal: leave the signals to us.
    std::vector<std::string> environment;
    // The child receives a copy of the whole environment, so every variable except the two
    // sanitizer options reaches it unchanged.
    for (auto** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back (*entry);
    for (const char* name : { "ASAN_OPTIONS", "TSAN_OPTIONS" })
    {
        // When an options variable is already set, the flags are added after its existing value
        // with a colon between them. Otherwise the variable is created and substr (1) drops the
        // leading colon, giving for example ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:...
        const auto own = std::find_if (environment.begin(), environment.end(),
                                       [name] (const std::string& entry) { return entry.starts_with (std::string (name) + "="); });
        const std::string flags = ":handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0";
        if (own != environment.end())
            *own += flags;
        else
            environment.push_back (std::string (name) + "=" + flags.substr (1));
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    pid_t child = 0;
    // If the spawn fails, the function returns -1. No signal has that number, so the caller's
    // comparison with the expected signal fails.
    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid (child, &status, 0);
    // The function also returns 0 when the child exits normally. The child does that with code 2
    // when given too few arguments and code 3 for an unknown mode, so neither case can pass as a
    // crash.
    return WIFSIGNALED (status) ? WTERMSIG (status) : 0;
}

struct CrashingChild : ::testing::Test
{
    // Google Test builds a new fixture for each test, so every test starts with its own
    // application-data folder.
    TemporaryApplicationData applicationData;

    juce::String report() const { return applicationData.reportFile().loadFileAsString(); }
};

TEST_F (CrashingChild, LeavesAReportAndStillDiesOfItsSignal)
{
    struct Case
    {
        const char* mode;
        int signal;
        const char* exceptionType;
        const char* crashingFunction;
    };
    // Each case pairs a child mode with the signal it must die of, the exception name the report
    // must give, and the function the trace must name. Abort has no named code, so its report
    // carries the hexadecimal fallback.
    const Case cases[] {
        { "null", SIGSEGV, "ACCESS_VIOLATION", "crashThroughNullPointer" },
        { "stack", SIGSEGV, "STACK_OVERFLOW", "overflowTheStack" },
        { "divide", SIGFPE, "INT_DIVIDE_BY_ZERO", "divideByZero" },
        { "illegal", SIGILL, "ILLEGAL_INSTRUCTION", "executeIllegalInstruction" },
        { "abort", SIGABRT, "UNKNOWN_EXCEPTION_c0000409", "abortTheProcess" },
    };
    ASSERT_TRUE (crashChild().existsAsFile());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Deleting the report first means a file left by the previous case cannot pass for this
        // one.
        applicationData.reportFile().deleteFile();
        EXPECT_EQ (runChild ({ c.mode, applicationData.folder.getFile().getFullPathName() }), c.signal);

        const auto text = report();
        ASSERT_TRUE (StrictJson::isValid (text.toStdString())) << text;
        // Once every CR LF pair is removed, a leftover CR or LF would be a line break of another
        // kind.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends with CR LF";
        const auto lines = juce::StringArray::fromTokens (text.trimEnd(), "\n", "");
        // The thirteen lines are the opening brace, eleven key lines and the closing brace, which
        // is why each key is checked at lines[i + 1].
        ASSERT_EQ (lines.size(), 13);
        const char* keys[] { "pluginVersion", "buildDate", "osName", "osVersion", "hostName", "hostVersion",
                             "exceptionType", "errorMessage", "stackTrace", "breadcrumbs", "crashTimestamp" };
        for (int i = 0; i < 11; ++i)
            EXPECT_TRUE (lines[i + 1].startsWith ("  \"" + juce::String (keys[i]) + "\": ")) << lines[i + 1];

        const auto parsed = juce::JSON::parse (text);
        EXPECT_EQ (parsed["pluginVersion"], "0.1.7");
        EXPECT_TRUE (parsed["buildDate"].toString().isNotEmpty());
        EXPECT_EQ (parsed["osName"], juce::SystemStats::getOperatingSystemName());
        EXPECT_EQ (parsed["hostName"], "VST3");
        EXPECT_EQ (parsed["exceptionType"], c.exceptionType);
        EXPECT_EQ (parsed["errorMessage"], "Crash in Vorq plugin");

        // One line per frame: the address in lower-case hexadecimal, a space, a name.
        const auto frames = juce::StringArray::fromTokens (parsed["stackTrace"].toString(), "\n", "");
        ASSERT_GT (frames.size(), 1);
        // The trace ends in a newline, so splitting it leaves one empty last token. The frame
        // count is therefore size() - 1, capped at 64.
        EXPECT_EQ (frames[frames.size() - 1], "");
        EXPECT_LE (frames.size() - 1, 64);
        for (int i = 0; i < frames.size() - 1; ++i)
        {
            EXPECT_TRUE (frames[i].upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef")) << frames[i];
            EXPECT_TRUE (frames[i].fromFirstOccurrenceOf (" ", false, false).isNotEmpty()) << frames[i];
        }
        EXPECT_TRUE (parsed["stackTrace"].toString().contains (c.crashingFunction)) << parsed["stackTrace"].toString();

        const auto* crumbs = parsed["breadcrumbs"].getArray();
        ASSERT_NE (crumbs, nullptr);
        // The child loads 53 presets (52 crumbs and one last preset). Only the newest 50 are kept,
        // so Crumb 1 to Crumb 3 are dropped. The quote, tab and backslash in the last name must
        // come back unchanged through escaping and parsing.
        ASSERT_EQ (crumbs->size(), 50);
        EXPECT_EQ (crumbs->getFirst(), "Preset loaded: Crumb 4");
        EXPECT_EQ (crumbs->getLast(), "Preset loaded: Last \"one\"\t\\");
        EXPECT_TRUE (juce::Time::fromISO8601 (parsed["crashTimestamp"].toString()).toMilliseconds() > 0);
    }
}

TEST_F (CrashingChild, TheOverflowedStackListsItsInnermostFrames)
{
    ASSERT_EQ (runChild ({ "stack", applicationData.folder.getFile().getFullPathName() }), SIGSEGV);
    const auto frames = juce::StringArray::fromTokens (juce::JSON::parse (report())["stackTrace"].toString(), "\n", "");
    // The recursion runs far deeper than 64 calls. If all 64 listed frames are in
    // overflowTheStack, the trace kept the innermost frames, not the outermost ones.
    ASSERT_EQ (frames.size() - 1, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (frames[i].contains ("overflowTheStack")) << frames[i];
}

TEST_F (CrashingChild, TheHandlerInstalledBeforeOursStillRuns)
{
    const auto marker = applicationData.folder.getFile().getChildFile ("marker");
    // The third argument makes the child open the marker file and install hostHandler for SIGSEGV
    // before the processor installs the reporter. A marker after the crash shows the reporter
    // passed the signal on. hostHandler then restores the default action, so the child still dies
    // of SIGSEGV.
    EXPECT_EQ (runChild ({ "null", applicationData.folder.getFile().getFullPathName(), marker.getFullPathName() }), SIGSEGV);
    EXPECT_EQ (marker.loadFileAsString(), "host handler ran");
    EXPECT_EQ (juce::JSON::parse (report())["exceptionType"], "ACCESS_VIOLATION");
}

// The report reaches the service as the child's handler wrote it, the stack
// trace's names as the symbol tables give them: the service demangles.
TEST_F (CrashingChild, TheNextLoadUploadsTheReportAsWritten)
{
    ASSERT_EQ (runChild ({ "null", applicationData.folder.getFile().getFullPathName() }), SIGSEGV);
    const auto left = report();
    ASSERT_TRUE (left.isNotEmpty());
    const auto writtenTrace = juce::JSON::parse (left)["stackTrace"].toString();
    // The name appears in mangled form: the report is written without demangling.
    EXPECT_TRUE (writtenTrace.contains (" _ZN14VorqCrashChild23crashThroughNullPointerEv\n")) << writtenTrace;

    LoopbackHttpServer server (200);
    // This reporter, pointed at the loopback server, plays the part of the next load. Installing
    // it must find the report left by the crash and send it.
    CrashReporter nextLoad ({ server.baseUrl(), [] { return juce::int64 (0); }, 5000 });
    nextLoad.install ("0.1.7", "Jan 28 2026");
    nextLoad.waitForUploads();

    ASSERT_EQ (server.requests().size(), 1u);
    const auto body = server.requests()[0].body;
    EXPECT_TRUE (StrictJson::isValid (body.toStdString())) << body;
    EXPECT_EQ (body, left);
    // Once the server has answered 200, the report file no longer exists.
    EXPECT_FALSE (applicationData.reportFile().exists());
}

} // namespace
