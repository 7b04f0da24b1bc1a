#include "platform/HostLookup.h"

#include "DeadNameServer.h"
#include "OwnProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

namespace
{

using namespace Vorq;
using namespace std::chrono_literals;

bool contains (const std::vector<std::string>& addresses, const std::string& address)
{
    return std::find (addresses.begin(), addresses.end(), address) != addresses.end();
}

TEST (HostLookup, FindsWhatTheResolverKnowsAndRefusesWhatIsNoHostName)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> expected;   // empty: nothing found
    };
    const Case cases[] {
        { "127.0.0.1", { "127.0.0.1" } },
        { "::1", { "::1" } },
        // Every system's hosts file names it.
        { "localhost", { "127.0.0.1" } },
        // The resolver would read these as 127.0.0.1 (what follows a space is
        // ignored) or as an option of the lookup program.
        { "127.0.0.1 evil.example", {} },
        { "-s", {} },
        { "--", {} },
        { "", {} },
        { ".localhost", {} },
        { "local..host", {} },
        { "local/host", {} },
        { std::string (64, 'a') + ".example", {} },
        { std::string (63, 'a') + "." + std::string (63, 'b') + "." + std::string (63, 'c') + "." + std::string (63, 'd'), {} },
    };
    const Platform::StopSignal neverStopped;
    for (const auto& c : cases)
    {
        const auto found = Platform::lookUpHostAddresses (c.name, 10s, neverStopped);
        if (c.expected.empty())
        {
            EXPECT_TRUE (found.empty()) << c.name << " gave " << found.front();
        }
        for (const auto& address : c.expected)
            EXPECT_TRUE (contains (found, address)) << c.name;
    }
    EXPECT_TRUE (VorqTest::childrenOfThisProcess().empty());
}

// A lookup that the resolver never answers ends as soon as it is stopped or
// its time-out passes, and leaves no process behind. The stop's flag is looked
// at only once an hour here, and the stop comes once the lookup sleeps in a
// poll that nothing else would end for minutes.
TEST (HostLookup, ALookupTheResolverNeverAnswersEndsAtOnceWhenStoppedOrTimedOut)
{
    struct Case
    {
        const char* what;
        std::chrono::milliseconds timeout;
        bool stopped;
    };
    const Case cases[] {
        { "stopped", 120s, true },
        { "timed out", 300ms, false },
    };

    juce::String whyNot;
    const bool ran = withDeadNameServer ([&] (DeadNameServer& server)
    {
        for (const auto& c : cases)
        {
            const std::string name = "reports.vorq-test.example";
            Platform::StopSignal stop (1h);
            std::atomic<int> lookupThread { 0 };
            auto lookup = std::async (std::launch::async, [&]
            {
                lookupThread = VorqTest::currentThreadId();
                return Platform::lookUpHostAddresses (name, c.timeout, stop);
            });

            // The query on the wire: the lookup is in flight.
            EXPECT_EQ (server.waitForQuery (20s), juce::String (name)) << c.what;
            if (c.stopped)
            {
                EXPECT_TRUE (VorqTest::threadComesToALongPoll (lookupThread, 20s)) << c.what;
                stop.raise();
            }

            // The dead resolver would hold it for minutes; the bound leaves a loaded machine room.
            EXPECT_EQ (lookup.wait_for (5s), std::future_status::ready) << c.what;
            while (lookup.wait_for (10ms) != std::future_status::ready)
                server.answerNoSuchName();
            EXPECT_TRUE (lookup.get().empty()) << c.what;
            EXPECT_TRUE (VorqTest::childrenOfThisProcess().empty()) << c.what;
        }
    }, whyNot);
    if (! ran)
        GTEST_SKIP() << "no resolver that never answers here: " << whyNot;
}

} // namespace
