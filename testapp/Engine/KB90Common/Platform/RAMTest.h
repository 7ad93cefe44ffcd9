#pragma once

// The test of the board's memory. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LRAMTest : public LThreadedTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LRAMTest); }
    // Not built yet on this system: says so and ends without a verdict.
    int32_t RunTest() override
    {
        Log(String("RAM test: not available on this system"));
        return Inconclusive;
    }
};

} // namespace KB90
} // namespace QF
