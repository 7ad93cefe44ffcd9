#pragma once

// What the state-tree and translator benchmarks share: the Qt application a state map needs,
// an observer that counts notifications, and a count of heap allocations.

#include "benchmarks/common/AllocationCount.h"
#include "core/statetree/Property.h"

#include <benchmark/benchmark.h>

namespace bench {

// Makes the program's QCoreApplication, named `name`, unless there is one.
void ensureApplication(const char* name);

struct CountingObserver : Property::Observer, vey::refcounted
{
    void stateChanged(Property*) override { ++count; }
    long count = 0;
};

} // namespace bench
