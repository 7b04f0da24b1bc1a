/*
 * Tests for the crash reporter: stack capture, the breadcrumb ring, uploading crash report files
 * left in application data, recovering claim files and temporaries, and reporting page errors.
 * Most tests build a CrashReporter on services aimed at one or more LoopbackHttpServer instances,
 * call install to start a load, and block in waitForUploads before they check what each server
 * received and what the report folder still holds. TemporaryApplicationData gives every test its
 * own report folder, and ManualClock lets the error tests set the time by hand. The fixture
 * helpers set up races by holding a server's answers, by building two reporters, or by installing
 * from eight threads. The file-type tests put pipes, devices, links, folders and oversized files
 * at report paths, then check that loads and reads leave them alone and never hang.
 */
#include "DiagnosticsTestSupport.h"

#include "diagnostics/PendingReports.h"

#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// Local to this file, so only the executable's full symbol table names it.
__attribute__ ((noinline)) std::string traceFromHere()
{
    // Because it is static, the 64 KiB buffer lives outside the stack being traced.
    // captureStackTrace is bounded by sizeof(text), and the text is copied into the returned
    // std::string.
    static char text[64 * 1024];
    CrashReporter::captureStackTrace ({}, text, sizeof (text));
    return text;
}

// traceFromHere sits in an anonymous namespace and is noinline, so it gets its own frame that only
// the full symbol table can name. The trace must have more than two frames and at most 64, and
// every line must begin with a hex address.
TEST (CrashReporterStackTrace, NamesFunctionsTheDynamicTableLeavesOut)
{
    TemporaryApplicationData applicationData;
    // The refusing URL stops any upload that install starts from reaching a service. The reporter
    // is installed before the trace is taken.
    CrashReporter reporter ({ LoopbackHttpServer::refusingBaseUrl(), {}, 1000 });
    reporter.install ("0.1.7", "Jan 28 2026");

    // trimEnd drops the trailing line break, so fromLines does not give an empty last frame that
    // would fail the hex check below.
    const auto frames = juce::StringArray::fromLines (juce::String (traceFromHere()).trimEnd());
    ASSERT_GT (frames.size(), 2);
    EXPECT_LE (frames.size(), 64);
    EXPECT_TRUE (frames.joinIntoString ("\n").contains ("traceFromHere")) << frames.joinIntoString ("\n");
    for (const auto& frame : frames)
        EXPECT_TRUE (frame.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef")) << frame;
}

// Fifty-one breadcrumbs are added to a ring of fifty. The oldest ("1") is dropped, so index 0
// holds "2" and index 49 holds "51".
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

// Each test gets a fresh report folder and clock. pending and newer are two distinct CR LF bodies,
// so every sent body can be told apart and compared byte for byte with what was written.
struct PendingReportUpload : ::testing::Test
{
    TemporaryApplicationData applicationData;
    ManualClock clock;
    const juce::String pending = "{\r\n  \"exceptionType\": \"ACCESS_VIOLATION\"\r\n}\r\n";
    const juce::String newer = "{\r\n  \"exceptionType\": \"STACK_OVERFLOW\"\r\n}\r\n";

    // One load whose upload the service holds while another host process
    // crashes and writes a newer report; returns what the service received.
    std::vector<LoopbackHttpServer::Request> loadWhileANewerReportArrives (int status)
    {
        LoopbackHttpServer service (status);
        // While held, the server records requests but does not answer them until releaseAnswers,
        // which keeps the upload of pending in flight.
        service.holdAnswers();
        CrashReporter reporter (servicesFor (service.baseUrl(), clock));
        reporter.install ("0.1.7", "Jan 28 2026");
        // Wait until the request for pending has actually arrived. Only then is newer written, so
        // it lands during the upload and not before the load reads the report.
        waitForRequests (service, 1);
        applicationData.leavePendingReport (newer);
        service.releaseAnswers();
        // Once answers are released, the reporter decides, with newer already on disk, whether to
        // delete the report or keep it.
        reporter.waitForUploads();
        return service.requests();
    }

    // A file found beside the report at load, last written ageMs before it;
    // taken: the load is expected to send or remove it.
    struct AgedFile
    {
        // File name relative to the report's folder.
        juce::String name;
        // How far in the past the file's modification time is set. 0 means just written;
        // abandonedAfterMs + 60000 means a minute past the abandonment threshold.
        juce::int64 ageMs;
        // Whether one load is expected to take the file, meaning upload it or remove it.
        bool taken;
    };

    void leaveBesideTheReport (const AgedFile& aged, const juce::String& text)
    {
        // The file goes beside the report, so a load scanning that folder will see it.
        const auto file = applicationData.reportFile().getSiblingFile (aged.name);
        // The folder may not exist yet when no report has been left; createDirectory also succeeds
        // when it is already there.
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (text));
        // The age is set from the wall clock, not from ManualClock, because file ages are read
        // from the file system.
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime()
                                                   - juce::RelativeTime::milliseconds (aged.ageMs)));
    }

    // One load whose upload the service answers with 200 at once; what it received.
    std::vector<LoopbackHttpServer::Request> loadOnce()
    {
        LoopbackHttpServer service (200);
        // Each load uses a fresh reporter, so install runs its startup scan again.
        CrashReporter reporter (servicesFor (service.baseUrl(), clock));
        reporter.install ("0.1.7", "Jan 28 2026");
        reporter.waitForUploads();
        return service.requests();
    }

    // Two loads, the second while the first one's upload waits for its
    // answer; what the service received.
    std::vector<LoopbackHttpServer::Request> loadAgainWhileTheFirstUploadWaits()
    {
        LoopbackHttpServer slowService (200);
        slowService.holdAnswers();
        // Both reporters point at the same held service, standing for two modules loaded in one
        // process.
        CrashReporter first (servicesFor (slowService.baseUrl(), clock));
        CrashReporter second (servicesFor (slowService.baseUrl(), clock));
        first.install ("0.1.7", "Jan 28 2026");
        // The second install starts only after the first one's request has reached the service, so
        // the first upload is still waiting for its answer.
        waitForRequests (slowService, 1);
        second.install ("0.1.7", "Jan 28 2026");
        slowService.releaseAnswers();
        first.waitForUploads();
        second.waitForUploads();
        // All requests either reporter made; the tests expect exactly one.
        return slowService.requests();
    }

    // Eight loads at the same moment; what the service received.
    std::vector<LoopbackHttpServer::Request> loadEightAtOnce()
    {
        LoopbackHttpServer service (200);
        std::vector<std::unique_ptr<CrashReporter>> reporters;
        // All eight reporters are built before any thread starts, so the installs race only with
        // one another.
        for (int i = 0; i < 8; ++i)
            reporters.push_back (std::make_unique<CrashReporter> (servicesFor (service.baseUrl(), clock)));
        std::vector<std::thread> loads;
        for (auto& reporter : reporters)
            loads.emplace_back ([&reporter] { reporter->install ("0.1.7", "Jan 28 2026"); });
        for (auto& load : loads)
            load.join();
        for (auto& reporter : reporters)
            reporter->waitForUploads();
        return service.requests();
    }
};

