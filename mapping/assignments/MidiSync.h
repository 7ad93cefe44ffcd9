#pragma once

#include "statetree/StateNode.h"

#include <vector>

namespace veyAssignments {
namespace Midi {

// The node "MidiSync" below the assignment controller: the settings of the MIDI clock that
// controller scripts may lead, and the engine and host properties it follows. The client
// hands it to the engine's global sync.
class MidiSync : public StateNode
{
public:
    MidiSync(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~MidiSync() override;

    double sampleRate() const { return m_sampleRate; }
    double bufferLatency() const { return m_bufferLatency; }
    // The existing engine and host properties it follows (missing ones are left out).
    const std::vector<vey::refptr<Property>>& observed() const { return m_observed; }

private:
    std::vector<vey::refptr<Property>> m_properties;
    std::vector<vey::refptr<Property>> m_observed;
    double m_sampleRate = 44100.0;
    double m_bufferLatency = 512.0 / 44100.0;
};

} // namespace Midi

// The name the engine's global sync knows it by.
using MidiSync = Midi::MidiSync;

} // namespace veyAssignments
