/*
 * Gives a test host a way in through two exported C functions: one points the page's asset folder
 * at a test archive and installs a report callback with its context, the other redirects the crash
 * reporter to a test server. The editor side asks whether a report callback is installed and
 * forwards JSON text to it.
 */
#include "editor/WindowTestHooks.h"

#include "diagnostics/CrashReporter.h"
#include "editor/FrontEndAssets.h"

#include <atomic>

namespace
{
    std::atomic<VorqWindowTestReport> installedReport { nullptr };
    std::atomic<void*> installedContext { nullptr };
}

void vorqInstallWindowTestHooks (const char* assetFolder, VorqWindowTestReport report, void* context)
{
    if (assetFolder != nullptr)
        Vorq::FrontEndAssets::setAssetFolderForTesting (juce::File (juce::CharPointer_UTF8 (assetFolder)));
    // The context is stored before the callback, so report(), which loads the callback first, sees
    // the matching context once it sees the new callback.
    installedContext.store (context);
    installedReport.store (report);
}

void vorqSetReportServiceForTesting (const char* baseUrl)
{
    Vorq::CrashReporter::Services services;
    // A null address becomes an empty one.
    services.serviceBaseUrl = juce::String (juce::CharPointer_UTF8 (baseUrl != nullptr ? baseUrl : ""));
    services.connectionTimeoutMs = 2000;
    Vorq::CrashReporter::getInstance().setServicesForTesting (std::move (services));
}

namespace Vorq::WindowTestHooks
{

bool isReportInstalled()
{
    return installedReport.load() != nullptr;
}

void report (const juce::String& json)
{
    if (auto* function = installedReport.load())
        function (installedContext.load(), json.toRawUTF8());
}

} // namespace Vorq::WindowTestHooks
