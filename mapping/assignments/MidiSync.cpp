/*
 * Sets up the node of the MIDI clock: it creates the clock's settings as properties and makes the
 * node an observer of the engine and host properties it follows. The destructor takes the node off
 * those properties again, as they may outlive it.
 */
#include "assignments/MidiSync.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

namespace veyAssignments {
namespace Midi {

MidiSync::MidiSync(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : StateNode(parent, "MidiSync", stateMap, AddToParent)
{
    // Ports and devices start out as empty lists.
    const QStringList none;
    m_properties.push_back(
        createProperty("Ports", StateValue::makeStringList(0, 0, none, 0, true), Observe | Keep));
    m_properties.push_back(
        createProperty("Devices", StateValue::makeStringList(0, 0, none, 0, true), Observe | Keep));
    m_properties.push_back(createProperty(
        "State", StateValue::makeStringList(0, 0, QStringList{"OFF", "MASTER"}, 0, false), Observe | Keep));
    // Two-state switches that the clock resets itself once it has acted on them.
    m_properties.push_back(
        createProperty("Start", StateValue::makeTwoStateValue("OFF", "ON", false), Observe));
    m_properties.push_back(
        createProperty("Restart", StateValue::makeTwoStateValue("OFF", "ON", false), Observe));
    m_properties.push_back(
        createProperty("Active", StateValue::makeTwoStateValue("OFF", "ON", false), Observe));
    m_properties.push_back(createProperty("WaitingForDownBeat",
                                          StateValue::makeTwoStateValue("OFF", "ON", false), ForceDefault));
    m_properties.push_back(createProperty(
        "BufferLatencyCompensationEnabled",
        StateValue::makeStringList(0, 0, QStringList{"Enabled", "Disabled"}, 0, false), Observe));

    static const char* const followed[] = {"/Engine/Master/MasterTempoLock", "/Host/AudioDeviceSampleRates",
                                           "/Host/AudioDeviceBufferSizes",
                                           "/Client/Preferences/MBCOutputCompensation"};
    // Without a state map the node still has its own settings but follows nothing.
    if (!stateMap)
        return;
    for (const char* path : followed) {
        // A path that does not exist yet is passed over before findProperty is asked for it. This
        // check runs only during construction, so a property created later is not followed.
        if (!stateMap->hasProperty(QByteArray(path)))
            continue;
        vey::refptr<Property> property = stateMap->findProperty(path);
        property->addObserver(this);
        m_observed.push_back(property);
    }
}

MidiSync::~MidiSync()
{
    // The properties were given a plain pointer to this node, so each has to let go of it before
    // the node is gone.
    for (const vey::refptr<Property>& property : m_observed)
        property->removeObserver(this);
}

} // namespace Midi
} // namespace veyAssignments
