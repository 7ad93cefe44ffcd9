#pragma once

#include "host/veyDevice.h"
#include "refcount/Refcounted.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class veyCombinedDevice;
class veyDeviceManager;

// One entry of the known-device list.
class veyDeviceDescription : public vey::refcounted
{
public:
    enum ClassFlag
    {
        MidiClass = 1,
        AudioClass = 2,
        AsioClass = 4,
    };
    std::string name;
    std::string realName;
    std::string type;
    unsigned vendorId = 0;
    unsigned deviceId = 0;
    bool hasMidiKeyboard = false;
    unsigned classFlags = 0;
    std::map<std::string, std::string> properties;
};

// The audio part of an identified device: a non-owning view of the combined device plus the
// name of the playback device it stands for.
class veyIdentifiedAudioDevice : public vey::refcounted
{
public:
    veyIdentifiedAudioDevice(veyCombinedDevice* combined, std::string name)
        : m_combined(combined), m_name(std::move(name))
    {
    }
    veyCombinedDevice* combinedDevice() const { return m_combined; }
    // The name to look for among the device manager's playback devices.
    const std::string& name() const { return m_name; }

private:
    veyCombinedDevice* m_combined;
    std::string m_name;
};

class veyDevice;

// One MIDI port of an identified controller. The port never keeps its device alive; a port
// whose device could not be found has none.
class veyIdentifiedMidiPort : public vey::refcounted
{
public:
    veyIdentifiedMidiPort(std::string portName, veyDevice* portDevice)
        : name(std::move(portName)), device(portDevice)
    {
    }
    std::string name;
    vey::WeakRef<veyDevice> device;
    // Cleared while the port is closed.
    bool active = true;
};
using veyIdentifiedMidiInPort = veyIdentifiedMidiPort;
using veyIdentifiedMidiOutPort = veyIdentifiedMidiPort;

class veyIdentifiedDevice : public virtual vey::refcounted
{
public:
    static vey::refptr<veyIdentifiedDevice> create(const std::string& name, const std::string& internalName);

    const std::string& name() const { return m_name; }
    const std::string& internalName() const { return m_internalName; }
    vey::refptr<veyIdentifiedAudioDevice> audioDevice() const { return m_audio; }
    void setAudioDevice(const vey::refptr<veyIdentifiedAudioDevice>& audio) { m_audio = audio; }
    // What the MIDI side learnt of the device, e.g. "InquiryResponse" (the identity reply as
    // "0x.." bytes) and "AdditionalDevices".
    const std::map<std::string, std::string>& midiProperties() const { return m_midiProperties; }
    void setMidiProperty(const std::string& key, const std::string& value) { m_midiProperties[key] = value; }
    const std::vector<vey::refptr<veyIdentifiedMidiInPort>>& midiInPorts() const { return m_midiInPorts; }
    const std::vector<vey::refptr<veyIdentifiedMidiOutPort>>& midiOutPorts() const { return m_midiOutPorts; }
    void addMidiInPort(const vey::refptr<veyIdentifiedMidiInPort>& port) { m_midiInPorts.push_back(port); }
    void addMidiOutPort(const vey::refptr<veyIdentifiedMidiOutPort>& port) { m_midiOutPorts.push_back(port); }
    bool hasMidiPorts() const { return !m_midiInPorts.empty() || !m_midiOutPorts.empty(); }
    // Closes the MIDI devices of the ports that still have one (inputs, then outputs), before
    // the scripts are reloaded or the controller's firmware is updated. Joins the input
    // threads, so it may block until they end.
    void closeMidiPorts();

private:
    std::string m_name;
    std::string m_internalName;
    vey::refptr<veyIdentifiedAudioDevice> m_audio;
    std::map<std::string, std::string> m_midiProperties;
    std::vector<vey::refptr<veyIdentifiedMidiInPort>> m_midiInPorts;
    std::vector<vey::refptr<veyIdentifiedMidiOutPort>> m_midiOutPorts;
};

// Matches connected devices against the known-device list. Until MIDI pairing exists, every
// playback device becomes an identified device with an audio part.
class veyDeviceIdentifier
{
public:
    explicit veyDeviceIdentifier(veyDeviceManager* manager);
    virtual ~veyDeviceIdentifier();

    // A missing or malformed file leaves the list empty, with a warning.
    bool loadKnownDevices(const QString& path);
    std::vector<vey::refptr<veyDeviceDescription>> knownDevices() const { return m_known; }
    void setKnownDevices(std::vector<vey::refptr<veyDeviceDescription>> known) { m_known = std::move(known); }
    std::vector<vey::refptr<veyDeviceDescription>> midiDeviceDescriptions() const;

    // Identifies again and answers the new list.
    virtual std::vector<vey::refptr<veyIdentifiedDevice>> identify();
    // The list of the last identification.
    std::vector<vey::refptr<veyIdentifiedDevice>> identifiedDevices() const { return m_identified; }
    // Tells of device-list changes (null without a device manager).
    veyDeviceManager* deviceManager() const { return m_manager; }

protected:
    void setIdentifiedDevices(std::vector<vey::refptr<veyIdentifiedDevice>> devices)
    {
        m_identified = std::move(devices);
    }

private:
    veyDeviceManager* m_manager;
    std::vector<vey::refptr<veyDeviceDescription>> m_known;
    std::vector<vey::refptr<veyIdentifiedDevice>> m_identified;
};
