#pragma once

#include "platform/StopSignal.h"

#include <chrono>
#include <string>
#include <vector>

namespace Vorq::Platform
{

// The addresses a host name stands for, as numeric text ("192.0.2.7",
// "2001:db8::7"), in the order the system's resolver gives them.
//
// The lookup runs in a child process (getent ahosts, part of every glibc
// system, started without a shell), never in this one: glibc's lookup cannot
// be cancelled, so a thread of ours waiting in it would hold a module's unload
// for up to the resolver's time-out, or run on in unmapped code if left
// behind. The child is killed and reaped as soon as stop is raised or the
// time-out passes; then, and when the name is not found or is no host name
// (letters, digits, hyphens and underscores in dot-separated labels), the
// result is empty. A numeric address is given back as it is, without a child.
std::vector<std::string> lookUpHostAddresses (const std::string& hostName, std::chrono::milliseconds timeout,
                                              const StopSignal& stop);

} // namespace Vorq::Platform
