// The LED test's configuration, its message builder and this board's LED
// and calibration-group tables.

#include "tests/support/AssertionRecorder.h"

#include "Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Engine/TestAppCommon/RGBLEDCalibrationConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

// Checks the MIDI messages and tables that drive LED tests and LED calibration. One part builds
// messages and bindings in a local configuration and compares them byte for byte; the other takes
// snapshots of the shared configurations returned by Get(), so a change to a table entry or its
// order shows up here. Messages and look IDs are copied into plain vectors, which lets whole
// sequences be compared at once.
Bytes BytesOf(const MidiMessage& m)
{
    return Bytes(m.GetBytes(), m.GetBytes() + m.GetCount());
}

std::vector<int> Ids(const LEDBinding& b)
{
    std::vector<int> ids;
    for (int i = 0; i < b.cycledLooks.GetCount(); ++i)
        ids.push_back(b.cycledLooks[i].id);
    return ids;
}

// Type 0 gives status 0xB0 plus the channel and passes the value through. Type 1 gives 0x80 for
// value 0 and 0x90 for 1 or 2, so channel 15 with value 2 becomes 0x9F, 0x2D, 0x02. Other type 1
// values tried here, and type 2, give an empty message and an assertion.
TEST(LEDMessages, CreateLEDMessageTable)
{
    struct Case
    {
        int type, channel, number, value;
        Bytes expected;
        // Position of the expected assertion; 0 means that none may be recorded.
        int assertionLine;
    } cases[] = {
        {0, 0, 6, 0x7F, {0xB0, 0x06, 0x7F}, 0},
        {0, 3, 6, 1, {0xB3, 0x06, 0x01}, 0},
        {1, 0, 45, 0, {0x80, 0x2D, 0x00}, 0},
        {1, 0, 45, 1, {0x90, 0x2D, 0x01}, 0},
        {1, 15, 45, 2, {0x9F, 0x2D, 0x02}, 0},
        {1, 0, 45, 3, {}, 121},
        {1, 0, 45, -1, {}, 121},
        {2, 0, 45, 1, {}, 112},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so an assertion from an earlier row cannot satisfy or spoil
        // a later one.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(BytesOf(LEDTestConfiguration::CreateLEDMessage(c.type, c.channel, c.number, c.value)),
                  c.expected)
            << c.type << "/" << c.value;
        if (c.assertionLine)
            EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/LEDTestConfiguration", c.assertionLine));
        else
            EXPECT_EQ(assertions.Count(), 0u);
    }
}

