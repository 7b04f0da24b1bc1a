/*
 * Gathers plug-in, system and host details for crash reports and sends them to the report service.
 * install fills the CrashSnapshot's fixed buffers, points installedReporter at this reporter,
 * registers unhandledFault with the platform and hands reports left by earlier loads to the
 * uploader; setHostInfo and addBreadcrumb keep the snapshot current. On a fatal fault,
 * unhandledFault moves writerState from idle to writing, names the exception, captures the stack
 * into a static buffer and writes the file through CrashReportFile::write. reportError turns page
 * errors into JSON and sends them at once unless the same message was recently accepted.
 */
#include "diagnostics/CrashReporter.h"

#include "diagnostics/PendingReports.h"
#include "platform/Platform.h"
#include "text/JsonEscapes.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <unistd.h>

namespace Vorq
{
namespace
{
    // Module-wide, read by the fault handler: the reporter whose snapshot a
    // crash is written from, and the one-shot state of the report writer.
    std::atomic<CrashReporter*> installedReporter { nullptr };

    // The state only moves idle, writing, written and never returns to idle, so one module load
    // writes at most one report.
    enum WriterState : int { idle, writing, written };
    std::atomic<int> writerState { idle };

    // How long an accepted page-error message blocks the same message again.
    constexpr juce::int64 duplicateWindowMs = 5000;
    // Age past which remembered messages are dropped when the map is pruned.
    constexpr juce::int64 staleErrorMs = 60000;
    // Pruning runs only when the map grows past this size.
    constexpr std::size_t maxRecentErrors = 100;
    // The captured stack is cut off after this many frames.
    constexpr int maxStackFrames = 64;

    // Storage of the one report the handler writes (never on the alternate stack).
    char stackTraceText[64 * 1024];

    // An empty clock is replaced by the system clock, so clock can always be called.
    std::function<juce::int64()> orSystemClock (std::function<juce::int64()> clock)
    {
        if (clock)
            return clock;
        return [] { return juce::Time::currentTimeMillis(); };
    }

    // Reads the clock through clock_gettime, which POSIX lists as async-signal-safe. Example:
    // tv_sec 2 and tv_nsec 345678901 give 2345.
    std::int64_t wallClockMillis() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_REALTIME, &now);
        return (std::int64_t) now.tv_sec * 1000 + now.tv_nsec / 1000000;
    }

    // Another thread is writing the report: give it a moment before this
    // thread's fault ends the process.
    void waitForOtherWriter() noexcept
    {
        // Waits at most 200 pauses of 10 ms, 2 s in all, and stops as soon as the state leaves
        // writing.
        const timespec pause { 0, 10 * 1000 * 1000 };
        for (int i = 0; i < 200 && writerState.load() == writing; ++i)
            nanosleep (&pause, nullptr);
    }
} // namespace

CrashReporter::CrashReporter() : CrashReporter (Services {}) {}

CrashReporter::CrashReporter (Services services)
    : serviceBaseUrl (std::move (services.serviceBaseUrl)),
      clock (orSystemClock (std::move (services.currentTimeMillis))),
      connectionTimeoutMs (services.connectionTimeoutMs)
{
}

// The uploader is shut down first because its tasks call sendReport and read members.
// installedReporter is cleared only when it points at this reporter; afterwards the fault handler
// finds no reporter and returns at once.
CrashReporter::~CrashReporter()
{
    uploader.shutdown();
    auto* self = this;
    installedReporter.compare_exchange_strong (self, nullptr);
}

CrashReporter& CrashReporter::getInstance()
{
    // A function-local static: built once on first call, even with concurrent callers.
    static CrashReporter instance;
    return instance;
}

