// The leak check that ends every run of the sanitizer stage, with the options the stage gives it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The runtime sizes a thread's block of a loaded library's thread-locals by guessing the C
// library's layout: a block that starts 16 bytes past a page boundary is taken for one behind a
// header of an old C library, and the header's place (the allocator's own bookkeeping) is read
// as the block's bounds. The check then scans a range that is not mapped and its tracer dies,
// failing a run whose tests all passed (a render test's Mesa driver, now and then). The stage
// leaves that guess out: the loader's blocks are reachable as the loader's own allocations.
// A block taken here still counts as reachable, and the check ends.
TEST(LeakCheck, EndsWithALoadedLibrarysThreadLocalBlockAtAPageOffsetOf16)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check runs in the address sanitizer's build";
#else
    void* module = ::dlopen(QM25_DYNAMIC_TLS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using SlotAddress = void** (*)();
    const auto slotAddress = reinterpret_cast<SlotAddress>(::dlsym(module, "qm25DynamicTlsSlotAddress"));
    ASSERT_NE(slotAddress, nullptr);

    // The loader takes an 8-byte slot's block from the allocator's 32-byte chunks, which a new
    // thread gets in ascending runs: a thread first takes chunks of that size until the next
    // one starts 16 bytes past a page, then uses the slot, and tells whether its block is there.
    constexpr size_t probeSize = sizeof(void*);
    constexpr int maxProbes = 512;
    bool placed = false;
    for (int attempt = 0; attempt < 64 && !placed; ++attempt) {
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false;
        bool release = false;
        std::thread thread([&] {
            void* probes[maxProbes];
            int count = 0;
            while (count < maxProbes) {
                probes[count] = std::malloc(probeSize);
                if ((reinterpret_cast<uintptr_t>(probes[count++]) + 32) % 4096 == 16)
                    break;
            }
            void** slot = slotAddress();
            *slot = std::malloc(100);
            for (int i = 0; i < count; ++i)
                std::free(probes[i]);
            std::unique_lock<std::mutex> lock(mutex);
            placed = reinterpret_cast<uintptr_t>(slot) % 4096 == 16;
            ready = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            std::free(*slot);
            *slot = nullptr;
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready; });
        if (placed) {
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the block in the slot is reachable";
        }
        release = true;
        changed.notify_all();
        lock.unlock();
        thread.join();
    }
    EXPECT_TRUE(placed) << "no thread's block of the library started 16 bytes past a page";
#endif
}

} // namespace
