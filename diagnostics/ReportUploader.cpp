#include "diagnostics/ReportUploader.h"

#include <curl/curl.h>

#include <atomic>

namespace Vorq
{

// One request's libcurl handles and its cancel flag. shutdown() sets the flag
// and wakes the request's wait; both happen under the uploader's lock, while
// the request is registered, so the handles are alive.
struct ReportUploader::Request
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::atomic<bool> cancelled { false };

    Request() : multi (curl_multi_init()), easy (curl_easy_init()) {}

    ~Request()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        curl_slist_free_all (headers);
    }

    // The request as juce::URL::createInputStream would send it: POST of the
    // text with the JSON content type, at most 5 redirects, the connection
    // time-out; a transfer stalled for as long as that time-out fails.
    bool prepare (const juce::String& address, const juce::String& text, int connectionTimeoutMs)
    {
        if (multi == nullptr || easy == nullptr)
            return false;
        headers = curl_slist_append (headers, "Content-Type: application/json");
        // No "Expect: 100-continue" wait before the body.
        headers = curl_slist_append (headers, "Expect:");
        const auto body = text.toUTF8();
        const long stallSeconds = std::max (1L, ((long) connectionTimeoutMs + 999) / 1000);
        const auto* version = curl_version_info (CURLVERSION_NOW);
        const juce::String userAgent = juce::String ("curl/") + (version != nullptr ? version->version : "");
        return headers != nullptr
            && curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_POST, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) (body.sizeInBytes() - 1)) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, body.getAddress()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &discardBody) == CURLE_OK
            && curl_multi_add_handle (multi, easy) == CURLM_OK;
    }

    // Runs the transfer to its end; true on a 2xx answer. A cancel ends the
    // wait at once and fails the request.
    bool perform()
    {
        int running = 1;
        while (! cancelled.load())
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK || running == 0)
                break;
            if (curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                return false;
        }
        if (cancelled.load() || running != 0)
            return false;

        int left = 0;
        while (const auto* message = curl_multi_info_read (multi, &left))
        {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy || message->data.result != CURLE_OK)
                continue;
            long status = 0;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
            return status >= 200 && status <= 299;
        }
        return false;
    }

    void cancel()
    {
        cancelled = true;
        curl_multi_wakeup (multi);
    }

    static size_t discardBody (char*, size_t size, size_t count, void*) { return size * count; }
};

ReportUploader::ReportUploader()
{
    curl_global_init (CURL_GLOBAL_DEFAULT);
}

ReportUploader::~ReportUploader()
{
    shutdown();
    curl_global_cleanup();
}

bool ReportUploader::post (const juce::String& address, const juce::String& text, int connectionTimeoutMs)
{
    Request request;
    if (! request.prepare (address, text, connectionTimeoutMs))
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping)
            return false;
        requests.push_back (&request);
    }

    const bool delivered = request.perform();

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
