#pragma once

// The Bluetooth manager over the system bus client. Only its tie to the
// client exists so far; the adapter and device mirrors come with the
// Bluetooth test.

#include "KB90Common/DBus/DBusClient.h"

#include <functional>

namespace QF {
namespace KB90 {

class LIBluetooth : public virtual LRefCountedObject
{
};

class LBluetooth : public LIBluetooth
{
public:
    explicit LBluetooth(const RCPtr<LDBusClient>& client) : mClient(client) {}
    const RCPtr<LDBusClient>& GetClient() const { return mClient; }

private:
    RCPtr<LDBusClient> mClient;
};

// The Bluetooth service of the application in charge, for the tests; null
// when start-up could not build it.
void SetBluetoothSource(std::function<RCPtr<LIBluetooth>()> source);
RCPtr<LIBluetooth> GetApplicationBluetooth();

} // namespace KB90
} // namespace QF
