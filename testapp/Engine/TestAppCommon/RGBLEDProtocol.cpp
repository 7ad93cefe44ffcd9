/*
 * Builds the SysEx message that sets one RGB LED, from seven-bit levels or from a packed colour
 * that is reduced to such levels first.
 */
#include "Engine/TestAppCommon/RGBLEDProtocol.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

SetRGBLEDMessage::SetRGBLEDMessage(const MidiDeviceAddress& address, int8_t led, int8_t red, int8_t green,
                                   int8_t blue, int8_t bank)
    : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID),
      hasBankByte(address.hasRGBBankByte), bank(bank), led(led), red(red), green(green), blue(blue)
{
    // A negative ID in the address selects the default, 3.
    messageID = static_cast<int8_t>(address.rgbLEDMessageID < 0 ? 3 : address.rgbLEDMessageID);
    // Must match the number of bytes AppendTo adds after the header.
    SetPayloadLength(hasBankByte ? 5u : 4u);
}

void SetRGBLEDMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    if (hasBankByte)
        message.Add(bank);
    message.Add(led);
    message.Add(red);
    message.Add(green);
    message.Add(blue);
}

MidiMessage CreateSetRGBLEDMessage(const MidiDeviceAddress& address, int8_t led, int8_t red, int8_t green,
                                   int8_t blue, int8_t bank)
{
    if (address.manufacturerID.empty())
        AssertionFailure("Engine/TestAppCommon/RGBLEDProtocol", 57);
    return BuildSysExMessage(SetRGBLEDMessage(address, led, red, green, blue, bank));
}

MidiMessage CreateSetRGBLEDMessageFromColour(const MidiDeviceAddress& address, int8_t led, uint32_t colour,
                                             int8_t bank)
{
    // Each shift skips the lower components and the lowest bit of its own, so red comes from bits
    // 17 to 23. A component of 0xFF gives 127, 0x80 gives 64 and 0x01 gives 0.
    const auto seven = [colour](int shift) { return static_cast<int8_t>((colour >> shift) & 0x7F); };
    return CreateSetRGBLEDMessage(address, led, seven(17), seven(9), seven(1), bank);
}

} // namespace QF
