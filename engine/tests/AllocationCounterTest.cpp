// The audio path's no-heap checks rest on the counter seeing every way into the heap, C calls
// from libraries included, not only operator new.

#include "engine/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Through a volatile pointer, so that the compiler cannot drop a pair of calls it sees whole.
void* volatile g_block = nullptr;
} // namespace

TEST(AllocationCounter, CountsEveryHeapCallOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime owns the C heap";
#endif
    struct Case
    {
        const char* what;
        void (*run)();
        long allocations, frees;
    };
    const Case cases[] = {
        {"malloc and free",
         [] {
             g_block = std::malloc(24);
             std::free(g_block);
         },
         1, 1},
        {"calloc",
         [] {
             g_block = std::calloc(3, 8);
             std::free(g_block);
         },
         1, 1},
        {"realloc that grows",
         [] {
             g_block = std::malloc(8);
             g_block = std::realloc(g_block, 4096);
             std::free(g_block);
         },
         2, 2},
        {"aligned_alloc",
         [] {
             g_block = std::aligned_alloc(64, 128);
             std::free(g_block);
         },
         1, 1},
        {"operator new", [] { delete new (std::nothrow) long(3); }, 1, 1},
        {"aligned operator new",
         [] {
             g_block = ::operator new(128, std::align_val_t(64));
             ::operator delete(g_block, std::align_val_t(64));
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alloccount::Scope scope;
        c.run();
        EXPECT_EQ(scope.allocations(), c.allocations);
        EXPECT_EQ(scope.frees(), c.frees);
    }
}
