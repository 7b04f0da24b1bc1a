#include "DiagnosticsTestSupport.h"

#include <thread>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// Local to this file, so only the executable's full symbol table names it.
__attribute__ ((noinline)) std::string traceFromHere()
{
    static char text[64 * 1024];
    CrashReporter::captureStackTrace ({}, text, sizeof (text));
    return text;
}

TEST (CrashReporterStackTrace, NamesFunctionsTheDynamicTableLeavesOut)
{
    TemporaryApplicationData applicationData;
    CrashReporter reporter ({ LoopbackHttpServer::refusingBaseUrl(), {}, 1000 });
    reporter.install ("0.1.7", "Jan 28 2026");

    const auto frames = juce::StringArray::fromLines (juce::String (traceFromHere()).trimEnd());
    ASSERT_GT (frames.size(), 2);
    EXPECT_LE (frames.size(), 64);
    EXPECT_TRUE (frames.joinIntoString ("\n").contains ("traceFromHere")) << frames.joinIntoString ("\n");
    for (const auto& frame : frames)
        EXPECT_TRUE (frame.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef")) << frame;
}

TEST (CrashReporterBreadcrumbs, TheLastFiftyStayOldestFirst)
{
    CrashReporter reporter;
    for (int i = 1; i <= 51; ++i)
        reporter.addBreadcrumb ("Preset loaded: " + juce::String (i));

    const auto lines = reporter.getBreadcrumbs();
    ASSERT_EQ (lines.size(), 50);
    EXPECT_EQ (lines[0], "Preset loaded: 2");
    EXPECT_EQ (lines[49], "Preset loaded: 51");
}

struct PendingReportUpload : ::testing::Test
{
    TemporaryApplicationData applicationData;
    ManualClock clock;
    const juce::String pending = "{\r\n  \"exceptionType\": \"ACCESS_VIOLATION\"\r\n}\r\n";
};

TEST_F (PendingReportUpload, DeletedOnlyAfterTheServiceTookIt)
{
    struct Case
    {
        int status;
        bool deleted;
    };
    // A status of 0 is a service that never answers; the time-out gives up on it.
    const Case cases[] { { 200, true }, { 204, true }, { 404, false }, { 500, false }, { LoopbackHttpServer::hang, false } };
    for (const auto& c : cases)
    {
        applicationData.leavePendingReport (pending);
        LoopbackHttpServer server (c.status);
        {
            CrashReporter reporter (servicesFor (server.baseUrl(), clock, 1000));
            reporter.install ("0.1.7", "Jan 28 2026");
            reporter.waitForUploads();
        }

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u) << c.status;
        EXPECT_EQ (requests[0].method, "POST");
        EXPECT_EQ (requests[0].path, "/crash-reports");
        EXPECT_EQ (requests[0].body, pending);
        int contentTypes = 0;
        for (const auto& line : requests[0].headerLines)
            if (line.startsWithIgnoreCase ("Content-Type:"))
            {
                ++contentTypes;
                EXPECT_EQ (line.fromFirstOccurrenceOf (":", false, false).trim(), "application/json");
            }
        EXPECT_EQ (contentTypes, 1);
        EXPECT_EQ (applicationData.reportFile().existsAsFile(), ! c.deleted) << c.status;
    }
}

TEST_F (PendingReportUpload, KeptWhenNoServiceAnswers)
{
    applicationData.leavePendingReport (pending);
    {
        CrashReporter reporter (servicesFor (LoopbackHttpServer::refusingBaseUrl(), clock));
        reporter.install ("0.1.7", "Jan 28 2026");
        reporter.waitForUploads();
    }
    EXPECT_EQ (applicationData.reportFile().loadFileAsString(), pending);
}

