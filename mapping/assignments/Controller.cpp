/*
 * Sets up the assignment node: it stores the folders it is given, creates the MIDI sync object and
 * publishes three MIDI status properties.
 */
#include "assignments/Controller.h"

#include "statetree/StateValue.h"

namespace veyAssignments {

Controller::Controller(veyDeviceIdentifier* identifier, std::vector<std::string> presetFolders,
                       std::string userFolder, vey::INode* parent, const std::string& name,
                       const vey::refptr<StateMap>& stateMap, bool)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap), m_identifier(identifier),
      m_presetFolders(std::move(presetFolders)), m_userFolder(std::move(userFolder)),
      m_midiSync(vey::makeRefcounted<MidiSync>())
{
    m_midiQueueStatus = createProperty(
        "MidiQueueStatus", StateValue::makeNormalizedFloat("%f%%", 0, 0, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f));
    m_midiSendState =
        createProperty("MidiSendState", StateValue::makeTwoStateValue("InActive", "Active", false));
    m_midiReceiveState =
        createProperty("MidiReceiveState", StateValue::makeTwoStateValue("InActive", "Active", false));
}

Controller::~Controller() = default;

// A null entry is skipped. Adapters stay in the map afterwards, and the destructor does not call
// this, so the owner has to do it first.
void Controller::shutdownAdapters()
{
    for (auto& entry : m_adapters) {
        if (entry.second)
            entry.second->shutdown();
    }
}

} // namespace veyAssignments
