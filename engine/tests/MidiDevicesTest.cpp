/*
 * Exercises MIDI input and output devices on a fake ALSA sequencer, from opening a port to the
 * messages that come out at the other end. Input events are injected at the port, turned into
 * messages by the device and collected by a recorder, which the tests poll because delivery is not
 * immediate. Output goes the other way and is read back from the fake client. Log captures check
 * the warnings for what gets dropped or refused.
 */
#include "engine/tests/FakeSequencer.h"
#include "core/tests/TestSupport.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/MidiInputAssembler.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Collects delivered messages. The mutex lets a test poll while messages are still coming in.
class MidiRecorder : public veyDeviceCallback
{
public:
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice*, int count, const veyMidiMessage* messages) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < count; ++i)
            received.push_back(messages[i]);
    }
    // Takes the lock itself, so it must not be called by a thread that already holds the mutex:
    // std::mutex is not recursive.
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    std::mutex mutex;
    std::vector<veyMidiMessage> received;
};

// Turns raw bytes into a sequencer event. It suits short messages, whose data lies in the event
// itself; a SysEx event would point into the encoder's buffer, which is freed before the return.
snd_seq_event_t encode(const std::vector<unsigned char>& bytes)
{
    snd_midi_event_t* encoder = nullptr;
    snd_midi_event_new(16, &encoder);
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_midi_event_encode(encoder, bytes.data(), long(bytes.size()), &event);
    snd_midi_event_free(encoder);
    return event;
}

// Carries only the type. The bytes of the part are passed to inject beside it, which lets a test
// cut a SysEx wherever it likes.
snd_seq_event_t sysExPart()
{
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    event.type = SND_SEQ_EVENT_SYSEX;
    return event;
}

struct MidiFixture : ::testing::Test
{
    // Released devices die on the collector thread; the sequencer must outlive them.
    ~MidiFixture() override
    {
        EXPECT_TRUE(qm25test::waitUntil([&] { return seq.openClients() == 0; }, std::chrono::seconds(10)));
    }

    // Declared before pad and port, whose initialisers add the client and port to it.
    FakeSequencer seq;
    int pad = seq.addClient("Pad");
    int port = seq.addPort(pad, "Pad MIDI 1",
                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                               SND_SEQ_PORT_CAP_SUBS_WRITE);
};

TEST_F(MidiFixture, InputDeliversMessagesAndWholeSysEx)
{
    MidiRecorder recorder;
    auto in = vey::makeRefcounted<midiInDevice>("Midi::In::Pad MIDI 1", pad, port);
    EXPECT_FALSE(in->stopDevice()) << "not open";
    // A start without a callback is refused and leaves the device closed, so the next start can
    // still succeed.
    EXPECT_FALSE(in->start(nullptr));
    ASSERT_TRUE(in->start(&recorder));
    EXPECT_FALSE(in->start(&recorder)) << "already open";

    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    snd_seq_event_t subscribed;
    snd_seq_ev_clear(&subscribed);
    subscribed.type = SND_SEQ_EVENT_PORT_SUBSCRIBED;
    // The subscription notice goes to the log and not to the callback, which is why three messages
    // are expected from six events.
    seq.inject(pad, port, subscribed);
    seq.inject(pad, port, encode({0x90, 0x3C, 0x7F}));
    // A program change has one data byte, so the delivered message must be two bytes long and not
    // padded to three.
    seq.inject(pad, port, encode({0xC1, 0x05}));
    // Three parts of 3, 2 and 2 bytes have to arrive as one message of seven.
    seq.inject(pad, port, sysExPart(), {0xF0, 0x42, 0x10});
    seq.inject(pad, port, sysExPart(), {0x11, 0x12});
    seq.inject(pad, port, sysExPart(), {0x13, 0xF7});
    ASSERT_TRUE(qm25test::waitUntil([&] { return recorder.size() >= 3; }, std::chrono::seconds(10)));
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return log.count("Port subscribed: (") == 1; }, std::chrono::seconds(10)));

    // Locked only after the waiting is over, because size() needs the same mutex.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.received.size(), 3u);
    EXPECT_EQ(recorder.received[0].bytes, (std::vector<unsigned char>{0x90, 0x3C, 0x7F}));
    EXPECT_GT(recorder.received[0].timeStamp, 0.0);
    EXPECT_EQ(recorder.received[1].bytes.size(), 2u);
    EXPECT_EQ(recorder.received[2].bytes,
              (std::vector<unsigned char>{0xF0, 0x42, 0x10, 0x11, 0x12, 0x13, 0xF7}));
}

