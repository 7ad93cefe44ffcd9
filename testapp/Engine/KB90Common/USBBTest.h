#pragma once

// The test of the USB-B socket: the hub ports' connections against what each
// port requires. Only what the test factory makes exists so far.

#include "TestAppCommon/ThreadedTest.h"
#include "Utilities/Storage/Array.h"

#include <cstdint>

namespace QF {
namespace KB90 {

class LUSBBTestImpl : public LThreadedTest
{
public:
    // Not built yet on this system: says so and ends without a verdict.
    int32_t RunTest() override
    {
        Log(String("USB-B test: not available on this system"));
        return Inconclusive;
    }
    struct PortStatusRequirement
    {
        int32_t mPort;       // 0-7; 0 is the upstream port
        int32_t mConnection; // NotConnected 0 … DontCare 4
    };
    LUSBBTestImpl(const Array<PortStatusRequirement>& requirements, int32_t finalMuxState)
        : mRequirements(requirements), mFinalMuxState(finalMuxState)
    {
    }
    static RCPtr<LThreadedTest> Create(const Array<PortStatusRequirement>& requirements,
                                       int32_t finalMuxState)
    {
        return RCPtr<LThreadedTest>(new LUSBBTestImpl(requirements, finalMuxState));
    }
    const Array<PortStatusRequirement>& GetRequirements() const { return mRequirements; }
    int32_t GetFinalMuxState() const { return mFinalMuxState; }

private:
    Array<PortStatusRequirement> mRequirements;
    const int32_t mFinalMuxState;
};

} // namespace KB90
} // namespace QF
