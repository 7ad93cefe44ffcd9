#pragma once

// The test of "TID_DUMMY": sleeps, then reports a preset result.

#include "TestAppCommon/ThreadedTest.h"

#include <cstdint>

namespace QF {

class LDummyTest : public LThreadedTest
{
public:
    LDummyTest(uint32_t sleepTimeMs, int32_t presetResult)
        : mSleepTimeMs(sleepTimeMs), mPresetResult(presetResult)
    {
    }
    uint32_t GetSleepTime() const { return mSleepTimeMs; }
    int32_t GetPresetResult() const { return mPresetResult; }

private:
    const uint32_t mSleepTimeMs;
    const int32_t mPresetResult;
};

} // namespace QF
