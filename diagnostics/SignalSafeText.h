#pragma once

#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vorq
{

// A fixed-capacity UTF-8 text that a crash handler can read on any thread
// without a lock, without allocation and without ever waiting, while the
// owner keeps updating it. A sequence counter (odd while a store is running)
// lets the reader tell a whole text from a half-written one; the bytes are
// atomics, so a read that overlaps a store is defined behaviour and is simply
// thrown away. Stores must be serialised by the caller.
template <std::size_t Capacity>
class SignalSafeText
{
public:
    static constexpr std::size_t capacity = Capacity;

    // Keeps at most Capacity bytes, cut back to a whole UTF-8 character.
    void store (const char* utf8, std::size_t length) noexcept
    {
        length = lengthCutToWholeCharacters (utf8, length, Capacity);

        // Odd while the bytes change. Each byte is a release store, so a
        // reader that sees one also sees the odd count when it checks again.
        version.fetch_add (1, std::memory_order_acq_rel);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i].store (utf8[i], std::memory_order_release);
        size.store (length, std::memory_order_release);
        version.fetch_add (1, std::memory_order_release);
    }

    // Copies the text into destination (room for Capacity bytes, not
    // terminated) and returns its length; false when every attempt overlapped
    // a store, which happens when the crash hit in the middle of one.
    bool load (char* destination, std::size_t& length) const noexcept
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto before = version.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            const auto count = std::min (size.load (std::memory_order_acquire), Capacity);
            for (std::size_t i = 0; i < count; ++i)
                destination[i] = bytes[i].load (std::memory_order_acquire);
            if (version.load (std::memory_order_relaxed) == before)
            {
                length = count;
                return true;
            }
        }
        return false;
    }

private:
    std::atomic<std::uint32_t> version { 0 };
    std::atomic<std::size_t> size { 0 };
    std::array<std::atomic<char>, Capacity> bytes {};
};

// The last breadcrumbs as the crash handler sees them: a ring of fixed slots,
// oldest first. add() is serialised by the caller (the breadcrumb lock).
class BreadcrumbRing
{
public:
    static constexpr std::size_t maxLines = 50;
    static constexpr std::size_t lineCapacity = 512;
    using Line = SignalSafeText<lineCapacity>;

    void add (const char* utf8, std::size_t length) noexcept
    {
        const auto count = added.load (std::memory_order_relaxed);
        slots[count % maxLines].store (utf8, length);
        added.store (count + 1, std::memory_order_release);
    }

    // Calls visit (text, length) for each line still held, oldest first; a
    // line caught half-written is skipped.
    template <typename Visitor>
    void forEach (Visitor&& visit) const noexcept
    {
        const auto count = added.load (std::memory_order_acquire);
        const auto first = count > maxLines ? count - maxLines : 0;
        std::array<char, lineCapacity> text {};
        for (auto index = first; index < count; ++index)
        {
            std::size_t length = 0;
            if (slots[index % maxLines].load (text.data(), length))
                visit (text.data(), length);
        }
    }

private:
    std::array<Line, maxLines> slots {};
    std::atomic<std::uint64_t> added { 0 };
};

} // namespace Vorq
