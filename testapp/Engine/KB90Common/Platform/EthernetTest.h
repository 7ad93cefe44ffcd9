#pragma once

// The test of the Ethernet port. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LEthernetTestImpl : public LThreadedTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LEthernetTestImpl); }
    // Not built yet on this system: says so and ends without a verdict.
    int32_t RunTest() override
    {
        Log(String("Ethernet test: not available on this system"));
        return Inconclusive;
    }
};

} // namespace KB90
} // namespace QF
