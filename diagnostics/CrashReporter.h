#pragma once

#include "diagnostics/CrashReportFile.h"
#include "diagnostics/ReportUploader.h"
#include "platform/FatalSignals.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace Vorq
{

// The module's crash reporter, shared by every plug-in instance of the module.
//
// Threads: install runs on whichever thread builds the first processor (a lock
// makes concurrent first installs safe); setHostInfo, addBreadcrumb and
// reportError run on the message thread; uploads run on threads of their own
// that the reporter cancels and joins before it goes; the fault handler runs
// on the faulting thread of a dying process and reads only the fixed buffers
// of the crash snapshot (no lock, no allocation, async-signal-safe writes).
class CrashReporter
{
public:
    // What tests replace: the report service's address, the clock of the
    // page-error de-duplication (empty: the system clock) and the upload's
    // connection time-out. The report folder follows the platform's
    // application-data folder.
    struct Services
    {
        juce::String serviceBaseUrl { VORQ_SERVICE_BASE_URL };
        std::function<juce::int64()> currentTimeMillis { [] { return juce::Time::currentTimeMillis(); } };
        int connectionTimeoutMs = 30000;
    };

    static constexpr int maxBreadcrumbs = 50;

    CrashReporter();
    explicit CrashReporter (Services services);
    ~CrashReporter();

    // The module's one reporter, built on first use, destroyed at unload.
    static CrashReporter& getInstance();

    // Once per reporter: records the version, build date and operating system,
    // takes over fatal-fault handling for the process (once per module) and
    // sends a crash report left behind by an earlier load as it was written:
    // the service reads the stack trace's names as the system gave them.
    void install (const juce::String& pluginVersion, const juce::String& buildDate);
    bool isInstalled() const noexcept { return installed.load(); }

    void setHostInfo (juce::String hostName, juce::String hostVersion);
    void addBreadcrumb (const juce::String& line);
    juce::StringArray getBreadcrumbs() const;

    // A page error: dropped when the same message was accepted less than 5 s
    // ago, otherwise sent at once on an upload thread.
    void reportError (const juce::String& message, const juce::String& stackTrace, const juce::String& userAgent);

    // Blocking POST of a report to the service; true on a 2xx answer.
    bool sendReport (const juce::String& reportText);

    static juce::File getCrashReportFile();
    static juce::String exceptionCodeToString (juce::uint32 code);
    static juce::String escapeJsonString (const juce::String& text);
    static juce::String osVersionFromName (const juce::String& osName);

    // Fault handler and its steps; async-signal-safe.
    static void unhandledFault (const Platform::FatalFault& fault) noexcept;
    static void captureStackTrace (const Platform::FatalFault& fault, char* text, std::size_t capacity) noexcept;
    static bool writeCrashReport (const char* exceptionName, const char* stackTrace) noexcept;

    // For tests.
    void setServicesForTesting (Services services);
    void waitForUploads();
    std::size_t getNumRecentErrors() const;

private:
    Services currentServices() const;
    // Claims the report left behind and abandoned claims of other loads, and
    // sends them on one upload thread.
    void uploadPendingReports (const juce::File& reportFile);

    std::atomic<bool> installed { false };
    juce::String pluginVersion, buildDate, osName, osVersion;
    juce::String hostName, hostVersion;
    juce::String serviceBaseUrl;
    juce::StringArray breadcrumbs;
    juce::CriticalSection breadcrumbLock;
    std::map<juce::int64, juce::int64> recentErrors;
    juce::CriticalSection recentErrorsLock;

    std::mutex installLock;
    mutable std::mutex hostInfoLock;
    mutable std::mutex servicesLock;
    std::function<juce::int64()> clock;
    int connectionTimeoutMs = 30000;

    CrashSnapshot snapshot;
    // Last, so it goes first: its threads use the members above.
    ReportUploader uploader;

    JUCE_DECLARE_NON_COPYABLE (CrashReporter)
};

} // namespace Vorq
