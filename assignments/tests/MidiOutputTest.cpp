/*
 * Calls the sending slots of the QML MIDI device and reads back the bytes from two recording
 * ports. Reading a port also empties it, so each check sees just the messages sent since the last
 * one. Beside the byte layouts, the tests follow the sent counter, which also goes up for messages
 * that no port receives.
 */
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/QmlMidiDevice.h"

#include "core/tests/TestSupport.h"
#include "engine/host/veyDeviceIdentifier.h"

#include <functional>

using namespace scripttest;
using veyAssignments::Midi::QmlMidiDevice;

namespace {

class QmlMidiDeviceTest : public ::testing::Test
{
protected:
    QmlMidiDeviceTest()
    {
        // The members are complete before this body runs, so midi already exists when the ports
        // are added. It must reach ports that join its controller later.
        controller->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::A", port.get()));
        controller->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::B", second.get()));
    }
    vey::refptr<RecordingOutPort> port = vey::makeRefcounted<RecordingOutPort>();
    vey::refptr<RecordingOutPort> second = vey::makeRefcounted<RecordingOutPort>();
    vey::refptr<veyIdentifiedDevice> controller = veyIdentifiedDevice::create("Pad", "Pad");
    QmlMidiDevice midi{controller};
};

} // namespace

TEST_F(QmlMidiDeviceTest, SlotsSendTheirByteLayouts)
{
    struct Case
    {
        const char* what;
        std::function<void(QmlMidiDevice&)> call;
        std::vector<unsigned char> sent;
    };
    // Pitch goes out low seven bits first. 0.5 * 16383 = 8191.5 is rounded to 8192, which gives
    // 0x00 0x40; cutting it off would give 0x7F 0x3F. Out-of-range values keep their low bits:
    // channel 16 becomes 0 and 200 becomes 72. SysEx text gets F0 and F7 where they are missing,
    // and text with an unreadable part loses its whole body, leaving F0 F7.
    const Case cases[] = {
        {"control change", [](QmlMidiDevice& m) { m.sendControlChange(1, 7, 100); }, bytes({0xB1, 7, 100})},
        {"note on", [](QmlMidiDevice& m) { m.sendNoteOn(15, 60, 127); }, bytes({0x9F, 60, 127})},
        {"note off", [](QmlMidiDevice& m) { m.sendNoteOff(2, 61); }, bytes({0x82, 61, 0})},
        {"pitch top", [](QmlMidiDevice& m) { m.sendPitch(0, 1.0f); }, bytes({0xE0, 0x7F, 0x7F})},
        {"pitch bottom", [](QmlMidiDevice& m) { m.sendPitch(3, 0.0f); }, bytes({0xE3, 0, 0})},
        {"pitch centre", [](QmlMidiDevice& m) { m.sendPitch(0, 0.5f); }, bytes({0xE0, 0x00, 0x40})},
        {"aftertouch", [](QmlMidiDevice& m) { m.sendAftertouch(4, 0x85, 0xFF); }, bytes({0xA4, 0x05, 0x7F})},
        {"program", [](QmlMidiDevice& m) { m.sendProgram(5, 0x81); }, bytes({0xC5, 0x01})},
        // Script values out of range stay inside their message kind.
        {"channel 16 masked", [](QmlMidiDevice& m) { m.sendNoteOn(16, 60, 1); }, bytes({0x90, 60, 1})},
        {"value 128 masked", [](QmlMidiDevice& m) { m.sendControlChange(0, 128, 200); },
         bytes({0xB0, 0, 72})},
        {"sysex framed", [](QmlMidiDevice& m) { m.sendSysEx("7E 7F 06 01"); },
         bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})},
        {"sysex as is", [](QmlMidiDevice& m) { m.sendSysEx(" F0 7E 7F 06 01 F7 "); },
         bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})},
        {"empty sysex", [](QmlMidiDevice& m) { m.sendSysEx(""); }, bytes({0xF0, 0xF7})},
        {"unreadable sysex", [](QmlMidiDevice& m) { m.sendSysEx("7E zz"); }, bytes({0xF0, 0xF7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(midi);
        EXPECT_EQ(port->take(), std::vector<std::vector<unsigned char>>{c.sent});
        // The second port must be emptied in each round too, or its count would grow with the
        // cases.
        EXPECT_EQ(second->take().size(), 1u) << "every output port gets the message";
    }
}

TEST_F(QmlMidiDeviceTest, ByteArraysGoOutUnchangedAndALoneSysExByteIsRefused)
{
    // An empty array is passed on as an empty message and is not skipped.
    midi.sendByteArrays({QByteArray("\x90\x01\x02", 3), QByteArray()});
    EXPECT_EQ(port->take(), (std::vector<std::vector<unsigned char>>{bytes({0x90, 1, 2}), {}}));

    qm25test::MessageCapture log;
    // A refused SysEx is not counted, unlike a message sent while the device is disabled.
    const unsigned long long before = midi.sentCount();
    midi.sendSysEx("F7");
    EXPECT_TRUE(port->take().empty());
    EXPECT_EQ(midi.sentCount(), before);
    EXPECT_EQ(log.count("Invalid sysex"), 1);
}

TEST_F(QmlMidiDeviceTest, NothingGoesOutWhileDisabledOrToClosedPortsButEverythingIsCounted)
{
    midi.setEnabled(false);
    midi.sendNoteOn(0, 1, 1);
    EXPECT_TRUE(port->take().empty());
    EXPECT_EQ(midi.sentCount(), 1u);

    midi.setEnabled(true);
    // Index 0 is the port added first, the one recorded by port.
    controller->midiOutPorts()[0]->active = false;
    second.reset(); // a port whose device is gone
    midi.sendNoteOn(0, 1, 1);
    EXPECT_TRUE(port->take().empty());
    EXPECT_EQ(midi.sentCount(), 2u);

    // With no controller there is nowhere to send, yet the call must return normally and be
    // counted.
    QmlMidiDevice noDevice{nullptr};
    noDevice.sendNoteOn(0, 1, 1);
    EXPECT_EQ(noDevice.sentCount(), 1u);
}
