/*
 * Replaces the program's C heap functions and global operator new and delete with versions that
 * count and then hand on to glibc. The operators go through the C functions here, so one plain new
 * raises both the allocation count and the heap-call count. The totals are shared by all threads
 * and never reset: a benchmark reads one before its loop and passes it to a per-iteration function
 * afterwards. A thread that marks itself has its heap calls added to a further total as well.
 */
#include "benchmarks/common/AllocationCount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own entry points: the replacements below count and hand on.
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void __libc_free(void* p) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
}

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_heapCalls{0};
std::atomic<long> g_realtimeHeapCalls{0};
// Constant-initialised, so reading it from inside malloc allocates nothing.
thread_local bool t_realtime = false;

// Runs inside malloc, so it must not allocate, or it would call itself without end. Relaxed order
// is enough, since the counters order no other data.
inline void countHeapCall()
{
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
    if (t_realtime)
        g_realtimeHeapCalls.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    countHeapCall();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    countHeapCall();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept
{
    countHeapCall();
    return __libc_realloc(p, size);
}

void free(void* p) noexcept
{
    // Freeing null does no heap work and isn't counted, which also covers deleting a null pointer.
    if (p)
        countHeapCall();
    __libc_free(p);
}

// The aligned allocations (aligned operator new among their callers) bypass malloc in glibc.
void* memalign(size_t alignment, size_t size) noexcept
{
    countHeapCall();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    // POSIX demands a power of two that is at least the size of a pointer. A power of two shares
    // no bit with its predecessor: 16 & 15 is 0, while 24 & 23 is 16 and is refused.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes must still yield a non-null pointer, so it asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t alignment)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    // posix_memalign refuses alignments below a pointer's size, so smaller ones are raised: 4
    // becomes 8 on a 64-bit platform.
    if (posix_memalign(&p, std::max(size_t(alignment), sizeof(void*)), size ? size : 1) == 0 && p)
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace bench {

long allocations()
{
    return g_allocations.load();
}

void allocationsPerIteration(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

long heapCalls()
{
    return g_heapCalls.load();
}

void heapCallsPerIteration(benchmark::State& state, long before)
{
    state.counters["heap/iter"] =
        benchmark::Counter(double(g_heapCalls.load() - before) / double(state.iterations()));
}

void markRealtimeThread()
{
    t_realtime = true;
}

long realtimeHeapCalls()
{
    return g_realtimeHeapCalls.load();
}

} // namespace bench