TEST(LEDMessages, BindingsCarryTheirLooks)
{
    LEDTestConfiguration config;
    MidiPortProperties port;
    // These bytes reappear in the header of the RGB messages checked below, with the device ID
    // placed before the product ID.
    port.manufacturerID = {0x00, 0x02, 0x0B};
    port.productID = 0x0A;
    port.deviceID = 0x00;
    config.SetPort(port);
    StringArrayT path;
    path.Add(String("ledGroup"));
    path.Add(String("led01USB"));
    config.AddLEDBinding(path, 1, 0, 45);
    // The last argument decides whether look 1 is added after looks 2, 3 and 4. The two bindings
    // differ in it, so both lists of looks are covered.
    config.AddRGBLEDBinding(path, 0, 40, true);
    config.AddRGBLEDBinding(path, 0, 11, false);
    {
        // A bad value still adds the binding, with an empty message in its look.
        qm25ta::AssertionRecorder assertions;
        config.AddLEDBinding(path, 5, 0, 1);
    }
    const Array<LEDBinding>& b = config.GetBindings();
    ASSERT_EQ(b.GetCount(), 4);
    EXPECT_EQ(BytesOf(b[0].offLook.messages[0]), (Bytes{0x80, 0x2D, 0x00}));
    // The on look uses value 2, not 1, which is why the last byte is 0x02; the off look uses 0 and
    // so becomes a 0x80 message.
    EXPECT_EQ(BytesOf(b[0].onLook.messages[0]), (Bytes{0x90, 0x2D, 0x02}));
    EXPECT_EQ(Ids(b[0]), (std::vector<int>{1}));
    EXPECT_EQ(Ids(b[1]), (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(Ids(b[2]), (std::vector<int>{2, 3, 4}));
    const Bytes head = {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x03, 0x00, 0x04};
    // Builds an expected message from a copy of the header, the payload (LED number, then red,
    // green and blue) and the closing 0xF7. Colour parts stop at 0x7F because MIDI data bytes have
    // seven bits.
    const auto rgb = [&](std::initializer_list<uint8_t> payload) {
        Bytes m = head;
        m.insert(m.end(), payload);
        m.push_back(0xF7);
        return m;
    };
    EXPECT_EQ(BytesOf(b[2].offLook.messages[0]), rgb({11, 0, 0, 0}));
    EXPECT_EQ(BytesOf(b[2].onLook.messages[0]), rgb({11, 0x7F, 0x7F, 0x7F}));
    // Looks 2, 3 and 4 are full red, green and blue in that order.
    EXPECT_EQ(BytesOf(b[2].cycledLooks[0].messages[0]), rgb({11, 0x7F, 0, 0}));
    EXPECT_EQ(BytesOf(b[2].cycledLooks[1].messages[0]), rgb({11, 0, 0x7F, 0}));
    EXPECT_EQ(BytesOf(b[2].cycledLooks[2].messages[0]), rgb({11, 0, 0, 0x7F}));
    EXPECT_EQ(b[3].offLook.messages[0].GetCount(), 0);
}

TEST(FrontPanelTables, LEDTableSnapshot)
{
    LEDTestConfiguration& config = LEDTestConfiguration::Get();
    // Both calls must return the same object, since the tables are shared state.
    EXPECT_EQ(&config, &LEDTestConfiguration::Get());
    EXPECT_EQ(BytesOf(config.GetFirstEncoderMessage()), (Bytes{0xB0, 0x06, 0x7F}));
    EXPECT_EQ(BytesOf(config.GetSecondEncoderMessage()), (Bytes{0xB0, 0x06, 0x01}));
    ASSERT_EQ(config.GetAllOffMessages().GetCount(), 1);
    EXPECT_EQ(BytesOf(config.GetAllOffMessages()[0]), (Bytes{0x80, 0x75, 0x00}));
    ASSERT_EQ(config.GetAllOnMessages().GetCount(), 1);
    EXPECT_EQ(BytesOf(config.GetAllOnMessages()[0]), (Bytes{0x90, 0x75, 0x01}));
    EXPECT_EQ(config.GetTestStartMessages().GetCount(), 0);
    EXPECT_EQ(config.GetTestEndMessages().GetCount(), 0);

    const Array<LEDBinding>& b = config.GetBindings();
    ASSERT_EQ(b.GetCount(), 45);
    std::string names;
    int rgb = 0;
    for (int i = 0; i < b.GetCount(); ++i) {
        ASSERT_EQ(b[i].controlPath.GetCount(), 2);
        EXPECT_EQ(std::string(b[i].controlPath[0].GetCString()), "ledGroup");
        names += std::string(b[i].controlPath[1].GetCString()) + " ";
        // More than one cycled look marks an RGB LED. The remaining 45 - 14 = 31 bindings must
        // switch on with a plain 0x90 message.
        if (b[i].cycledLooks.GetCount() > 1)
            ++rgb;
        else
            EXPECT_EQ(b[i].onLook.messages[0].GetBytes()[0], 0x90) << i;
    }
    EXPECT_EQ(rgb, 14);
    // The first 43 characters cover exactly four names with their trailing spaces (9 + 8 + 13 +
    // 13), which pins the start of the table order.
    EXPECT_EQ(names.substr(0, 43), "led01USB led02SD led03Network button02View ");
    EXPECT_EQ(std::string(b[44].controlPath[1].GetCString()), "led08USBSDPipe");
    EXPECT_EQ(BytesOf(b[0].offLook.messages[0]), (Bytes{0x80, 0x2D, 0x00}));
    EXPECT_EQ(BytesOf(b[0].onLook.messages[0]), (Bytes{0x90, 0x2D, 0x02}));
    EXPECT_EQ(Ids(b[0]), (std::vector<int>{1}));
    EXPECT_EQ(std::string(b[18].controlPath[1].GetCString()), "led07WheelRing");
    EXPECT_EQ(Ids(b[18]), (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(Ids(b[6]), (std::vector<int>{2, 3, 4}));
    // The colour is opaque red as 0xAARRGGBB. The expected bytes come from the same configuration,
    // so the comparison does not depend on the port IDs it holds.
    EXPECT_EQ(BytesOf(b[6].cycledLooks[0].messages[0]),
              BytesOf(config.CreateRGBLEDMessage(0, 11, 0xFFFF0000u)));
    EXPECT_EQ(BytesOf(b[44].onLook.messages[0]), (Bytes{0x90, 0x30, 0x02}));
}

TEST(FrontPanelTables, CalibrationGroupTableSnapshot)
{
    const RGBLEDCalibrationConfiguration& config = RGBLEDCalibrationConfiguration::Get();
    // Prefixes hold the status and controller number without a value byte, unlike the complete
    // three-byte encoder messages in the LED table.
    EXPECT_EQ(BytesOf(config.GetFirstEncoderPrefix()), (Bytes{0xB0, 0x06}));
    EXPECT_EQ(BytesOf(config.GetSecondEncoderPrefix()), (Bytes{0xB0, 0x06}));
    EXPECT_FALSE(config.GetStoreBeforeBrightnessChange());
    ASSERT_EQ(config.GetAllOffMessages().GetCount(), 1);
    EXPECT_EQ(BytesOf(config.GetAllOffMessages()[0]), (Bytes{0x80, 0x75, 0x00}));
    const auto mappings = config.GetSelectionMappings();
    ASSERT_EQ(mappings.size(), 12u);
    // The numbers are in mapping order, not ascending: 30 comes before 28 and 29. Sorting them
    // would break the match by index.
    const int leds[] = {27, 30, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(mappings[i].bank, 0);
        EXPECT_EQ(mappings[i].led, leds[i]);
        ASSERT_EQ(mappings[i].buttonMessages.GetCount(), 1);
        // Two bytes only, the 0x90 status and the LED number, with no value byte. The cast is
        // required because braces do not allow an int variable to narrow to uint8_t.
        EXPECT_EQ(BytesOf(mappings[i].buttonMessages[0]), (Bytes{0x90, static_cast<uint8_t>(leds[i])}));
    }
    // The number in a button's name is not its LED number: button28 goes with LED 30 and button40
    // with LED 39.
    EXPECT_EQ(std::string(mappings[1].controlPath.GetCString()), "calibrationGroup/button28SavedLoop");
    EXPECT_EQ(std::string(mappings[11].controlPath.GetCString()), "calibrationGroup/button40Pad08");
}

} // namespace
