// The SysEx frame, the message utilities and the text forms of identity
// replies and serial numbers.

#include "tests/support/AssertionRecorder.h"

#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

// Copying into a vector lets EXPECT_EQ compare the contents and print both sides when they differ.
Bytes BytesOf(const MidiMessage& m)
{
    return Bytes(m.GetBytes(), m.GetBytes() + m.GetCount());
}

MidiMessage Msg(const Bytes& b)
{
    return MidiMessage(b.data(), static_cast<uint32_t>(b.size()));
}

// Stands for a message type with content of its own. BuildSysExMessage reaches the override
// through the virtual AppendTo and supplies F0 and F7 around it. The length field is not taken
// from the payload, so a test has to call SetPayloadLength itself.
struct PayloadMessage : CommonMIDIHeader
{
    using CommonMIDIHeader::CommonMIDIHeader;
    void AppendTo(MidiMessage& message) const override
    {
        // The header has to go in first, because the receiver reads the length field before the
        // payload bytes it counts.
        CommonMIDIHeader::AppendTo(message);
        for (uint8_t b : payload)
            message.Add(static_cast<signed char>(b));
    }
    Bytes payload;
};

TEST(SysExHeader, FramesMakerAddressMessageIDLengthAndPayload)
{
    // The maker bytes come first in the frame, then the two identity bytes in the order given
    // here, then the message ID and the two length bytes.
    PayloadMessage message({0x00, 0x01, 0x02}, 0x01, 0x05);
    message.messageID = 0x79;
    // A length of 16 fits in the low seven bits, so the length field reads 0x00 0x10.
    message.SetPayloadLength(16);
    for (int i = 0; i < 16; ++i)
        message.payload.push_back(static_cast<uint8_t>(0x30 + i));
    Bytes expected = {0xF0, 0x00, 0x01, 0x02, 0x01, 0x05, 0x79, 0x00, 0x10};
    expected.insert(expected.end(), message.payload.begin(), message.payload.end());
    expected.push_back(0xF7);
    const Bytes built = BytesOf(BuildSysExMessage(message));
    // 1 + 3 + 5 header bytes, 16 payload bytes and F7.
    EXPECT_EQ(built.size(), 26u);
    EXPECT_EQ(built, expected);

    // Without payload: the frame only; unset identities go out unchanged.
    CommonMIDIHeader bare({0x00, 0x02, 0x0B}, static_cast<int8_t>(0xFF), static_cast<int8_t>(0xFF));
    // Ten bytes are left: F0, three maker bytes, the two 0xFF identities, message ID 0, length 0
    // in two bytes, and F7. The 0xFF values are not masked to seven bits on the way out.
    EXPECT_EQ(BytesOf(BuildSysExMessage(bare)),
              (Bytes{0xF0, 0x00, 0x02, 0x0B, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF7}));
}

