#pragma once

#include <juce_core/juce_core.h>

// A seam for the window tests only: a host that loads the module can point the
// page's asset folder at a test archive and receive what the test page reports.
// Nothing in the plug-in calls these; a host finds the entry point by name in
// the loaded module (dlsym). Without it the browser is configured exactly as
// shipped.
extern "C"
{
    typedef void (*VorqWindowTestReport) (void* context, const char* utf8Json);

    // Call on the message thread before the module's first editor opens.
    // assetFolder may be null (keep the module's own). report may be null (no
    // report function is registered).
    __attribute__ ((visibility ("default")))
    void vorqInstallWindowTestHooks (const char* assetFolder, VorqWindowTestReport report, void* context);

    // Sends the module's page-error and crash reports to baseUrl (a test's
    // loopback server) instead of the report service.
    __attribute__ ((visibility ("default")))
    void vorqSetReportServiceForTesting (const char* baseUrl);
}

namespace Vorq::WindowTestHooks
{
    inline constexpr const char* reportFunctionName = "vorqTestReport";

    // Hands the page's arguments, as JSON text, to the installed report
    // function; false when none is installed.
    bool isReportInstalled();
    void report (const juce::String& json);
}
