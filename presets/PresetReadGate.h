#pragma once

#include <atomic>
#include <thread>

namespace Vorq
{

// Lets the message thread replace a preset that other threads are reading,
// without any reader ever waiting.
//
// Readers (the band update: on the audio thread's modulation refresh, on
// parameter threads, on the message thread) hold a ReadScope from before they
// load a preset pointer until they are done with the preset. A writer first
// points the shared pointer elsewhere, then calls waitForReaders(): when it
// returns, every read that could still have seen the old preset has ended, and
// the old preset may be changed or freed. Entering and leaving a scope is one
// atomic increment and decrement; only the writer waits, and it holds no lock
// while it does, so the audio thread is never held up by the message thread.
//
// Band updates are serialised by the engine's writer turn, so at most one
// reader is inside at a time and the count drops to zero between updates.
class PresetReadGate
{
public:
    class ReadScope
    {
    public:
        explicit ReadScope (PresetReadGate& g) noexcept : gate (g) { gate.readers.fetch_add (1); }
        ~ReadScope() { gate.readers.fetch_sub (1); }

        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

    private:
        PresetReadGate& gate;
    };

    // Never call it from inside a ReadScope.
    void waitForReaders() const noexcept
    {
        while (readers.load() != 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> readers { 0 };
};

} // namespace Vorq
