#pragma once

// The test of Bluetooth, by a scan for devices. Only what the test factory
// makes and the run without a Bluetooth service exist so far; the scan comes
// with the Bluetooth manager's adapter and device mirrors.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LBluetoothTest2 : public LThreadedTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LBluetoothTest2); }
    // Without the application's Bluetooth service (no system bus at start-up)
    // the test fails instead of touching a service that is not there.
    int32_t RunTest() override;
};

} // namespace KB90
} // namespace QF
