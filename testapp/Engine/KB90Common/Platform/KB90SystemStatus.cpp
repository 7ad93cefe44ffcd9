#include "KB90Common/Platform/KB90SystemStatus.h"

#include "KB90Common/Platform/KB90Platform.h"

#include <string>

namespace QF {
namespace KB90 {

bool ListRfkillDevices(StringArrayT& out)
{
    return ListDirectory(String("/sys/class/rfkill"), false, true, String("rfkill"), out);
}

bool SetRfkillSoftState(const String& device, int32_t value)
{
    return WriteFileValue(String((std::string(device.GetCString()) + "/soft").c_str()),
                          String(std::to_string(value).c_str()));
}

bool SetAllRfkillSoftStates(int32_t value)
{
    StringArrayT devices;
    if (!ListRfkillDevices(devices))
        return false;
    bool all = true;
    for (int32_t i = 0; i < devices.GetCount(); ++i)
        all = SetRfkillSoftState(devices[i], value) && all;
    return all;
}

} // namespace KB90
} // namespace QF
