#pragma once

// What the state-tree and translator benchmarks share: the Qt application a state map needs,
// an observer that counts notifications, and a count of heap allocations.

#include "statetree/Property.h"

#include <benchmark/benchmark.h>

namespace bench {

// Makes the program's QCoreApplication, named `name`, unless there is one.
void ensureApplication(const char* name);

// Heap allocations so far: a program linked with BenchSupport.cpp counts every global
// operator new, so that a path can show it makes none.
long allocations();

// Sets the counter "allocs/iter": the allocations since `before`, per iteration.
void allocationsPerIteration(benchmark::State& state, long before);

struct CountingObserver : Property::Observer, vey::refcounted
{
    void stateChanged(Property*) override { ++count; }
    long count = 0;
};

} // namespace bench