// The report is deleted only after a 2xx answer. Every status yields exactly one POST to
// /crash-reports with the unchanged body and a single JSON Content-Type header, so a failed upload
// is not retried within the same load.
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
        // Each case writes the report again, replacing any copy an earlier failing case kept.
        applicationData.leavePendingReport (pending);
        LoopbackHttpServer server (c.status);
        {
            // A 1000 ms time-out bounds the hang case. The inner scope destroys the reporter
            // before the files and requests are checked.
            CrashReporter reporter (servicesFor (server.baseUrl(), clock, 1000));
            reporter.install ("0.1.7", "Jan 28 2026");
            reporter.waitForUploads();
        }

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u) << c.status;
        EXPECT_EQ (requests[0].method, "POST");
        EXPECT_EQ (requests[0].path, "/crash-reports");
        EXPECT_EQ (requests[0].body, pending);
        // Header lines are matched without regard to case, and the count catches a Content-Type
        // sent twice even when both copies say the same thing.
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

// Only a 2xx answer to a request that carried the report is delivery: a
// redirect that would drop the body (or ask for a GET) leaves the report for
// the next load, however the hop after it answers.
TEST_F (PendingReportUpload, ARedirectDeliversOnlyWhenTheReportReachesItsEnd)
{
    // Cases: 301, 302, 307 and 308 re-post the report to the service, and the report is deleted
    // only if that last hop answers 2xx (307 followed by 500 keeps it). 303 and 300 never reach
    // the service and keep the report.
    struct Case
    {
        int redirect;
        int serviceStatus;
        bool serviceGetsTheReport;
        bool deleted;
    };
    const Case cases[] {
        { 301, 200, true, true },
        { 302, 200, true, true },
        { 307, 200, true, true },
        { 308, 204, true, true },
        { 307, 500, true, false },
        // "See other": a page to fetch, not a place to post the report to.
        { 303, 200, false, false },
        { 300, 200, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.redirect) + " then " + juce::String (c.serviceStatus));
        applicationData.leavePendingReport (pending);
        LoopbackHttpServer first (c.redirect);
        LoopbackHttpServer service (c.serviceStatus);
        first.answerWithLocation (service.baseUrl().replace ("127.0.0.1", "localhost") + "/crash-reports");
        {
            CrashReporter reporter (servicesFor (first.baseUrl(), clock));
            reporter.install ("0.1.7", "Jan 28 2026");
            reporter.waitForUploads();
        }

        const auto firstHop = first.requests();
        ASSERT_EQ (firstHop.size(), 1u);
        EXPECT_EQ (firstHop[0].method, "POST");
        EXPECT_EQ (firstHop[0].body, pending);

        const auto lastHop = service.requests();
        // When the service is expected to get nothing, this alone checks it; the body checks below
        // run only when exactly one request came.
        EXPECT_EQ (lastHop.size(), c.serviceGetsTheReport ? 1u : 0u);
        if (c.serviceGetsTheReport && lastHop.size() == 1)
        {
            EXPECT_EQ (lastHop[0].method, "POST");
            EXPECT_EQ (lastHop[0].path, "/crash-reports");
            EXPECT_EQ (lastHop[0].body, pending);
            EXPECT_TRUE (lastHop[0].headerLines.contains ("Content-Type: application/json"))
                << lastHop[0].headerLines.joinIntoString (" | ");
        }
        EXPECT_EQ (applicationData.reportFile().existsAsFile(), ! c.deleted);
        // Whatever the outcome, the load leaves no claim file behind.
        EXPECT_TRUE (applicationData.claims().isEmpty());
        // Kept reports are removed so the next case starts from a single freshly written report.
        applicationData.reportFile().deleteFile();
    }
}

