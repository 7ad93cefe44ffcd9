/*
 * Keeps held notes in the order they were pressed, oldest first and each note at most once. press
 * appends the new note and tells by mode whether it takes over. release removes a note and picks
 * by the same mode which remaining one sounds.
 */
#include "dsp/units/voices/MonoNoteStack.h"

#include <cstring>

void MonoNoteStack::removeAt(int i)
{
    std::memmove(&m_entries[i], &m_entries[i + 1], sizeof(Entry) * std::size_t(m_count - i - 1));
    --m_count;
}

bool MonoNoteStack::press(const X7MidiEvent& event)
{
    const int note = event.bytes[1];
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].note() == note) {
            removeAt(i);
            break;
        }
    }
    // With 16 notes held, the oldest makes room for the new one.
    if (m_count == Capacity)
        removeAt(0);
    std::memcpy(m_entries[m_count].bytes, event.bytes, EntryBytes);
    ++m_count;

    // The new note is the last entry, so the loops below compare it only with the others.
    switch (mode) {
    case First:
        return m_count == 1;
    case Lowest:
        for (int i = 0; i + 1 < m_count; ++i)
            if (m_entries[i].note() < note)
                return false;
        return true;
    case Highest:
        for (int i = 0; i + 1 < m_count; ++i)
            if (m_entries[i].note() > note)
                return false;
        return true;
    default:
        return true;
    }
}

// The result points into m_entries, so the next press or release can change what it shows.
const MonoNoteStack::Entry* MonoNoteStack::release(int note)
{
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].note() == note) {
            removeAt(i);
            break;
        }
    }
    if (m_count == 0)
        return nullptr;
    int pick = m_count - 1;
    switch (mode) {
    case First:
        pick = 0;
        break;
    case Lowest:
        pick = 0;
        for (int i = 1; i < m_count; ++i)
            if (m_entries[i].note() < m_entries[pick].note())
                pick = i;
        break;
    case Highest:
        pick = 0;
        for (int i = 1; i < m_count; ++i)
            if (m_entries[i].note() > m_entries[pick].note())
                pick = i;
        break;
    default:
        break;
    }
    return &m_entries[pick];
}
