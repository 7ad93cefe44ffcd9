#pragma once

#include "host/veyDevice.h"

#include <vector>

// The one device the rest of the system plays through: the chosen playback device and
// at most one capture device.
class veyCombinedDevice : public vey::refcounted
{
public:
    ~veyCombinedDevice() override;

    void addDevice(const vey::refptr<veyDevice>& device);
    // Members of type AudioOut (AudioIn), in member order.
    virtual std::vector<vey::refptr<veyDevice>> outputDevices() const;
    virtual std::vector<vey::refptr<veyDevice>> inputDevices() const;

private:
    std::vector<vey::refptr<veyDevice>> m_members;
};