// A refused connection leaves the report byte for byte as it was.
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

// A zero-length report is removed at load and never sent.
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

// One reporter gets nine installs, eight of them concurrent. The 500 answer keeps the report on
// disk, so a second upload by a later install would show up as another request; only one is
// allowed.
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

// The pending report and three error reports all upload to a server that never answers. Destroying
// the reporter has to end those uploads quickly, and the undelivered report stays on disk.
TEST_F (PendingReportUpload, ALeavingReporterCancelsItsUploadsToASilentServiceAtOnce)
{
    applicationData.leavePendingReport (pending);
    LoopbackHttpServer silent (LoopbackHttpServer::hang);
    // The default 30 s time-out: only the cancel can end these uploads early.
    auto reporter = std::make_unique<CrashReporter> (servicesFor (silent.baseUrl(), clock, 30000));
    reporter->install ("0.1.7", "Jan 28 2026");
    for (int i = 0; i < 3; ++i)
        reporter->reportError ("error " + juce::String (i), {}, {});
    // At least one upload is in flight before the reporter is reset.
    waitForRequests (silent, 1);

    // A host unloading the module waits for this: the cancel ends every
    // upload within one poll of its transfer, never the 30 s time-out (the
    // bound leaves a loaded machine room).
    EXPECT_TRUE (finishesWithin (std::chrono::seconds (5), [&] { reporter.reset(); }, [] {}));
    EXPECT_TRUE (applicationData.reportFile().existsAsFile());
}

// A pid no process has any more.
juce::String pidOfAnEndedProcess()
{
    // The child exits at once, and waitpid reaps it, so its pid names no process afterwards unless
    // the kernel hands it out again.
    const pid_t child = fork();
    if (child == 0)
        _exit (0);
    int status = 0;
    waitpid (child, &status, 0);
    return juce::String ((int) child);
}

// A report written while an upload is in flight is not deleted on that upload's success; it stays
// for the next load, which sends it and removes it. Both loads leave no claims.
TEST_F (PendingReportUpload, ANewerReportWrittenDuringTheUploadWaitsForTheNextLoad)
{
    applicationData.leavePendingReport (pending);
    const auto sent = loadWhileANewerReportArrives (200);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].body, pending);
    EXPECT_EQ (applicationData.reportFile().loadFileAsString(), newer);
    EXPECT_TRUE (applicationData.claims().isEmpty());

    const auto nextLoad = loadOnce();
    ASSERT_EQ (nextLoad.size(), 1u);
    EXPECT_EQ (nextLoad[0].body, newer);
    EXPECT_FALSE (applicationData.reportFile().exists());
    EXPECT_TRUE (applicationData.claims().isEmpty());
}

