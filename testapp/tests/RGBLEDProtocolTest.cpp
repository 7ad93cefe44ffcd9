// The RGB LED colour message, the calibration protocol's messages and reply
// parser, and the level arithmetic of the calibration page.

#include "tests/support/AssertionRecorder.h"

#include "Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"
#include "Engine/TestAppCommon/RGBLEDProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

// Copies the message into a vector so that a failed comparison prints both byte sequences in full.
Bytes BytesOf(const MidiMessage& m)
{
    return Bytes(m.GetBytes(), m.GetBytes() + m.GetCount());
}

// The message is built from a pointer and a count, so the empty vector of the "empty" reply case
// becomes a message of zero bytes.
MidiMessage Msg(const Bytes& b)
{
    return MidiMessage(b.data(), static_cast<uint32_t>(b.size()));
}

// The flags change only the payload layout and the protocol variant. The maker, device and product
// bytes have to stay equal to those in kHeader, or each expected frame and each reply built by
// Frame would belong to another unit.
MidiDeviceAddress Surface(bool bank = false, bool qm23 = false)
{
    MidiDeviceAddress a;
    a.manufacturerID = {0x00, 0x02, 0x0B};
    a.deviceID = 0x00;
    a.productID = 0x0A;
    a.hasRGBBankByte = bank;
    a.useQM23CalibrationProtocol = qm23;
    return a;
}

// Sysex start, three-byte maker ID, device ID, product ID, in the order the address fields have in
// Surface(). The malformed replies further down patch these bytes by index.
const Bytes kHeader = {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A};

// The length goes out as two 7-bit digits, high one first, because a sysex data byte may not have
// its top bit set. It counts the payload alone, without the message ID and the closing F7: 48
// bytes give 00 30, and 200 would give 01 48.
Bytes Frame(uint8_t id, const Bytes& payload)
{
    Bytes b = kHeader;
    b.push_back(id);
    b.push_back(static_cast<uint8_t>(payload.size() / 128));
    b.push_back(static_cast<uint8_t>(payload.size() % 128));
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0xF7);
    return b;
}

TEST(RGBLEDMessages, SetLEDCarriesTheUpperSevenBitsWithOrWithoutBank)
{
    // Each colour component is halved to fit a data byte, so FF becomes 7F. The LED number 11 goes
    // out unchanged as 0B.
    EXPECT_EQ(BytesOf(CreateSetRGBLEDMessageFromColour(Surface(), 11, 0xFFFF0000u, 0)),
              Frame(0x03, {0x0B, 0x7F, 0x00, 0x00}));
    // With a bank byte the payload starts with 00 and grows from four to five bytes, which the
    // length field has to follow.
    EXPECT_EQ(BytesOf(CreateSetRGBLEDMessageFromColour(Surface(true), 11, 0xFFFF0000u, 0)),
              Frame(0x03, {0x00, 0x0B, 0x7F, 0x00, 0x00}));
    // Alpha is ignored; 0x80 of each component goes out as 0x40.
    EXPECT_EQ(BytesOf(CreateSetRGBLEDMessageFromColour(Surface(), 1, 0x00804020u, 0)),
              Frame(0x03, {0x01, 0x40, 0x20, 0x10}));
    MidiDeviceAddress own = Surface();
    // An ID set in the address replaces the usual 03. This call takes components that are already
    // 7-bit levels, so 1, 2, 3 go out without halving.
    own.rgbLEDMessageID = 0x21;
    EXPECT_EQ(BytesOf(CreateSetRGBLEDMessage(own, 5, 1, 2, 3, 0)), Frame(0x21, {0x05, 0x01, 0x02, 0x03}));

    qm25ta::AssertionRecorder assertions;
    MidiDeviceAddress anonymous;
    const Bytes built = BytesOf(CreateSetRGBLEDMessage(anonymous, 5, 1, 2, 3, 0));
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/RGBLEDProtocol", 57));
    // F0, device, product, message ID, two length bytes, four payload bytes and F7 make 11. A
    // three-byte maker ID would make it 14.
    EXPECT_EQ(built.size(), 11u); // built all the same, with an empty maker ID
}

