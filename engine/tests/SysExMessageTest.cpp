#include "engine/host/SysExMessage.h"
#include "engine/host/veyDeviceIdentifier.h"

#include <gtest/gtest.h>

namespace {

TEST(SysExMessage, PatternTable)
{
    const std::vector<unsigned char> reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0xF7};
    const struct
    {
        std::vector<unsigned char> message;
        const char* pattern;
        bool matches;
    } rows[] = {
        {reply, "7E 00 06 02 47", true},
        {reply, "7e ?? 06 02", true}, // a prefix, any byte
        {reply, "7E FF 06", true},    // FF is a wildcard too
        {reply, "", true},
        {reply, "7E 01", false},
        {reply, "7E 00 06 02 47 F7", false}, // the end byte is not part of it
        {reply, "7E zz 06", false},          // a bad word never matches
        {reply, "7E 0G", false},
        {{0xF0}, "", false}, // shorter than two bytes: no read past the end
        {{0xF0}, "7E", false},
        {{0xF0, 0xF7}, "", true},
        {{}, "", false},
        {{0x90, 0x7E, 0x00}, "7E", false}, // no SysEx
    };
    for (const auto& row : rows)
        EXPECT_EQ(SysExMessage(row.message).matchesPattern(row.pattern), row.matches)
            << row.pattern << " over " << row.message.size() << " bytes";

    const unsigned char bytes[] = {0xF0, 0x01, 0xF7};
    const ByteBufferRecord record(bytes, sizeof bytes);
    EXPECT_EQ(record.bytes, std::vector<unsigned char>(bytes, bytes + 3));
    EXPECT_EQ(record.first + record.second, 0);
    EXPECT_TRUE(ByteBufferRecord(nullptr, 5).bytes.empty());
}

TEST(IdentifiedDevice, ClosingPortsWhoseDevicesAreGoneDoesNothing)
{
    auto device = veyIdentifiedDevice::create("Controller", "controller");
    device->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiInPort>("in", nullptr));
    device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiOutPort>("out", nullptr));
    device->closeMidiPorts();
    EXPECT_TRUE(device->hasMidiPorts());
}

} // namespace
