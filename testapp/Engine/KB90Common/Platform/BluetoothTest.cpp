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
    // The scan is not built yet on this system: no verdict.
    Log(String("Bluetooth test: not available on this system"));
    return Inconclusive;
}

} // namespace KB90
} // namespace QF
