#pragma once

#include <dsp/framework/wzDSP.h>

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

// x modulo m in [0, m), for positions before a loop's start too.
inline double x7PositiveMod(double x, double m)
{
    const double r = std::fmod(x, m);
    return r < 0.0 ? r + m : r;
}

// The swing offset of a position x in beats on a grid of u beats: within each span of 2 u a
// triangle that rises to u / 3 at its middle; 0 without a grid.
inline double x7SwingOffset(double x, double u)
{
    if (!(u > 0.0))
        return 0.0;
    const double y = x7PositiveMod(x, 2.0 * u);
    if (y < u)
        return 0.333333 * u * (y / u);
    if (y < 2.0 * u)
        return (1.0 - (y - u) / u) * 0.333333 * u;
    return 0.0;
}
