#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace Vorq
{

// One parameter change to be written to the backend log later: which listened
// parameter (its registration index) and the value it reported.
struct ParameterLogRecord
{
    int parameter = 0;
    float value = 0.0f;
};

// Parameter changes made on the audio thread wait here, as plain records, until
// a thread that may allocate formats them into backend-log lines (the next
// append or drain of the log). Bounded multi-producer queue with one sequence
// number per cell: push never waits and never allocates; one consumer at a
// time (the backend log's lock) pops in push order.
class ParameterLogQueue
{
public:
    static constexpr size_t capacity = 4096;

    ParameterLogQueue();

    // False when the queue is full: the record is dropped (the log keeps at
    // most this many pending lines anyway).
    bool push (ParameterLogRecord record) noexcept;

    // Consumer only. False when nothing (complete) is waiting.
    bool pop (ParameterLogRecord& record) noexcept;

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        ParameterLogRecord record;
    };

    static constexpr size_t mask = capacity - 1;
    static_assert ((capacity & mask) == 0, "capacity must be a power of two");

    std::unique_ptr<Cell[]> cells;
    std::atomic<size_t> pushPosition { 0 };
    std::atomic<size_t> popPosition { 0 };
};

} // namespace Vorq
