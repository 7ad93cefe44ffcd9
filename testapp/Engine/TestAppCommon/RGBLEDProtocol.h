#pragma once

// The one-message-per-LED colour command of the control surface's RGB LEDs.

#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <cstdint>

namespace QF {

class SetRGBLEDMessage : public CommonMIDIHeader
{
public:
    SetRGBLEDMessage(const MidiDeviceAddress& address, int8_t led, int8_t red, int8_t green, int8_t blue,
                     int8_t bank);
    void AppendTo(MidiMessage& message) const override;

    bool hasBankByte = false;
    int8_t bank = 0;
    int8_t led = 0;
    int8_t red = 0;
    int8_t green = 0;
    int8_t blue = 0;
};

// Levels are seven-bit.
MidiMessage CreateSetRGBLEDMessage(const MidiDeviceAddress& address, int8_t led, int8_t red, int8_t green,
                                   int8_t blue, int8_t bank);
// 0xAARRGGBB; each component goes out as its upper seven bits, alpha is ignored.
MidiMessage CreateSetRGBLEDMessageFromColour(const MidiDeviceAddress& address, int8_t led, uint32_t colour,
                                             int8_t bank);

} // namespace QF