void CrashReporter::install (const juce::String& version, const juce::String& date)
{
    // The lock with the installed flag makes every call after the first return at once; installed
    // is set only after the fault handler is registered.
    const std::lock_guard<std::mutex> guard (installLock);
    if (installed.load())
        return;

    pluginVersion = version;
    buildDate = date;
    osName = juce::SystemStats::getOperatingSystemName();
    osVersion = osVersionFromName (osName);

    // The snapshot is filled before installedReporter is published below, so a handler that finds
    // the reporter also finds its fields. The UTC offset is taken now because the handler cannot
    // ask for local time.
    CrashSnapshot::store (snapshot.pluginVersion, pluginVersion);
    CrashSnapshot::store (snapshot.buildDate, buildDate);
    CrashSnapshot::store (snapshot.osName, osName);
    CrashSnapshot::store (snapshot.osVersion, osVersion);
    snapshot.utcOffsetSeconds = juce::Time::getCurrentTime().getUTCOffsetSeconds();

    // Without an application-data folder the report would land in the host's
    // working folder: then a crash writes nothing.
    const auto reportFile = getCrashReportFile();
    // Without this call reportPath stays empty and CrashReportFile::write refuses to write.
    if (Platform::getUserApplicationDataFolder() != juce::File())
        snapshot.setReportFile (reportFile);

    CrashReporter* none = nullptr;
    // Only the first reporter of the module takes the slot; the exchange leaves a reporter already
    // there in place.
    installedReporter.compare_exchange_strong (none, this);
    Platform::installFatalFaultHandler (&CrashReporter::unhandledFault);
    installed = true;

    uploadPendingReports (reportFile);
}

void CrashReporter::uploadPendingReports (const juce::File& reportFile)
{
    // Temporaries abandoned by earlier loads are removed and leftover reports claimed before
    // anything is sent.
    PendingReports::removeAbandonedTemporaries (reportFile);
    auto claimed = PendingReports::claim (reportFile);
    if (claimed.empty())
        return;

    // One upload task sends every claim in turn; the capture of this relies on the destructor
    // shutting the uploader down before the members go.
    uploader.launch ([this, reportFile, claimed = std::move (claimed)]
    {
        for (const auto& claim : claimed)
        {
            // An empty report is removed without sending; a failed read or send releases the
            // claim, leaving the report for a later load.
            const auto text = PendingReports::read (claim);
            // Only what was read as a report is ever removed, never a folder.
            if (text && (text->isEmpty() || sendReport (*text)))
                unlink (claim.getFullPathName().toRawUTF8());
            else
                PendingReports::release (claim, reportFile);
        }
    });
}

void CrashReporter::setHostInfo (juce::String newHostName, juce::String newHostVersion)
{
    // The same lock guards the copy in reportError, so the name and version are always read as a
    // pair.
    const std::lock_guard<std::mutex> guard (hostInfoLock);
    hostName = std::move (newHostName);
    hostVersion = std::move (newHostVersion);
    CrashSnapshot::store (snapshot.hostName, hostName);
    CrashSnapshot::store (snapshot.hostVersion, hostVersion);
}

void CrashReporter::addBreadcrumb (const juce::String& line)
{
    const juce::ScopedLock guard (breadcrumbLock);
    // Keeps the newest 50: adding the 51st line removes the oldest at index 0. The snapshot's ring
    // gets the UTF-8 bytes without their terminator.
    breadcrumbs.add (line);
    while (breadcrumbs.size() > maxBreadcrumbs)
        breadcrumbs.remove (0);

    const auto utf8 = line.toUTF8();
    snapshot.breadcrumbs.add (utf8.getAddress(), utf8.sizeInBytes() - 1);
}

juce::StringArray CrashReporter::getBreadcrumbs() const
{
    const juce::ScopedLock guard (breadcrumbLock);
    return breadcrumbs;
}

