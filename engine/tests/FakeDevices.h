#pragma once

#include "engine/host/veyDeviceEnumerator.h"

#include <string>
#include <vector>

// An audio device that only records what it is asked to do.
class FakeAudioDevice : public veyAudioDevice
{
public:
    FakeAudioDevice(std::string name, Type type, bool alsa = true) : m_name(std::move(name)), m_type(type)
    {
        // Without this flag the device has no SUBSYSTEM property from here, so a test can offer
        // one that is not marked as ALSA.
        if (alsa)
            setProperty("SUBSYSTEM", std::string("ALSA"));
    }
    std::string name() const override { return m_name; }
    Type type() const override { return m_type; }
    unsigned channelCount() const override { return 2; }
    unsigned sampleRate() const override { return rate; }
    unsigned bufferSize() const override { return frames; }
    std::vector<unsigned> supportedSampleRates() const override { return {44100, 48000}; }
    std::vector<unsigned> supportedBufferSizes() const override
    {
        return {32, 48, 64, 128, 256, 450, 512, 768, 1024, 2048};
    }
    // Takes any rate, even one outside supportedSampleRates(), and never fails; setBufferSize()
    // does the same with sizes.
    bool setSampleRate(unsigned r) override
    {
        rate = r;
        return true;
    }
    bool setBufferSize(unsigned f) override
    {
        frames = f;
        return true;
    }
    bool start() override
    {
        // Counts calls, not a running state: two starts without a stop give 2.
        ++starts;
        return true;
    }
    void stop() override { ++stops; }
    bool isDefaultDevice() const override { return isDefault; }
    void setIsDefaultDevice(bool d) override { isDefault = d; }

    unsigned rate = 44100;
    unsigned frames = 512;
    int starts = 0;
    int stops = 0;
    bool isDefault = false;

private:
    std::string m_name;
    Type m_type;
};

// An enumerator over a fixed list; scanDevices sends what a real scan would.
class FakeEnumerator : public veyDeviceEnumerator
{
public:
    explicit FakeEnumerator(bool midi = false) : m_midi(midi) {}
    std::vector<vey::refptr<veyDevice>> devices() const override { return list; }
    // Independent of the devices' own isDefault flags and of the list. Gives null for an unset
    // default and for other types.
    veyDevice* defaultDevice(veyDevice::Type type) const override
    {
        return type == veyDevice::AudioOut  ? defaultOut.get()
               : type == veyDevice::AudioIn ? defaultIn.get()
                                            : nullptr;
    }
    veyDevice* device(const std::string& key) const override
    {
        // The key is the device name, and the first match wins when names repeat. The pointer is
        // borrowed; the list keeps the device alive.
        for (const vey::refptr<veyDevice>& d : list) {
            if (d->name() == key)
                return d.get();
        }
        return nullptr;
    }
    bool isMidiEnumerator() const override { return m_midi; }
    void scanDevices() override
    {
        // A default is announced on each scan while it is set, changed or not. The list notice
        // always goes out, and last.
        if (defaultOut)
            notifyObservers(DefaultOutputDeviceChanged);
        if (defaultIn)
            notifyObservers(DefaultInputDeviceChanged);
        notifyObservers(AudioDeviceListChanged);
    }

    std::vector<vey::refptr<veyDevice>> list;
    vey::refptr<veyDevice> defaultOut;
    vey::refptr<veyDevice> defaultIn;

private:
    bool m_midi;
};