TEST_F (PendingReportUpload, LoadsRacingForOneReportSendItOnce)
{
    // The second module loads while the first one's upload waits for its answer.
    applicationData.leavePendingReport (pending);
    // Two reporters, one held service: exactly one request, and the report and every claim end up
    // gone.
    EXPECT_EQ (loadAgainWhileTheFirstUploadWaits().size(), 1u);
    EXPECT_FALSE (applicationData.reportFile().exists());
    EXPECT_TRUE (applicationData.claims().isEmpty());

    // Eight modules loading at the same moment.
    for (int round = 0; round < 5; ++round)
    {
        // Five rounds give the eight-thread race several chances to send the report twice.
        applicationData.leavePendingReport (pending);
        EXPECT_EQ (loadEightAtOnce().size(), 1u) << "round " << round;
        EXPECT_FALSE (applicationData.reportFile().exists());
        EXPECT_TRUE (applicationData.claims().isEmpty());
    }
}

// An old claim whose claimer has ended, or whose pid now belongs to this process, can be taken
// over. Even with several loads racing to take it over, it is sent exactly once and no claim is
// left.
TEST_F (PendingReportUpload, LoadsRacingOverAClaimAbandonedLongAgoSendItOnce)
{
    // Claimed long ago by a process that has ended, or by one whose pid a
    // running process has now (this one): every load may take it over.
    const auto claimedLongAgo = [this] (const juce::String& claimer)
    {
        // The name has the claim form: the claimer's pid, a hex token ending in "f", then
        // ".sending.json".
        leaveBesideTheReport ({ "crash_report." + claimer + "-1f.sending.json", PendingReports::abandonedAfterMs + 60000, true },
                              pending);
    };
    const juce::String claimers[] { pidOfAnEndedProcess(), juce::String ((int) getpid()) };

    for (const auto& claimer : claimers)
    {
        SCOPED_TRACE ("claimed by " + claimer.toStdString());
        // The second load comes while the first one's upload of the claim it
        // took over waits for its answer: that claim is young now.
        claimedLongAgo (claimer);
        EXPECT_EQ (loadAgainWhileTheFirstUploadWaits().size(), 1u);
        EXPECT_TRUE (applicationData.claims().isEmpty());

        // Eight loads at the same moment.
        for (int round = 0; round < 5; ++round)
        {
            claimedLongAgo (claimer);
            EXPECT_EQ (loadEightAtOnce().size(), 1u) << "round " << round;
            EXPECT_TRUE (applicationData.claims().isEmpty()) << "round " << round;
        }
    }
}

// Of seven files beside the report, a load takes exactly two: the claim of an ended pid and this
// process's claim aged past abandonedAfterMs. Young claims of this process, names missing the
// "-<hex>f" token, a non-numeric pid and a name without ".sending" are all left alone.
TEST_F (PendingReportUpload, ClaimsLeftByEndedOrStuckUploadsAreSentLater)
{
    const auto folder = applicationData.reportFile().getParentDirectory();
    const auto ended = pidOfAnEndedProcess();
    const auto self = juce::String ((int) getpid());
    const AgedFile cases[] {
        { "crash_report." + ended + "-1f.sending.json", 0, true },
        // Its process lives on (a reloaded module, a reused pid), but no upload takes this long.
        { "crash_report." + self + "-2f.sending.json", PendingReports::abandonedAfterMs + 60000, true },
        // A live upload's claim.
        { "crash_report." + self + "-3f.sending.json", 0, false },
        { "crash_report." + self + "-4f.sending.json", PendingReports::abandonedAfterMs - 60000, false },
        // Not claims of ours.
        { "crash_report." + ended + ".sending.json", 0, false },
        { "crash_report.x-5f.sending.json", 0, false },
        { "crash_report." + ended + "-6f.json", 0, false },
    };
    for (const auto& c : cases)
        leaveBesideTheReport (c, "{\"claim\": \"" + c.name + "\"}");

    juce::StringArray sent;
    for (const auto& request : loadOnce())
        sent.add (juce::JSON::parse (request.body)["claim"].toString());
    for (const auto& c : cases)
    {
        EXPECT_EQ (sent.contains (c.name), c.taken) << c.name;
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.taken) << c.name;
    }
    // With no report file left, 7 files minus the 2 taken leaves 5, proving the load's own claims
    // were removed after sending.
    EXPECT_EQ (sent.size(), 2);
    // Nothing this load claimed is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
}

