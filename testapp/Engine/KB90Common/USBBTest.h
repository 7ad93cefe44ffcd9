#pragma once

// The test of the USB-B socket: with the multiplexer switched out, the hub
// ports' connections against what each port requires; the multiplexer is
// put back whatever the outcome.

#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>

namespace QF {
namespace KB90 {

class LUSBBTestImpl : public LThreadedTest
{
public:
    enum ConnectionRequirement : int32_t
    {
        NotConnected = 0,
        USB2Connection = 1,
        USB3Connection = 2,
        USB2orUSB3Connection = 3,
        DontCare = 4,
    };
    struct PortStatusRequirement
    {
        int32_t mPort;       // 0-7; 0 is the upstream port
        int32_t mConnection; // ConnectionRequirement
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

    // 0 passed, -1 failed.
    int32_t RunTest() override;

    static bool IsRequirementMet(int32_t requirement, uint8_t status);
    static const char* GetRequirementName(int32_t requirement);
    // The drives behind the hub are unmounted on the models whose hub is
    // switched with the socket.
    static void ReleaseHubDrives();

private:
    int32_t CheckPorts();

    Array<PortStatusRequirement> mRequirements;
    const int32_t mFinalMuxState;
};

} // namespace KB90
} // namespace QF
