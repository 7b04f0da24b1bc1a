/*
 * Each cell's sequence number says whose turn it is. A value equal to position p means the cell is
 * free for the producer claiming p, and p + 1 means it is filled and ready for the consumer.
 * Producers claim positions by compare-exchange and publish with a release store, and the consumer
 * frees each cell for the producer one lap later.
 */
#include "core/ParameterLogQueue.h"

namespace Vorq
{

ParameterLogQueue::ParameterLogQueue()
    : cells (new Cell[capacity])
{
    for (size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool ParameterLogQueue::push (ParameterLogRecord record) noexcept
{
    auto position = pushPosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // A lag of 0 means the cell is free and a negative lag means it still holds last lap's
        // record, so the queue is full. A positive lag means another producer took this position,
        // so the position is reloaded.
        const auto lag = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;
        if (lag == 0)
        {
            if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.record = record;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (lag < 0)
        {
            return false;
        }
        else
        {
            position = pushPosition.load (std::memory_order_relaxed);
        }
    }
}

bool ParameterLogQueue::pop (ParameterLogRecord& record) noexcept
{
    const auto position = popPosition.load (std::memory_order_relaxed);
    auto& cell = cells[position & mask];
    if (cell.sequence.load (std::memory_order_acquire) != position + 1)
        return false;

    record = cell.record;
    cell.sequence.store (position + capacity, std::memory_order_release);
    popPosition.store (position + 1, std::memory_order_relaxed);
    return true;
}

} // namespace Vorq
