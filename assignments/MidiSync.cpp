/*
 * Links the clock settings in the state tree with the atomic timing values that a clock
 * computation reads. Property changes enter through stateChanged, which stores a number or runs
 * the handler of the changed switch or list. Choices cascade from mode to device list to port
 * list, each handler refilling the next list. Starting only arms the clock by setting the waiting
 * flag and Active; the code here stops device clocks but does not start them. `recompute` is
 * raised when a timing input or the port changes.
 */
#include "assignments/MidiSync.h"

#include "assignments/DeviceAdapter.h"
#include "engine/host/veyMidiDevice.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>

namespace veyAssignments {
namespace Midi {

namespace {

const QString None = QStringLiteral("NONE");

bool relativeEqual(double a, double b)
{
    // The tolerance is relative: at 44100 values may differ by about 4.4e-8. Zero equals only
    // zero, because the smaller magnitude is then 0.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

vey::refptr<StringListTranslator> list(Property* property)
{
    return translatorCast<StringListTranslator>(property);
}

int selectedIndex(Property* property)
{
    const vey::refptr<StringListTranslator> t = list(property);
    // The fallback 0 is the neutral choice in the mode and device lists: OFF and NONE.
    return t ? t->currentIndex() : 0;
}

QString selectedText(Property* property)
{
    const vey::refptr<Translator> t = translatorOf(property);
    return t ? t->string() : QString();
}

void setEntries(Property* property, const QStringList& entries)
{
    if (const vey::refptr<StringListTranslator> t = list(property))
        t->setEntries(entries);
}

} // namespace

MidiSync::MidiSync(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : StateNode(parent, "MidiSync", stateMap, AddToParent)
{
    const QStringList none;
    m_properties.resize(OwnCount);
    m_properties[Ports] =
        createProperty("Ports", StateValue::makeStringList(0, 0, none, 0, true), Observe | Keep);
    m_properties[Devices] =
        createProperty("Devices", StateValue::makeStringList(0, 0, none, 0, true), Observe | Keep);
    // The entry order matters: the index is used as the mode, 0 for OFF and 1 for MASTER.
    m_properties[State] = createProperty(
        "State", StateValue::makeStringList(0, 0, QStringList{"OFF", "MASTER"}, 0, false), Observe | Keep);
    // Two-state switches that the clock resets itself once it has acted on them.
    m_properties[Start] = createProperty("Start", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_properties[Restart] =
        createProperty("Restart", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_properties[Active] =
        createProperty("Active", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_properties[WaitingForDownBeat] =
        createProperty("WaitingForDownBeat", StateValue::makeTwoStateValue("OFF", "ON", false), ForceDefault);
    // Enabled comes first, which is why stateChanged tests for index 0.
    m_properties[LatencyCompensationEnabled] = createProperty(
        "BufferLatencyCompensationEnabled",
        StateValue::makeStringList(0, 0, QStringList{"Enabled", "Disabled"}, 0, false), Observe);

    // The order must match the Followed enum, whose values index this array and m_followed.
    static const char* const followedPaths[FollowedCount] = {
        "/Engine/Master/MasterTempoLock", "/Host/AudioDeviceSampleRates", "/Host/AudioDeviceBufferSizes",
        "/Client/Preferences/MBCOutputCompensation"};
    if (!stateMap)
        return;
    for (int i = 0; i < FollowedCount; ++i) {
        // A missing property leaves its m_followed slot null, so the later comparisons with it
        // cannot match.
        if (!stateMap->hasProperty(QByteArray(followedPaths[i])))
            continue;
        vey::refptr<Property> property = stateMap->findProperty(followedPaths[i]);
        property->addObserver(this);
        m_observed.push_back(property);
        m_followed[i] = property;
    }
}

MidiSync::~MidiSync()
{
    for (const vey::refptr<Property>& property : m_observed)
        property->removeObserver(this);
    // The device may outlive this node, so its clock is stopped while the port is still at hand.
    if (m_selectedPort && isClockRunning(m_selectedPort))
        stopClock(m_selectedPort);
}

bool MidiSync::isClockRunning(const vey::refptr<veyIdentifiedMidiOutPort>& port)
{
    if (!port)
        return false;
    // The port does not own its device; the locked reference keeps the device alive during the
    // call.
    const vey::refptr<veyDevice> device = port->device.lock();
    const auto* out = dynamic_cast<const veyMidiOutDevice*>(device.get());
    return out && out->isClockRunning();
}

void MidiSync::stopClock(const vey::refptr<veyIdentifiedMidiOutPort>& port)
{
    if (!port)
        return;
    const vey::refptr<veyDevice> device = port->device.lock();
    if (auto* out = dynamic_cast<veyMidiOutDevice*>(device.get()))
        out->stopClock();
}

void MidiSync::setDevices(const DeviceMap& devices)
{
    m_devices = devices;
    // Selecting the mode again rebuilds the device list.
    onState();
}

bool MidiSync::isOn(Own which) const
{
    const vey::refptr<TwoStateTranslator> t = translatorCast<TwoStateTranslator>(own(which));
    // A property without a two-state translator counts as off.
    return t && t->state();
}

void MidiSync::setOn(Property* property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> t = translatorCast<TwoStateTranslator>(property))
        t->toggle(on);
}

void MidiSync::setWaitingForDownBeat(bool waiting)
{
    // The atomic is set before the property, so an observer of the property already reads the new
    // value here.
    m_waitingForDownBeat.store(waiting);
    setOn(own(WaitingForDownBeat), waiting);
}

void MidiSync::stateChanged(Property* property)
{
    // A null argument would otherwise equal the empty slot of a property that was not found.
    if (!property)
        return;
    if (property == own(State)) {
        onState();
    } else if (property == own(Devices)) {
        onDevices();
    } else if (property == own(Ports)) {
        onPorts();
    } else if (property == own(Start)) {
        onStart();
    } else if (property == own(Restart)) {
        onRestart();
    } else if (property == own(LatencyCompensationEnabled)) {
        m_latencyCompensation.store(selectedIndex(property) == 0);
    } else if (property == followed(SampleRates)) {
        const double rate = selectedText(property).toDouble();
        if (!relativeEqual(rate, m_sampleRate.load())) {
            m_sampleRate.store(rate);
            // Frames divided by frames per second give seconds: 512 / 48000 is about 0.0107.
            m_bufferLatency.store(m_bufferSize.load() / rate);
            recompute.store(true);
        }
    } else if (property == followed(BufferSizes)) {
        const double size = selectedText(property).toDouble();
        if (!relativeEqual(size, m_bufferSize.load())) {
            m_bufferSize.store(size);
            m_bufferLatency.store(size / m_sampleRate.load());
            recompute.store(true);
        }
    } else if (property == followed(OutputCompensation)) {
        int ms = 0;
        if (const vey::refptr<IntegerTranslator> t = translatorCast<IntegerTranslator>(property))
            ms = t->getUnnormalized();
        else if (const vey::refptr<Translator> any = translatorOf(property))
            ms = int(any->string().toDouble());
        m_outputCompensationMs.store(ms);
        // The same delay in seconds: 25 ms is stored as 0.025.
        m_outputCompensation.store(ms / 1000.0);
        recompute.store(true);
    } else if (property == followed(TempoLock)) {
        // Any change of the tempo lock stops a running or armed clock.
        if (isOn(Active))
            stopArmedOrRunningClock();
    }
}

void MidiSync::stopArmedOrRunningClock()
{
    // An armed clock may not be running yet, so the waiting flag and the device clock are checked
    // separately.
    if (m_waitingForDownBeat.load())
        setWaitingForDownBeat(false);
    if (isClockRunning(m_selectedPort))
        stopClock(m_selectedPort);
    setOn(own(Active), false);
}

void MidiSync::onState()
{
    m_mode.store(selectedIndex(own(State)));
    if (const vey::refptr<StringListTranslator> ports = list(own(Ports)))
        ports->setCurrentIndex(0);
    // NONE takes index 0, so onDevices can treat every index above 0 as a real device.
    QStringList entries{None};
    if (m_mode.load() == 1) {
        for (const auto& entry : m_devices)
            if (!entry.first->midiOutPorts().empty())
                entries.append(QString::fromStdString(entry.first->name()));
    }
    setEntries(own(Devices), entries);
}

void MidiSync::onDevices()
{
    const int device = selectedIndex(own(Devices));
    const int mode = selectedIndex(own(State));
    QStringList entries{None};
    if (mode != 0 && device > 0) {
        const std::string name = selectedText(own(Devices)).toStdString();
        for (const auto& entry : m_devices) {
            // Devices are found by name. If two share one, the first in the map's address order is
            // taken.
            if (entry.first->name() != name)
                continue;
            m_selectedDevice = entry.first;
            if (mode == 1)
                for (const auto& port : entry.first->midiOutPorts())
                    entries.append(QString::fromStdString(port->name));
            break;
        }
        // Two entries mean NONE and a single port, so that port is left as the only choice; with
        // two or more ports NONE stays available.
        if (entries.size() == 2)
            entries.removeFirst();
    }
    setEntries(own(Ports), entries);
}

void MidiSync::onPorts()
{
    const QString name = selectedText(own(Ports));
    const int mode = selectedIndex(own(State));
    if (mode == 0 || name == None) {
        if (m_selectedPort) {
            // The clock must stop before the reference is dropped, since afterwards no port is
            // left here to stop it through.
            stopClock(m_selectedPort);
            m_selectedPort = nullptr;
        }
        return;
    }
    if (mode != 1 || !m_selectedDevice)
        return;
    for (const auto& port : m_selectedDevice->midiOutPorts()) {
        if (QString::fromStdString(port->name) != name)
            continue;
        // The old port is about to be replaced and could not be stopped later. Choosing the same
        // port again also stops its clock.
        if (m_selectedPort)
            stopClock(m_selectedPort);
        m_selectedPort = port;
        recompute.store(true);
        return;
    }
}

void MidiSync::onStart()
{
    // Only ON triggers an action; the reset to OFF at the end, when reported back, ends here.
    if (!isOn(Start))
        return;
    if (isOn(Active)) {
        stopArmedOrRunningClock();
    } else {
        // The lock is switched on before Active, because stateChanged stops the clock when the
        // lock changes while Active is on.
        setOn(followed(TempoLock), true);
        previousPhase.store(0.0);
        setWaitingForDownBeat(true);
        setOn(own(Active), true);
    }
    setOn(own(Start), false);
}

void MidiSync::onRestart()
{
    if (!isOn(Restart))
        return;
    // A running clock leaves the lock alone, since changing it with Active on would stop that
    // clock.
    if (!m_selectedPort || !isClockRunning(m_selectedPort))
        setOn(followed(TempoLock), true);
    previousPhase.store(0.0);
    setWaitingForDownBeat(true);
    setOn(own(Active), true);
    setOn(own(Restart), false);
}

} // namespace Midi
} // namespace veyAssignments
