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
    struct PortStatusRequirement
    {
        int32_t mPort;       // 0-7; 0 is the upstream port
        int32_t mConnection; // NotConnected 0 … DontCare 4
    };
    LUSBBTestImpl(const Array<PortStatusRequirement>& requirements, int32_t finalMuxState)
        : mRequirements(requirements), mFinalMuxState(finalMuxState)
    {
    }
    const Array<PortStatusRequirement>& GetRequirements() const { return mRequirements; }
    int32_t GetFinalMuxState() const { return mFinalMuxState; }

private:
    Array<PortStatusRequirement> mRequirements;
    const int32_t mFinalMuxState;
};

} // namespace KB90
} // namespace QF
