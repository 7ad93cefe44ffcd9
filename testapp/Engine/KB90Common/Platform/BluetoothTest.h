#pragma once

// The test of Bluetooth: the controller is powered through the application's
// Bluetooth service and must find at least one named device within ten
// seconds of discovery.

#include "Engine/KB90Common/ExternalCommandExecuter.h"
#include "Engine/TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LBluetoothInterfaceUpCommand : public LGenericExternalCommand
{
public:
    LBluetoothInterfaceUpCommand() : LGenericExternalCommand(String("hciconfig hci0 up"), String("\n")) {}
};

class LBluetoothTest2 : public LThreadedTest, public ExternalCommandExecuter<LBluetoothTest2>
{
    friend class ExternalCommandExecuter<LBluetoothTest2>;

public:
    LBluetoothTest2();
    ~LBluetoothTest2() override;
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LBluetoothTest2); }

    // Without the application's Bluetooth service (no system bus at start-up)
    // the test fails instead of touching a service that is not there.
    int32_t RunTest() override;
    void Stop() override;

    static constexpr int32_t kPowerSettleMs = 500;
    static constexpr int64_t kScanLimitMs = 9999;
    static constexpr int32_t kPassPauseMs = 200;

private:
    RCPtr<LBluetoothInterfaceUpCommand> mInterfaceUp;
};

} // namespace KB90
} // namespace QF
