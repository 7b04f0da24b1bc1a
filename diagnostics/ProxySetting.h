#pragma once

#include <functional>
#include <string>

namespace Vorq::ProxySetting
{

// Reads an environment variable: null when it is not set.
using Environment = std::function<const char* (const char*)>;

// The proxy the environment names for a request, read as libcurl reads it:
// "<scheme>_proxy" (for schemes other than http also in capitals), else
// "all_proxy" or "ALL_PROXY"; none when "no_proxy" (else "NO_PROXY") names the
// host. A no_proxy list holds entries separated by commas or blanks: "*" alone
// (every host), a host name that matches itself and every name in its domain
// (leading and trailing dots aside, letter case aside), or an address that
// matches itself, with "/bits" a range of addresses. Empty: no proxy.
std::string forRequest (const std::string& scheme, const std::string& host, const Environment& environment);

// Whether the no_proxy list names the host, by the rules above.
bool isExempt (const std::string& host, const std::string& noProxyList);

} // namespace Vorq::ProxySetting
