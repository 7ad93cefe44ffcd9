#pragma once

#include "host/veyCombinedDevice.h"

// Owns the device layer; the host sets its combined device at set-up.
class veyDeviceManager : public vey::refcounted
{
public:
    ~veyDeviceManager() override;

    // Null until set.
    vey::refptr<veyCombinedDevice> combinedDevice() const { return m_combinedDevice; }
    void setCombinedDevice(const vey::refptr<veyCombinedDevice>& device) { m_combinedDevice = device; }

private:
    vey::refptr<veyCombinedDevice> m_combinedDevice;
};
