/*
 * Multiplies a note start into one altered copy per enabled chord note and hands the copies to the
 * base class; other events pass through once, unchanged. The offsets come from m_notes, which
 * setParameterValue derives from the stored parameters, four per chord note.
 */
#include "dsp/units/midi/MidiChord.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cstring>

MidiChord::MidiChord(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MidiChord);
    // Fills m_notes from the defaults that the table has just installed.
    for (int i = 0; i < 4 * Notes; ++i)
        setParameterValue(i, getParameterValue(i));
}

void MidiChord::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    if (index < 0 || index >= 4 * Notes)
        return;
    v = getParameterValue(index);
    // Rows come in fours: index 9 is note 2, field 1, its semitones.
    ChordNote& n = m_notes[index / 4];
    const wzParameterType* type = UnitTables::MidiChord.rows[index].type;
    switch (index % 4) {
    case 0:
        n.on = v > 0.5f;
        break;
    case 1:
        n.semitones = type ? type->toIndex(v) : 0;
        break;
    case 2:
        // Maps 0 to 1 onto -1 to 1, so 0.5 means no detuning.
        n.fine = 2.0f * v - 1.0f;
        break;
    default:
        n.velocity = type ? type->toIndex(v) : 0;
        break;
    }
}

bool MidiChord::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPart::setStreamInfo(info);
    for (int i = 0; i < 4 * Notes; ++i)
        setParameterValue(i, getParameterValue(i));
    return ok;
}

int MidiChord::midiEvent(const uint8_t* event)
{
    if (!event || event[0] != PartEvent::kEventSliceTrigger)
        return event ? X7MidiPart::midiEvent(event) : 0;
    // A note start is 32 bytes; the chord's copies are built aside, the caller's record
    // stays as it came.
    uint8_t copy[32];
    std::memcpy(copy, event, sizeof copy);
    int32_t semitones;
    float fine;
    std::memcpy(&semitones, event + 4, 4);
    std::memcpy(&fine, event + 8, 4);
    const int velocity = event[2];
    // Stays 1, so the start counts as handled, when every chord note is off or out of range.
    int sent = 1;
    for (const ChordNote& n : m_notes) {
        if (!n.on)
            continue;
        // A chord note past the top or bottom of the keyboard is left out; the incoming offset
        // is the sender's, so the sums are taken wide.
        const int64_t wide = static_cast<int64_t>(semitones) + n.semitones;
        const int64_t sounding = event[1] + wide;
        if (sounding < 0 || sounding > 127)
            continue;
        const int32_t s = static_cast<int32_t>(wide);
        const float f = fine + n.fine;
        int v = velocity + n.velocity;
        // Velocity 0 would read as a release in MIDI, so the floor is 1; 100 + 40 becomes 127.
        v = v < 1 ? 1 : v > 127 ? 127 : v;
        // The key byte stays as received; the transposition travels in the offset word.
        std::memcpy(copy + 4, &s, 4);
        std::memcpy(copy + 8, &f, 4);
        copy[2] = static_cast<uint8_t>(v);
        sent = X7MidiPart::midiEvent(copy);
    }
    return sent;
}
