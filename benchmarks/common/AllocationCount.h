#pragma once

// Counts of heap use: a program linked with AllocationCount.cpp counts every
// global operator new, and every call of the C heap: malloc, calloc, realloc,
// the aligned allocations and free (operator new and delete included, which go
// through them), so that a path can show it makes none.

#include <benchmark/benchmark.h>

namespace bench {

// Heap allocations so far.
long allocations();

// Sets the counter "allocs/iter": the allocations since `before`, per iteration.
void allocationsPerIteration(benchmark::State& state, long before);

// Calls of the C heap so far, frees included.
long heapCalls();

// Sets the counter "heap/iter": the heap calls since `before`, per iteration.
void heapCallsPerIteration(benchmark::State& state, long before);

// Counts the calling thread's heap calls apart as well, from now on: for the threads of a
// real-time path, whose count has to stay at zero while other threads allocate at will.
void markRealtimeThread();
// Heap calls made on marked threads so far.
long realtimeHeapCalls();

} // namespace bench
