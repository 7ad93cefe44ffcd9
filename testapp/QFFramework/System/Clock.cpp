/*
 * Reads the clocks and times the interval between a Start and a Stop in microseconds.
 */
#include "QFFramework/System/Clock.h"

#include <juce_core/juce_core.h>

#include <ctime>

namespace QF {

uint32_t GetMillisecondCounter()
{
    return juce::Time::getMillisecondCounter();
}

int64_t GetMicrosecondCounter()
{
    // Zeroed first: a clock that cannot be read counts as 0.
    timespec now{0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return MicrosecondsFromClockReading(static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec));
}

void Stopwatch::Start()
{
    mStartTime = GetMicrosecondCounter();
    mRunning = true;
}

void Stopwatch::Stop()
{
    mStopTime = GetMicrosecondCounter();
    mRunning = false;
}

int64_t Stopwatch::GetElapsedMicroseconds() const
{
    // While running, measures up to now; after Stop the result is frozen, and before any Start it
    // is 0.
    return mRunning ? GetMicrosecondCounter() - mStartTime : mStopTime - mStartTime;
}

} // namespace QF
