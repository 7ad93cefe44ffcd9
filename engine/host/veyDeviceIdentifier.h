#pragma once

#include "engine/host/veyDevice.h"
#include "core/refcount/Refcounted.h"

#include <QString>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class veyCombinedDevice;
class veyDeviceManager;

// One entry of the known-device list; never changed after loading.
class veyDeviceDescription : public vey::refcounted
{
public:
    enum ClassFlag
    {
        MidiClass = 1,
        AudioClass = 2,
        AsioClass = 4,
    };
    enum BusType
    {
        OtherBus = 0,
        UsbBus = 1,
        FireWireBus = 2,
        PciBus = 3,
    };
    using Properties = std::map<std::string, std::string>;
    std::string name;
    std::string realName;
    std::string type;
    unsigned vendorId = 0;
    unsigned deviceId = 0;
    int busType = OtherBus;
    bool hasMidiKeyboard = false;
    unsigned classFlags = 0;
    // The "info" properties.
    Properties info;
    // Per class kind (1 midi, 2 audio, 4 asio, 0 other) its properties; the first element of a
    // kind wins.
    std::map<int, Properties> classes;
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
    // The combined device's buffer size in frames (512 while it has no playback device); 0
    // without one.
    unsigned bufferSize() const;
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

class veyDeviceCallback;

// Opens the input behind a port for a receiver. The port's device may be gone, or be no
// input, by the time a script attaches to it: then nothing is opened.
struct MidiInDeviceRef
{
    // 1 when the input opened for the receiver; 0 without a live input, for a null receiver or
    // an input that is open already.
    static int invoke(const veyIdentifiedMidiInPort& port, veyDeviceCallback* receiver);
};

class veyIdentifiedDevice : public virtual vey::refcounted
{
public:
    static vey::refptr<veyIdentifiedDevice> create(const std::string& name, const std::string& internalName);

    const std::string& name() const { return m_name; }
    // A device paired by its ports takes the name of the known device its reply matched.
    void setName(const std::string& name) { m_name = name; }
    const std::string& internalName() const { return m_internalName; }
    vey::refptr<veyIdentifiedAudioDevice> audioDevice() const { return m_audio; }
    void setAudioDevice(const vey::refptr<veyIdentifiedAudioDevice>& audio) { m_audio = audio; }
    // What is known of the device: the known-device entry's "info" properties and what the MIDI
    // side learnt, e.g. "InquiryResponse" (the identity reply as "0x.." bytes).
    const std::map<std::string, std::string>& midiProperties() const { return m_midiProperties; }
    const std::map<std::string, std::string>& info() const { return m_midiProperties; }
    void setMidiProperty(const std::string& key, const std::string& value) { m_midiProperties[key] = value; }
    void setInfo(const std::map<std::string, std::string>& info) { m_midiProperties = info; }
    const std::map<int, std::map<std::string, std::string>>& classes() const { return m_classes; }
    void setClasses(const std::map<int, std::map<std::string, std::string>>& classes) { m_classes = classes; }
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
    std::map<int, std::map<std::string, std::string>> m_classes;
    std::vector<vey::refptr<veyIdentifiedMidiInPort>> m_midiInPorts;
    std::vector<vey::refptr<veyIdentifiedMidiOutPort>> m_midiOutPorts;
};

class LinuxMidiDeviceIdentifier;

// Matches connected devices against the known-device list: MIDI ports are paired into
// controllers, every playback device becomes a record with an audio part, and a controller's
// audio record of the same name merges into its MIDI record.
class veyDeviceIdentifier
{
public:
    explicit veyDeviceIdentifier(veyDeviceManager* manager);
    virtual ~veyDeviceIdentifier();

    // A missing or malformed file leaves the list empty, with a warning ("Failed to load");
    // pairing is then by port name and audio devices keep their own names.
    bool loadKnownDevices(const QString& path);
    // The "message" texts of the file's "IdRequest" elements, in document order.
    const std::vector<std::string>& idRequests() const { return m_idRequests; }
    LinuxMidiDeviceIdentifier* midiIdentifier() const { return m_midi.get(); }
    // One record per playback device, named after the first known device whose audio driver
    // pattern its name holds.
    std::vector<vey::refptr<veyIdentifiedDevice>> identifyAudioDevices();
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
    std::unique_ptr<LinuxMidiDeviceIdentifier> m_midi;
    std::vector<std::string> m_idRequests;
    std::map<std::string, std::string> m_realNameToAudioName;
    std::vector<vey::refptr<veyDeviceDescription>> m_known;
    std::vector<vey::refptr<veyIdentifiedDevice>> m_identified;
};

// Pairs MIDI ports into controllers: records paired by identity inquiry survive while one of
// their ports is present; the rest pair by name, "Midi::Out::X" with every "Midi::In::Y" whose
// Y begins with X, one record per input name.
class LinuxMidiDeviceIdentifier
{
public:
    LinuxMidiDeviceIdentifier(veyDeviceManager* manager, veyDeviceIdentifier* owner);
    virtual ~LinuxMidiDeviceIdentifier();

    // Empty without a device manager.
    virtual std::vector<vey::refptr<veyIdentifiedDevice>> identify();
    // When set, no earlier pairing survives the next identification.
    virtual void setReidentifyAll(bool all) { m_reidentifyAll = all; }
    // The identity-inquiry pass, used when the known-device list describes MIDI devices: it
    // pairs answering ports out of the names and appends the new records. Without one the
    // ports pair by name.
    using InquiryPass =
        std::function<void(LinuxMidiDeviceIdentifier& identifier, std::vector<std::string>& names,
                           std::vector<vey::refptr<veyIdentifiedDevice>>& result)>;
    void setInquiryPass(InquiryPass pass) { m_inquiryPass = std::move(pass); }
    const std::vector<vey::refptr<veyIdentifiedDevice>>& identified() const { return m_identified; }
    veyDeviceManager* deviceManager() const { return m_manager; }
    veyDeviceIdentifier* owner() const { return m_owner; }

private:
    void pairByName(const std::vector<std::string>& names,
                    std::vector<vey::refptr<veyIdentifiedDevice>>& result);

    veyDeviceManager* m_manager;
    veyDeviceIdentifier* m_owner;
    std::vector<vey::refptr<veyIdentifiedDevice>> m_identified;
    InquiryPass m_inquiryPass;
    bool m_reidentifyAll = false;
};
