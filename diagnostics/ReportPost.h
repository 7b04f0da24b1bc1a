#pragma once

#include "platform/StopSignal.h"

#include <juce_core/juce_core.h>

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
// the service answered 2xx. As juce::URL posts: up to 5 redirects (a POST
// answered 301, 302 or 303 goes on as a GET, as libcurl does), TLS checked
// against the host name, the environment's proxy. The connection time-out
// bounds each lookup and connection; a transfer slower than 100 bytes/s for
// that long fails. Ends at once, undelivered, when stop is raised.
bool send (const juce::String& address, const juce::String& text, int connectionTimeoutMs,
           const Platform::StopSignal& stop);

} // namespace Vorq::ReportPost
