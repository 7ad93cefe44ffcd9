#pragma once

// The test of "TID_DUMMY": a fixed series of log lines, a wait, then a preset
// result; it runs the engine's threading, logging and reporting without
// hardware.

#include "Engine/TestAppCommon/ThreadedTest.h"

#include <cstdint>

namespace QF {

class LDummyTest : public LThreadedTest
{
public:
    LDummyTest(int32_t sleepTimeMs, int32_t presetResult)
        : mSleepTimeMs(sleepTimeMs), mPresetResult(presetResult)
    {
    }
    static RCPtr<LThreadedTest> Create(int32_t sleepTimeMs, int32_t presetResult)
    {
        return RCPtr<LThreadedTest>(new LDummyTest(sleepTimeMs, presetResult));
    }
    int32_t GetSleepTime() const { return mSleepTimeMs; }
    int32_t GetPresetResult() const { return mPresetResult; }

    // 67 log lines; none of its waits is an abort point.
    int32_t RunTest() override;

private:
    const int32_t mSleepTimeMs;
    const int32_t mPresetResult;
};

} // namespace QF