TEST_F(MidiFixture, OversizedSysExIsDroppedAndTheNextMessageArrives)
{
    MidiRecorder recorder;
    auto in = vey::makeRefcounted<midiInDevice>("Midi::In::Pad MIDI 1", pad, port);
    ASSERT_TRUE(in->start(&recorder));
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    // The opening part and the twenty after it hold 21 * 4096 = 86016 bytes without an F7, which
    // is more than the device will collect.
    std::vector<unsigned char> chunk(4096, 0x01);
    chunk[0] = 0xF0;
    seq.inject(pad, port, sysExPart(), chunk);
    // Only the first part may begin with F0; another one would start a new SysEx.
    chunk[0] = 0x01;
    for (int i = 0; i < 20; ++i)
        seq.inject(pad, port, sysExPart(), chunk);
    // The F7 ends the part being skipped, so the note after it is handled normally again.
    seq.inject(pad, port, sysExPart(), {0x01, 0xF7});
    seq.inject(pad, port, encode({0x80, 0x3C, 0x00}));
    ASSERT_TRUE(qm25test::waitUntil([&] { return recorder.size() >= 1; }, std::chrono::seconds(10)));
    // One warning for the whole SysEx, however many parts were thrown away.
    EXPECT_EQ(log.count("without F7 dropped"), 1);
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].bytes, (std::vector<unsigned char>{0x80, 0x3C, 0x00}));
}

TEST_F(MidiFixture, RealTimeBytesOrphansAndHugePartsDoNotBreakSysEx)
{
    MidiRecorder recorder;
    auto in = vey::makeRefcounted<midiInDevice>("Midi::In::Pad MIDI 1", pad, port);
    ASSERT_TRUE(in->start(&recorder));
    qm25test::MessageCapture log;
    seq.inject(pad, port, sysExPart(), {0xF0, 0x42, 0x10});
    // Active sensing may come in the middle of a SysEx. It is delivered at once, so it is the
    // first message received, and the open SysEx carries on.
    seq.inject(pad, port, encode({0xFE}));
    seq.inject(pad, port, sysExPart(), {0x11, 0xF7});
    // No F0 opened this part: it gives the first of the two warnings and no message.
    seq.inject(pad, port, sysExPart(), {0x01, 0x02, 0x03, 0x04});
    // A single part one byte over the limit gives the second warning. The short part after it
    // belongs to the same SysEx and is skipped silently up to its F7.
    std::vector<unsigned char> huge(MidiInputAssembler::MaxSysExBytes + 1, 0x01);
    huge[0] = 0xF0;
    seq.inject(pad, port, sysExPart(), huge);
    seq.inject(pad, port, sysExPart(), {0x01, 0x02, 0xF7});
    seq.inject(pad, port, encode({0x80, 0x3C, 0x00}));
    ASSERT_TRUE(qm25test::waitUntil([&] { return recorder.size() >= 3; }, std::chrono::seconds(10)));
    EXPECT_TRUE(qm25test::waitUntil([&] { return log.count("SysEx") == 2; }, std::chrono::seconds(10)))
        << ::testing::PrintToString(log.messages());
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.received.size(), 3u);
    EXPECT_EQ(recorder.received[0].bytes, (std::vector<unsigned char>{0xFE}));
    EXPECT_EQ(recorder.received[1].bytes, (std::vector<unsigned char>{0xF0, 0x42, 0x10, 0x11, 0xF7}));
    EXPECT_EQ(recorder.received[2].bytes, (std::vector<unsigned char>{0x80, 0x3C, 0x00}));
}

