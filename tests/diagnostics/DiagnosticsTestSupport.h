#pragma once

#include "LoopbackHttpServer.h"
#include "StrictJson.h"

#include "diagnostics/CrashReporter.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace Vorq::DiagnosticsTest
{

// A clock the test moves by hand.
struct ManualClock
{
    std::shared_ptr<std::atomic<juce::int64>> now = std::make_shared<std::atomic<juce::int64>> (1000000);

    std::function<juce::int64()> function() const
    {
        return [time = now] { return time->load(); };
    }
};

// The application-data folder moved to a fresh temporary folder for one test.
struct TemporaryApplicationData
{
    juce::File previous = Platform::getUserApplicationDataFolder();
    juce::TemporaryFile folder;

    TemporaryApplicationData()
    {
        folder.getFile().createDirectory();
        Platform::setUserApplicationDataFolderForTesting (folder.getFile());
    }

    ~TemporaryApplicationData()
    {
        Platform::setUserApplicationDataFolderForTesting (previous);
        folder.getFile().deleteRecursively();
    }

    juce::File reportFile() const { return CrashReporter::getCrashReportFile(); }

    void leavePendingReport (const juce::String& text) const
    {
        reportFile().getParentDirectory().createDirectory();
        reportFile().replaceWithText (text);
    }
};

inline CrashReporter::Services servicesFor (const juce::String& baseUrl, const ManualClock& clock, int timeoutMs = 5000)
{
    return { baseUrl, clock.function(), timeoutMs };
}

} // namespace Vorq::DiagnosticsTest