void CrashReporter::reportError (const juce::String& message, const juce::String& stackTrace,
                                 const juce::String& userAgent)
{
    // Page errors before install are dropped, not queued.
    if (! installed.load())
        return;

    // Messages are matched by their 64-bit hash. Example: a message accepted at t = 1000 is
    // dropped at 5999 (4999 < 5000) and accepted again at 6000. A drop leaves the stored time
    // alone, so repeats do not stretch the window.
    const auto key = message.hashCode64();
    const auto now = currentServices().currentTimeMillis();
    {
        const juce::ScopedLock guard (recentErrorsLock);
        if (const auto found = recentErrors.find (key);
            found != recentErrors.end() && now - found->second < duplicateWindowMs)
            return;
        recentErrors[key] = now;
        // Pruning removes only entries older than 60 s, so when all are recent the map may stay
        // above 100 entries.
        if (recentErrors.size() > maxRecentErrors)
            std::erase_if (recentErrors, [now] (const auto& entry) { return now - entry.second > staleErrorMs; });
    }

    juce::String host, hostVer;
    {
        const std::lock_guard<std::mutex> guard (hostInfoLock);
        host = hostName;
        hostVer = hostVersion;
    }

    auto* report = new juce::DynamicObject();
    // The var takes ownership of the object, which lives as long as reportObject.
    const juce::var reportObject (report);
    report->setProperty ("pluginVersion", pluginVersion);
    report->setProperty ("buildDate", buildDate);
    report->setProperty ("osName", osName);
    report->setProperty ("osVersion", osVersion);
    report->setProperty ("hostName", host);
    report->setProperty ("hostVersion", hostVer);
    report->setProperty ("exceptionType", "JS_ERROR");
    report->setProperty ("errorMessage", message);
    report->setProperty ("stackTrace", stackTrace);
    if (userAgent.isNotEmpty())
        report->setProperty ("userAgent", userAgent);

    juce::Array<juce::var> lines;
    for (const auto& line : getBreadcrumbs())
        lines.add (line);
    report->setProperty ("breadcrumbs", lines);
    // toISO8601 (true) gives the same layout that CrashReportFile::formatTimestamp writes into
    // crash reports.
    report->setProperty ("crashTimestamp", juce::Time::getCurrentTime().toISO8601 (true));

    // The JSON is built on the calling thread; the upload task gets only the finished text.
    uploader.launch ([this, text = juce::JSON::toString (reportObject)]
    {
        sendReport (text);
    });
}

bool CrashReporter::sendReport (const juce::String& reportText)
{
    juce::String address;
    int timeoutMs = 0;
    {
        // Address and time-out are copied under the lock because setServicesForTesting may change
        // them from another thread; the POST itself runs unlocked and blocks.
        const std::lock_guard<std::mutex> guard (servicesLock);
        address = serviceBaseUrl + "/crash-reports";
        timeoutMs = connectionTimeoutMs;
    }
    return uploader.post (address, reportText, timeoutMs);
}

juce::File CrashReporter::getCrashReportFile()
{
    // The file lies at Vorq/crash_report.json under the application-data folder; install checks
    // that folder before using this path.
    return Platform::getUserApplicationDataFolder().getChildFile ("Vorq").getChildFile ("crash_report.json");
}

juce::String CrashReporter::exceptionCodeToString (juce::uint32 code)
{
    // exceptionNameCapacity covers the longest name nameException writes.
    char name[CrashReportFile::exceptionNameCapacity];
    CrashReportFile::nameException (code, name);
    return name;
}

