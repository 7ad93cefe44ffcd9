#pragma once

#include "refcount/Refcounted.h"

#include <string>

// Base of every device of the device layer.
class veyDevice : public virtual vey::refcounted
{
public:
    enum Type : int32_t
    {
        AudioIn = 0,
        AudioOut = 1,
        MidiIn = 2,
        MidiOut = 3,
    };

    ~veyDevice() override = default;
    virtual std::string name() const = 0;
    virtual Type type() const = 0;
};

// The audio side of a device.
class veyAudioDevice : public veyDevice
{
public:
    virtual unsigned channelCount() const = 0;
    virtual unsigned sampleRate() const = 0;
};
