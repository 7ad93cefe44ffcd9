#pragma once

#include <dsp/wzDSP.h>

#include <cstring>

// Asks the parent of a unit for its 'grve' groove: 16 step offsets, kept with the first one
// repeated after the last so a step reads its successor without a wrap. No groove, or a short
// one, leaves the old groove as it was and answers false.
inline bool x7FetchGroove(vey::INode* parentNode, float (&groove)[17])
{
    // A unit parent carries the parent interface twice, so it is reached through its class.
    veyPlugin::IDSPParentInterface* parent = nullptr;
    if (auto* unit = dynamic_cast<wzDSP*>(parentNode))
        parent = static_cast<veyPlugin::IDSPInterface*>(unit);
    else
        parent = dynamic_cast<veyPlugin::IDSPParentInterface*>(parentNode);
    if (!parent)
        return false;
    int size = 0;
    const void* data = parent->getChunk(0x67727665, size); // 'grve'
    if (!data || size < static_cast<int>(16 * sizeof(float)))
        return false;
    std::memcpy(groove, data, 16 * sizeof(float));
    groove[16] = groove[0];
    return true;
}
