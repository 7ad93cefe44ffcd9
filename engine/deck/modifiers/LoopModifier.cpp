#include "LoopModifier.h"

#include "audiofile/BeatGrid.h"
#include <cmath>

void LoopModifier::onJump(const double&, const PositionModifierBase&) {}

void LoopModifier::moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    if (!m_loop.hasStart && !m_loop.hasEnd)
        return;
    auto remap = [&](double beat) {
        return newGrid.anchors.beatAtSamplePosition(oldGrid.anchors.samplePositionOfBeat(beat));
    };
    // Checked here: the region throws on bad boundaries, and this runs on the audio thread.
    const double start = m_loop.hasStart ? remap(m_loop.start) : m_loop.start;
    const double end = m_loop.hasEnd ? remap(m_loop.end) : m_loop.end;
    if (!std::isfinite(start) || !std::isfinite(end) || (m_loop.hasStart && m_loop.hasEnd && start > end))
        return;
    m_loop.moveToBeatGrid(newGrid, oldGrid);
}
