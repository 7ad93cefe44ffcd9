/*
 * Builds the SysEx messages that start, request, set and store RGB LED calibration, parses the
 * device's reply, and does the seven-bit level arithmetic behind it. Each Create function checks
 * that the address has a manufacturer ID, builds a message object from it and hands that to
 * BuildSysExMessage. The address also picks the protocol variant and says whether entries carry a
 * bank byte, so builder and parser must be given the same settings. Starting writes the brightness
 * into the address, and a later request under useQM23CalibrationProtocol sends that brightness
 * again.
 */
#include "Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

namespace {

constexpr const char* kFile = "Engine/TestAppCommon/RGBLEDCalibrationProtocol";
constexpr QFRESULT kBadReply = static_cast<QFRESULT>(0x80000003u);

void CheckMaker(const MidiDeviceAddress& address, int line)
{
    if (address.manufacturerID.empty())
        AssertionFailure(kFile, line);
}

// Writes 5 bytes per entry with the bank, 4 without. The payload length in
// SetRGBLEDCalibrationDataMessage and the entry size in the parser rely on this layout and order.
void AppendEntries(MidiMessage& message, bool bank, const RGBLEDCalibrationEntries& entries)
{
    for (const RGBLEDCalibrationEntry& e : entries) {
        if (bank)
            message.Add(e.bank);
        message.Add(e.led);
        message.Add(e.red);
        message.Add(e.green);
        message.Add(e.blue);
    }
}

} // namespace

StartRGBLEDCalibrationMessage::StartRGBLEDCalibrationMessage(const MidiDeviceAddress& address, int8_t percent)
    : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID), percent(percent)
{
    messageID = 0x7A;
    // The one payload byte is the percent that AppendTo adds after the header.
    SetPayloadLength(1);
}

void StartRGBLEDCalibrationMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    message.Add(percent);
}

RequestRGBLEDCalibrationDataMessage::RequestRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address)
    : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID)
{
    // The same ID as the set message; a request carries no entries.
    messageID = 0x7B;
}

SetRGBLEDCalibrationDataMessage::SetRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address,
                                                                 const RGBLEDCalibrationEntries& entries)
    : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID),
      hasBankByte(address.hasRGBBankByte), entries(entries)
{
    messageID = 0x7B;
    // Must equal what AppendEntries writes: 3 entries take 15 bytes with the bank byte and 12
    // without.
    SetPayloadLength(static_cast<uint32_t>(entries.size() * (hasBankByte ? 5u : 4u)));
}

void SetRGBLEDCalibrationDataMessage::AppendTo(MidiMessage& message) const
{
    CommonMIDIHeader::AppendTo(message);
    AppendEntries(message, hasBankByte, entries);
}

SetRGBLEDCalibrationDataMessageQM23::SetRGBLEDCalibrationDataMessageQM23(
    const MidiDeviceAddress& address, const RGBLEDCalibrationEntries& entries)
    : SetRGBLEDCalibrationDataMessage(address, entries)
{
    // Runs after the base constructor, so it replaces 0x7B while the payload length and layout
    // stay as the base set them.
    messageID = 3;
}

StoreRGBLEDCalibrationDataMessage::StoreRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address)
    : CommonMIDIHeader(address.manufacturerID, address.deviceID, address.productID)
{
    messageID = 0x7C;
}

MidiMessage CreateStartRGBLEDCalibrationMessage(MidiDeviceAddress& address, double brightness)
{
    CheckMaker(address, 332);
    address.calibrationBrightness = std::clamp(brightness, 0.0, 1.0);
    // A tiny epsilon keeps 0.29 × 100 from becoming 28.
    const int percent = static_cast<int>(address.calibrationBrightness * 100.0 + 1e-9);
    return BuildSysExMessage(StartRGBLEDCalibrationMessage(address, static_cast<int8_t>(percent)));
}

