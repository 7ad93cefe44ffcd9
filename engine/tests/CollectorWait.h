#pragma once

#include "TestSupport.h"

#include "refcount/GarbageCollection.h"
#include "refcount/WeakHandle.h"

#include <vector>

namespace decktest {

// Released objects die on the collector's pass; waits (running passes itself) until every
// handle's object is gone, so that nodes they hang under outlive them.
template <class T> bool waitUntilCollected(const std::vector<vey::WeakHandle<T>>& handles)
{
    return qm25test::waitUntil([&] {
        if (auto* collector = vey::GarbageCollection::instance())
            collector->processPending(false);
        for (const auto& handle : handles)
            if (handle.get() && handle.isAlive())
                return false;
        return true;
    });
}

} // namespace decktest
