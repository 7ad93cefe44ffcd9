#pragma once

#include "dsp/units/X7MidiPart.h"

// Strings that ring along: a strike re-strikes, softly, every held key related to it by a
// listed interval, at the harmonic the two share. The strike itself is not passed on.
class SympatheticResonance : public X7MidiPart
{
public:
    explicit SympatheticResonance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    int midiEvent(const uint8_t* event) override;

    const HeldNotes& held() const { return m_held; }

private:
    HeldNotes m_held;
    float m_gains[10] = {};
};
