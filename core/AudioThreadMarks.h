#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace Vorq
{

// Remembers the threads that have run an instance's audio callback. JUCE's
// VST3 client applies host automation inside process(), just before the
// callback, so the parameter listener asks here whether it runs on one of
// those threads and must then neither wait nor allocate. A few slots cover
// hosts that move an instance between worker threads; beyond that the oldest
// mark is reused.
class AudioThreadMarks
{
public:
    // Audio thread, every block: a few relaxed loads once the thread is known.
    void markCurrentThread() noexcept
    {
        const auto self = std::this_thread::get_id();
        for (const auto& slot : slots)
            if (slot.load (std::memory_order_relaxed) == self)
                return;

        const auto index = (size_t) nextSlot.fetch_add (1, std::memory_order_relaxed) % slots.size();
        slots[index].store (self, std::memory_order_relaxed);
    }

    bool isCurrentThreadMarked() const noexcept
    {
        const auto self = std::this_thread::get_id();
        for (const auto& slot : slots)
            if (slot.load (std::memory_order_relaxed) == self)
                return true;
        return false;
    }

private:
    std::array<std::atomic<std::thread::id>, 4> slots {};
    std::atomic<unsigned> nextSlot { 0 };
};

} // namespace Vorq
