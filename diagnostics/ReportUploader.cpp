#include "diagnostics/ReportUploader.h"

#include "diagnostics/ReportPost.h"

#include <curl/curl.h>

namespace Vorq
{

ReportUploader::ReportUploader()
{
    // Once, before any upload thread: libcurl's own first-use set-up is not
    // safe from several threads at once before 7.84. Never torn down again:
    // other code in the host (another plug-in) may use the same libcurl, and
    // the set-up leaves nothing running.
    curl_global_init (CURL_GLOBAL_DEFAULT);
}

ReportUploader::~ReportUploader()
{
    shutdown();
}

bool ReportUploader::post (const juce::String& address, const juce::String& text, int connectionTimeoutMs)
{
    if (stop.isRaised())
        return false;
    return ReportPost::send (address, text, connectionTimeoutMs, stop) && ! stop.isRaised();
}

void ReportUploader::launch (std::function<void()> job)
{
    std::unique_lock<std::mutex> guard (lock);
    if (stop.isRaised())
        return;
    joinFinished (guard);

    auto& entry = jobs.emplace_back();
    entry.thread = std::thread ([this, &entry, work = std::move (job)]
    {
        work();
        const std::lock_guard<std::mutex> done (lock);
        entry.finished = true;
        jobFinished.notify_all();
    });
}

void ReportUploader::joinFinished (std::unique_lock<std::mutex>&)
{
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        if (it->finished)
        {
            // The thread has released the lock for the last time; joining is immediate.
            it->thread.join();
            it = jobs.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void ReportUploader::waitForAll()
{
    std::unique_lock<std::mutex> guard (lock);
    jobFinished.wait (guard, [this]
    {
        for (const auto& job : jobs)
            if (! job.finished)
                return false;
        return true;
    });
    joinFinished (guard);
}

void ReportUploader::shutdown()
{
    std::list<Job> running;
    {
        const std::lock_guard<std::mutex> guard (lock);
        stop.raise();
        running.splice (running.end(), jobs);
    }
    // Outside the lock: the jobs take it on their way out.
    for (auto& job : running)
        job.thread.join();
}

} // namespace Vorq
