#pragma once

#include <atomic>

namespace Vorq::Platform
{

// A one-way flag that any thread raises and every wait can watch: its
// descriptor becomes readable once raised and stays so, so a poll on it beside
// a child's pipe or a transfer's sockets ends at once.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();

    void raise() noexcept;
    bool isRaised() const noexcept { return raised.load(); }

    // Readable once raised; -1 when no descriptor could be made (then only isRaised tells).
    int descriptor() const noexcept { return fd; }

private:
    int fd = -1;
    std::atomic<bool> raised { false };

    StopSignal (const StopSignal&) = delete;
    StopSignal& operator= (const StopSignal&) = delete;
};

} // namespace Vorq::Platform
