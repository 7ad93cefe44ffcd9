#pragma once

#include "engine/host/veyDevice.h"

#include <string>
#include <vector>

// MIDI bytes (status first, never running status) and a time stamp in seconds of the
// monotonic raw clock; 0 for messages built from bytes.
struct veyMidiMessage
{
    veyMidiMessage() = default;
    explicit veyMidiMessage(std::vector<unsigned char> b, double stamp = 0.0)
        : bytes(std::move(b)), timeStamp(stamp)
    {
    }

    bool isSysEx() const { return !bytes.empty() && bytes[0] == 0xF0; }
    bool isControlChange() const { return !bytes.empty() && (bytes[0] & 0xF0) == 0xB0; }
    bool isNoteOn() const { return bytes.size() >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0; }
    bool isNoteOff() const
    {
        return bytes.size() >= 3 &&
               ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0));
    }
    int channel() const { return bytes.empty() ? 0 : bytes[0] & 0x0F; }
    std::string toHexString() const;

    std::vector<unsigned char> bytes;
    double timeStamp = 0.0;
};

class veyMidiDevice : public veyDevice
{
};

class veyMidiInDevice : public veyMidiDevice
{
public:
    Type type() const override { return MidiIn; }
    // False when the device is open already or cannot be opened.
    virtual bool start(veyDeviceCallback* callback) = 0;
    virtual void stop() = 0;
    virtual veyDeviceCallback* callback() const = 0;
};

class veyMidiOutDevice : public veyMidiDevice
{
public:
    Type type() const override { return MidiOut; }
    virtual void send(const veyMidiMessage& message) = 0;
    // MIDI clock master operations; the ALSA ports send no clock, so these do nothing there.
    virtual bool isClockRunning() const { return false; }
    virtual void stopClock() {}
};