juce::String CrashReporter::escapeJsonString (const juce::String& text)
{
    // Built in one buffer: appending to a juce::String measures the whole
    // string at every step.
    const std::string_view raw (text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::string escaped;
    // Reserves an eighth extra plus 16 bytes for escapes: 800 input bytes reserve 916. More
    // escapes only make the string grow.
    escaped.reserve (raw.size() + raw.size() / 8 + 16);
    appendJsonEscaped (escaped, raw);
    return juce::String::fromUTF8 (escaped.data(), (int) escaped.size());
}

juce::String CrashReporter::osVersionFromName (const juce::String& name)
{
    // The check is case-sensitive but the search is not. Example: "Windows 10" gives "10", since 8
    // is the length of "Windows "; a name without "Windows" gives an empty string.
    if (! name.contains ("Windows"))
        return {};
    const auto start = name.indexOfIgnoreCase ("Windows ");
    return start < 0 ? juce::String() : name.substring (start + 8);
}

void CrashReporter::unhandledFault (const Platform::FatalFault& fault) noexcept
{
    // Faults before install, or after the reporter is gone, write nothing.
    if (installedReporter.load() == nullptr)
        return;

    // At most one report per module load, and a fault on a second thread does
    // not write over the first: it waits for it instead.
    int expected = idle;
    // A fault after the report is written also fails the exchange; waitForOtherWriter then returns
    // at once since the state is no longer writing.
    if (! writerState.compare_exchange_strong (expected, writing))
    {
        waitForOtherWriter();
        return;
    }

    char name[CrashReportFile::exceptionNameCapacity];
    CrashReportFile::nameException (fault.exceptionCode, name);
    // The 64 KiB text goes to the static buffer, not the handler's stack.
    captureStackTrace (fault, stackTraceText, sizeof (stackTraceText));
    writeCrashReport (name, stackTraceText);
    // Set whether or not the write succeeded, so no second attempt is made.
    writerState = written;
}

void CrashReporter::captureStackTrace (const Platform::FatalFault& fault, char* text, std::size_t capacity) noexcept
{
    std::uintptr_t frames[maxStackFrames];
    // Each line is the frame's address in lower-case hex, a space, its symbol name and a line
    // feed.
    const int count = Platform::captureStackFrames (fault, frames, maxStackFrames);

    std::size_t used = 0;
    const auto append = [&] (const char* part, std::size_t length)
    {
        const auto room = capacity - 1 - used;
        const auto taken = length < room ? length : room;
        std::memcpy (text + used, part, taken);
        used += taken;
    };

    for (int i = 0; i < count; ++i)
    {
        char address[17];
        std::size_t digits = 0;
        // The digits == 0 test makes address 0 print as "0"; a 64-bit address needs at most 16
        // digits, so line holds them plus the space.
        for (auto value = frames[i]; digits == 0 || value != 0; value >>= 4)
            address[digits++] = lowerHexDigit ((unsigned) (value & 0xfu));
        char line[18];
        for (std::size_t d = 0; d < digits; ++d)
            line[d] = address[digits - 1 - d];
        line[digits] = ' ';

        // Outer frames hold return addresses, which may already lie past the
        // end of the calling function: look the call itself up.
        const auto lookUp = i == 0 ? frames[i] : frames[i] - 1;
        const char* symbol = Platform::findSymbolName (lookUp);
        if (symbol == nullptr)
            symbol = "<unknown>";

        const auto symbolLength = std::strlen (symbol);
        // The whole line, its line feed and the terminator must fit, so frames stop before a line
        // would be cut. Example: with capacity 20 and used 0, address "7f" and symbol "main" give
        // 8 < 20 and append "7f main\n".
        if (used + digits + 2 + symbolLength >= capacity)
            break;
        append (line, digits + 1);
        append (symbol, symbolLength);
        append ("\n", 1);
    }
    // No frames gives an empty string; capacity must be at least 1.
    text[used] = '\0';
}

bool CrashReporter::writeCrashReport (const char* exceptionName, const char* stackTrace) noexcept
{
    // The snapshot comes from the installed reporter, not from any particular instance.
    const auto* reporter = installedReporter.load();
    if (reporter == nullptr)
        return false;
    // The timestamp comes from the real-time clock, not from the test clock of Services.
    return CrashReportFile::write (reporter->snapshot, exceptionName, stackTrace, wallClockMillis());
}

void CrashReporter::setServicesForTesting (Services services)
{
    // Same lock as sendReport and currentServices, so readers never see half of a change.
    const std::lock_guard<std::mutex> guard (servicesLock);
    serviceBaseUrl = std::move (services.serviceBaseUrl);
    clock = orSystemClock (std::move (services.currentTimeMillis));
    connectionTimeoutMs = services.connectionTimeoutMs;
}

CrashReporter::Services CrashReporter::currentServices() const
{
    const std::lock_guard<std::mutex> guard (servicesLock);
    // Returns copies, so callers use them without holding the lock.
    return { serviceBaseUrl, clock, connectionTimeoutMs };
}

void CrashReporter::waitForUploads()
{
    uploader.waitForAll();
}

std::size_t CrashReporter::getNumRecentErrors() const
{
    const juce::ScopedLock guard (recentErrorsLock);
    return recentErrors.size();
}

} // namespace Vorq
