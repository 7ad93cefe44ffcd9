#pragma once

// The test of Wi-Fi from the bus to the network manager: the SDIO clock,
// the wlan0 interface, and connman listing at least one Wi-Fi network after
// a restart, an enable and a scan.

#include "Engine/KB90Common/ExternalCommandExecuter.h"
#include "Engine/TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LWiFiCMTest : public LThreadedTest, public ExternalCommandExecuter<LWiFiCMTest>
{
    friend class ExternalCommandExecuter<LWiFiCMTest>;

public:
    ~LWiFiCMTest() override { Stop(); }
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LWiFiCMTest); }
    int32_t RunTest() override;

    static constexpr const char* kClockFile = "/sys/kernel/debug/clk/sdio0_sample/clk_rate";
    static constexpr int32_t kMinimumClock = 25000000;
    static constexpr int32_t kListingAttempts = 3;
};

} // namespace KB90
} // namespace QF
