/*
 * Keeps one device adapter per name of an identified MIDI controller and matches that set to the
 * device list whenever the list changes. List events arrive through notify, move to the
 * controller's own thread if needed, and end in updateDevices, which filters the devices, drops
 * adapters whose name is gone, builds new ones and hands the whole set to the MIDI sync node. The
 * updating property is switched on before a change and off after it.
 */
#include "assignments/Controller.h"

#include "assignments/MidiStartDevices.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyDeviceManager.h"
#include "core/statetree/StateValue.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace veyAssignments {

const QStringList& Controller::builtInImportPaths()
{
    // The default of m_importPaths is the address of this list, so it has to be a lasting object,
    // not a temporary.
    static const QStringList paths{QStringLiteral(":/ControlSurfaceModules/")};
    return paths;
}

Controller::Controller(veyDeviceIdentifier* identifier, std::vector<std::string> presetFolders,
                       std::string userFolder, vey::INode* parent, const std::string& name,
                       const vey::refptr<StateMap>& stateMap, bool)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap), m_identifier(identifier)
{
    m_midiSync = vey::makeRefcounted<MidiSync>(this, stateMap);
    m_presetFolders = std::move(presetFolders);
    m_userFolder = std::move(userFolder);

    m_midiDevices = createProperty("MidiDevices", StateValue::makeStringList(0, 0, QStringList(), 0, false),
                                   Observe | ForceDefault);
    m_enabledMidiDevices = createProperty(
        "EnabledMidiDevices", StateValue::makeStringList(0, 0, QStringList(), 0, false), Observe | Keep);
    m_midiListIsUpdating =
        createProperty("MidiListIsUpdating", StateValue::makeTwoStateValue("NO", "YES", false), 0);
    m_midiQueueStatus = createProperty(
        "MidiQueueStatus", StateValue::makeNormalizedFloat("%f%%", 0, 0, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f),
        ForceDefault);
    m_midiSendState = createProperty(
        "MidiSendState", StateValue::makeTwoStateValue("InActive", "Active", false), ForceDefault);
    m_midiReceiveState = createProperty(
        "MidiReceiveState", StateValue::makeTwoStateValue("InActive", "Active", false), ForceDefault);

    // Controllers answer the known-device list's identity requests when it describes any.
    if (m_identifier && m_identifier->midiIdentifier())
        m_identifier->midiIdentifier()->setInquiryPass(&Midi::startDevices);
    if (m_identifier && m_identifier->deviceManager()) {
        // The reference held here keeps the manager alive until the destructor has removed this
        // observer from it.
        m_deviceList = vey::refptr<veyDeviceManager>(m_identifier->deviceManager());
        m_deviceList->addObserver(this);
    }
    // Controllers attached before start-up get their adapters now, not at the first event.
    updateDevices();
}

Controller::~Controller()
{
    // No new list event should start while the adapters are being shut down, so the observer goes
    // first.
    if (m_deviceList)
        m_deviceList->removeObserver(this);
    shutdownAdapters();
}

void Controller::shutdownAdapters()
{
    for (auto& entry : m_adapters) {
        if (entry.second)
            entry.second->shutdown();
    }
}

void Controller::notify(veyDeviceListObserverEventType event, veyObservable<veyDeviceListObserverEventType>*)
{
    if (event != MidiDeviceListAboutToChange && event != MidiDeviceListChanged)
        return;
    // Nodes are built on the thread that owns the controller; the hot-plug thread only asks.
    if (QThread::currentThread() == thread())
        deviceListEvent(event);
    else
        QMetaObject::invokeMethod(
            this, [this, event] { deviceListEvent(event); }, Qt::QueuedConnection);
}

void Controller::deviceListEvent(int event)
{
    if (event == MidiDeviceListAboutToChange) {
        setUpdating(true);
    } else if (event == MidiDeviceListChanged) {
        updateDevices();
        setUpdating(false);
    }
}

void Controller::setUpdating(bool updating)
{
    vey::refptr<TwoStateTranslator> state = translatorCast<TwoStateTranslator>(m_midiListIsUpdating);
    if (state && state->state() != updating)
        state->toggle(updating);
}

void Controller::updateDevices()
{
    if (!m_identifier)
        return;
    std::vector<vey::refptr<veyIdentifiedDevice>> kept;
    QStringList names;
    for (const vey::refptr<veyIdentifiedDevice>& device : m_identifier->identifiedDevices()) {
        if (!device || !device->hasMidiPorts() || device->name().empty())
            continue;
        kept.push_back(device);
        names << QString::fromStdString(device->name());
    }
    // The lists are compared element by element, so order counts. A mere reordering passes on, but
    // replaces no adapter, since those are matched by name.
    if (kept == m_devices)
        return;
    m_devices = kept;
    if (m_midiDevices)
        m_midiDevices->setState(StateValue::makeStringList(0, 0, names, 0, false));

    // An adapter whose controller is identified again under its name stays, with its first
    // device object and its running scripts.
    std::vector<vey::refptr<veyIdentifiedDevice>> remaining = std::move(kept);
    // With adapters A and B and devices B and C, A finds no match and goes, B is struck from the
    // remaining list, and C alone is left to get a new adapter.
    for (auto entry = m_adapters.begin(); entry != m_adapters.end();) {
        auto found =
            std::find_if(remaining.begin(), remaining.end(), [&](const vey::refptr<veyIdentifiedDevice>& d) {
                return d->name() == entry->first;
            });
        if (found != remaining.end()) {
            remaining.erase(found);
            ++entry;
            continue;
        }
        // The local reference keeps the adapter alive while it stops its thread and leaves the
        // tree and the map.
        vey::refptr<Midi::DeviceAdapter> adapter = entry->second;
        adapter->removeFromTree(true);
        removeChildNode(adapter.get());
        entry = m_adapters.erase(entry);
    }

    QStringList presets;
    for (const std::string& folder : m_presetFolders)
        presets << QString::fromStdString(folder);
    for (const vey::refptr<veyIdentifiedDevice>& device : remaining) {
        // A second device with a name already served gets no adapter, because the name is both the
        // map key and the node name.
        if (m_adapters.count(device->name()))
            continue;
        auto adapter = vey::makeRefcounted<Midi::DeviceAdapter>(device, this, device->name(), stateMap());
        // Folders and import paths come before the load that uses them, and the thread before the
        // ports and the load: without a thread, processMidi drops its messages and queueLoad
        // returns at once.
        adapter->setScriptFolders(QString::fromStdString(m_userFolder), presets);
        adapter->setImportPaths(m_importPaths);
        if (QCoreApplication* app = QCoreApplication::instance())
            adapter->moveToThread(app->thread());
        m_adapters.emplace(device->name(), adapter);
        adapter->startThread();
        adapter->attachPorts();
        adapter->queueLoad(true);
    }

    // Kept adapters are listed along with new ones, under the device object each adapter holds.
    Midi::MidiSync::DeviceMap syncDevices;
    for (const auto& entry : m_adapters)
        syncDevices.emplace(entry.second->device(), entry.second);
    if (m_midiSync)
        m_midiSync->setDevices(syncDevices);
}

} // namespace veyAssignments
