#pragma once

// A count of the C heap's calls: a program linked with MallocCount.cpp counts
// every malloc, calloc and realloc (operator new included, which goes through
// malloc), so that a path can show it makes no heap call at all.

#include <benchmark/benchmark.h>

namespace bench {

// Heap calls so far.
long heapCalls();

// Sets the counter "heap/iter": the heap calls since `before`, per iteration.
void heapCallsPerIteration(benchmark::State& state, long before);

} // namespace bench
