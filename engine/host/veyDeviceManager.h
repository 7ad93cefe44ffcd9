#pragma once

#include "engine/host/veyCombinedDevice.h"
#include "engine/host/veyDeviceEnumerator.h"

#include <memory>

class veyDeviceHotPlugger;
class veyMidiInDevice;
class veyDeviceManagerPrivate;

// Owns the enumerators, the combined device and the hot-plug service, and forwards every
// device-list event of its enumerators to its own observers.
class veyDeviceManager : public veyDeviceListObserver, public veyDeviceListObservable, public vey::refcounted
{
public:
    explicit veyDeviceManager(veyDeviceCallback* callback = nullptr);
    ~veyDeviceManager() override;

    veyDeviceCallback* callback() const { return m_callback; }
    void addEnumerator(vey::refptr<veyDeviceEnumerator> enumerator);
    std::vector<vey::refptr<veyDeviceEnumerator>> enumerators() const;
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override;

    // Devices of that kind from all enumerators, in the order they were added.
    std::vector<vey::refptr<veyDevice>> devices(veyDevice::Type type) const;
    std::vector<vey::refptr<veyDevice>> allDevices(veyDevice::Type type) const { return devices(type); }
    // Null unless the first MIDI enumerator knows the key as a MIDI input.
    veyMidiInDevice* midiInDeviceFor(const std::string& key) const;

    vey::refptr<veyDeviceHotPlugger> hotPlugger() const;
    // Null until set.
    vey::refptr<veyCombinedDevice> combinedDevice() const;
    void setCombinedDevice(const vey::refptr<veyCombinedDevice>& device);
    vey::refptr<veyDevice> defaultInputDevice() const;
    vey::refptr<veyDevice> defaultOutputDevice() const;

private:
    veyDeviceCallback* m_callback;
    std::unique_ptr<veyDeviceManagerPrivate> d;
};
