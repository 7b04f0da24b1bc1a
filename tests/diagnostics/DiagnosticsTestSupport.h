#pragma once

#include "LoopbackHttpServer.h"
#include "StrictJson.h"

#include "diagnostics/CrashReporter.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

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

    // Reports claimed by uploads: "crash_report.<pid>-<random>.sending.json".
    juce::Array<juce::File> claims() const
    {
        return reportFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "crash_report.*.sending.json");
    }
};

// Waits until the service has received that many requests.
inline void waitForRequests (const LoopbackHttpServer& server, std::size_t count)
{
    while (server.requests().size() < count)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Runs work on a thread of its own and tells whether it finished within the
// bound. When it did not, unstick() is called until it does, so a test of a
// hang fails instead of hanging.
inline bool finishesWithin (std::chrono::milliseconds bound, const std::function<void()>& work,
                            const std::function<void()>& unstick)
{
    std::promise<void> finished;
    auto done = finished.get_future();
    std::thread worker ([&] { work(); finished.set_value(); });
    const bool inTime = done.wait_for (bound) == std::future_status::ready;
    while (done.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
        unstick();
    worker.join();
    return inTime;
}

inline CrashReporter::Services servicesFor (const juce::String& baseUrl, const ManualClock& clock, int timeoutMs = 5000)
{
    return { baseUrl, clock.function(), timeoutMs };
}

} // namespace Vorq::DiagnosticsTest
