#pragma once

#include "engine/host/veyDeviceEnumerator.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"

#include <QObject>

// Finds the PCM playback and capture devices of the sound cards and picks a default for
// each direction.
class ALSADeviceEnumerator : public QObject, public veyDeviceEnumerator, public veyDeviceHotPluggerObserver
{
    Q_OBJECT
public:
    ALSADeviceEnumerator();
    ~ALSADeviceEnumerator() override;

    std::vector<vey::refptr<veyDevice>> devices() const override { return m_devices; }
    veyDevice* defaultDevice(veyDevice::Type type) const override;
    bool isMidiEnumerator() const override { return false; }
    void scanDevices() override;
    void setHotPlugIgnored(bool ignored) override { m_hotPlugIgnored = ignored; }

    void notifyDeviceChanged(NotificationType type, const QString& path) override;
    bool notifyDeviceEjectionRequested(const QString&) override { return false; }

    int lastError() const { return m_lastError; }

public slots:
    // Asks the environment for the USB mutex switch: the event loop ends with exit code 7.
    void quitAndLaunchUsbMutexSwitch();

private:
    bool known(const std::string& deviceString, veyDevice::Type type) const;

    std::vector<vey::refptr<veyDevice>> m_devices;
    int m_lastError = 0;
    bool m_hotPlugIgnored = false;
};
