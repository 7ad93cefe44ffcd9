#pragma once

#include "engine/host/veyDevice.h"

// Finds the devices of one kind of driver and reports list changes to its observers.
class veyDeviceEnumerator : public virtual vey::refcounted, public veyDeviceListObservable
{
public:
    ~veyDeviceEnumerator() override = default;
    virtual void shutdown() {}
    virtual std::vector<vey::refptr<veyDevice>> devices() const = 0;
    // Not owning; null when none is marked as default.
    virtual veyDevice* defaultDevice(veyDevice::Type type) const = 0;
    virtual veyDevice* device(const std::string&) const { return nullptr; }
    virtual bool isMidiEnumerator() const = 0;
    virtual void scanDevices() {}
    virtual void setHotPlugIgnored(bool) {}
};
