#pragma once

#include <atomic>
#include <vector>

class Sample;

// Replaced samples waiting until no voice reads them any more. The control side queues and
// releases; the audio thread only marks, so that it never frees a sample itself.
class SampleReleaseQueue
{
public:
    static constexpr int MaxPending = 8;

    SampleReleaseQueue() = default;
    SampleReleaseQueue(const SampleReleaseQueue&) = delete;
    SampleReleaseQueue& operator=(const SampleReleaseQueue&) = delete;
    ~SampleReleaseQueue(); // releases all that still waits

    // Control side.
    int count() const;
    void queue(Sample* sample);
    void releaseUnused();

    // Audio thread: marks waiting samples that inUse(sample) says no voice reads; with
    // oldestOnly, only the first one still waiting is looked at.
    template <class InUse> void markUnused(InUse inUse, bool oldestOnly)
    {
        for (Slot& p : m_slots) {
            Sample* s = p.sample.load(std::memory_order_acquire);
            if (!s || p.unused.load(std::memory_order_relaxed))
                continue;
            if (!inUse(s))
                p.unused.store(true, std::memory_order_release);
            if (oldestOnly)
                break;
        }
    }

private:
    struct Slot
    {
        std::atomic<Sample*> sample{nullptr};
        std::atomic<bool> unused{false};
    };
    Slot m_slots[MaxPending];
    std::vector<Sample*> m_overflow; // control side only
};
