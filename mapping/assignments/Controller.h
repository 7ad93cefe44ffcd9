#pragma once

#include "statetree/StateNode.h"

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

class veyDeviceIdentifier;

namespace veyAssignments {

// The MIDI clock that controller scripts may lead; handed to the engine's global sync.
class MidiSync : public vey::refcounted
{
public:
    ~MidiSync() override = default;
};

namespace Midi {

// Counters of one device adapter's MIDI traffic.
struct Statistics
{
    double queue = 0.0;
    unsigned long long received = 0;
    unsigned long long sent = 0;
};

// One attached controller with its script thread. Least form: its traffic counters.
class DeviceAdapter
{
public:
    virtual ~DeviceAdapter() = default;
    virtual bool hasStatistics() const { return true; }
    virtual Statistics statistics() const { return m_statistics; }
    // Closes the MIDI input and output devices and stops the script thread.
    virtual void shutdown() {}
    void setStatistics(const Statistics& statistics) { m_statistics = statistics; }

private:
    Statistics m_statistics;
};

} // namespace Midi

// The controller-assignment controller, the node "/Client/Assignments": the folders of the
// assignment files, the MIDI activity indicators and the device adapters. Least form: no
// assignment script is loaded yet.
class Controller : public QObject, public RefcountedStateNode
{
    Q_OBJECT
public:
    Controller(veyDeviceIdentifier* identifier, std::vector<std::string> presetFolders,
               std::string userFolder, vey::INode* parent, const std::string& name,
               const vey::refptr<StateMap>& stateMap, bool flag);
    ~Controller() override;

    const std::vector<std::string>& presetFolders() const { return m_presetFolders; }
    const std::string& userFolder() const { return m_userFolder; }
    const vey::refptr<MidiSync>& midiSync() const { return m_midiSync; }
    std::map<std::string, std::shared_ptr<Midi::DeviceAdapter>>& deviceAdapters() { return m_adapters; }
    const vey::refptr<Property>& midiQueueStatus() const { return m_midiQueueStatus; }
    const vey::refptr<Property>& midiSendState() const { return m_midiSendState; }
    const vey::refptr<Property>& midiReceiveState() const { return m_midiReceiveState; }

    // Closes every adapter's devices and stops its script (the application's shut-down).
    void shutdownAdapters();

private:
    veyDeviceIdentifier* m_identifier;
    std::vector<std::string> m_presetFolders;
    std::string m_userFolder;
    vey::refptr<MidiSync> m_midiSync;
    std::map<std::string, std::shared_ptr<Midi::DeviceAdapter>> m_adapters;
    vey::refptr<Property> m_midiQueueStatus;
    vey::refptr<Property> m_midiSendState;
    vey::refptr<Property> m_midiReceiveState;
};

} // namespace veyAssignments