MidiMessage CreateRequestRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address)
{
    CheckMaker(address, 344);
    // This variant has no separate request: the start message goes out again, and the parser then
    // expects its ID, 0x7A, in the reply.
    if (address.useQM23CalibrationProtocol) {
        // Clamped here too, so a brightness put into the address by other means still gives 0 to
        // 100 percent.
        const double b = std::clamp(address.calibrationBrightness, 0.0, 1.0);
        return BuildSysExMessage(
            StartRGBLEDCalibrationMessage(address, static_cast<int8_t>(b * 100.0 + 1e-9)));
    }
    return BuildSysExMessage(RequestRGBLEDCalibrationDataMessage(address));
}

MidiMessage CreateSetRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address,
                                                  const RGBLEDCalibrationEntries& entries)
{
    CheckMaker(address, 365);
    if (address.useQM23CalibrationProtocol)
        return BuildSysExMessage(SetRGBLEDCalibrationDataMessageQM23(address, entries));
    return BuildSysExMessage(SetRGBLEDCalibrationDataMessage(address, entries));
}

MidiMessage CreateStoreRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address)
{
    CheckMaker(address, 390);
    return BuildSysExMessage(StoreRGBLEDCalibrationDataMessage(address));
}

QFRESULT ParseRGBLEDCalibrationData(const MidiDeviceAddress& address, const MidiMessage& message,
                                    RGBLEDCalibrationEntries& entries, std::vector<std::string>* trace)
{
    const auto log = [trace](const char* line) {
        gDebugTracer.TraceLine(5, "%s", line);
        if (trace)
            trace->emplace_back(line);
    };
    // Logs the reason and yields the error code, so each check below can fail in one return.
    const auto fail = [&log](const char* line) {
        log(line);
        return kBadReply;
    };
    log("Parsing calibration data message:");
    const int n = message.GetCount();
    const uint8_t* b = message.GetBytes();
    // A single byte counts as empty too, which makes the read of b[1] below valid.
    if (n <= 1)
        return fail("  ERROR: message is empty");
    if (b[0] != 0xF0)
        return fail("  ERROR: not a sysex message");
    if (n == 2)
        return fail("  ERROR: no ManufacturerID");
    // Bytes 1 .. n-2 carry the frame; the last byte is the end of exclusive.
    int makerLength = 1;
    // In MIDI a zero first byte marks a three-byte manufacturer ID. The n - 2 bytes between the
    // first and the last must be able to hold it.
    if (b[1] == 0x00) {
        if (n - 2 < 3)
            return fail("  ERROR: ManufacturerID is too short");
        makerLength = 3;
    }
    // a is the index of the device ID and r the number of bytes from there up to, but not
    // including, the last one. With a one-byte manufacturer ID and one 4-byte entry, n is 12, a is
    // 2 and r is 9.
    const int a = 1 + makerLength;
    const int r = n - 1 - a;
    if (r <= 0)
        return fail("  ERROR: no DeviceID");
    if (r == 1)
        return fail("  ERROR: no ProductID");
    bool sameMaker = address.manufacturerID.size() == static_cast<size_t>(makerLength);
    for (int i = 0; sameMaker && i < makerLength; ++i)
        sameMaker = static_cast<uint8_t>(address.manufacturerID[static_cast<size_t>(i)]) == b[1 + i];
    // Only the manufacturer and product IDs are compared; the device ID at b[a] takes no part in
    // the match.
    if (!sameMaker || static_cast<int8_t>(b[a + 1]) != address.productID)
        return fail("  ERROR: ManufacturerID of ProductID mismatch");
    entries.clear();
    if (r == 2)
        return fail("  ERROR: no MessageID");
    const uint8_t expectedID = address.useQM23CalibrationProtocol ? 0x7A : 0x7B;
    if (b[a + 2] != expectedID)
        return fail("  ERROR: MessageID mismatch");
    // Five bytes come before the entries: device ID, product ID, message ID and two length bytes.
    if (r < 5)
        return fail("  ERROR: no length");
    // The length comes as two base-128 digits, high one first: 1 and 2 give 130.
    const int length = 128 * b[a + 3] + b[a + 4];
    // An exact match also keeps the entry loop inside the message, since it reads exactly length
    // bytes from b + a + 5.
    if (r != length + 5)
        return fail("  ERROR: length mismatch");
    const int size = address.hasRGBBankByte ? 5 : 4;
    // A length of 0 passes and ends in success with no entries.
    if (length % size != 0)
        return fail("  ERROR: length is not multiple of entry size");
    // A level with the top bit set becomes 0 instead of a negative int8_t, which the adjust
    // functions would assert on.
    const auto colour = [](uint8_t v) { return static_cast<int8_t>((v & 0x80) ? 0 : v); };
    const uint8_t* p = b + a + 5;
    for (int i = 0; i < length / size; ++i) {
        RGBLEDCalibrationEntry e;
        if (address.hasRGBBankByte)
            e.bank = static_cast<int8_t>(*p++);
        e.led = static_cast<int8_t>(*p++);
        e.red = colour(*p++);
        e.green = colour(*p++);
        e.blue = colour(*p++);
        entries.push_back(e);
    }
    log("  OK: parsing completed");
    return 0;
}

