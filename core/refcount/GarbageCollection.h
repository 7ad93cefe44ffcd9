#pragma once

// The collector: the last release of a refptr hands the object
// over; the thread "Garbage" destroys it, oldest first, no sooner than about
// 100 ms later, unless it was taken up again meanwhile. After shutdown() the
// releasing thread destroys at once.

#include "core/refcount/Refcounted.h"
#include "core/thread/Thread.h"

#include <atomic>
#include <cstdint>

namespace vey {

class GarbageCollection : public Thread
{
public:
    // Becomes the process-wide instance. main constructs it before anything is
    // counted and starts it with start(KeepPriority).
    GarbageCollection();
    ~GarbageCollection() override;

    // The one collector; null before construction and after destruction.
    static GarbageCollection* instance();

    // Called on any thread with a reference taken for the purpose. Normal
    // mode: queues the object with a reference of its own (the caller keeps
    // and releases its reference). Shut-down mode: takes the caller's reference
    // over (ref becomes null) and destroys at once if it was the last.
    void collect(refptr<Irefcounted>& ref);

    // One pass over everything pending, oldest first; true when anything was
    // taken. wait: keep each entry about 100 ms after its hand-over.
    bool processPending(bool wait);

    bool isStopping() const;

    // Switches to immediate destruction, stops and joins the thread, destroys
    // what is pending. Throws boost::thread_resource_error (35) when called on
    // the collector thread. May be called twice.
    void shutdown();

    bool isShutDown() const { return _noDefer.load(); }
    int pendingCount() const { return _pendingCount.load(); }
    int period() const { return _period; }

    // The pending count above which a hand-over raises the thread's level.
    static constexpr int BoostThreshold = 100;
    static constexpr int BoostedLevel = 5;

protected:
    void run() override;

private:
    struct Entry;
    static Entry* takeAllOldestFirst(std::atomic<Entry*>& head);
    void applyLevel(int level);

    std::atomic<Entry*> _pending{nullptr};
    std::atomic<bool> _noDefer{false};
    int32_t _period = 100; // milliseconds
    std::atomic<int32_t> _pendingCount{0};
    std::atomic<int32_t> _boosted{0};
};

} // namespace vey
