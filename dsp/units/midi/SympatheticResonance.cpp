/*
 * A strike is compared with every key already held, and each match sends a note start on the held
 * key with the new velocity and a level from the parameter gains. The register tables decide which
 * intervals count and at what pitch the held key answers, while gainRow() picks the gain from the
 * same distance. Both lookups must succeed for a key to ring.
 */
#include "dsp/units/midi/SympatheticResonance.h"

#include "dsp/tables/UnitTables.h"

#include <cstring>

namespace {
// Distance is held key minus struck key; offset is in semitones above the held key. Held 60 and
// struck 53 give distance 7 and offset 12, so key 60 answers at 72, which is also 19 above 53.
struct Interval
{
    int distance;
    int offset;
};
// Per register of the held key: its octave interval (0: none) and the intervals that ring.
struct Register
{
    int octave;
    Interval intervals[8];
};
// Unfilled entries are zero, and a zero distance ends the search in midiEvent(), so no real entry
// may use it.
const Register kRegisters[5] = {
    {0, {{19, 0}, {12, 0}, {7, 12}, {5, 19}}},
    {24, {{19, 0}, {12, 0}, {7, 12}, {5, 19}, {-5, 24}, {-7, 19}, {-12, 12}, {-19, 19}}},
    {24, {{19, 0}, {12, 0}, {7, 12}, {5, 19}, {-12, 12}}},
    {12, {{7, 12}, {5, 19}, {-12, 12}}},
    {12, {{-12, 12}}},
};

// Bounds are inclusive. Held keys above 90 give -1 and never ring.
int registerOf(int held)
{
    if (held <= 20)
        return 0;
    if (held <= 69)
        return 1;
    if (held <= 74)
        return 2;
    if (held <= 81)
        return 3;
    if (held <= 90)
        return 4;
    return -1;
}

// The parameter row whose gain applies to a held key d semitones above the struck one.
int gainRow(int d)
{
    switch (d) {
    case 24:
        return 0;
    case 19:
        return 1;
    case 12:
        return 2;
    case 7:
        return 3;
    case 5:
        return 4;
    case -5:
        return 6;
    case -7:
        return 7;
    case -12:
        return 8;
    case -19:
        return 9;
    default:
        return -1;
    }
}

// Velocity is not looked at here; midiEvent() tests it, so that a note-on with velocity 0 ends up
// as a release.
bool isNoteOn(uint8_t status)
{
    const uint8_t kind = status & 0xF0;
    return kind == PartEvent::kEventSliceTrigger || kind == PartEvent::kEventNoteStart || kind == 0x90;
}
} // namespace

SympatheticResonance::SympatheticResonance(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SympatheticResonance);
    for (int i = 0; i < 10; ++i)
        m_gains[i] = value(i) * value(i);
}

void SympatheticResonance::setParameterValue(int index, float value)
{
    X7MidiPart::setParameterValue(index, value);
    // The gain is the square of the value read back after the base call, so 0.5 gives 0.25. The
    // argument hides the method of the same name, hence the explicit this.
    if (index >= 0 && index < 10)
        m_gains[index] = this->value(index) * this->value(index);
}

bool SympatheticResonance::setStreamInfo(wzStreamInfo* info)
{
    m_held.clear();
    return X7MidiPart::setStreamInfo(info);
}

int SympatheticResonance::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t kind = event[0] & 0xF0;
    if (isNoteOn(event[0]) && event[2] > 0) {
        const int n = event[1] & 0x7F;
        for (int i = 0; i < m_held.count; ++i) {
            const int h = m_held.notes[i];
            const int reg = registerOf(h);
            if (reg < 0)
                continue;
            const int d = h - n;
            const Register& r = kRegisters[reg];
            int offset = -1;
            // The register's own octave is tried first and rings at the held key's plain pitch.
            if (r.octave != 0 && d == r.octave) {
                offset = 0;
            } else {
                for (const Interval& interval : r.intervals) {
                    if (interval.distance == 0)
                        break;
                    if (interval.distance == d) {
                        offset = interval.offset;
                        break;
                    }
                }
            }
            const int row = gainRow(d);
            if (offset < 0 || row < 0)
                continue;
            // Bytes not set here stay zero, including the fine tuning at offset 8.
            uint8_t strike[32] = {PartEvent::kEventSliceTrigger, static_cast<uint8_t>(h), event[2]};
            const int32_t semitones = offset;
            const float level = m_gains[row];
            std::memcpy(strike + 4, &semitones, 4);
            std::memcpy(strike + 12, &level, 4);
            X7MidiPart::midiEvent(strike);
        }
        // Added after the loop, so a strike is compared only with keys held before it.
        m_held.add(n);
        return 1;
    }
    // Unlike strikes, releases do go on to the children, which need them to end the notes sent
    // above.
    if (isNoteOn(event[0]) || kind == 0x80) {
        m_held.remove(event[1] & 0x7F);
    } else if (kind == 0xB0 && (event[1] == 120 || event[1] == 123)) {
        m_held.clear();
    }
    X7MidiPart::midiEvent(event);
    return 1;
}
