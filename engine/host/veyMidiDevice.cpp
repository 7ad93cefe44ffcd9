/*
 * Writes MIDI bytes as text, five characters for each: F0 7E gives 0xf0 0x7e, with a trailing
 * space.
 */
#include "engine/host/veyMidiDevice.h"

std::string veyMidiMessage::toHexString() const
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 5);
    for (unsigned char b : bytes) {
        out += "0x";
        out += digits[b >> 4];
        out += digits[b & 0x0F];
        out += ' ';
    }
    return out;
}
