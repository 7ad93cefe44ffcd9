#pragma once

#include "engine/host/veyObservable.h"
#include "core/refcount/Refcounted.h"

#include <boost/any.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct veyMidiMessage;

// Base of every device of the device layer.
class veyDevice : public virtual vey::refcounted, public veyDeviceObservable
{
public:
    enum Type : int32_t
    {
        AudioIn = 0,
        AudioOut = 1,
        MidiIn = 2,
        MidiOut = 3,
    };

    veyDevice();
    ~veyDevice() override;
    virtual std::string name() const = 0;
    // What the driver knows the device by; MIDI devices answer their name.
    virtual std::string deviceString() const { return name(); }
    virtual Type type() const = 0;
    virtual bool hasControlPanel() const { return false; }
    virtual void showControlPanel(int) {}
    // A copy of the value under the key, or an empty value.
    virtual boost::any property(const std::string& key) const;

protected:
    void setProperty(const std::string& key, const boost::any& value);

private:
    struct Properties;
    std::unique_ptr<Properties> m_properties;
};

// The audio side of a device.
class veyAudioDevice : public veyDevice
{
public:
    virtual unsigned channelCount() const = 0;
    virtual unsigned sampleRate() const = 0;
    virtual unsigned bufferSize() const = 0;
    // The size asked for, which the hardware may have granted differently.
    virtual unsigned requestedBufferSize() const { return bufferSize(); }
    virtual std::vector<unsigned> supportedSampleRates() const = 0;
    virtual std::vector<unsigned> supportedBufferSizes() const = 0;
    virtual bool setSampleRate(unsigned rate) = 0;
    virtual bool setBufferSize(unsigned frames) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isDefaultDevice() const = 0;
    virtual void setIsDefaultDevice(bool isDefault) = 0;
};

// What every device calls back: the audio host.
class veyDeviceCallback
{
public:
    virtual ~veyDeviceCallback() = default;
    // Either the inputs or the outputs; the other side has count 0 and a null array.
    virtual void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount,
                              float** outputs, unsigned frames) = 0;
    virtual void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) = 0;
};
