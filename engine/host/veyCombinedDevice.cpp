#include "host/veyCombinedDevice.h"

veyCombinedDevice::~veyCombinedDevice() = default;

void veyCombinedDevice::addDevice(const vey::refptr<veyDevice>& device)
{
    if (device)
        m_members.push_back(device);
}

std::vector<vey::refptr<veyDevice>> veyCombinedDevice::outputDevices() const
{
    std::vector<vey::refptr<veyDevice>> out;
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (d->type() == veyDevice::AudioOut)
            out.push_back(d);
    }
    return out;
}

std::vector<vey::refptr<veyDevice>> veyCombinedDevice::inputDevices() const
{
    std::vector<vey::refptr<veyDevice>> in;
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (d->type() == veyDevice::AudioIn)
            in.push_back(d);
    }
    return in;
}
