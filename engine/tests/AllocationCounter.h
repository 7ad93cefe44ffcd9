#pragma once

// Counts the heap allocations and frees of the calling thread while a scope is open: the test
// program replaces the global operator new and delete, and malloc, calloc, realloc, the aligned
// allocations and free (except under a sanitizer, whose runtime owns the C heap).

namespace alloccount {

class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    long allocations() const;
    long frees() const;
    // Makes the given allocation of the scope from now (0: the next one) throw bad_alloc.
    void failAt(long allocation);
};

} // namespace alloccount