TEST_F (PendingReportUpload, AnEmptyReportIsDeletedWithoutUpload)
{
    applicationData.leavePendingReport ({});
    LoopbackHttpServer server (200);
    CrashReporter reporter (servicesFor (server.baseUrl(), clock));
    reporter.install ("0.1.7", "Jan 28 2026");
    reporter.waitForUploads();
    EXPECT_FALSE (applicationData.reportFile().exists());
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (PendingReportUpload, ConcurrentAndRepeatedInstallsSendItOnce)
{
    applicationData.leavePendingReport (pending);
    LoopbackHttpServer server (500);
    CrashReporter reporter (servicesFor (server.baseUrl(), clock));

    std::vector<std::thread> installers;
    for (int i = 0; i < 8; ++i)
        installers.emplace_back ([&reporter] { reporter.install ("0.1.7", "Jan 28 2026"); });
    for (auto& installer : installers)
        installer.join();
    reporter.install ("0.1.7", "Jan 28 2026");
    reporter.waitForUploads();

    EXPECT_TRUE (reporter.isInstalled());
    EXPECT_EQ (server.requests().size(), 1u);
    EXPECT_TRUE (applicationData.reportFile().existsAsFile());
}

TEST_F (PendingReportUpload, ALeavingReporterCancelsAnUploadInFlight)
{
    applicationData.leavePendingReport (pending);
    LoopbackHttpServer server (LoopbackHttpServer::hang);
    {
        // The default 30 s time-out: only the cancel can end this upload early.
        CrashReporter reporter (servicesFor (server.baseUrl(), clock, 30000));
        reporter.install ("0.1.7", "Jan 28 2026");
        while (server.requests().empty())
            std::this_thread::yield();
    }
    EXPECT_TRUE (applicationData.reportFile().existsAsFile());
}

struct PageErrorReports : ::testing::Test
{
    TemporaryApplicationData applicationData;
    ManualClock clock;
    LoopbackHttpServer server { 200 };
    CrashReporter reporter { servicesFor (server.baseUrl(), clock) };

    juce::StringArray sentMessages()
    {
        reporter.waitForUploads();
        juce::StringArray messages;
        for (const auto& request : server.requests())
            messages.add (juce::JSON::parse (request.body)["errorMessage"].toString());
        return messages;
    }
};

TEST_F (PageErrorReports, NothingIsSentBeforeInstall)
{
    reporter.reportError ("early", "stack", "agent");
    EXPECT_TRUE (sentMessages().isEmpty());
    EXPECT_EQ (reporter.getNumRecentErrors(), 0u);
}

TEST_F (PageErrorReports, TheSameMessageWithinFiveSecondsIsDropped)
{
    reporter.install ("0.1.7", "Jan 28 2026");
    struct Step
    {
        juce::int64 atMs;
        const char* message;
    };
    struct Case
    {
        std::vector<Step> steps;
        juce::StringArray sent;
    };
    const Case cases[] {
        { { { 0, "a" }, { 4999, "a" } }, { "a" } },
        { { { 0, "b" }, { 5000, "b" } }, { "b", "b" } },
        // A dropped report does not restart the window.
        { { { 0, "c" }, { 4999, "c" }, { 5000, "c" } }, { "c", "c" } },
        { { { 0, "d" }, { 1, "e" }, { 2, "d" } }, { "d", "e" } },
    };
    for (const auto& c : cases)
    {
        const auto start = clock.now->load() + 100000;
        const auto before = sentMessages().size();
        for (const auto& step : c.steps)
        {
            *clock.now = start + step.atMs;
            reporter.reportError (step.message, {}, {});
        }
        // Uploads run side by side: their order at the service is not fixed.
        auto sent = sentMessages();
        sent.removeRange (0, before);
        sent.sort (false);
        auto expected = c.sent;
        expected.sort (false);
        EXPECT_EQ (sent, expected) << c.steps.front().message;
    }
}

TEST_F (PageErrorReports, MoreThanAHundredEntriesDropTheStaleOnes)
{
    reporter.install ("0.1.7", "Jan 28 2026");
    reporter.setServicesForTesting (servicesFor (LoopbackHttpServer::refusingBaseUrl(), clock));
    const auto start = clock.now->load();
    for (int i = 0; i < 100; ++i)
        reporter.reportError ("old " + juce::String (i), {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 100u);

    // A hundred entries are never cleaned, however old.
    *clock.now = start + 100000;
    reporter.reportError ("old 0", {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 100u);

    *clock.now = start + 1;
    reporter.reportError ("one millisecond later", {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 101u);

    // 60001 ms after the first hundred, 60000 ms after the 101st: only the
    // entries more than 60000 ms old go ("old 0" was refreshed at +100000).
    *clock.now = start + 60001;
    reporter.reportError ("new", {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 3u);
    reporter.waitForUploads();
}

TEST_F (PageErrorReports, TheReportObject)
{
    reporter.install ("0.1.7", "Jan 28 2026");
    reporter.setHostInfo ("VST3", {});
    reporter.addBreadcrumb ("Preset loaded: A \"quoted\" name");
    reporter.addBreadcrumb ("Preset loaded: B");

    const std::pair<juce::String, bool> userAgents[] { { {}, false }, { "Mozilla/5.0 (X11)", true } };
    for (const auto& [userAgent, present] : userAgents)
    {
        *clock.now += 10000;
        reporter.reportError (juce::String::fromUTF8 ("bad \x01 thing\n  at app.js:3:4 ") + userAgent, "line1\nline2\t\"x\"", userAgent);
        reporter.waitForUploads();
        const auto body = server.requests().back().body;
        ASSERT_TRUE (StrictJson::isValid (body.toStdString())) << body;
        EXPECT_EQ (body.replace ("\r\n", "").indexOfChar ('\n'), -1) << "line breaks are CR LF";

        const auto report = juce::JSON::parse (body);
        juce::StringArray keys;
        for (const auto& property : report.getDynamicObject()->getProperties())
            keys.add (property.name.toString());
        juce::StringArray expected { "pluginVersion", "buildDate", "osName", "osVersion", "hostName", "hostVersion",
                                     "exceptionType", "errorMessage", "stackTrace" };
        if (present)
            expected.add ("userAgent");
        expected.addArray ({ "breadcrumbs", "crashTimestamp" });
        EXPECT_EQ (keys, expected);

        EXPECT_EQ (report["pluginVersion"], "0.1.7");
        EXPECT_EQ (report["buildDate"], "Jan 28 2026");
        EXPECT_EQ (report["osName"], juce::SystemStats::getOperatingSystemName());
        EXPECT_EQ (report["osVersion"], "");
        EXPECT_EQ (report["hostName"], "VST3");
        EXPECT_EQ (report["hostVersion"], "");
        EXPECT_EQ (report["exceptionType"], "JS_ERROR");
        EXPECT_EQ (report["errorMessage"], juce::String::fromUTF8 ("bad \x01 thing\n  at app.js:3:4 ") + userAgent);
        EXPECT_EQ (report["stackTrace"], "line1\nline2\t\"x\"");
        EXPECT_EQ (report["userAgent"].toString(), userAgent);
        EXPECT_EQ (*report["breadcrumbs"].getArray(),
                   juce::Array<juce::var> ({ "Preset loaded: A \"quoted\" name", "Preset loaded: B" }));
        EXPECT_TRUE (juce::Time::fromISO8601 (report["crashTimestamp"].toString()).toMilliseconds() > 0);
    }
}

} // namespace
