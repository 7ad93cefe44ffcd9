#pragma once

// The MIDI ports reach their devices through this layer: the JUCE one over
// the ALSA sequencer, or one that tests install to stand in for devices.

#include "QFFramework/Utilities/Storage/StringT.h"

#include <memory>

namespace juce {
class MidiInputCallback;
}

namespace QF {

class MidiInputDevice
{
public:
    virtual ~MidiInputDevice() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Whether the link from the device to this program still exists.
    virtual bool IsConnected() = 0;
};

class MidiOutputDevice
{
public:
    virtual ~MidiOutputDevice() = default;
    virtual void SendNow(const void* data, int size) = 0;
    virtual bool IsConnected() = 0;
};

class MidiDeviceAccess
{
public:
    virtual ~MidiDeviceAccess() = default;
    virtual StringArrayT GetInputNames() = 0;
    virtual StringArrayT GetOutputNames() = 0;
    // By index in the current name list; null when it cannot be opened. The
    // callback gets every complete message on the device's input thread.
    virtual std::unique_ptr<MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiOutputDevice> OpenOutput(int index) = 0;
};

// The layer in use: the default one unless a test installed another (null
// restores the default).
std::shared_ptr<MidiDeviceAccess> GetMidiDeviceAccess();
void SetMidiDeviceAccess(std::shared_ptr<MidiDeviceAccess> access);
// The default layer: JUCE's, unless replaced for the whole process (the test
// interlock makes a virtual peer the default, so that no test reaches a
// device by leaving its own layer behind). Null restores JUCE's.
void SetDefaultMidiDeviceAccess(std::shared_ptr<MidiDeviceAccess> access);
std::shared_ptr<MidiDeviceAccess> CreateJuceMidiDeviceAccess();

} // namespace QF
