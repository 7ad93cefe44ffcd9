/*
 * Logs, sleeps and returns the preset result, all on the calling thread.
 */
#include "Engine/TestAppCommon/DummyTest.h"

#include <chrono>
#include <thread>

namespace QF {

int32_t LDummyTest::RunTest()
{
    Log(String("This is dummy test message from dummy test"));
    Log(String::FormatString("Now I'm gonna sleep for %d milliseconds", mSleepTimeMs));
    for (int i = 0; i < 64; ++i) {
        Log(String::FormatString("Dummy log message #%d", i));
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    // Widened before multiplying: 3000000 ms are 3000000000 microseconds, too many for 32 bits.
    // Zero or less skips the wait.
    if (mSleepTimeMs > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(mSleepTimeMs) * 1000));
    Log(String::FormatString("I'm returning the test result %d", mPresetResult));
    return mPresetResult;
}

} // namespace QF
