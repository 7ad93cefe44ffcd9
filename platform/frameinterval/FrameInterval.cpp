/*
 * Keeps one process-wide frame interval in an atomic, set and read without a lock.
 */
#include "platform/frameinterval/FrameInterval.h"

#include <atomic>

namespace {
std::atomic<int> g_interval{-1};
} // namespace

void qsgSetFrameInterval(int milliseconds)
{
    // Negatives collapse to -1: -5 reads back as -1, 0 stays 0.
    g_interval.store(milliseconds < 0 ? -1 : milliseconds, std::memory_order_relaxed);
}

int qsgFrameInterval()
{
    return g_interval.load(std::memory_order_relaxed);
}
