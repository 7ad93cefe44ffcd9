#pragma once

#include <cstdint>

namespace QF {

// Milliseconds of JUCE's monotonic millisecond counter; wraps to 0 after 2^32 ms.
uint32_t GetMillisecondCounter();

// Microseconds of the monotonic clock (CLOCK_MONOTONIC); never goes backwards.
int64_t GetMicrosecondCounter();

// One clock reading in microseconds, the sub-microsecond part dropped.
constexpr int64_t MicrosecondsFromClockReading(int64_t seconds, int64_t nanoseconds)
{
    return seconds * 1000000 + nanoseconds / 1000;
}

// Interval timer embedded by its user; used on one thread.
class Stopwatch
{
public:
    Stopwatch() = default;

    void Start();
    void Stop();
    int64_t GetElapsedMicroseconds() const;
    bool IsRunning() const { return mRunning; }

private:
    int64_t mStartTime = 0;
    int64_t mStopTime = 0;
    bool mRunning = false;
};

} // namespace QF