// At load, the writer's temporary files ".crash_report_temp<pid>.json" are removed when their pid
// has no process, or, when the pid is live or unknown, once they are older than abandonedAfterMs.
// Other names are kept, and nothing is uploaded.
TEST_F (PendingReportUpload, TemporariesOfWritersThatDiedAreRemovedAtLoad)
{
    const auto folder = applicationData.reportFile().getParentDirectory();
    const auto ended = pidOfAnEndedProcess();
    const auto self = juce::String ((int) getpid());
    const AgedFile cases[] {
        { ".crash_report_temp" + ended + ".json", 0, true },
        // Begins with a live pid's digits; eight digits, so beyond any pid
        // the kernel gives out (at most 2^22).
        { ".crash_report_temp" + self + juce::String::repeatedString ("9", 8 - self.length()) + ".json", 0, true },
        // A process crashing right now is writing it.
        { ".crash_report_temp" + self + ".json", 0, false },
        // Its pid was reused long after its writer died.
        { ".crash_report_temp1.json", PendingReports::abandonedAfterMs + 60000, true },
        // The one name earlier versions shared: its writer is unknown, so only its age tells.
        { ".crash_report_temp.json", PendingReports::abandonedAfterMs + 60000, true },
        // Not ours.
        { ".crash_report_temp" + ended + "x.json", 0, false },
        { ".other_temp" + ended + ".json", 0, false },
        { "crash_report_temp" + ended + ".json", 0, false },
    };
    for (const auto& c : cases)
        leaveBesideTheReport (c, "{");

    EXPECT_TRUE (loadOnce().empty());
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.taken) << c.name;
}

// After a 500, the claimed copy of pending stays as a claim and newer sits at the report path.
TEST_F (PendingReportUpload, AFailedUploadKeepsItsClaimWhileANewerReportWaits)
{
    applicationData.leavePendingReport (pending);
    loadWhileANewerReportArrives (500);
    EXPECT_EQ (applicationData.reportFile().loadFileAsString(), newer);
    const auto claims = applicationData.claims();
    ASSERT_EQ (claims.size(), 1);
    EXPECT_EQ (claims[0].loadFileAsString(), pending);

    const auto loadAgain = [this]
    {
        juce::StringArray bodies;
        for (const auto& request : loadOnce())
            bodies.add (request.body);
        return bodies;
    };

    // The claimer (this process) lives: only the newer report goes.
    EXPECT_EQ (loadAgain(), juce::StringArray { newer });
    EXPECT_EQ (applicationData.claims().size(), 1);

    // Once the claim has aged past any upload, a load takes it over.
    ASSERT_TRUE (claims[0].setLastModificationTime (juce::Time::getCurrentTime()
                                                    - juce::RelativeTime::milliseconds (PendingReports::abandonedAfterMs + 60000)));
    EXPECT_EQ (loadAgain(), juce::StringArray { pending });
    EXPECT_TRUE (applicationData.claims().isEmpty());
    EXPECT_FALSE (applicationData.reportFile().exists());
}

// Something that is not a report of ours, made at the given path; false when
// this machine does not allow making it.
struct NotAReport
{
    const char* what;
    std::function<bool (const juce::File&)> make;
};

