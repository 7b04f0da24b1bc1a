#pragma once

#include "platform/StopSignal.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Vorq
{

// Posts report texts to the report service and runs each upload on its own
// short-lived thread. Unlike detached threads, these never outlive their
// owner: the destructor stops every request in flight, name lookups included,
// and joins every thread, so no upload runs on a destroyed reporter or in an
// unloaded module, and none keeps the unload waiting on the network.
class ReportUploader
{
public:
    ReportUploader();
    ~ReportUploader();

    // Blocking HTTP POST of the text as JSON (ReportPost); true when the
    // service answered 2xx. False at once after shutdown() has begun.
    bool post (const juce::String& address, const juce::String& text, int connectionTimeoutMs);

    // Runs the job on a new thread, unless shutdown() has begun.
    void launch (std::function<void()> job);

    // Waits for every launched job to finish.
    void waitForAll();

    // Refuses new work, stops the requests in flight and joins every thread.
    void shutdown();

private:
    struct Job
    {
        std::thread thread;
        bool finished = false;
    };

    void joinFinished (std::unique_lock<std::mutex>& lock);

    std::mutex lock;
    std::condition_variable jobFinished;
    std::list<Job> jobs;
    // Raised by shutdown() (under the lock, so no job starts after it): ends
    // every lookup and transfer in flight at once.
    Platform::StopSignal stop;

    JUCE_DECLARE_NON_COPYABLE (ReportUploader)
};

} // namespace Vorq
