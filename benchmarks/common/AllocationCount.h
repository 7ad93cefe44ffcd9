#pragma once

// A count of heap allocations: a program linked with AllocationCount.cpp counts
// every global operator new, so that a path can show it makes none.

#include <benchmark/benchmark.h>

namespace bench {

// Heap allocations so far.
long allocations();

// Sets the counter "allocs/iter": the allocations since `before`, per iteration.
void allocationsPerIteration(benchmark::State& state, long before);

} // namespace bench
