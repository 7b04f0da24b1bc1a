#pragma once

namespace Vorq::TestAllocations
{

// Counts the global operator new calls made on the calling thread while it
// lives (the test binary replaces operator new and delete).
class CountingScope
{
public:
    CountingScope();
    ~CountingScope();

    int count() const;

    CountingScope (const CountingScope&) = delete;
    CountingScope& operator= (const CountingScope&) = delete;
};

} // namespace Vorq::TestAllocations