TEST(SysExHeader, PayloadLengthIsFourteenBitsAndLongerOnesWrapWithAnAssertion)
{
    struct Row
    {
        uint32_t length;
        uint8_t high, low;
        bool asserts;
    };
    // The high byte holds bits 7 to 13 and the low byte bits 0 to 6. So 128 becomes 1 and 0, and
    // 0x3FFF is the largest length that fits. For 0x4081 the bit above the field is lost, which
    // leaves 0x81, that is 1 and 1, and an assertion reports it.
    const Row rows[] = {{0, 0, 0, false},           {127, 0x00, 0x7F, false},
                        {128, 0x01, 0x00, false},   {0x3FFF, 0x7F, 0x7F, false},
                        {0x4000, 0x00, 0x00, true}, {0x4081, 0x01, 0x01, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        // A recorder made anew for each row keeps the assertion of one length from being counted
        // for the next.
        qm25ta::AssertionRecorder assertions;
        CommonMIDIHeader header({0x41}, 0, 0);
        header.SetPayloadLength(row.length);
        EXPECT_EQ(header.payloadLengthHigh, row.high);
        EXPECT_EQ(header.payloadLengthLow, row.low);
        EXPECT_EQ(assertions.Count() != 0, row.asserts);
        if (row.asserts) {
            EXPECT_EQ(assertions.Assertions().front().first, "Engine/TestAppCommon/MidiProtocol");
        }
    }
}

TEST(MidiUtilities, HexTextToBytesAndBack)
{
    struct Row
    {
        const char* text;
        Bytes bytes;
    };
    // Text is read in pairs of digits. From the first pair with a bad character on, the bytes are
    // zero but the count is kept: "90x03F" splits into 90, x0 and 3F, and even the valid 3F comes
    // out as 0. An odd number of characters gives no bytes at all.
    const Row rows[] = {
        {"807500", {0x80, 0x75, 0x00}}, {"b006", {0xB0, 0x06}},         {"90x03F", {0x90, 0x00, 0x00}},
        {"80 500", {0x80, 0x00, 0x00}}, {"F07E7", {}} /* odd length */, {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(BytesOf(MidiMessage(String(row.text))), row.bytes);
    }
    const MidiMessage m = Msg({0x00, 0x7F, 0xF0});
    EXPECT_STREQ(MidiBytesToHex(m).GetCString(), "007FF0");
    // The second argument limits how many bytes are written. 2 stops after two of the three, while
    // 9 is more than there are and writes just the three.
    EXPECT_STREQ(MidiBytesToHex(m, 2).GetCString(), "007F");
    EXPECT_STREQ(MidiBytesToHex(m, 9).GetCString(), "007FF0");
    EXPECT_STREQ(MidiBytesToHex(std::vector<int8_t>{}, -1).GetCString(), "");
    EXPECT_EQ(BytesOf(MidiMessage(0xB0)), Bytes{0xB0});
    EXPECT_EQ(BytesOf(MidiMessage(0xB0, 0x10)), (Bytes{0xB0, 0x10}));
}

TEST(MidiUtilities, PrefixesAndNoteOffEquivalence)
{
    const MidiMessage reply = Msg({0xF0, 0x7E, 0x00, 0x06, 0x02});
    EXPECT_TRUE(MidiMessageStartsWith(reply, Msg({0xF0, 0x7E})));
    // An empty prefix matches whatever message it is held against, so a list of prefixes that
    // contains one shuts nothing out.
    EXPECT_TRUE(MidiMessageStartsWith(reply, MidiMessage()));
    EXPECT_TRUE(MidiMessageStartsWith(reply, reply));
    // All five bytes agree, but the prefix has a sixth. A prefix longer than the message must fail
    // instead of being compared past its end.
    EXPECT_FALSE(MidiMessageStartsWith(reply, Msg({0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7})));
    EXPECT_FALSE(MidiMessageStartsWith(Msg({0xB0}), Msg({0xB0, 0x10})));
    EXPECT_FALSE(MidiMessageStartsWith(reply, Msg({0xF0, 0x7F})));

    struct Row
    {
        Bytes a, b;
        bool equivalent;
    };
    // A Note Off equals a Note On of velocity 0 on the same channel and key, in either order, and
    // the Note Off's own velocity (0x40 here) doesn't matter. This is not a test for equality: two
    // identical messages give false, so a caller that wants those as well has to compare them
    // separately.
    const Row rows[] = {
        {{0x83, 0x3C, 0x40}, {0x93, 0x3C, 0x00}, true},  {{0x93, 0x3C, 0x00}, {0x83, 0x3C, 0x40}, true},
        {{0x83, 0x3C, 0x40}, {0x94, 0x3C, 0x00}, false}, // other channel
        {{0x83, 0x3C, 0x40}, {0x93, 0x3C, 0x01}, false}, // velocity 1
        {{0x83, 0x3C, 0x40}, {0x93, 0x3D, 0x00}, false}, // other key
        {{0x83, 0x3C}, {0x93, 0x3C, 0x00}, false},       // two bytes
        {{0x83, 0x3C, 0x40}, {0x83, 0x3C, 0x40}, false}, // two Note Offs
        {{0x93, 0x3C, 0x00}, {0x93, 0x3C, 0x00}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsEquivalentNoteOff(Msg(row.a), Msg(row.b)), row.equivalent)
            << MidiBytesToHex(Msg(row.a)).GetCString() << " / " << MidiBytesToHex(Msg(row.b)).GetCString();
}

TEST(MidiInquiryProtocol, RequestAndFieldTexts)
{
    const MidiInquiryProtocol protocol;
    EXPECT_EQ(BytesOf(protocol.CreateIdentityRequest(0x7F)), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    // The device ID must fit into one data byte, so only its low bits are sent: 0x101 goes out as
    // 0x01.
    EXPECT_EQ(BytesOf(protocol.CreateIdentityRequest(0x101)), (Bytes{0xF0, 0x7E, 0x01, 0x06, 0x01, 0xF7}));

    struct Row
    {
        std::vector<int8_t> bytes;
        const char *firmware, *version4, *decimal;
    };
    // Each format has its own required size: four bytes for the firmware and the four-part
    // version, one byte for the decimal. No bytes at all read "N/A", while a wrong number of bytes
    // reads "UNKNOWN FORMAT". Bytes are signed, so the decimal form can be negative.
    const Row rows[] = {
        {{}, "N/A", "N/A", "N/A"},
        {{1, 2, 3, 4}, "12.34", "1.2.3.4", "UNKNOWN FORMAT"},
        {{0, 1, 2, 3}, "01.23", "0.1.2.3", "UNKNOWN FORMAT"},
        {{0, 1, 2}, "UNKNOWN FORMAT", "UNKNOWN FORMAT", "UNKNOWN FORMAT"},
        {{-3}, "UNKNOWN FORMAT", "UNKNOWN FORMAT", "-3"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(protocol.FormatFirmwareVersion(row.bytes).GetCString(), row.firmware);
        EXPECT_STREQ(protocol.FormatVersion4(row.bytes).GetCString(), row.version4);
        EXPECT_STREQ(protocol.FormatDecimal(row.bytes).GetCString(), row.decimal);
    }
    // The hex form shows a signed byte by its bits, so -16 appears as F0.
    EXPECT_STREQ(protocol.FormatHex({0x00, 0x7F, -16}).GetCString(), "007FF0");
}

TEST(MidiInquiryProtocol, RepliesAreAcceptedOnlyWhenTheLengthFieldCountsThem)
{
    const MidiInquiryProtocol protocol;
    // Builds a reply whose length byte is chosen apart from its real content. The body holds 24 +
    // extra bytes, so the two agree only when lengthLow equals 24 + extra: reply(25, 1, ...) is
    // consistent, reply(26, 1, ...) claims one byte too many.
    auto reply = [](uint8_t lengthLow, size_t extra, bool threeByteMaker) {
        Bytes b = {0xF0, 0x7E, 0x7F, 0x06, 0x02};
        // A manufacturer ID that starts with 0x00 is three bytes long, any other is a single byte.
        // The parser has to tell them apart before it can find the length.
        if (threeByteMaker) {
            b.push_back(0x00);
            b.push_back(0x02);
            b.push_back(0x0B);
        } else {
            b.push_back(0x41);
        }
        b.push_back(0x0A);
        b.push_back(0x00);
        b.push_back(lengthLow);
        b.insert(b.end(), 24 + extra, 0x01);
        b.push_back(0xF7);
        return b;
    };
    struct Row
    {
        const char* what;
        Bytes bytes;
        QFRESULT result;
    };
    // Being consistent is not enough: reply(24, 0, true) counts its 24 bytes correctly and is
    // still refused, because 25 is the smallest length accepted. The short rows end inside the
    // maker ID or before the length is complete, and must be refused too.
    const Row rows[] = {
        {"L = 25, three-byte maker", reply(25, 1, true), 0},
        {"L = 25, one-byte maker", reply(25, 1, false), 0},
        {"L = 27 with two additional bytes", reply(27, 3, true), 0},
        {"length one too many", reply(26, 1, true), QF_E_INVALIDARG},
        {"length one too few", reply(24, 1, true), QF_E_INVALIDARG},
        {"consistent but L < 25", reply(24, 0, true), QF_E_INVALIDARG},
        {"truncated maker ID", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x02}, QF_E_INVALIDARG},
        {"no length bytes", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x02, 0x0B, 0x0A, 0x00},
         QF_E_INVALIDARG},
        {"six bytes", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7}, QF_E_INVALIDARG},
        {"empty", Bytes{}, QF_E_INVALIDARG},
        {"foreign SysEx", Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0xF7}, QF_E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MidiInquiryReply parsed;
        EXPECT_EQ(protocol.ParseIdentityReply(Msg(row.bytes), parsed), row.result);
    }
    MidiInquiryReply parsed;
    ASSERT_EQ(protocol.ParseIdentityReply(Msg(reply(27, 3, true)), parsed), 0);
    EXPECT_EQ(parsed.manufacturerID, (std::vector<int8_t>{0x00, 0x02, 0x0B}));
    EXPECT_EQ(parsed.manufacturingData.size(), 16u);
    // What exceeds the minimum of 25 ends up here: a length of 27 leaves two additional bytes.
    EXPECT_EQ(parsed.additionalData.size(), 2u);
}

TEST(MidiManufacturingDataProtocol, SerialNumbersAndTheirMessage)
{
    MidiPortProperties port;
    port.manufacturerID = {0x00, 0x02, 0x0B};
    port.productID = 0x0A;
    port.deviceID = 0x01;
    MidiManufacturingDataProtocol protocol;
    protocol.SetAddress(MidiDeviceAddress(port));

    // Fifteen characters is the one serial number length that converts. The manufacturing data
    // adds a closing zero to make 16 bytes, and converting back drops it again.
    const std::string serial = "ABCDEFGHIJKLMNO";
    const std::vector<int8_t> serialBytes(serial.begin(), serial.end());
    const std::vector<int8_t> data = protocol.SerialNumberToManufacturingData(serialBytes);
    ASSERT_EQ(data.size(), 16u);
    EXPECT_EQ(data.back(), 0);
    EXPECT_EQ(protocol.ManufacturingDataToSerialNumber(data), serialBytes);

    // In the frame the device ID (0x01) goes before the product ID (0x0A), although the port is
    // filled in the other order. The last two header bytes give the length, 0x10 for the 16 data
    // bytes.
    Bytes expected = {0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x79, 0x00, 0x10};
    for (char c : serial)
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0x00);
    expected.push_back(0xF7);
    EXPECT_EQ(BytesOf(protocol.CreateSetManufacturingDataMessage(data)), expected);

    // Wrong lengths convert to nothing, and nothing makes no message.
    EXPECT_TRUE(protocol.SerialNumberToManufacturingData(std::vector<int8_t>(14, 'A')).empty());
    // Each size is checked one short of the right one: 14 characters for a serial number of 15,
    // and 15 bytes for data of 16.
    EXPECT_TRUE(protocol.ManufacturingDataToSerialNumber(std::vector<int8_t>(15, 'A')).empty());
    EXPECT_EQ(protocol.CreateSetManufacturingDataMessage(std::vector<int8_t>(15, 'A')).GetCount(), 0);

    std::vector<int8_t> short9 = serialBytes;
    short9[9] = 0;
    EXPECT_STREQ(protocol.FormatSerialNumber(short9).GetCString(), "ABCDEFGHI");
    EXPECT_STREQ(protocol.FormatSerialNumber(serialBytes).GetCString(), "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(protocol.FormatSerialNumber({}).GetCString(), "N/A");
    // The 16 bytes of manufacturing data are not a serial number, even with the closing zero; they
    // have to be converted first.
    EXPECT_STREQ(protocol.FormatSerialNumber(data).GetCString(), "UNKNOWN FORMAT");
}

} // namespace
