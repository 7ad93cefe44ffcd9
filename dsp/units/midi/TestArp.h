#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>

// A stand-in arpeggiator for checking MIDI routing: note starts and MIDI notes reach the
// children with the key mirrored (127 - note); everything else passes unchanged.
class TestArp : public X7MidiPart
{
public:
    using X7MidiPart::X7MidiPart;

    int midiEvent(const uint8_t* event) override;
};
