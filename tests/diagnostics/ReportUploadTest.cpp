#include "DiagnosticsTestSupport.h"

#include "DeadNameServer.h"
#include "OwnProcesses.h"

#include "diagnostics/ProxySetting.h"
#include "diagnostics/ReportPost.h"
#include "diagnostics/ReportUploader.h"

#include <map>
#include <optional>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;
using namespace std::chrono_literals;

// A service whose name the resolver never answers: the uploader leaves at
// once, whether it is stopped while the lookup waits or the connection's
// time-out has ended the upload, and leaves no thread or process behind (a
// lookup thread of libcurl's would go on waiting in libc, detached).
TEST (ReportUpload, ALookupTheResolverNeverAnswersNeitherHoldsNorOutlivesTheUploader)
{
    struct Case
    {
        const char* what;
        int connectionTimeoutMs;
        bool waitForTheTimeOut;
    };
    const Case cases[] {
        { "stopped by the uploader's end", 30000, false },
        { "ended by the connection's time-out", 1000, true },
    };

    juce::String whyNot;
    const bool ran = withDeadNameServer ([&] (DeadNameServer& server)
    {
        for (const auto& c : cases)
        {
            const auto threadsBefore = VorqTest::threadsOfThisProcess();
            auto uploader = std::make_unique<ReportUploader>();
            uploader->launch ([poster = uploader.get(), timeout = c.connectionTimeoutMs]
            {
                poster->post ("http://reports.vorq-test.example/crash-reports", "{}", timeout);
            });
            EXPECT_EQ (server.waitForQuery (20s), "reports.vorq-test.example") << c.what;

            // The resolver would hold the lookup for minutes; the bound leaves a loaded machine room.
            const auto unstick = [&server] { server.answerNoSuchName(); };
            if (c.waitForTheTimeOut)
            {
                EXPECT_TRUE (finishesWithin (5s, [&] { uploader->waitForAll(); }, unstick)) << c.what;
            }
            EXPECT_TRUE (finishesWithin (5s, [&] { uploader.reset(); }, unstick)) << c.what;

            EXPECT_TRUE (VorqTest::threadsComeBackTo (threadsBefore)) << c.what << ": " << VorqTest::threadsOfThisProcess()
                                                                       << " threads, " << threadsBefore << " before";
            EXPECT_TRUE (VorqTest::childrenOfThisProcess().empty()) << c.what;
        }
    }, whyNot);
    if (! ran)
        GTEST_SKIP() << "no resolver that never answers here: " << whyNot;
}

// A stop ends an upload that waits for a silent service's first answer at
// once. The stop's flag is looked at only once an hour here and the
// connection may take as long; the stop comes once the upload sleeps in a
// poll that nothing else would end within the hour.
TEST (ReportUpload, AStopWakesAnUploadWaitingOnASilentServiceAtOnce)
{
    // Takes the connection and reads the start of the TLS handshake, but never answers it.
    const int listener = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ASSERT_EQ (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (listen (listener, 1), 0);
    ASSERT_EQ (getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length), 0);
    const auto url = "https://127.0.0.1:" + juce::String (ntohs (address.sin_port)) + "/crash-reports";

    const auto hour = (int) std::chrono::milliseconds (1h).count();
    Platform::StopSignal stop (1h);
    std::atomic<int> uploadThread { 0 };
    auto upload = std::async (std::launch::async, [&]
    {
        uploadThread = VorqTest::currentThreadId();
        return ReportPost::send (url, "{}", hour, stop);
    });

    pollfd waiting { listener, POLLIN, 0 };
    EXPECT_EQ (poll (&waiting, 1, 20000), 1);
    const int connection = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE (connection, 0);
    EXPECT_TRUE (VorqTest::threadComesToALongPoll (uploadThread, 20s));

    stop.raise();
    // The bound leaves a loaded machine room; a stop not seen at once waits an hour.
    EXPECT_EQ (upload.wait_for (5s), std::future_status::ready);
    // Ends the handshake, so that a test of a hang fails instead of waiting.
    close (listener);
    if (connection >= 0)
        shutdown (connection, SHUT_RDWR);
    EXPECT_FALSE (upload.get());
    if (connection >= 0)
        close (connection);
}

