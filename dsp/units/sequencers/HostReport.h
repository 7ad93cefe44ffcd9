#pragma once

#include <dsp/framework/wzDSP.h>

#include <cstdint>

// Sends a chunk two levels up from a sequencer: past its patch to the patch's host.
inline void x7ReportToHost(const wzDSP& unit, uint32_t tag, const void* data, int size)
{
    auto* parent = dynamic_cast<wzDSP*>(unit.parentDsp());
    vey::INode* above = parent ? parent->parentDsp() : nullptr;
    // A unit host reaches its parent interface by two paths, which a cross-cast from the node
    // cannot choose between: ask for the unit first.
    if (auto* host = dynamic_cast<wzDSP*>(above))
        host->setChunk(tag, data, size);
    else if (auto* other = dynamic_cast<veyPlugin::IDSPParentInterface*>(above))
        other->setChunk(tag, data, size);
}
