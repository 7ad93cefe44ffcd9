#include "Engine/KB90Common/Platform/BluetoothTest.h"

#include "Engine/KB90Common/Platform/Bluetooth.h"

#include <chrono>

namespace QF {
namespace KB90 {

LBluetoothTest2::LBluetoothTest2() : mInterfaceUp(new LBluetoothInterfaceUpCommand)
{
    mInterfaceUp->SetOutputObserver(this);
}

LBluetoothTest2::~LBluetoothTest2()
{
    Stop();
    mInterfaceUp = RCPtr<LBluetoothInterfaceUpCommand>();
}

void LBluetoothTest2::Stop()
{
    if (mInterfaceUp)
        mInterfaceUp->Stop();
    LThreadedTest::Stop();
}

int32_t LBluetoothTest2::RunTest()
{
    RCPtr<LIBluetooth> bluetooth = GetApplicationBluetooth();
    if (!bluetooth) {
        Log(String("No Bluetooth service: the system bus was not reachable at start-up"));
        return Failed;
    }
    Log(String("Enabling bluetooth controller power"));
    bluetooth->SetPowered(true);
    Sleep(kPowerSettleMs);
    if (!bluetooth->IsPowered())
        return Failed;

    Log(String("Starting blueooth devices scan"));
    bluetooth->StartDiscovery();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int64_t elapsedMs = 0;
    int32_t found = 0;
    while (!IsAbortRequested() && elapsedMs <= kScanLimitMs && found == 0) {
        // The service's own threads update its devices: each pass reads a snapshot.
        const std::vector<RCPtr<LIBluetoothDevice>> devices = bluetooth->GetDevices();
        for (const RCPtr<LIBluetoothDevice>& device : devices) {
            const String address = device->GetAddress();
            const String name = device->GetName();
            const int16_t rssi = device->GetRSSI();
            if (name.IsEmpty())
                continue;
            Log(String::FormatString("%s: %s, rssi=%hd", address.GetCString(), name.GetCString(), rssi));
            ++found;
        }
        if (found == 0) {
            Sleep(kPassPauseMs);
            elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        }
    }
    bluetooth->StopDiscovery();
    if (IsAbortRequested()) {
        Log(String("Test was aborted"));
        return Aborted;
    }
    Log(String::FormatString("Number of bluetooth devices found: %d", found));
    return found >= 1 ? Succeeded : Failed;
}

} // namespace KB90
} // namespace QF
