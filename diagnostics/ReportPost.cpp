/*
 * POSTs a JSON body with libcurl to an http or https address, looking up every host itself first
 * and following redirects by hand. send loops over request, which parses the address and takes the
 * proxy from ProxySetting. request then resolves the hosts libcurl will connect to through
 * Platform::lookUpHostAddresses and pins them with CURLOPT_RESOLVE. It drives one easy handle
 * through a multi handle so the stop signal's descriptor can end the wait early. A 2xx status ends
 * send with true; a failure, a stop or a redirect it will not follow ends it with false.
 */
#include "diagnostics/ReportPost.h"

#include "diagnostics/ProxySetting.h"
#include "platform/HostLookup.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Vorq::ReportPost
{
namespace
{
    // Redirects allowed after the first request, so send makes at most six requests.
    constexpr int maxRedirects = 5;
    // libcurl's ports for a proxy address that names none.
    constexpr long defaultProxyPort = 1080;
    constexpr long defaultHttpsProxyPort = 443;

    // The scheme is lowercased, so comparisons with "http" and "https" hold for any letter case.
    struct Endpoint
    {
        std::string scheme, host;
        long port = 0;

        // libcurl takes such an address as it is, without a lookup; a host of
        // the lookup list cannot name one.
        bool isIpv6Literal() const { return host.size() > 1 && host.front() == '['; }
    };

    // An address's scheme, host and port; defaultPort when it names no port
    // (0: the scheme's own).
    std::optional<Endpoint> endpointOf (const std::string& address, long defaultPort)
    {
        auto* url = curl_url();
        if (url == nullptr)
            return std::nullopt;
        std::optional<Endpoint> endpoint;
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        // CURLU_NON_SUPPORT_SCHEME lets proxy schemes such as socks5 parse. With defaultPort 0,
        // CURLU_DEFAULT_PORT turns a missing port into the scheme's own, 443 for https. Otherwise
        // reading a missing port fails and defaultPort stays.
        if (curl_url_set (url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
            && curl_url_get (url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get (url, CURLUPART_HOST, &host, 0) == CURLUE_OK)
        {
            endpoint = Endpoint { scheme, host, defaultPort };
            if (curl_url_get (url, CURLUPART_PORT, &port, defaultPort == 0 ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK)
                endpoint->port = std::strtol (port, nullptr, 10);
            std::transform (endpoint->scheme.begin(), endpoint->scheme.end(), endpoint->scheme.begin(),
                            [] (char c) { return (char) std::tolower ((unsigned char) c); });
        }
        curl_free (scheme);
        curl_free (host);
        curl_free (port);
        curl_url_cleanup (url);
        return endpoint;
    }

    // The hosts libcurl connects to for this address: the proxy's when the
    // environment names one, and the service's when there is none or when the
    // proxy leaves the lookup to its client (SOCKS without the "h").
    std::optional<std::vector<Endpoint>> hostsToLookUp (const Endpoint& target, const std::string& proxy)
    {
        if (proxy.empty())
            return std::vector<Endpoint> { target };
        const auto proxyAddress = proxy.find ("://") == std::string::npos ? "http://" + proxy : proxy;
        const auto scheme = proxyAddress.substr (0, proxyAddress.find ("://"));
        const auto via = endpointOf (proxyAddress, scheme == "https" ? defaultHttpsProxyPort : defaultProxyPort);
        if (! via)
            return std::nullopt;
        // Plain SOCKS4 and SOCKS5 leave the target's lookup to libcurl, so both hosts are pinned;
        // with any other proxy scheme the proxy resolves the target itself.
        if (via->scheme == "socks4" || via->scheme == "socks5")
            return std::vector<Endpoint> { *via, target };
        return std::vector<Endpoint> { *via };
    }

    // Drops the response body; returning less than size * count would make libcurl fail the
    // transfer.
    size_t discard (char*, size_t size, size_t count, void*) { return size * count; }

    // libcurl calls this before any lookup of its own: none is allowed but
    // that of an IPv6 address, which is no lookup.
    int refuseOwnLookup (void*, void*, void* allowed) { return *static_cast<const bool*> (allowed) ? 0 : 1; }

    // The easy handle leaves the multi handle before either is freed, but only once it was added.
    // Any init may yield null, so request checks multi, easy and headers before use.
    struct Handles
    {
        CURLM* multi = curl_multi_init();
        CURL* easy = curl_easy_init();
        curl_slist* headers = curl_slist_append (nullptr, "Content-Type: application/json");
        curl_slist* resolve = nullptr;
        bool added = false;

        ~Handles()
        {
            if (added)
                curl_multi_remove_handle (multi, easy);
            curl_easy_cleanup (easy);
            curl_multi_cleanup (multi);
            curl_slist_free_all (headers);
            curl_slist_free_all (resolve);
        }
    };

    struct Answer
    {
        long status = 0;
        std::string redirectTo;
    };

    // One POST of the body without following redirects; nothing when it failed or was stopped.
    std::optional<Answer> request (const std::string& address, const std::string& body, int connectionTimeoutMs,
                                   const Platform::StopSignal& stop)
    {
        const auto start = std::chrono::steady_clock::now();
        // Lookups and connect share one budget. With 30000 ms and 4000 ms spent on lookups, the
        // connect gets 26000 ms. Once the budget is spent it gets 1 ms, never 0, which libcurl
        // reads as its default timeout.
        const auto timeLeft = [&]
        {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
            return std::max (std::chrono::milliseconds (1), std::chrono::milliseconds (connectionTimeoutMs) - spent);
        };

        const auto target = endpointOf (address, 0);
        if (! target || (target->scheme != "http" && target->scheme != "https"))
            return std::nullopt;
        const auto proxy = ProxySetting::forRequest (target->scheme, target->host, [] (const char* name) { return std::getenv (name); });
        const auto hosts = hostsToLookUp (*target, proxy);
        if (! hosts)
            return std::nullopt;

        Handles handles;
        bool allowOwnLookup = false;
        for (const auto& host : *hosts)
        {
            if (host.isIpv6Literal())
            {
                allowOwnLookup = true;
                continue;
            }
            const auto addresses = Platform::lookUpHostAddresses (host.host, timeLeft(), stop);
            if (addresses.empty())
                return std::nullopt;
            auto entry = host.host + ":" + std::to_string (host.port) + ":";
            for (std::size_t i = 0; i < addresses.size(); ++i)
            {
                const bool ipv6 = addresses[i].find (':') != std::string::npos;
                entry += (i > 0 ? "," : "") + (ipv6 ? "[" + addresses[i] + "]" : addresses[i]);
            }
            handles.resolve = curl_slist_append (handles.resolve, entry.c_str());
            if (handles.resolve == nullptr)
                return std::nullopt;
        }

        const auto* version = curl_version_info (CURLVERSION_NOW);
        const std::string userAgent = std::string ("curl/") + (version != nullptr ? version->version : "");
        // Seconds rounded up, at least 1: 1500 ms gives 2 and 0 gives 1. A transfer below 100
        // bytes a second for that long is aborted.
        const long stallSeconds = std::max (1L, ((long) connectionTimeoutMs + 999) / 1000);
        auto* easy = handles.easy;
        const auto set = [easy] (CURLoption option, auto value) { return curl_easy_setopt (easy, option, value) == CURLE_OK; };
        // The handle checks come first, so set never runs on a missing handle, and && stops at the
        // first option libcurl rejects. An empty CURLOPT_NOPROXY keeps the environment's no_proxy
        // from being applied again after forRequest. The body is given with its size and sent from
        // body's own buffer, which lives until request returns.
        const bool ready = handles.multi != nullptr && easy != nullptr && handles.headers != nullptr
            && set (CURLOPT_URL, address.c_str())
            && set (CURLOPT_NOSIGNAL, 1L)
            // Empty: no proxy, not even one the environment would name.
            && set (CURLOPT_PROXY, proxy.c_str())
            && set (CURLOPT_NOPROXY, "")
            && set (CURLOPT_RESOLVE, handles.resolve)
            && set (CURLOPT_RESOLVER_START_FUNCTION, &refuseOwnLookup)
            && set (CURLOPT_RESOLVER_START_DATA, &allowOwnLookup)
            && set (CURLOPT_HTTPHEADER, handles.headers)
            && set (CURLOPT_USERAGENT, userAgent.c_str())
            && set (CURLOPT_FOLLOWLOCATION, 0L)
            && set (CURLOPT_CONNECTTIMEOUT_MS, (long) timeLeft().count())
            && set (CURLOPT_LOW_SPEED_LIMIT, 100L)
            && set (CURLOPT_LOW_SPEED_TIME, stallSeconds)
            && set (CURLOPT_SSL_VERIFYPEER, 1L)
            && set (CURLOPT_SSL_VERIFYHOST, 2L)
            && set (CURLOPT_WRITEFUNCTION, &discard)
            && set (CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size())
            && set (CURLOPT_POSTFIELDS, body.data());
        if (! ready || stop.isRaised() || curl_multi_add_handle (handles.multi, easy) != CURLM_OK)
            return std::nullopt;
        handles.added = true;

        // Each wait lasts at most the signal's check interval, clamped to an int, so a raised flag
        // is seen within one slice.
        const int pollSliceMs = (int) std::min<long long> (stop.checkInterval().count(), std::numeric_limits<int>::max());

        for (int running = 1;;)
        {
            if (curl_multi_perform (handles.multi, &running) != CURLM_OK)
                return std::nullopt;
            if (running == 0)
                break;
            // A negative descriptor is left out of the wait; the flag is then
            // seen at the end of the slice.
            curl_waitfd stopped { stop.descriptor(), CURL_WAIT_POLLIN, 0 };
            if (curl_multi_poll (handles.multi, &stopped, 1, pollSliceMs, nullptr) != CURLM_OK || stop.isRaised())
                return std::nullopt;
        }

        // Only the done message of this easy handle counts. When none is read, the result stays
        // CURLE_FAILED_INIT and the request fails.
        int queued = 0;
        CURLcode result = CURLE_FAILED_INIT;
        while (const auto* message = curl_multi_info_read (handles.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        if (result != CURLE_OK)
            return std::nullopt;

        Answer answer;
        char* redirectTo = nullptr;
        if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &answer.status) != CURLE_OK)
            return std::nullopt;
        // Without following, libcurl still reports where a redirect points; redirectTo stays empty
        // when it points nowhere.
        if (curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &redirectTo) == CURLE_OK && redirectTo != nullptr)
            answer.redirectTo = redirectTo;
        return answer;
    }
} // namespace

std::optional<std::string> redirectTarget (const std::string& from, long status, const std::string& location)
{
    if (status != 301 && status != 302 && status != 307 && status != 308)
        return std::nullopt;
    const auto source = endpointOf (from, 0);
    const auto target = endpointOf (location, 0);
    if (! source || ! target)
        return std::nullopt;
    const bool leavesTls = source->scheme == "https" && target->scheme != "https";
    if (leavesTls || (target->scheme != "http" && target->scheme != "https"))
        return std::nullopt;
    return location;
}

bool send (const juce::String& address, const juce::String& text, int connectionTimeoutMs, const Platform::StopSignal& stop)
{
    const auto body = text.toStdString();
    auto next = address.toStdString();
    // Each request gets the full connectionTimeoutMs again and resends the same body. With
    // maxRedirects 5, a sixth answer that is not 2xx ends the loop with false.
    for (int redirects = 0;; ++redirects)
    {
        const auto answer = request (next, body, connectionTimeoutMs, stop);
        if (! answer || stop.isRaised())
            return false;
        if (answer->status >= 200 && answer->status <= 299)
            return true;
        if (redirects == maxRedirects)
            return false;
        const auto target = redirectTarget (next, answer->status, answer->redirectTo);
        if (! target)
            return false;
        next = *target;
    }
}

} // namespace Vorq::ReportPost
