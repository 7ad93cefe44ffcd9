/*
 * Runs a veyDeviceManager against fake enumerators and devices, and checks how MIDI messages are
 * printed and classified. The fixture registers one audio and one MIDI enumerator, so an event
 * raised on either passes through the manager to a RecordingObserver, whose log the test then
 * compares. Device queries run on the same fake lists. The observers are locals registered by
 * address, and the tests remove them before they go out of scope. The message test needs no
 * fixture.
 */
#include "engine/tests/FakeDevices.h"

#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyMidiDevice.h"

#include <gtest/gtest.h>

namespace {

class RecordingObserver : public veyDeviceListObserver
{
public:
    explicit RecordingObserver(veyDeviceManager* m = nullptr) : manager(m) {}
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override
    {
        events.push_back(int(event));
        sources.push_back(source);
        // Asks the manager from inside the callback, because a query after the scan could not tell
        // whether the default was stored before or after the event went out. The raw pointer is
        // kept for an identity check and is not dereferenced.
        if (manager && event == DefaultOutputDeviceChanged)
            outputAtEvent2 = manager->defaultOutputDevice().get();
    }
    veyDeviceManager* manager;
    std::vector<int> events;
    std::vector<void*> sources;
    veyDevice* outputAtEvent2 = nullptr;
};

class FakeMidiIn : public veyMidiInDevice
{
public:
    explicit FakeMidiIn(std::string n) : m_name(std::move(n)) {}
    std::string name() const override { return m_name; }
    bool start(veyDeviceCallback* cb) override
    {
        // stop() leaves this pointer in place, so callback() still returns it afterwards.
        m_cb = cb;
        return true;
    }
    void stop() override {}
    veyDeviceCallback* callback() const override { return m_cb; }

private:
    std::string m_name;
    veyDeviceCallback* m_cb = nullptr;
};

class FakeMidiOut : public veyMidiOutDevice
{
public:
    explicit FakeMidiOut(std::string n) : m_name(std::move(n)) {}
    std::string name() const override { return m_name; }
    void send(const veyMidiMessage&) override {}

private:
    std::string m_name;
};

struct ManagerFixture : ::testing::Test
{
    ManagerFixture()
    {
        // Both devices share the name "Card", so a query has to tell them apart by kind.
        out = vey::makeRefcounted<FakeAudioDevice>("Card", veyDevice::AudioOut);
        in = vey::makeRefcounted<FakeAudioDevice>("Card", veyDevice::AudioIn);
        alsa->list = {out, in};
        alsa->defaultOut = out;
        alsa->defaultIn = in;
        midi->list = {vey::makeRefcounted<FakeMidiIn>("Midi::In::Pad"),
                      vey::makeRefcounted<FakeMidiOut>("Midi::Out::Pad")};
        manager->addEnumerator(alsa);
        manager->addEnumerator(midi);
    }
    vey::refptr<veyDeviceManager> manager = vey::makeRefcounted<veyDeviceManager>();
    vey::refptr<FakeEnumerator> alsa = vey::makeRefcounted<FakeEnumerator>();
    vey::refptr<FakeEnumerator> midi = vey::makeRefcounted<FakeEnumerator>(true);
    vey::refptr<FakeAudioDevice> out;
    vey::refptr<FakeAudioDevice> in;
};

TEST_F(ManagerFixture, ForwardsScanEventsAfterUpdatingDefaults)
{
    RecordingObserver observer(manager.get());
    manager->addObserver(&observer);
    alsa->scanDevices();
    // The whole vector is compared, so an extra, missing or reordered event fails.
    EXPECT_EQ(observer.events, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(observer.outputAtEvent2, out.get());
    EXPECT_EQ(manager->defaultInputDevice().get(), in.get());
    // The manager passes itself as the source, not the enumerator.
    EXPECT_EQ(observer.sources.front(),
              static_cast<veyObservable<veyDeviceListObserverEventType>*>(manager.get()));
    manager->removeObserver(&observer);
}

TEST_F(ManagerFixture, ObserverTwiceIsNotifiedTwiceAndRemovalStopsNotifications)
{
    RecordingObserver observer;
    manager->addObserver(&observer);
    manager->addObserver(&observer);
    midi->notifyObservers(MidiDeviceListAboutToChange);
    EXPECT_EQ(observer.events, (std::vector<int>{7, 7}));
    // One call has to drop both registrations: if one were left, the next event would bring the
    // count to 3.
    manager->removeObserver(&observer);
    midi->notifyObservers(MidiDeviceListChanged);
    EXPECT_EQ(observer.events.size(), 2u);
}

TEST_F(ManagerFixture, DeviceQueriesByKind)
{
    const auto outs = manager->devices(veyDevice::AudioOut);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].get(), out.get());
    const auto midiIns = manager->devices(veyDevice::MidiIn);
    ASSERT_EQ(midiIns.size(), 1u);
    EXPECT_EQ(midiIns[0]->name(), "Midi::In::Pad");
    EXPECT_TRUE(manager->devices(veyDevice::MidiOut).size() == 1);
    EXPECT_NE(manager->midiInDeviceFor("Midi::In::Pad"), nullptr);
    // The name exists but belongs to an output, so the input lookup gives null just as for an
    // unknown name.
    EXPECT_EQ(manager->midiInDeviceFor("Midi::Out::Pad"), nullptr);
    EXPECT_EQ(manager->midiInDeviceFor("nothing"), nullptr);
    EXPECT_EQ(boost::any_cast<std::string>(out->property("SUBSYSTEM")), "ALSA");
    EXPECT_TRUE(out->property("missing").empty());
}

TEST(MidiMessage, HexStringAndQueries)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        const char* hex;
        bool noteOn, noteOff;
    };
    // A note-on status with velocity 0 counts as note off, as in the MIDI standard. The hex text
    // keeps a space after its last byte, and an empty message gives an empty string.
    const Case cases[] = {
        {{0x90, 0x3C, 0x7F}, "0x90 0x3c 0x7f ", true, false},
        {{0x90, 0x3C, 0x00}, "0x90 0x3c 0x00 ", false, true},
        {{0x81, 0x3C, 0x10}, "0x81 0x3c 0x10 ", false, true},
        {{}, "", false, false},
    };
    for (const Case& c : cases) {
        veyMidiMessage m(c.bytes);
        EXPECT_EQ(m.toHexString(), c.hex);
        EXPECT_EQ(m.isNoteOn(), c.noteOn) << c.hex;
        EXPECT_EQ(m.isNoteOff(), c.noteOff) << c.hex;
    }
    // Channels count from 0: the low four bits of 0x81 give 1.
    EXPECT_EQ(veyMidiMessage({0x81, 1, 2}).channel(), 1);
    EXPECT_TRUE(veyMidiMessage({0xF0, 0xF7}).isSysEx());
}

} // namespace
