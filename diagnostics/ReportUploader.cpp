#include "diagnostics/ReportUploader.h"

namespace Vorq
{

ReportUploader::ReportUploader()
{
    // JUCE's HTTP layer keeps function-local statics that a cancel at our
    // destruction still uses. Making one request object here builds them
    // first, so they are destroyed after us (statics die in reverse order).
    juce::WebInputStream warmUp (juce::URL ("http://127.0.0.1/"), false);
}

ReportUploader::~ReportUploader()
{
    shutdown();
}

bool ReportUploader::post (const juce::String& address, const juce::String& text, int connectionTimeoutMs)
{
    // The request as juce::URL::createInputStream would make it (parameters in
    // the address, the text as the body, "POST"), built by hand so that it can
    // be cancelled from another thread.
    juce::WebInputStream request (juce::URL (address).withPOSTData (text), false);
    request.withExtraHeaders ("Content-Type: application/json\r\n");
    request.withConnectionTimeout (connectionTimeoutMs);
    request.withCustomRequestCommand ("POST");
    request.withNumRedirectsToFollow (5);

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping)
            return false;
        requests.push_back (&request);
    }

    bool delivered = false;
    if (request.connect (nullptr) && ! request.isError())
    {
        char sink[1024];
        while (! request.isExhausted() && request.read (sink, (int) sizeof (sink)) > 0)
        {
        }
        const int status = request.getStatusCode();
        delivered = status >= 200 && status <= 299;
    }

    const std::lock_guard<std::mutex> guard (lock);
    requests.remove (&request);
    return delivered && ! stopping;
}

void ReportUploader::launch (std::function<void()> job)
{
    std::unique_lock<std::mutex> guard (lock);
    if (stopping)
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
        stopping = true;
        for (auto* request : requests)
            request->cancel();
        running.splice (running.end(), jobs);
    }
    // Outside the lock: the jobs take it on their way out.
    for (auto& job : running)
        job.thread.join();
}

} // namespace Vorq
