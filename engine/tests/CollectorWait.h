#pragma once

#include "core/tests/TestSupport.h"

#include "core/refcount/GarbageCollection.h"
#include "core/refcount/WeakHandle.h"

#include <type_traits>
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

// The collector's count of pending objects drops at the end of the pass that destroyed them, and
// one that a destructor in the pass releases is counted before that: at 0, everything released so
// far is gone. Waits for it, so that what those objects' destructors use may change afterwards.
inline bool waitUntilCollectorIdle()
{
    auto* collector = vey::GarbageCollection::instance();
    return !collector || qm25test::waitUntil([&] { return collector->pendingCount() == 0; });
}

// Drops the engine and waits until its decks' track controls are collected, so that a
// test's state map outlives every node hung under it.
template <class Engine> bool releaseEngine(vey::refptr<Engine>& engine)
{
    std::vector<
        vey::WeakHandle<std::remove_reference_t<decltype(*engine->decks().front()->trackDeckControl())>>>
        gone;
    for (const auto& deck : engine->decks()) {
        gone.emplace_back();
        vey::makeWeakRef(gone.back(), deck->trackDeckControl().get());
    }
    engine = nullptr;
    return waitUntilCollected(gone);
}

} // namespace decktest
