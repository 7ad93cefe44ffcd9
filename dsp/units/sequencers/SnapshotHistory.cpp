#include "SnapshotHistory.h"

#include <cstring>

SnapshotHistory::SnapshotHistory(int capacity, int snapshotSize)
    : m_capacity(capacity > 0 ? capacity : 1), m_size(snapshotSize > 0 ? snapshotSize : 1)
{
}

uint8_t* SnapshotHistory::slot(int fromNewest)
{
    const int i = ((m_head - 1 - fromNewest) % m_capacity + m_capacity) % m_capacity;
    return m_data.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m_size);
}

void SnapshotHistory::push(const void* state)
{
    if (!state)
        return;
    if (!m_data) // taken on first use: most patterns are never edited
        m_data.reset(new uint8_t[static_cast<std::size_t>(m_capacity) * static_cast<std::size_t>(m_size)]);
    if (m_depth > 0) {
        m_head = ((m_head - m_depth) % m_capacity + m_capacity) % m_capacity;
        m_count -= m_depth;
        m_depth = 0;
    }
    if (m_count > 0 && std::memcmp(slot(0), state, static_cast<std::size_t>(m_size)) == 0)
        return;
    std::memcpy(m_data.get() + static_cast<std::size_t>(m_head) * static_cast<std::size_t>(m_size), state,
                static_cast<std::size_t>(m_size));
    m_head = (m_head + 1) % m_capacity;
    if (m_count < m_capacity)
        ++m_count;
}

bool SnapshotHistory::undo(void* out)
{
    if (!canUndo())
        return false;
    ++m_depth;
    std::memcpy(out, slot(m_depth), static_cast<std::size_t>(m_size));
    return true;
}

bool SnapshotHistory::redo(void* out)
{
    if (!canRedo())
        return false;
    --m_depth;
    std::memcpy(out, slot(m_depth), static_cast<std::size_t>(m_size));
    return true;
}

void SnapshotHistory::reset()
{
    m_head = 0;
    m_count = 0;
    m_depth = 0;
}