// Seven non-reports: a FIFO, a character device, a symlink to a device, a symlink to secret, a
// hard link to secret, a non-empty folder, and a regular file one byte over maxReportBytes. Each
// factory returns false if the system call fails, leaving errno for the caller.
std::vector<NotAReport> thingsThatAreNotReports (const juce::File& secret)
{
    return {
        { "pipe", [] (const juce::File& at) { return mkfifo (at.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "device", [] (const juce::File& at)
          { return mknod (at.getFullPathName().toRawUTF8(), S_IFCHR | 0644, makedev (1, 3)) == 0; } },
        { "link to a device", [] (const juce::File& at) { return juce::File ("/dev/null").createSymbolicLink (at, true); } },
        { "link to a file", [secret] (const juce::File& at) { return secret.createSymbolicLink (at, true); } },
        { "second name of a file", [secret] (const juce::File& at)
          { return link (secret.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; } },
        { "folder", [] (const juce::File& at)
          { return at.createDirectory() && at.getChildFile ("keep.txt").replaceWithText ("kept"); } },
        { "oversized file", [] (const juce::File& at)
          { return at.replaceWithText (juce::String::repeatedString ("x", (int) PendingReports::maxReportBytes + 1)); } },
    };
}

// Making a device needs a privilege a test machine may not grant.
void expectOnlyADeviceIsOutOfReach (const char* what)
{
    // errno is copied first, before the streaming below can change it. Only a device refused with
    // EPERM is allowed; any other failure fails the test.
    const auto error = errno;
    EXPECT_TRUE (error == EPERM && std::string (what) == "device") << "could not make a " << what << ": " << strerror (error);
    std::cout << "no " << what << " made here: " << strerror (error) << "\n";
}

// Opens every pipe in the folder for writing and closes it again: a reader
// blocked on opening one gets its end of file.
void releasePipeReaders (const juce::File& folder)
{
    // lstat rather than stat, so a symlink to a FIFO is not opened through.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        struct stat info {};
        const auto path = entry.getFile().getFullPathName();
        if (lstat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            if (const int fd = open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                close (fd);
    }
}

// Entry names, sorted case-sensitively, so two listings compare equal regardless of directory
// iteration order.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

// Only a real directory is deleted recursively. Anything else, including a symlink to a directory,
// is unlinked, so a link's target is never touched.
void removeThing (const juce::File& at)
{
    if (at.isDirectory() && ! at.isSymbolicLink())
        at.deleteRecursively();
    else
        unlink (at.getFullPathName().toRawUTF8());
}

// Each non-report is placed at the report path and survives two loads. Nothing is sent, it keeps
// the same type and inode, the folder listing does not change, and neither secret nor the folder's
// content is read away or altered.
TEST_F (PendingReportUpload, WhatIsNotAReportIsNeverClaimedReadOrRemoved)
{
    const auto secret = applicationData.folder.getFile().getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("not for the service"));
    const auto at = applicationData.reportFile();
    const auto folder = at.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& thing : thingsThatAreNotReports (secret))
    {
        if (! thing.make (at))
        {
            expectOnlyADeviceIsOutOfReach (thing.what);
            continue;
        }
        struct stat before {};
        // Its type and inode are recorded, so replacing it with a new file of the same name would
        // be caught.
        ASSERT_EQ (lstat (at.getFullPathName().toRawUTF8(), &before), 0);
        const auto names = namesIn (folder);

        // Two loads: the second must not take it for an abandoned claim either.
        for (int load = 1; load <= 2; ++load)
        {
            std::vector<LoopbackHttpServer::Request> sent;
            // Should a load open the FIFO and block, the unblocking step opens its write end, so
            // the test ends with a failure instead of hanging.
            EXPECT_TRUE (finishesWithin (std::chrono::seconds (10), [&] { sent = loadOnce(); },
                                         [&] { releasePipeReaders (folder); }))
                << thing.what << ": load " << load << " hung";
            EXPECT_TRUE (sent.empty()) << thing.what;
        }

        struct stat after {};
        EXPECT_EQ (lstat (at.getFullPathName().toRawUTF8(), &after), 0) << thing.what << " is gone";
        EXPECT_EQ (after.st_mode & S_IFMT, before.st_mode & S_IFMT) << thing.what;
        EXPECT_EQ (after.st_ino, before.st_ino) << thing.what;
        EXPECT_EQ (namesIn (folder), names) << thing.what;
        EXPECT_EQ (secret.loadFileAsString(), "not for the service");
        if (S_ISDIR (before.st_mode))
        {
            EXPECT_EQ (at.getChildFile ("keep.txt").loadFileAsString(), "kept");
        }
        // Cleared before the next thing is made at the same path.
        removeThing (at);
    }
}

// PendingReports::read returns nothing for every non-report at a claim path without blocking. For
// regular files, it returns the text up to and including maxReportBytes and nothing at one byte
// over.
TEST (PendingReportRead, NeverBlocksAndReadsOnlyRegularFilesUpToTheCap)
{
    TemporaryApplicationData applicationData;
    const auto secret = applicationData.folder.getFile().getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("not for the service"));
    const auto folder = applicationData.reportFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto claimed = folder.getChildFile ("crash_report.1-1f.sending.json");

    for (const auto& thing : thingsThatAreNotReports (secret))
    {
        if (! thing.make (claimed))
        {
            expectOnlyADeviceIsOutOfReach (thing.what);
            continue;
        }
        std::optional<juce::String> text;
        EXPECT_TRUE (finishesWithin (std::chrono::seconds (10), [&] { text = PendingReports::read (claimed); },
                                     [&] { releasePipeReaders (folder); }))
            << thing.what;
        EXPECT_FALSE (text.has_value()) << thing.what;
        removeThing (claimed);
    }

    // A size and whether read should succeed: 0, cap - 1 and cap give text (an empty file gives an
    // empty string); cap + 1 gives none.
    const std::pair<juce::int64, bool> sizes[] {
        { 0, true }, { PendingReports::maxReportBytes - 1, true }, { PendingReports::maxReportBytes, true },
        { PendingReports::maxReportBytes + 1, false }
    };
    for (const auto& [size, read] : sizes)
    {
        const auto content = juce::String::repeatedString ("r", (int) size);
        ASSERT_TRUE (claimed.replaceWithText (content));
        const auto text = PendingReports::read (claimed);
        EXPECT_EQ (text.has_value(), read) << size;
        if (read && text)
        {
            EXPECT_EQ (*text, content) << size;
        }
    }
}

TEST_F (PendingReportUpload, ReportsUpToTheSizeCapAreSent)
{
    for (const auto size : { PendingReports::maxReportBytes - 1, PendingReports::maxReportBytes })
    {
        // The wrapper '{"x": "' is 7 bytes and '"}' is 2, so size - 9 letters make the report
        // exactly size bytes. With size = maxReportBytes, for example, that is maxReportBytes - 9
        // letters.
        const auto report = "{\"x\": \"" + juce::String::repeatedString ("r", (int) size - 9) + "\"}";
        ASSERT_EQ (report.getNumBytesAsUTF8(), (std::size_t) size);
        applicationData.leavePendingReport (report);
        const auto sent = loadOnce();
        ASSERT_EQ (sent.size(), 1u) << size;
        EXPECT_EQ (sent[0].body, report) << size;
        EXPECT_FALSE (applicationData.reportFile().exists()) << size;
    }
}

// Fresh claims of an ended pid count against maxAbandonedPerLoad; the report does not. With limit
// + 1 claims, the load sends 1 + limit bodies and leaves one claim.
TEST_F (PendingReportUpload, AtMostTheLimitOfAbandonedClaimsIsTakenPerLoad)
{
    const auto ended = pidOfAnEndedProcess();
    const auto limit = PendingReports::maxAbandonedPerLoad;
    for (const int count : { limit - 1, limit, limit + 1 })
    {
        // The report itself does not count against the limit.
        applicationData.leavePendingReport (pending);
        for (int i = 0; i < count; ++i)
            leaveBesideTheReport ({ "crash_report." + ended + "-" + juce::String::toHexString (i + 1) + "f.sending.json", 0, true },
                                  "{\"claim\": " + juce::String (i) + "}");

        const auto sent = loadOnce();
        EXPECT_EQ ((int) sent.size(), 1 + std::min (count, limit)) << count << " abandoned claims";
        EXPECT_EQ (applicationData.claims().size(), count - std::min (count, limit)) << count << " abandoned claims";
        EXPECT_FALSE (applicationData.reportFile().exists());
        for (const auto& claim : applicationData.claims())
            claim.deleteFile();
    }
}

// The report the fault handler writes goes out unchanged: the sent body equals the file, is strict
// JSON, and its stackTrace equals the raw trace. Mangled names, names that only look mangled and
// plain C names are therefore never rewritten by the writer or the upload.
TEST_F (PendingReportUpload, TheReportGoesAsTheFaultHandlerWroteIt)
{
    // Names as the symbol tables give them: the service demangles. Among them
    // a name that demangles to text holding quotes, a C name the demangler
    // would read as a type ("f" as "float"), and text that is no name at all.
    const char* const names[] { "_ZN4juce6StringC2ENS_16CharPointer_UTF8E", "_Zli2_xPKc", "main", "f",
                                "_Znotmangled", "<unknown>" };
    juce::String trace;
    for (int i = 0; i < (int) std::size (names); ++i)
        trace << juce::String::toHexString ((juce::uint32) (0x4010a0 + 16 * i)) << " " << names[i] << "\n";

    CrashSnapshot snapshot;
    CrashSnapshot::store (snapshot.pluginVersion, "0.1.7");
    CrashSnapshot::store (snapshot.hostName, "VST3");
    snapshot.breadcrumbs.add ("Preset loaded: _ZN4juce6StringC2Ev", 34);
    // The snapshot has to be given its output path before write can succeed.
    ASSERT_TRUE (snapshot.setReportFile (applicationData.reportFile()));
    ASSERT_TRUE (CrashReportFile::write (snapshot, "ACCESS_VIOLATION", trace.toRawUTF8(), 1769609045123));
    const auto written = applicationData.reportFile().loadFileAsString();

    const auto sent = loadOnce();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].body, written);
    EXPECT_TRUE (StrictJson::isValid (sent[0].body.toStdString())) << sent[0].body;
    EXPECT_EQ (juce::JSON::parse (sent[0].body)["stackTrace"].toString(), trace);
}