TEST_F(MidiFixture, StopUnsubscribesAndOutputSendsToThePort)
{
    MidiRecorder recorder;
    auto in = vey::makeRefcounted<midiInDevice>("Midi::In::Pad MIDI 1", pad, port);
    ASSERT_TRUE(in->start(&recorder));
    EXPECT_TRUE(in->stopDevice());
    EXPECT_EQ(in->callback(), nullptr);
    // Stopping must also end the subscription at the sequencer, not just forget the callback.
    EXPECT_FALSE(seq.subscribed(pad, port, in->ownClientId(), 0));

    auto out = vey::makeRefcounted<midiOutDevice>("Midi::Out::Pad MIDI 1", pad, port);
    ASSERT_TRUE(out->isOpen());
    out->send(veyMidiMessage({0xB0, 0x07, 0x64}));
    // Far longer than a short message, to show that 600 bytes leave as one event with nothing cut
    // off.
    std::vector<unsigned char> longSysEx(600, 0x22);
    longSysEx.front() = 0xF0;
    longSysEx.back() = 0xF7;
    out->send(veyMidiMessage(longSysEx));
    // Taking the events also empties the queue, so the later check sees only what was sent after
    // this.
    const auto events = seq.takeEvents(pad);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(events[0].event.data.control.value, 0x64);
    EXPECT_EQ(events[1].ext, longSysEx);

    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    // A data byte without a status byte makes no event: it is logged and nothing reaches the port.
    out->send(veyMidiMessage({0x42}));
    EXPECT_EQ(log.count("Couldn't parse outgoing MIDI message:"), 1);
    EXPECT_TRUE(seq.takeEvents(pad).empty());
}

TEST_F(MidiFixture, UnreadablePortsAndMissingSequencerRefuseToOpen)
{
    MidiRecorder recorder;
    // Without the read rights an input cannot subscribe to this port, so start fails.
    const int writeOnly = seq.addPort(pad, "Pad Out", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    auto in = vey::makeRefcounted<midiInDevice>("Midi::In::Pad Out", pad, writeOnly);
    EXPECT_FALSE(in->start(&recorder));
    EXPECT_EQ(log.count("Invalid client id/port id specified:"), 1);

    // Set only now, because the input above needed a sequencer that opens.
    seq.refuseOpen = true;
    auto orphan = vey::makeRefcounted<midiOutDevice>("Midi::Out::Pad MIDI 1", pad, port);
    EXPECT_FALSE(orphan->isOpen());
    // Sending on a device that never opened must simply return, and must not log the failure a
    // second time.
    orphan->send(veyMidiMessage({0x90, 1, 2}));
    EXPECT_EQ(log.count("Couldn't open ALSA sequencer for"), 1);
}

TEST(SysExString, Cases)
{
    struct Case
    {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    // Missing F0 and F7 are added around plain bytes. Text that brings its own F0 and further
    // bytes is kept as written, so F0 01 stays without an F7. One unreadable byte discards the
    // rest as well, leaving F0 F7, and 142 keeps only its low byte, 42.
    const Case cases[] = {
        {"42 10", {0xF0, 0x42, 0x10, 0xF7}},
        {"F0 42 F7", {0xF0, 0x42, 0xF7}},
        {"", {0xF0, 0xF7}},
        {"F0 01", {0xF0, 0x01}},
        {"42 10   ", {0xF0, 0x42, 0x10, 0xF7}},
        {"42 zz", {0xF0, 0xF7}},
        {"142", {0xF0, 0x42, 0xF7}},
        {"F0", {0xF0, 0xF7}},
        {"F7", {0xF0, 0xF7}},
    };
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    for (const Case& c : cases) {
        const veyMidiMessage m = parseSysExString(c.text);
        EXPECT_EQ(m.bytes, c.bytes) << c.text;
        // Parsed text has no time of arrival, unlike a message received from a port.
        EXPECT_EQ(m.timeStamp, 0.0);
    }
    EXPECT_EQ(log.count("Invalid sysex"), 2);
}

} // namespace
