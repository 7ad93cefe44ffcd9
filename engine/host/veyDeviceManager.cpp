/*
 * Holds the device enumerators, the combined device and the hot-plug service in a private struct,
 * and sits between the enumerators and the manager's own observers. An enumerator's event enters
 * through notify, which first renews the cached default devices and then passes the event on.
 * Lookups walk the enumerators in the order they were added. The destructor takes the parts down
 * in a fixed order, audio first.
 */
#include "engine/host/veyDeviceManager.h"

#include "engine/host/veyMidiDevice.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"

#include <QDebug>

// Defined here so that the header gets by with a forward declaration; the manager's destructor
// must stay below it, because unique_ptr needs the complete type there.
class veyDeviceManagerPrivate
{
public:
    virtual ~veyDeviceManagerPrivate() = default;

    veyDeviceManager* manager = nullptr;
    vey::refptr<veyCombinedDevice> combinedDevice;
    std::vector<vey::refptr<veyDeviceEnumerator>> enumerators;
    vey::refptr<veyDevice> defaultInputDevice;
    vey::refptr<veyDevice> defaultOutputDevice;
    vey::refptr<veyDeviceHotPlugger> hotPlugger;
};

veyDeviceManager::veyDeviceManager(veyDeviceCallback* callback)
    : m_callback(callback), d(new veyDeviceManagerPrivate)
{
    d->manager = this;
    d->hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();
}

veyDeviceManager::~veyDeviceManager()
{
    // Playback ends while the enumerators and their devices are still in place.
    if (d->combinedDevice)
        d->combinedDevice->stop();
    for (vey::refptr<veyDeviceEnumerator> enumerator : d->enumerators) {
        // Taken off before shutdown, so events raised while shutting down no longer reach this
        // half-dismantled manager.
        enumerator->removeObserver(this);
        enumerator->shutdown();
    }
    d->hotPlugger.reset();
    d->defaultInputDevice.reset();
    d->defaultOutputDevice.reset();
    d->enumerators.clear();
    d->combinedDevice.reset();
    d.reset();
    clearObservers();
}

void veyDeviceManager::addEnumerator(vey::refptr<veyDeviceEnumerator> enumerator)
{
    if (!enumerator)
        return;
    enumerator->addObserver(this);
    d->enumerators.push_back(std::move(enumerator));
}

std::vector<vey::refptr<veyDeviceEnumerator>> veyDeviceManager::enumerators() const
{
    return d->enumerators;
}

void veyDeviceManager::notify(veyDeviceListObserverEventType event,
                              veyObservable<veyDeviceListObserverEventType>* source)
{
    auto* enumerator = dynamic_cast<veyDeviceEnumerator*>(source);
    // A source that is no enumerator gives null in the cast and leaves the cached defaults as they
    // are.
    if (enumerator && int(event) < 4) {
        vey::refptr<veyDevice> output(enumerator->defaultDevice(veyDevice::AudioOut));
        d->defaultOutputDevice = output;
        vey::refptr<veyDevice> input(enumerator->defaultDevice(veyDevice::AudioIn));
        d->defaultInputDevice = input;
    }
    if (event == MidiDeviceListAboutToChange)
        qDebug() << "MIDI device list is going to change!";
    // Told last, so an observer that asks for a default device gets the renewed one.
    notifyObservers(event);
}

std::vector<vey::refptr<veyDevice>> veyDeviceManager::devices(veyDevice::Type type) const
{
    std::vector<vey::refptr<veyDevice>> out;
    for (const vey::refptr<veyDeviceEnumerator>& enumerator : d->enumerators) {
        for (const vey::refptr<veyDevice>& device : enumerator->devices()) {
            if (device && device->type() == type)
                out.push_back(device);
        }
    }
    return out;
}

veyMidiInDevice* veyDeviceManager::midiInDeviceFor(const std::string& key) const
{
    for (const vey::refptr<veyDeviceEnumerator>& enumerator : d->enumerators) {
        if (enumerator->isMidiEnumerator())
            return dynamic_cast<veyMidiInDevice*>(enumerator->device(key));
    }
    return nullptr;
}

vey::refptr<veyDeviceHotPlugger> veyDeviceManager::hotPlugger() const
{
    return d->hotPlugger;
}

vey::refptr<veyCombinedDevice> veyDeviceManager::combinedDevice() const
{
    return d->combinedDevice;
}

void veyDeviceManager::setCombinedDevice(const vey::refptr<veyCombinedDevice>& device)
{
    // Swaps the reference and nothing more: neither the old nor the new device is started or
    // stopped here.
    d->combinedDevice = device;
}

vey::refptr<veyDevice> veyDeviceManager::defaultInputDevice() const
{
    return d->defaultInputDevice;
}

vey::refptr<veyDevice> veyDeviceManager::defaultOutputDevice() const
{
    return d->defaultOutputDevice;
}
