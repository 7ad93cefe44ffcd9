#pragma once

// The test of Wi-Fi through the connection manager. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LWiFiCMTest : public LThreadedTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LWiFiCMTest); }
    // Not built yet on this system: says so and ends without a verdict.
    int32_t RunTest() override
    {
        Log(String("Wi-Fi test: not available on this system"));
        return Inconclusive;
    }
};

} // namespace KB90
} // namespace QF
