#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace VorqTest
{

// Runs work in a forked child whose address space may grow by at most
// extraBytes beyond what it holds at the fork, so a regression in a memory
// bound fails at once, with a reason, instead of pressing on a shared machine.
// The child's text comes back to the caller.
struct BoundedRun
{
    enum class Outcome { finished, outOfMemory, failed };
    Outcome outcome = Outcome::failed;
    std::string output;   // what work returned, or why the child failed
};

BoundedRun runWithinAddressSpace (size_t extraBytes, const std::function<std::string()>& work);

// Sanitizer builds reserve terabytes of shadow memory and map more as they go:
// an address-space limit there fails for reasons of its own, so none is offered.
bool addressSpaceBoundIsAvailable();

} // namespace VorqTest