// Every test gets a fresh folder, a clock, a server that answers 200, and a reporter that is not
// yet installed.
struct PageErrorReports : ::testing::Test
{
    TemporaryApplicationData applicationData;
    ManualClock clock;
    LoopbackHttpServer server { 200 };
    CrashReporter reporter { servicesFor (server.baseUrl(), clock) };

    juce::StringArray sentMessages()
    {
        // Waiting first means every upload has reached the server. The messages come in arrival
        // order, which sentMessages does not sort.
        reporter.waitForUploads();
        juce::StringArray messages;
        for (const auto& request : server.requests())
            messages.add (juce::JSON::parse (request.body)["errorMessage"].toString());
        return messages;
    }
};

// Before install, an error is neither sent nor recorded.
TEST_F (PageErrorReports, NothingIsSentBeforeInstall)
{
    reporter.reportError ("early", "stack", "agent");
    EXPECT_TRUE (sentMessages().isEmpty());
    EXPECT_EQ (reporter.getNumRecentErrors(), 0u);
}

// A message is sent only if at least 5000 ms have passed since it was last sent: "a" at 4999 is
// dropped, "b" at 5000 goes, and "c" at 5000 goes because the drop at 4999 did not count.
// Different messages never block one another.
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
        // Each case starts 100000 ms past the current time, so entries from earlier cases are
        // outside the window.
        const auto start = clock.now->load() + 100000;
        const auto before = sentMessages().size();
        for (const auto& step : c.steps)
        {
            *clock.now = start + step.atMs;
            reporter.reportError (step.message, {}, {});
        }
        // Uploads run side by side: their order at the service is not fixed.
        auto sent = sentMessages();
        // Messages from earlier cases are dropped, leaving only this case's.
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
    // Errors now go to a refusing URL, so uploads fail quickly while entries are counted.
    reporter.setServicesForTesting (servicesFor (LoopbackHttpServer::refusingBaseUrl(), clock));
    const auto start = clock.now->load();
    for (int i = 0; i < 100; ++i)
        reporter.reportError ("old " + juce::String (i), {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 100u);

    // A hundred entries are never cleaned, however old.
    *clock.now = start + 100000;
    // "old 0" repeated 100000 ms later is sent again and its entry refreshed, but the count stays
    // 100 because no new entry is made.
    reporter.reportError ("old 0", {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 100u);

    *clock.now = start + 1;
    reporter.reportError ("one millisecond later", {}, {});
    EXPECT_EQ (reporter.getNumRecentErrors(), 101u);

    // 60001 ms after the first hundred, 60000 ms after the 101st: only the
    // entries more than 60000 ms old go ("old 0" was refreshed at +100000).
    *clock.now = start + 60001;
    reporter.reportError ("new", {}, {});
    // At +60001, with 101 entries, old 1 to old 99 are 60001 ms old and go. "old 0" (refreshed at
    // +100000) and the +1 entry (60000 ms old) stay, and "new" is added: 101 - 99 + 1 = 3.
    EXPECT_EQ (reporter.getNumRecentErrors(), 3u);
    // The refused uploads are drained before the fixture is torn down.
    reporter.waitForUploads();
}

// Checks the error report's keys, their order, and values: an empty user agent is left out, all
// line breaks are CR LF, and control characters, newlines and quotes survive the JSON round trip.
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
        // The wait above ensures the last request is this iteration's report.
        const auto body = server.requests().back().body;
        ASSERT_TRUE (StrictJson::isValid (body.toStdString())) << body;
        EXPECT_EQ (body.replace ("\r\n", "").indexOfChar ('\n'), -1) << "line breaks are CR LF";

        const auto report = juce::JSON::parse (body);
        juce::StringArray keys;
        // Keys are compared in the order the parser lists them, so the expected list fixes their
        // order in the body as well.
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
        // crashTimestamp has to parse as ISO 8601 to a time after the epoch.
        EXPECT_TRUE (juce::Time::fromISO8601 (report["crashTimestamp"].toString()).toMilliseconds() > 0);
    }
}

} // namespace
