/*
 * Replaces the binary's allocation entry points so that CountingScope can count heap allocations
 * on its own thread. In ordinary builds malloc, calloc, realloc and the aligned functions note
 * each call and then forward to glibc's __libc_ functions. Under a sanitizer, the runtime's malloc
 * hook notes them instead. Every operator new and delete goes through std::malloc,
 * std::aligned_alloc and std::free, so each new is noted once, where the heap serves it.
 */
#include "AllocationCounter.h"
#include "SanitizedBuild.h"

#include <cstdlib>
#include <new>

// Every allocation is counted where the heap hands out memory, so JUCE's
// containers (which grow with malloc and realloc) are seen as well as operator
// new. Under a sanitizer its runtime owns malloc: its allocation hook counts;
// otherwise this binary's own malloc family forwards to glibc's.
#define VORQ_COUNT_THROUGH_SANITIZER_HOOK VORQ_TEST_SANITIZED

namespace
{
    // Every scope on a thread shares these two values: a second scope resets the count, and its
    // end also stops counting for the first.
    thread_local bool counting = false;
    thread_local int allocations = 0;

    inline void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }

    void* allocate (std::size_t size)
    {
        // A zero-size request still asks for one byte, so operator new returns a distinct non-null
        // pointer.
        if (void* p = std::malloc (size != 0 ? size : 1))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
       #if VORQ_COUNT_THROUGH_SANITIZER_HOOK
        // ThreadSanitizer's aligned_alloc does not run the allocation hook.
        noteAllocation();
       #endif
        const auto align = static_cast<std::size_t> (alignment);
        // Rounds the size up to a whole multiple of the alignment, as aligned_alloc requires.
        // Example: size 40 with alignment 32 gives (40 + 31) / 32 * 32 = 64. Size 0 asks for one
        // alignment's worth.
        const auto rounded = (size + align - 1) / align * align;
        if (void* p = std::aligned_alloc (align, rounded != 0 ? rounded : align))
            return p;
        throw std::bad_alloc();
    }
} // namespace

#if VORQ_COUNT_THROUGH_SANITIZER_HOOK
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
    // Frees are not counted, so the free hook does nothing.
    void countingMallocHook (const volatile void*, std::size_t) { noteAllocation(); }
    void ignoringFreeHook (const volatile void*) {}

    // Installed during static initialisation. A zero result means the runtime refused, and
    // countsEveryHeapAllocation then reports false.
    const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countingMallocHook, ignoringFreeHook) != 0;
} // namespace
#else
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        // The __libc_ functions are glibc's own allocator, so forwarding never re-enters these
        // replacements.
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Each call counts as one, whether it grows, shrinks or moves the block.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // Rejects the call before counting it, so a refused request adds nothing. Example:
        // alignment 4 on a 64-bit build, or 24, returns EINVAL.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        noteAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *result = p;
        return 0;
    }

    void free (void* p) { __libc_free (p); }
}
#endif

namespace Vorq::TestAllocations
{
// Resets before enabling, so the count covers only this scope's lifetime.
CountingScope::CountingScope() { allocations = 0; counting = true; }
CountingScope::~CountingScope() { counting = false; }
int CountingScope::count() const { return allocations; }

bool countsEveryHeapAllocation()
{
#if VORQ_COUNT_THROUGH_SANITIZER_HOOK
    return hooksInstalled;
#else
    return true;
#endif
}
} // namespace Vorq::TestAllocations

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn allocate's bad_alloc into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Each delete form releases with std::free, which matches the malloc and aligned_alloc calls that
// served the new.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
