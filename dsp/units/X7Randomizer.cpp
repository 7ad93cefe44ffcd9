/*
 * Keeps whole snapshots of a unit's state in a ring, so that randomizations can be undone and
 * redone, and holds the helpers with which a randomizer model sets parameters and switches its
 * groups. push adds a snapshot after the current one; previous and next move the current position
 * and copy out what they find. The counts, not the slots, decide how far a step may go.
 */
#include "dsp/units/X7Randomizer.h"

#include <dsp/framework/wzDSP.h>

#include <algorithm>
#include <cstring>

X7RandomizerHistory::X7RandomizerHistory(int capacity)
    : m_capacity(std::max(1, capacity)), m_slots(size_t(m_capacity)), m_used(size_t(m_capacity), false)
{
}

void X7RandomizerHistory::reset(const void* snapshot, int size)
{
    m_current = 0;
    m_writeIndex = 0;
    // One below zero, because the first push stores the starting state, which is no undo step.
    // After pushing A and B the count is 1, and previous gives A.
    m_undoCount = -1;
    m_redoCount = 0;
    if (snapshot)
        setBase(snapshot, size);
}

void X7RandomizerHistory::setBase(const void* snapshot, int size)
{
    const auto* b = static_cast<const uint8_t*>(snapshot);
    m_base.assign(b, b + std::max(size, 0));
    m_hasBase = true;
}

void X7RandomizerHistory::push(const void* snapshot, int size)
{
    if (!snapshot)
        return;
    if (!m_hasBase)
        reset(snapshot, size);
    const auto* b = static_cast<const uint8_t*>(snapshot);
    m_slots[size_t(m_writeIndex)].assign(b, b + std::max(size, 0));
    m_used[size_t(m_writeIndex)] = true;
    m_current = m_writeIndex;
    // A new snapshot ends the redo chain; after an undo it overwrites the undone step, since
    // m_writeIndex follows m_current.
    m_redoCount = 0;
    m_undoCount = std::min(m_undoCount + 1, m_capacity);
    m_writeIndex = (m_current + 1) % m_capacity;
}

bool X7RandomizerHistory::previous(std::vector<uint8_t>& out)
{
    if (m_undoCount <= 0 || !m_hasBase)
        return false;
    m_current = (m_current + m_capacity - 1) % m_capacity;
    if (!m_used[size_t(m_current)])
        return false;
    out = m_slots[size_t(m_current)];
    m_undoCount = std::max(0, m_undoCount - 1);
    m_writeIndex = (m_current + 1) % m_capacity;
    m_redoCount = std::min(m_redoCount + 1, m_capacity);
    return true;
}

bool X7RandomizerHistory::next(std::vector<uint8_t>& out)
{
    if (m_redoCount <= 0 || !m_hasBase)
        return false;
    m_current = (m_current + 1) % m_capacity;
    if (!m_used[size_t(m_current)])
        return false;
    out = m_slots[size_t(m_current)];
    m_redoCount = std::max(0, m_redoCount - 1);
    m_writeIndex = (m_current + 1) % m_capacity;
    m_undoCount = std::min(m_undoCount + 1, m_capacity);
    return true;
}

bool X7RandomizerHistory::copyBase(std::vector<uint8_t>& out) const
{
    if (!m_hasBase)
        return false;
    out = m_base;
    return true;
}

void AbstractRandomizerModel::setAndReport(int index, float value)
{
    unit->setParameterValue(index, value);
    // Without a wzDSP parent the value is set all the same and nobody is told.
    if (auto* parent = dynamic_cast<wzDSP*>(unit->parentDsp()))
        parent->childParameterChanged(static_cast<veyPlugin::IDSPInterface*>(unit), index, value);
}

void AbstractRandomizerModel::setGroupEnabled(int index, int mode)
{
    if (index < 0 || index >= int(m_groups.size()))
        return;
    if (mode == 0 || mode == 1)
        m_groups[size_t(index)].enabled = mode;
    else if (mode == 2)
        m_groups[size_t(index)].enabled = m_groups[size_t(index)].enabled ? 0 : 1;
}

void AbstractRandomizerModel::setAllGroupsEnabled(int enabled)
{
    for (RandomizerGroup& g : m_groups)
        g.enabled = enabled;
}
