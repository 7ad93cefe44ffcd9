#pragma once

#include "assignments/DeviceAdapter.h"
#include "assignments/MidiSync.h"
#include "engine/host/veyObservable.h"
#include "core/statetree/StateNode.h"

#include <QObject>

#include <map>
#include <string>
#include <vector>

class veyDeviceIdentifier;
class veyDeviceManager;

namespace veyAssignments {

// The controller-assignment controller, the node "/Client/Assignments": the folders of the
// assignment files, the MIDI status properties the user interface shows, the "MidiSync" node
// and one device adapter per attached controller.
class Controller : public QObject, public RefcountedStateNode, public veyDeviceListObserver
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
    // Extra QML import folders handed to every new adapter's script engine (not owned); the
    // program's control-surface modules unless set.
    void setImportPaths(const QStringList* importPaths) { m_importPaths = importPaths; }
    static const QStringList& builtInImportPaths();
    std::map<std::string, vey::refptr<Midi::DeviceAdapter>>& deviceAdapters() { return m_adapters; }
    const vey::refptr<Property>& midiDevices() const { return m_midiDevices; }
    const vey::refptr<Property>& enabledMidiDevices() const { return m_enabledMidiDevices; }
    const vey::refptr<Property>& midiListIsUpdating() const { return m_midiListIsUpdating; }
    const vey::refptr<Property>& midiQueueStatus() const { return m_midiQueueStatus; }
    const vey::refptr<Property>& midiSendState() const { return m_midiSendState; }
    const vey::refptr<Property>& midiReceiveState() const { return m_midiReceiveState; }

    // Closes every adapter's devices and stops its script (the application's shut-down).
    void shutdownAdapters();

    // Device-list events: "MidiListIsUpdating" is on from the start of a change until the new
    // list has been taken over.
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override;
    virtual void deviceListEvent(int event);

protected:
    // Gives every identified controller with MIDI ports and a name its adapter (script thread
    // started, ports opened, first load queued) and drops the adapters of controllers that
    // are gone; "MidiDevices" lists them. An unchanged list changes nothing.
    virtual void updateDevices();

private:
    void setUpdating(bool updating);

    veyDeviceIdentifier* m_identifier;
    vey::refptr<veyDeviceManager> m_deviceList;
    std::vector<vey::refptr<veyIdentifiedDevice>> m_devices;
    const QStringList* m_importPaths = &builtInImportPaths();
    std::vector<std::string> m_presetFolders;
    std::string m_userFolder;
    vey::refptr<MidiSync> m_midiSync;
    std::map<std::string, vey::refptr<Midi::DeviceAdapter>> m_adapters;
    vey::refptr<Property> m_midiDevices;
    vey::refptr<Property> m_enabledMidiDevices;
    vey::refptr<Property> m_midiListIsUpdating;
    vey::refptr<Property> m_midiQueueStatus;
    vey::refptr<Property> m_midiSendState;
    vey::refptr<Property> m_midiReceiveState;
};

} // namespace veyAssignments
