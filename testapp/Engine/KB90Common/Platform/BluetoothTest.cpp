#include "KB90Common/Platform/BluetoothTest.h"

#include "KB90Common/Platform/Bluetooth.h"

namespace QF {
namespace KB90 {

int32_t LBluetoothTest2::RunTest()
{
    RCPtr<LIBluetooth> bluetooth = GetApplicationBluetooth();
    if (!bluetooth) {
        Log("No Bluetooth service: the system bus was not reachable at start-up");
        return Failed;
    }
    return NotRun;
}

} // namespace KB90
} // namespace QF
