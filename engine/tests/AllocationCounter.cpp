#include "engine/tests/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
thread_local long t_frees = 0;
thread_local long t_failAt = -1;

void* allocate(std::size_t size)
{
    if (t_counting && t_failAt >= 0 && t_failAt-- == 0)
        throw std::bad_alloc();
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (p && t_counting)
        ++t_frees;
    std::free(p);
}
} // namespace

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
