#include "dsp/units/midi/TestArp.h"

#include <cstring>

int TestArp::midiEvent(const uint8_t* event)
{
    if (!event)
        return X7MidiPart::midiEvent(event);
    const uint8_t kind = event[0] & 0xF0;
    // The sender's record stays as it was: the children get a mirrored copy of it, as long
    // as the kind's record (the engine's note start, or a three-byte MIDI note).
    int length = 0;
    if (kind == PartEvent::kEventSliceTrigger)
        length = 32; // a note start as senders pass it; the queued form is longer
    else if (kind == 0x80 || kind == 0x90)
        length = 3;
    if (length == 0)
        return X7MidiPart::midiEvent(event);
    X7MidiEvent copy;
    std::memcpy(copy.bytes, event, static_cast<std::size_t>(length));
    copy.bytes[1] = static_cast<uint8_t>(127 - (event[1] & 0x7F));
    return X7MidiPart::midiEvent(copy.bytes);
}