TEST(RGBLEDMessages, CalibrationMessagesAndTheirOlderProtocolForms)
{
    // Brightness is a fraction and goes out as a whole percentage, limited to 0..100: 0.75 gives
    // 75 (4B) and 1.7 gives 100 (64). The 0.29 row needs rounding, since 0.29 * 100 is slightly
    // below 29 in a double and truncation would send 28.
    struct Case
    {
        double brightness;
        uint8_t percent;
    } cases[] = {{0.75, 0x4B}, {1.7, 0x64}, {-0.2, 0x00}, {1.0, 0x64}, {0.25, 0x19}, {0.29, 0x1D}};
    for (const Case& c : cases) {
        MidiDeviceAddress a = Surface();
        EXPECT_EQ(BytesOf(CreateStartRGBLEDCalibrationMessage(a, c.brightness)), Frame(0x7A, {c.percent}))
            << c.brightness;
        // The address keeps the brightness after the call, and it has to hold the limited value
        // and not the 1.7 or -0.2 passed in.
        EXPECT_GE(a.calibrationBrightness, 0.0);
        EXPECT_LE(a.calibrationBrightness, 1.0);
    }

    MidiDeviceAddress a = Surface();
    EXPECT_EQ(BytesOf(CreateRequestRGBLEDCalibrationDataMessage(a)), Frame(0x7B, {}));
    EXPECT_EQ(BytesOf(CreateStoreRGBLEDCalibrationDataMessage(a)), Frame(0x7C, {}));
    // Fields are bank, LED, red, green, blue. The bank is dropped from the payload unless the
    // address has bank bytes, so two entries take 8 or 10 bytes.
    const RGBLEDCalibrationEntries entries = {{0, 30, 100, 90, 80}, {0, 32, 1, 2, 3}};
    // Shares ID 7B with the data request above; the request has an empty payload and this one
    // carries entries.
    EXPECT_EQ(BytesOf(CreateSetRGBLEDCalibrationDataMessage(a, entries)),
              Frame(0x7B, {30, 100, 90, 80, 32, 1, 2, 3}));
    EXPECT_EQ(BytesOf(CreateSetRGBLEDCalibrationDataMessage(Surface(true), entries)),
              Frame(0x7B, {0, 30, 100, 90, 80, 0, 32, 1, 2, 3}));

    MidiDeviceAddress old = Surface(false, true);
    // Called for what it leaves in the address: the older request repeats the start message, ID
    // 7A, with the kept brightness, here 0.5 as 32 hex.
    CreateStartRGBLEDCalibrationMessage(old, 0.5);
    EXPECT_EQ(BytesOf(CreateRequestRGBLEDCalibrationDataMessage(old)), Frame(0x7A, {0x32}));
    // The older protocol writes calibration data under 03, the ID of the plain LED colour message,
    // with all entries in one payload.
    EXPECT_EQ(BytesOf(CreateSetRGBLEDCalibrationDataMessage(old, entries)),
              Frame(0x03, {30, 100, 90, 80, 32, 1, 2, 3}));

    qm25ta::AssertionRecorder assertions;
    MidiDeviceAddress anonymous;
    CreateStartRGBLEDCalibrationMessage(anonymous, 1.0);
    CreateRequestRGBLEDCalibrationDataMessage(anonymous);
    CreateSetRGBLEDCalibrationDataMessage(anonymous, entries);
    CreateStoreRGBLEDCalibrationDataMessage(anonymous);
    // Four messages are built without a maker ID, and four separate assertion lines are looked
    // for.
    for (int line : {332, 344, 365, 390})
        EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/RGBLEDCalibrationProtocol", line)) << line;
}

// Puts the LED number four bytes before the end of each entry, so it comes first in a 4-byte entry
// and after the bank in a 5-byte one. Entry 11 of size 4 is 41, 101, 102, 103.
Bytes Entries(int count, int size)
{
    Bytes payload;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < size; ++k)
            payload.push_back(static_cast<uint8_t>(k == size - 4 ? 30 + i : 100 + k));
    return payload;
}

