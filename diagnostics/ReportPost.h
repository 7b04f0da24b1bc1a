#pragma once

#include "platform/StopSignal.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// One report's HTTP POST through libcurl, made so that nothing of it outlives
// a stop: libcurl never looks a name up itself (its lookup thread would hold
// the unload until the resolver gives up, or run on detached in an unloaded
// module). The names a request needs, the service's host and the host of the
// proxy the environment names, are looked up first by Platform's child-process
// lookup and handed to libcurl as addresses; redirects are followed here, each
// with its own lookup, for the same reason.
namespace Vorq::ReportPost
{

// Posts the text with the header "Content-Type: application/json"; true when
// the service answered 2xx to a request that carried the text. Up to 5
// redirects (redirectTarget), each posting the text again; TLS checked against
// the host name; the environment's proxy. The connection time-out bounds each
// lookup and connection; a transfer slower than 100 bytes/s for that long
// fails. Ends at once, undelivered, when stop is raised.
bool send (const juce::String& address, const juce::String& text, int connectionTimeoutMs,
           const Platform::StopSignal& stop);

// Where a POST answered with a redirect goes on to, the body with it: the
// address the answer names (absolute, as libcurl resolves it) for 301, 302,
// 307 and 308, over http or https, but never from https to http, so the text
// never leaves TLS once in it. Nothing for any other answer: 303 names a page
// to fetch with GET, not a place to post to, so a report answered with it is
// not delivered and stays for the next load.
std::optional<std::string> redirectTarget (const std::string& from, long status, const std::string& location);

} // namespace Vorq::ReportPost