// Names reach their service by the addresses the lookup found, and a
// redirect takes the report on to the address it names, up to 5 times, over
// http or https only.
TEST (ReportUpload, NamesAndRedirectsLeadToTheService)
{
    struct Case
    {
        const char* what;
        int firstStatus;                 // 0: the address names the service itself
        juce::String (*location) (const LoopbackHttpServer& first, const LoopbackHttpServer& service);
        int serviceStatus;
        bool delivered;
        bool serviceGetsTheReport;
        std::size_t firstRequests;
    };
    const auto toService = [] (const LoopbackHttpServer&, const LoopbackHttpServer& service)
    { return service.baseUrl().replace ("127.0.0.1", "localhost") + "/crash-reports"; };
    const auto toItself = [] (const LoopbackHttpServer& first, const LoopbackHttpServer&) { return first.baseUrl() + "/again"; };
    const auto toFtp = [] (const LoopbackHttpServer&, const LoopbackHttpServer&) { return juce::String ("ftp://localhost/crash-reports"); };
    const Case cases[] {
        { "a host name", 0, nullptr, 200, true, true, 0 },
        { "a host name, refusing", 0, nullptr, 500, false, true, 0 },
        { "a redirect to a host name", 307, toService, 204, true, true, 1 },
        { "a redirect loop", 307, toItself, 200, false, false, 6 },
        { "a redirect to another scheme", 302, toFtp, 200, false, false, 1 },
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer first (c.firstStatus != 0 ? c.firstStatus : 500);
        LoopbackHttpServer service (c.serviceStatus);
        if (c.location != nullptr)
            first.answerWithLocation (c.location (first, service));
        const auto address = c.firstStatus != 0 ? first.baseUrl() + "/crash-reports"
                                                : service.baseUrl().replace ("127.0.0.1", "localhost") + "/crash-reports";

        const Platform::StopSignal neverStopped;
        EXPECT_EQ (ReportPost::send (address, "{\"a\": 1}", 5000, neverStopped), c.delivered) << c.what;

        const auto hops = first.requests();
        EXPECT_EQ (hops.size(), c.firstRequests) << c.what;
        for (const auto& hop : hops)
            EXPECT_EQ (hop.body, "{\"a\": 1}") << c.what;
        const auto received = service.requests();
        ASSERT_EQ (received.size(), c.serviceGetsTheReport ? 1u : 0u) << c.what;
        if (! c.serviceGetsTheReport)
            continue;
        EXPECT_EQ (received[0].method, "POST") << c.what;
        EXPECT_EQ (received[0].path, "/crash-reports") << c.what;
        EXPECT_EQ (received[0].body, "{\"a\": 1}") << c.what;
        EXPECT_TRUE (received[0].headerLines.contains ("Host: localhost:" + service.baseUrl().fromLastOccurrenceOf (":", false, false)))
            << c.what << ": " << received[0].headerLines.joinIntoString (" | ");
    }
}

// A redirect never takes the report out of TLS once it is in it; this is the
// check send() makes on every hop, so no https service is needed here.
TEST (ReportUpload, ARedirectFromHttpsIsFollowedOnlyToHttps)
{
    struct Case
    {
        const char* from;
        long status;
        const char* location;
        bool followed;
    };
    const Case cases[] {
        { "https://reports.example/crash-reports", 308, "http://reports.example/crash-reports", false },
        { "https://reports.example/crash-reports", 301, "http://reports.example/crash-reports", false },
        { "https://reports.example/crash-reports", 302, "HTTP://reports.example:443/crash-reports", false },
        { "HTTPS://reports.example/crash-reports", 307, "http://other.example/crash-reports", false },
        { "https://reports.example/crash-reports", 307, "ftp://reports.example/crash-reports", false },
        { "https://reports.example/crash-reports", 307, "https://other.example:8443/crash-reports", true },
        { "https://reports.example/crash-reports", 301, "HTTPS://reports.example/v2/crash-reports", true },
        { "http://reports.example/crash-reports", 308, "https://reports.example/crash-reports", true },
        { "http://reports.example/crash-reports", 302, "http://other.example/crash-reports", true },
        // Not a redirect that takes a POST on.
        { "https://reports.example/crash-reports", 303, "https://reports.example/thanks", false },
        { "https://reports.example/crash-reports", 200, "https://reports.example/crash-reports", false },
        { "https://reports.example/crash-reports", 307, "", false },
    };
    for (const auto& c : cases)
    {
        const auto target = ReportPost::redirectTarget (c.from, c.status, c.location);
        EXPECT_EQ (target.has_value(), c.followed) << c.from << " " << c.status << " to " << c.location;
        if (target)
        {
            EXPECT_EQ (*target, c.location);
        }
    }
}