TEST(RGBLEDCalibrationReply, ParsesEntriesAndReportsEachMalformedReply)
{
    // A recognisable old entry. After a failed parse its presence tells whether the parser left
    // the output alone or had already cleared it.
    const RGBLEDCalibrationEntries previous = {{0, 1, 2, 3, 4}};
    // Resets the output before each parse, then returns the result with the last trace line, which
    // is where the parser states its verdict.
    const auto parse = [&](const MidiDeviceAddress& a, const Bytes& reply, RGBLEDCalibrationEntries& out) {
        out = previous;
        std::vector<std::string> trace;
        const QFRESULT result = ParseRGBLEDCalibrationData(a, Msg(reply), out, &trace);
        EXPECT_GE(trace.size(), 1u);
        EXPECT_EQ(trace.front(), "Parsing calibration data message:");
        return std::make_pair(result, trace.back());
    };

    RGBLEDCalibrationEntries out;
    auto [ok, okLine] = parse(Surface(), Frame(0x7B, Entries(12, 4)), out);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(okLine, "  OK: parsing completed");
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[11].led, 41);
    EXPECT_EQ(out[11].red, 101);
    EXPECT_EQ(out[11].blue, 103);

    // A colour byte with its top bit set reads as 0; bank bytes only when the address has them.
    parse(Surface(true), Frame(0x7B, {0x02, 0x0C, 0x80, 0x7F, 0x01}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bank, 2);
    EXPECT_EQ(out[0].led, 12);
    EXPECT_EQ(out[0].red, 0);
    EXPECT_EQ(out[0].green, 127);
    parse(Surface(false, true), Frame(0x7A, {0x0C, 1, 2, 3}), out);
    EXPECT_EQ(out.size(), 1u);

    // The length field still says 48 in both of these, while the payload has become 49 and 47
    // bytes long. The edits stay in front of the closing F7.
    Bytes longer = Frame(0x7B, Entries(12, 4));
    longer.insert(longer.end() - 1, 0x00);
    Bytes shorter = Frame(0x7B, Entries(12, 4));
    shorter.erase(shorter.end() - 2);
    Bytes foreignProduct = Frame(0x7B, Entries(1, 4));
    foreignProduct[5] = 0x0B;
    Bytes foreignMaker = Frame(0x7B, Entries(1, 4));
    foreignMaker[3] = 0x0C;

    // Rows follow the parser through the message. Until maker and product are found to match, a
    // failure keeps the old entries; from the message ID onwards the output has been emptied. The
    // "ragged" reply has a correct length of 10, so only the check against the 4-byte entry size
    // can reject it.
    struct Case
    {
        const char* name;
        Bytes reply;
        const char* line;
        bool keepsEntries;
    } cases[] = {
        {"empty", {}, "  ERROR: message is empty", true},
        {"one byte", {0xF0}, "  ERROR: message is empty", true},
        {"not sysex", {0x90, 0x3C, 0x7F}, "  ERROR: not a sysex message", true},
        {"two bytes", {0xF0, 0xF7}, "  ERROR: no ManufacturerID", true},
        {"short maker", {0xF0, 0x00, 0x02, 0xF7}, "  ERROR: ManufacturerID is too short", true},
        {"no device", {0xF0, 0x00, 0x02, 0x0B, 0xF7}, "  ERROR: no DeviceID", true},
        {"no product", {0xF0, 0x00, 0x02, 0x0B, 0x00, 0xF7}, "  ERROR: no ProductID", true},
        {"other product", foreignProduct, "  ERROR: ManufacturerID of ProductID mismatch", true},
        {"other maker", foreignMaker, "  ERROR: ManufacturerID of ProductID mismatch", true},
        {"one-byte maker",
         {0xF0, 0x41, 0x00, 0x0A, 0x7B, 0x00, 0x00, 0xF7},
         "  ERROR: ManufacturerID of ProductID mismatch",
         true},
        {"no message id", {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0xF7}, "  ERROR: no MessageID", false},
        {"other message", Frame(0x7C, {}), "  ERROR: MessageID mismatch", false},
        {"no length", {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x7B, 0x00, 0xF7}, "  ERROR: no length", false},
        {"one more", longer, "  ERROR: length mismatch", false},
        {"one less", shorter, "  ERROR: length mismatch", false},
        {"ragged", Frame(0x7B, Bytes(10, 1)), "  ERROR: length is not multiple of entry size", false},
    };
    for (const Case& c : cases) {
        auto [result, line] = parse(Surface(), c.reply, out);
        // All malformed replies share one error code, so the trace line is what tells them apart.
        EXPECT_EQ(static_cast<uint32_t>(result), 0x80000003u) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(out.size(), c.keepsEntries ? 1u : 0u) << c.name;
    }
}

TEST(RGBLEDLevels, BalancedAdjustShiftsTheOthersAndSaturates)
{
    // A raise goes to the chosen level first, and what does not fit below 127 is taken off the
    // other two: 120 + 10 uses 7, so the others lose 3. A cut works the other way round: the
    // others rise as far as the higher of them allows, and only the rest comes off the chosen
    // level.
    struct Case
    {
        int levels[3];
        int index;
        int delta;
        int expected[3];
    } cases[] = {
        {{120, 100, 90}, 0, 10, {127, 97, 87}},
        {{120, 100, 90}, 0, -10, {120, 110, 100}},
        {{120, 100, 90}, 0, 0, {120, 100, 90}},
        {{120, 100, 90}, 1, 10, {120, 110, 90}},
        {{127, 127, 127}, 2, 10, {117, 117, 127}},
        {{127, 127, 127}, 2, -10, {127, 127, 117}},
        {{10, 120, 5}, 0, -127, {0, 127, 12}}, // others take 7; red falls by 120 to 0
        {{0, 5, 3}, 0, 127, {127, 5, 3}},
        {{126, 5, 3}, 0, 127, {127, 0, 0}}, // red takes 1, the others fall by 126
    };
    for (const Case& c : cases) {
        int8_t levels[3];
        SetRGBLEDLevels(levels, c.levels[0], c.levels[1], c.levels[2]);
        AdjustRGBLEDLevelBalanced(levels, c.index, c.delta);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(GetRGBLEDLevel(levels, i), c.expected[i])
                << c.levels[0] << "/" << c.levels[1] << "/" << c.levels[2] << " i" << c.index << " d"
                << c.delta;
    }
    int8_t levels[3];
    // The first value lies below the range and is raised to 0; 200 - 73 is 127, the top of the
    // range.
    SetRGBLEDLevels(levels, -4, 200 - 73, 0);
    EXPECT_EQ(levels[0], 0);
    SetRGBLEDLevelsToFull(levels);
    // Three levels of 127. The int8_t values are promoted to int before adding, so the sum does
    // not overflow.
    EXPECT_EQ(levels[0] + levels[1] + levels[2], 381);
    int8_t level = 120;
    // The sum of 170 does not fit an int8_t, so it has to be limited before it is stored. The cut
    // below would likewise reach -73 and stops at 0.
    AdjustRGBLEDLevel(level, 50);
    EXPECT_EQ(level, 127);
    AdjustRGBLEDLevel(level, -200);
    EXPECT_EQ(level, 0);
}

} // namespace
