/*
 * Tests the reportJsError native, which turns an error object from the page into a report that the
 * module's reporter uploads. The fixture redirects application data to a temporary folder, starts
 * a loopback server that answers 200, builds a processor, and points the shared reporter at that
 * server for each test, then at a refusing port afterwards. Each test calls the native through
 * call() and reads the uploads through sent(), which first waits for uploads so none is missed.
 * Uploads can arrive in any order, so the tests compare messages by sorting or matching, never by
 * position.
 */
#include "DiagnosticsTestSupport.h"

#include "core/VorqAudioProcessorWrapper.h"
#include "editor/NativeFunctionTable.h"
#include "editor/natives/ErrorReportFunctions.h"

#include <limits>

namespace
{

using namespace Vorq;
using namespace Vorq::DiagnosticsTest;

// The module's reporter, installed by the processor, pointed at a loopback
// service; every call moves the clock on so nothing is de-duplicated.
struct ReportJsError : ::testing::Test
{
    // Declared first, so the folder is redirected before the server and processor are built and
    // restored only after both are destroyed.
    TemporaryApplicationData applicationData;
    LoopbackHttpServer server { 200 };
    VorqAudioProcessorWrapper processor;
    // The reporter is a single instance shared by every test, so its services are set in SetUp and
    // reset in TearDown rather than owned by the fixture.
    CrashReporter& reporter = CrashReporter::getInstance();

    void SetUp() override
    {
        // One clock for every test: the reporter's table outlives each of them.
        static std::atomic<juce::int64> now { 1000000 };
        // The lambda can use the static counter without capturing it; successive calls return
        // 1000000, 1010000, 1020000 and so on, across all tests.
        reporter.setServicesForTesting ({ server.baseUrl(), [] { return now.fetch_add (10000); }, 5000 });
    }

    void TearDown() override
    {
        // Waiting before redirecting keeps a late upload from this test off the next test's
        // server; afterwards any stray upload meets a port with no listener.
        reporter.waitForUploads();
        reporter.setServicesForTesting ({ LoopbackHttpServer::refusingBaseUrl(), [] { return juce::Time::currentTimeMillis(); }, 1000 });
    }

    juce::var call (const juce::Array<juce::var>& args) { return reportJsError (processor, args); }

    std::vector<LoopbackHttpServer::Request> sent()
    {
        reporter.waitForUploads();
        return server.requests();
    }

    // The returned var holds the reference-counted object, so the raw new has an owner once the
    // function returns.
    static juce::var errorObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [name, value] : properties)
            object->setProperty (name, value);
        return object;
    }
};

// Exactly one row is named reportJsError and it points at this handler; outside the pro edition it
// is also the last row.
TEST_F (ReportJsError, IsTheErrorReportRowOfTheTable)
{
    int found = 0;
    for (const auto& row : nativeFunctionTable())
        if (juce::String (row.name) == "reportJsError")
        {
            ++found;
            EXPECT_EQ (row.handler, &reportJsError);
        }
    EXPECT_EQ (found, 1);
   #if ! VORQ_EDITION_PRO
    EXPECT_STREQ (nativeFunctionTable().back().name, "reportJsError");
   #endif
}

TEST_F (ReportJsError, ArgumentsThatAreNotAnObjectAreRefused)
{
    // Empty arguments, void, numbers, text and booleans are refused, and so is an object passed
    // only as the second argument: just the first one counts.
    const juce::Array<juce::var> cases[] {
        {}, { juce::var() }, { 42 }, { 1.5 }, { "message" }, { true }, { juce::var(), errorObject ({}) },
    };
    for (const auto& args : cases)
        EXPECT_EQ (call (args), juce::var (false)) << juce::JSON::toString (args, true);
    EXPECT_TRUE (sent().empty());

    // An array is an object to the page and to JUCE: accepted, with every field empty.
    EXPECT_EQ (call ({ juce::var (juce::Array<juce::var> { 1, "two" }) }), juce::var (true));
    const auto requests = sent();
    ASSERT_EQ (requests.size(), 1u);
    const auto report = juce::JSON::parse (requests[0].body);
    EXPECT_EQ (report["errorMessage"].toString(), "");
    EXPECT_EQ (report["stackTrace"].toString(), "");
}