TEST (ReportUpload, TheProxyIsTheOneTheEnvironmentNamesForTheRequest)
{
    using Environment = std::map<std::string, std::string>;
    struct Case
    {
        const char* scheme;
        const char* host;
        Environment environment;
        const char* proxy;
    };
    const Case cases[] {
        { "http", "example.com", {}, "" },
        { "http", "example.com", { { "http_proxy", "p:1" }, { "https_proxy", "s:2" } }, "p:1" },
        { "https", "example.com", { { "http_proxy", "p:1" }, { "https_proxy", "s:2" } }, "s:2" },
        { "HTTPS", "example.com", { { "HTTPS_PROXY", "S:2" } }, "S:2" },
        { "https", "example.com", { { "https_proxy", "s:2" }, { "HTTPS_PROXY", "S:2" } }, "s:2" },
        // A request's "Proxy:" header reaches CGI programs as HTTP_PROXY.
        { "http", "example.com", { { "HTTP_PROXY", "P:1" } }, "" },
        { "http", "example.com", { { "HTTP_PROXY", "P:1" }, { "ALL_PROXY", "A:3" } }, "A:3" },
        { "https", "example.com", { { "all_proxy", "a:3" }, { "ALL_PROXY", "A:3" } }, "a:3" },
        // Set but empty: no proxy, and the general one does not stand in.
        { "https", "example.com", { { "https_proxy", "" }, { "all_proxy", "a:3" } }, "" },

        { "https", "example.com", { { "https_proxy", "s:2" }, { "no_proxy", "*" } }, "" },
        { "https", "www.Example.COM.", { { "https_proxy", "s:2" }, { "no_proxy", "localhost, .example.com." } }, "" },
        { "https", "example.com", { { "https_proxy", "s:2" }, { "no_proxy", "localhost,example.com" } }, "" },
        { "https", "notexample.com", { { "https_proxy", "s:2" }, { "no_proxy", "example.com" } }, "s:2" },
        { "https", "example.com", { { "https_proxy", "s:2" }, { "no_proxy", "www.example.com" } }, "s:2" },
        { "https", "example.com", { { "https_proxy", "s:2" }, { "no_proxy", "*.example.com" } }, "s:2" },
        { "https", "example.com", { { "https_proxy", "s:2" }, { "NO_PROXY", "example.com" } }, "" },
        // The lower-case list, even empty, is the one read.
        { "https", "example.com", { { "https_proxy", "s:2" }, { "no_proxy", "" }, { "NO_PROXY", "example.com" } }, "s:2" },

        { "http", "192.168.4.5", { { "http_proxy", "p:1" }, { "no_proxy", "10.0.0.1 192.168.0.0/16" } }, "" },
        { "http", "192.169.4.5", { { "http_proxy", "p:1" }, { "no_proxy", "192.168.0.0/16" } }, "p:1" },
        { "http", "192.168.4.5", { { "http_proxy", "p:1" }, { "no_proxy", "192.168.4.6" } }, "p:1" },
        { "http", "[::1]", { { "http_proxy", "p:1" }, { "no_proxy", "::1" } }, "" },
        { "http", "[2001:db8::5]", { { "http_proxy", "p:1" }, { "no_proxy", "2001:db8::/32" } }, "" },
        { "http", "[2001:db9::5]", { { "http_proxy", "p:1" }, { "no_proxy", "2001:db8::/32,192.168.0.0/16" } }, "p:1" },
        // An address is no name in a domain.
        { "http", "10.1.2.3", { { "http_proxy", "p:1" }, { "no_proxy", "2.3" } }, "p:1" },
    };
    for (const auto& c : cases)
    {
        const auto proxy = ProxySetting::forRequest (c.scheme, c.host, [&c] (const char* name) -> const char*
        {
            const auto found = c.environment.find (name);
            return found != c.environment.end() ? found->second.c_str() : nullptr;
        });
        std::string variables;
        for (const auto& [name, value] : c.environment)
            variables += name + "=" + value + " ";
        EXPECT_EQ (proxy, c.proxy) << c.scheme << "://" << c.host << " with " << variables;
    }
}

} // namespace
