#pragma once

#include <atomic>
#include <chrono>

namespace Vorq::Platform
{

// A one-way flag that any thread raises and every wait can watch: its
// descriptor becomes readable once raised and stays so, so a poll on it beside
// a child's pipe or a transfer's sockets ends at once.
class StopSignal
{
public:
    // Waits that watch the signal also look at the flag at least once per
    // check interval: what bounds a stop's delay when no descriptor could be
    // made. Tests set it long, so that a wait the descriptor does not end shows.
    explicit StopSignal (std::chrono::milliseconds checkInterval = std::chrono::milliseconds (200));
    ~StopSignal();

    void raise() noexcept;
    bool isRaised() const noexcept { return raised.load(); }

    // Readable once raised; -1 when no descriptor could be made (then only isRaised tells).
    int descriptor() const noexcept { return fd; }

    std::chrono::milliseconds checkInterval() const noexcept { return interval; }

private:
    int fd = -1;
    std::chrono::milliseconds interval;
    std::atomic<bool> raised { false };

    StopSignal (const StopSignal&) = delete;
    StopSignal& operator= (const StopSignal&) = delete;
};

} // namespace Vorq::Platform
