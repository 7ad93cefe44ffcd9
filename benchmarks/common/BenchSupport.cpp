#include "BenchSupport.h"

#include <QByteArray>
#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_allocations{0};

} // namespace

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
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

void ensureApplication(const char* name)
{
    // The application keeps argc and argv for its lifetime, which is the program's.
    static int argc = 1;
    static char programName[64];
    static char* argv[] = {programName, nullptr};
    if (!QCoreApplication::instance()) {
        qstrncpy(programName, name, sizeof(programName));
        new QCoreApplication(argc, argv);
    }
}

long allocations()
{
    return g_allocations.load();
}

void allocationsPerIteration(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

} // namespace bench
