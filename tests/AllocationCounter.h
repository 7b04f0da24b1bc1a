#pragma once

namespace Vorq::TestAllocations
{

// Counts the heap allocations made on the calling thread while it lives:
// operator new and the malloc family alike (the test binary replaces both, or
// counts through the sanitizer's allocation hook in sanitizer builds).
class CountingScope
{
public:
    CountingScope();
    ~CountingScope();

    int count() const;

    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;
};

// False only when a sanitizer runtime refused the allocation hook.
bool countsEveryHeapAllocation();

} // namespace Vorq::TestAllocations
