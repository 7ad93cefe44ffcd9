#pragma once

#include <dsp/wzDSP.h>

#include <cmath>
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

// A host's bar length in beats folded by octaves into 2..7 beats, so that odd meters keep
// their shape; fallback for a bar that is not a positive finite length.
inline double x7FoldBar(double bar, double fallback)
{
    if (!(bar > 0.0) || !std::isfinite(bar))
        return fallback;
    while (bar > 7.0)
        bar *= 0.5;
    while (bar < 2.0)
        bar *= 2.0;
    return bar;
}
