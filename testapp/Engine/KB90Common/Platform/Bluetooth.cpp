#include "KB90Common/Platform/Bluetooth.h"

#include <mutex>

namespace QF {
namespace KB90 {

namespace {

std::mutex gSourceLock;

std::function<RCPtr<LIBluetooth>()>& Source()
{
    static std::function<RCPtr<LIBluetooth>()> source;
    return source;
}

} // namespace

void SetBluetoothSource(std::function<RCPtr<LIBluetooth>()> source)
{
    std::lock_guard<std::mutex> lock(gSourceLock);
    Source() = std::move(source);
}

RCPtr<LIBluetooth> GetApplicationBluetooth()
{
    std::function<RCPtr<LIBluetooth>()> source;
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        source = Source();
    }
    return source ? source() : nullptr;
}

} // namespace KB90
} // namespace QF
