#include "engine/tests/AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// Under a sanitizer its runtime owns the C heap: replacing malloc there would hand its blocks to
// glibc, so only operator new and delete are counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM25_COUNT_C_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QM25_COUNT_C_HEAP 0
#endif
#endif
#ifndef QM25_COUNT_C_HEAP
#define QM25_COUNT_C_HEAP 1
#endif

namespace {
// Constant-initialised, so reading them from inside malloc allocates nothing.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
thread_local long t_frees = 0;
thread_local long t_failAt = -1;
// Set while operator new or delete is in the C heap, so that the block counts once.
thread_local bool t_inOperator = false;

void countAllocation()
{
    if (t_counting)
        ++t_allocations;
}

void countFree(void* p)
{
    if (p && t_counting)
        ++t_frees;
}

void* allocate(std::size_t size)
{
    if (t_counting && t_failAt >= 0 && t_failAt-- == 0)
        throw std::bad_alloc();
    countAllocation();
    t_inOperator = true;
    void* p = std::malloc(size ? size : 1);
    t_inOperator = false;
    if (p)
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    countFree(p);
    t_inOperator = true;
    std::free(p);
    t_inOperator = false;
}
} // namespace

#if QM25_COUNT_C_HEAP
// glibc's own entry points: the replacements below count what C code and the C++ runtime take
// from the heap directly, beside operator new, and hand on.
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void __libc_free(void* p) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;

void* malloc(size_t size) noexcept
{
    if (!t_inOperator)
        countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc(count, size);
}

// A resize is a heap call that may move the block: it counts as a block taken and one given
// back, so that what is left behind still balances.
void* realloc(void* p, size_t size) noexcept
{
    if (p)
        countFree(p);
    void* q = __libc_realloc(p, size);
    if (q)
        countAllocation();
    return q;
}

void free(void* p) noexcept
{
    if (!t_inOperator)
        countFree(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    if (!t_inOperator)
        countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
} // extern "C"
#endif

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (t_counting && t_failAt >= 0 && t_failAt-- == 0)
        throw std::bad_alloc();
    countAllocation();
    const std::size_t a = std::max(std::size_t(alignment), sizeof(void*));
    t_inOperator = true;
    void* p = nullptr;
    const int failed = posix_memalign(&p, a, size ? size : 1);
    t_inOperator = false;
    if (!failed && p)
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace alloccount {

Scope::Scope()
{
    t_failAt = -1;
    t_allocations = 0;
    t_frees = 0;
    t_counting = true;
}

Scope::~Scope()
{
    t_counting = false;
    t_failAt = -1;
}

void Scope::failAt(long allocation)
{
    t_failAt = allocation;
}

long Scope::allocations() const
{
    return t_allocations;
}

long Scope::frees() const
{
    return t_frees;
}

} // namespace alloccount