// The location is appended as "\n  at source:line:column" only when a source is given, with a
// missing line or column printed as 0; the two boom cases differ only in line, so both are
// uploaded.
TEST_F (ReportJsError, TheMessageCarriesTheSourceLocation)
{
    struct Case
    {
        juce::var error;
        const char* message;
    };
    const Case cases[] {
        { errorObject ({ { "message", "no source" } }), "no source" },
        { errorObject ({ { "message", "source only" }, { "source", "app.js" } }), "source only\n  at app.js:0:0" },
        { errorObject ({ { "message", "boom" }, { "source", "app.js" }, { "line", 12 }, { "column", 7 } }), "boom\n  at app.js:12:7" },
        { errorObject ({ { "message", "boom" }, { "source", "app.js" }, { "line", 13 }, { "column", 7 } }), "boom\n  at app.js:13:7" },
        { errorObject ({}), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (call ({ c.error }), juce::var (true));

    juce::StringArray messages;
    for (const auto& request : sent())
        messages.add (juce::JSON::parse (request.body)["errorMessage"].toString());
    messages.sort (false);
    juce::StringArray expected;
    for (const auto& c : cases)
        expected.add (c.message);
    expected.sort (false);
    EXPECT_EQ (messages, expected);
}

TEST_F (ReportJsError, HostileValuesStillGiveValidJson)
{
    // 1 << 14 copies of 16 characters make 262144 bytes, exactly the preallocated 1 << 18.
    juce::String huge;
    huge.preallocateBytes (1 << 18);
    for (int i = 0; i < 1 << 14; ++i)
        huge << "0123456789abcdef";
    juce::String controls;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        controls += juce::String::charToString (c);
    juce::Array<juce::var> array { 1, "two" };

    struct Case
    {
        juce::var error;
        juce::String message, stack, userAgent;
    };
    // Numbers and booleans become text (true gives "1"), objects and arrays give empty text, lines
    // and columns clamp to the 64-bit range, truncate toward zero (-3.9 gives -3) and are 0 when
    // NaN or not a number.
    const Case cases[] {
        { errorObject ({ { "message", huge }, { "stack", huge } }), huge, huge, {} },
        { errorObject ({ { "message", controls }, { "stack", controls }, { "userAgent", controls } }), controls, controls, controls },
        { errorObject ({ { "message", 12.5 }, { "stack", true }, { "userAgent", 7 } }), "12.5", "1", "7" },
        { errorObject ({ { "message", errorObject ({ { "a", 1 } }) }, { "stack", array } }), {}, {}, {} },
        { errorObject ({ { "message", "n" }, { "source", "s.js" }, { "line", "x" }, { "column", std::numeric_limits<double>::quiet_NaN() } }), "n\n  at s.js:0:0", {}, {} },
        { errorObject ({ { "message", "n" }, { "source", "s.js" }, { "line", 1e300 }, { "column", -1e300 } }),
          "n\n  at s.js:9223372036854775807:-9223372036854775808", {}, {} },
        { errorObject ({ { "message", "n" }, { "source", "s.js" }, { "line", -3.9 }, { "column", juce::var (juce::int64 (1) << 40) } }),
          "n\n  at s.js:-3:1099511627776", {}, {} },
        // Text JUCE's own number reader overflows an int on (seen under UBSan) holds no number.
        { errorObject ({ { "message", "t" }, { "source", "s.js" }, { "line", "1e9999999999" }, { "column", "42" } }),
          "t\n  at s.js:0:42", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (call ({ c.error }), juce::var (true));

    const auto requests = sent();
    // One upload per case; the inner loop checks every body against strict JSON, then matches the
    // case by its message.
    ASSERT_EQ (requests.size(), std::size (cases));
    for (const auto& c : cases)
    {
        bool matched = false;
        for (const auto& request : requests)
        {
            ASSERT_TRUE (StrictJson::isValid (request.body.toStdString())) << request.body.substring (0, 200);
            const auto report = juce::JSON::parse (request.body);
            if (report["errorMessage"].toString() != c.message)
                continue;
            matched = true;
            EXPECT_EQ (report["stackTrace"].toString(), c.stack);
            EXPECT_EQ (report["userAgent"].toString(), c.userAgent);
            EXPECT_EQ (report.hasProperty ("userAgent"), c.userAgent.isNotEmpty());
        }
        EXPECT_TRUE (matched) << c.message.substring (0, 40);
    }
}

} // namespace
