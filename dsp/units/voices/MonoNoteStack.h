#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>

// The held notes of a monophonic play mode: which new note takes over, and which held note
// sounds again when the sounding one is let go.
class MonoNoteStack
{
public:
    enum Mode : int32_t
    {
        Last = 0,
        First = 1,
        Lowest = 2,
        Highest = 3
    };
    static constexpr int Capacity = 16;
    // The common head of a note event; the step values behind it are not kept.
    static constexpr int EntryBytes = 32;

    struct Entry
    {
        uint8_t bytes[EntryBytes];
        int note() const { return bytes[1]; }
    };

    // True when the pressed note is to sound now.
    bool press(const X7MidiEvent& event);
    // The entry to sound again, or null when nothing is held any more.
    const Entry* release(int note);

    int count() const { return m_count; }
    const Entry& entry(int i) const { return m_entries[i]; }
    void clear() { m_count = 0; }

    int32_t mode = Last;

private:
    void removeAt(int i);
    Entry m_entries[Capacity];
    int32_t m_count = 0;
};
