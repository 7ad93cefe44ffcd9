#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>

// Turns every note into a chord of up to six notes, each with its own semitone, cent and
// velocity offset; by default the note, its minor third and its fifth.
class MidiChord : public X7MidiPart
{
public:
    static constexpr int Notes = 6;

    explicit MidiChord(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    int midiEvent(const uint8_t* event) override;

    struct ChordNote
    {
        bool on;
        int32_t semitones;
        float fine;
        int32_t velocity;
    };
    const ChordNote& chordNote(int n) const { return m_notes[n]; }

private:
    ChordNote m_notes[Notes] = {};
};
