#include "AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace
{

using namespace Vorq;

// Where an allocation lands, so the optimiser cannot drop a new/delete or
// malloc/free pair whose memory nobody uses.
void* volatile sink = nullptr;

// The audio-thread tests trust this counter: it must see every way our code and
// JUCE's take memory from the heap, JUCE's containers (malloc and realloc) included.
TEST (AllocationCounter, SeesEveryKindOfHeapAllocation)
{
    ASSERT_TRUE (TestAllocations::countsEveryHeapAllocation());

    struct Case { const char* what; std::function<void()> allocate; };
    const Case cases[] {
        { "operator new", [] { auto* p = new int (1); sink = p; delete p; } },
        { "aligned operator new", [] { struct alignas (64) Wide { char bytes[64]; }; auto* p = new Wide(); sink = p; delete p; } },
        { "malloc", [] { sink = std::malloc (32); std::free (sink); } },
        { "calloc", [] { sink = std::calloc (4, 8); std::free (sink); } },
        { "realloc", [] { sink = std::realloc (nullptr, 16); sink = std::realloc (sink, 4096); std::free (sink); } },
        { "juce::Array growing", [] { juce::Array<int> a; for (int i = 0; i < 100; ++i) a.add (i); sink = a.data(); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (256); sink = block.get(); } },
        { "juce::String", [] { juce::String text ("not a short string at all, it will not fit inline"); text << 42; } },
    };

    for (const auto& c : cases)
    {
        const TestAllocations::CountingScope counter;
        c.allocate();
        EXPECT_GT (counter.count(), 0) << c.what;
    }
}

TEST (AllocationCounter, CountsOnlyTheCallingThread)
{
    // Started before the scope: creating a thread allocates on the creating one.
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&]
    {
        while (! go.load())
            std::this_thread::yield();
        sink = std::malloc (64);
        std::free (sink);
        auto* p = new int (2);
        sink = p;
        delete p;
        done = true;
    });

    {
        const TestAllocations::CountingScope counter;
        go = true;
        while (! done.load())
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0);
    }
    other.join();
}

} // namespace