// Negative inputs become 0. There is no upper limit here, so callers must pass at most 127.
void SetRGBLEDLevels(int8_t levels[3], int red, int green, int blue)
{
    levels[0] = static_cast<int8_t>(std::max(red, 0));
    levels[1] = static_cast<int8_t>(std::max(green, 0));
    levels[2] = static_cast<int8_t>(std::max(blue, 0));
}

void SetRGBLEDLevelsToFull(int8_t levels[3])
{
    levels[0] = levels[1] = levels[2] = 127;
}

// The index must be 0 to 2; it is not checked.
int8_t GetRGBLEDLevel(const int8_t levels[3], int index)
{
    return levels[index];
}

void AdjustRGBLEDLevel(int8_t& level, int delta)
{
    if (level < 0)
        AssertionFailure(kFile, 235);
    const int value = level;
    // The delta is compared with the room left before anything is added, so a large positive delta
    // cannot overflow. Level 100 with delta 50 has room for 27 and ends at 127; level 10 with
    // delta -30 ends at 0.
    if (delta < 0)
        level = static_cast<int8_t>(-delta > value ? 0 : value + delta);
    else if (delta > 0)
        level = static_cast<int8_t>(delta > 127 - value ? 127 : value + delta);
}

void AdjustRGBLEDLevelBalanced(int8_t levels[3], int index, int delta)
{
    int8_t& main = levels[index];
    // The modulo picks the other two components whichever one is chosen: for index 2 they are 0
    // and 1.
    int8_t& first = levels[(index + 1) % 3];
    int8_t& second = levels[(index + 2) % 3];
    if (main < 0)
        AssertionFailure(kFile, 250);
    if (first < 0)
        AssertionFailure(kFile, 251);
    if (second < 0)
        AssertionFailure(kFile, 252);
    if (delta > 0) {
        // The chosen component rises as far as it can, and the others fall by what did not fit. At
        // 120 with delta 10 it gains 7 and the others lose 3 each, stopping at 0.
        const int step = std::min(127 - main, delta);
        AdjustRGBLEDLevel(main, step);
        AdjustRGBLEDLevel(first, step - delta);
        AdjustRGBLEDLevel(second, step - delta);
    } else if (delta < 0) {
        // Moving away raises the other two first, both by the same step so that their difference
        // is kept; the brighter one sets the limit. With 125 and 100 and delta -10 the step is 2,
        // giving 127 and 102, and the chosen component loses the remaining 8.
        const int room = 127 - std::max<int>(first, second);
        const int step = std::min(room, -delta);
        AdjustRGBLEDLevel(first, step);
        AdjustRGBLEDLevel(second, step);
        AdjustRGBLEDLevel(main, delta + step);
    }
}

} // namespace QF
