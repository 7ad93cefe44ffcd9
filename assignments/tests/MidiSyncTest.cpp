/*
 * Drives MidiSync through the properties it reads and publishes in the state tree, with a fake
 * output port at the far end. The fixture first binds the engine, host and preference properties,
 * then builds MidiSync on the same map. From there a test picks a mode, a device and a port, in
 * that order because each choice fills the next list, and presses the Start or Restart button.
 * Results are read back from the button states, from MidiSync's getters, from its recompute flag
 * and from the number of stops the port has counted.
 */
#include "translators/tests/MappingTestSupport.h"

#include "assignments/DeviceAdapter.h"
#include "assignments/MidiSync.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyMidiDevice.h"
#include "core/statetree/StateNode.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

using namespace mappingtest;
using veyAssignments::Midi::MidiSync;

namespace {

// An output port whose clock the test starts; counts the stops it is asked for.
class ClockPort : public veyMidiOutDevice
{
public:
    std::string name() const override { return "Clock"; }
    void send(const veyMidiMessage&) override {}
    bool isClockRunning() const override { return running; }
    void stopClock() override
    {
        running = false;
        // Counts each request, even one that reaches an idle clock, so a test has to compare
        // against a known starting count.
        ++stops;
    }
    bool running = false;
    int stops = 0;
};

class MidiSyncTest : public TranslatorTest
{
protected:
    MidiSyncTest()
    {
        // These four properties are bound before MidiSync is built. LatencyInputs relies on this:
        // its first check expects 512 / 44100 although nothing has changed since construction.
        bind<TwoStateTranslator>(StateValue::makeTwoStateValue("OFF", "ON", false),
                                 "/Engine/Master/MasterTempoLock");
        bind<StringListTranslator>(StateValue::makeStringList(0, 0, QStringList{"44100", "48000"}, 0, false),
                                   "/Host/AudioDeviceSampleRates");
        bind<StringListTranslator>(StateValue::makeStringList(0, 0, QStringList{"512", "256"}, 0, false),
                                   "/Host/AudioDeviceBufferSizes");
        bind<IntegerTranslator>(StateValue::makeIntegerWithDefault(0, -100, 100),
                                "/Client/Preferences/MBCOutputCompensation");
        sync = vey::makeRefcounted<MidiSync>(&assignments, map);
    }
    // Releases this reference in the destructor's body, ahead of the members, while the
    // assignments node whose address MidiSync was given still exists.
    ~MidiSyncTest() override { sync = nullptr; }

    vey::refptr<TwoStateTranslator> button(const char* name)
    {
        return translatorCast<TwoStateTranslator>(
            map->findProperty(QByteArray("/Client/Assignments/MidiSync/") + name));
    }
    vey::refptr<StringListTranslator> list(const char* path)
    {
        // A leading slash marks a full path, so "/Host/AudioDeviceSampleRates" is used unchanged,
        // while "State" becomes "/Client/Assignments/MidiSync/State".
        const QByteArray full =
            path[0] == '/' ? QByteArray(path) : QByteArray("/Client/Assignments/MidiSync/") + path;
        return translatorCast<StringListTranslator>(map->findProperty(full));
    }
    bool on(const char* name) { return button(name)->state(); }
    bool tempoLock()
    {
        return translatorCast<TwoStateTranslator>(map->findProperty("/Engine/Master/MasterTempoLock"))
            ->state();
    }
    // The device gets one input port and outPorts output ports, numbered from 1: "Deck" with 2 has
    // "Out Deck 1" and "Out Deck 2". All outputs share the one port object, which may be null when
    // a test needs just the names.
    vey::refptr<veyIdentifiedDevice> device(const std::string& name, int outPorts, veyDevice* port = nullptr)
    {
        vey::refptr<veyIdentifiedDevice> d = veyIdentifiedDevice::create(name, name);
        d->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("In " + name, nullptr));
        for (int i = 0; i < outPorts; ++i)
            d->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>(
                "Out " + name + " " + std::to_string(i + 1), port));
        return d;
    }
    // Master mode with one device of one port, selected.
    void selectPort(ClockPort* port)
    {
        sync->setDevices({{device("Pad", 1, port), nullptr}});
        // The mode has to change first, since with OFF the device list holds NONE alone. Device
        // index 1 is then the first real device, but port index 0 is already a real port, because
        // a single port is listed without a NONE entry.
        list("State")->setCurrentIndex(1);
        list("Devices")->setCurrentIndex(1);
        list("Ports")->setCurrentIndex(0);
        ASSERT_TRUE(sync->selectedPort());
        // Re-selecting tells the idle port to stop; count from here on.
        port->stops = 0;
    }

    StateNode client{nullptr, "Client", map};
    StateNode assignments{&client, "Assignments", map, StateNode::AddToParent};
    vey::refptr<MidiSync> sync;
};

} // namespace

TEST_F(MidiSyncTest, MasterModeListsDevicesWithOutputsAndASinglePortAlone)
{
    sync->setDevices(
        {{device("Pad", 1), nullptr}, {device("Knobs", 0), nullptr}, {device("Deck", 2), nullptr}});
    EXPECT_EQ(list("Devices")->entries(), QStringList{"NONE"}) << "mode OFF offers nothing";

    list("State")->setCurrentIndex(1);
    QStringList devices = list("Devices")->entries();
    // NONE, Pad and Deck. The positions of the two devices are looked up by name below, so the
    // test does not depend on their order.
    EXPECT_EQ(devices.size(), 3);
    EXPECT_EQ(devices.value(0), QStringLiteral("NONE"));
    EXPECT_FALSE(devices.contains(QStringLiteral("Knobs"))) << "input-only devices are not offered";

    list("Devices")->setCurrentIndex(int(devices.indexOf(QStringLiteral("Pad"))));
    EXPECT_EQ(list("Ports")->entries(), QStringList{"Out Pad 1"}) << "a single port stands alone";
    list("Devices")->setCurrentIndex(int(devices.indexOf(QStringLiteral("Deck"))));
    EXPECT_EQ(list("Ports")->entries(), (QStringList{"NONE", "Out Deck 1", "Out Deck 2"}));
    EXPECT_EQ(sync->selectedDevice()->name(), "Deck");

    // Cleared here so that the flag seen below can have come from the port selection alone.
    sync->recompute = false;
    list("Ports")->setCurrentIndex(2);
    ASSERT_TRUE(sync->selectedPort());
    EXPECT_EQ(sync->selectedPort()->name, "Out Deck 2");
    EXPECT_TRUE(sync->recompute);

    list("State")->setCurrentIndex(0);
    EXPECT_EQ(list("Devices")->entries(), QStringList{"NONE"});
    EXPECT_FALSE(sync->selectedPort()) << "back to OFF drops the port";
}

TEST_F(MidiSyncTest, StartArmsThenDisarmsAndTheTempoLockStopsTheClock)
{
    // The counted reference keeps the port alive to the end of the test, as the plain reference
    // and the devices' ports point at the same object.
    vey::refptr<ClockPort> held = vey::makeRefcounted<ClockPort>();
    ClockPort& port = *held;
    selectPort(&port);

    button("Start")->toggle(true);
    EXPECT_TRUE(on("Active"));
    EXPECT_TRUE(on("WaitingForDownBeat"));
    EXPECT_TRUE(sync->waitingForDownBeat());
    EXPECT_TRUE(tempoLock()) << "arming locks the master tempo (and does not disarm itself)";
    EXPECT_FALSE(on("Start")) << "the button springs back";

    // The same button now finds Active on and takes the opposite path, clearing both flags.
    button("Start")->toggle(true);
    EXPECT_FALSE(on("Active"));
    EXPECT_FALSE(on("WaitingForDownBeat"));
    EXPECT_TRUE(tempoLock()) << "the lock stays";

    // Running: a change of the tempo lock stops the device's clock.
    button("Start")->toggle(true);
    // Imitates the down beat having come: MidiSync no longer waits, and the port reports a running
    // clock.
    sync->setWaitingForDownBeat(false);
    port.running = true;
    // The lock has been on since the first arming, so switching it off is a real change.
    translatorCast<TwoStateTranslator>(map->findProperty("/Engine/Master/MasterTempoLock"))->toggle(false);
    EXPECT_FALSE(on("Active"));
    // The count started at zero in selectPort, so a single stop also shows that the arming and
    // disarming above asked for none.
    EXPECT_EQ(port.stops, 1);
}

TEST_F(MidiSyncTest, RestartReArmsWithoutStoppingAndNoneDropsThePort)
{
    vey::refptr<ClockPort> held = vey::makeRefcounted<ClockPort>();
    ClockPort& port = *held;
    selectPort(&port);
    // Set before the press, because the expected lock depends on it: Start on an idle port locks
    // the tempo, Restart on a running one does not.
    port.running = true;
    button("Restart")->toggle(true);
    EXPECT_TRUE(on("Active"));
    EXPECT_TRUE(on("WaitingForDownBeat"));
    EXPECT_FALSE(on("Restart"));
    EXPECT_FALSE(tempoLock()) << "a running clock keeps the lock as it is";
    EXPECT_EQ(port.stops, 0);

    // Two ports bring the NONE entry into the port list, so index 1 is "Out Deck 1" and index 0
    // drops the port again.
    sync->setDevices({{device("Deck", 2, &port), nullptr}});
    list("State")->setCurrentIndex(1);
    list("Devices")->setCurrentIndex(1);
    list("Ports")->setCurrentIndex(1);
    // Replacing the devices and selecting anew may ask for stops too, so the check below compares
    // with the count at this point.
    const int before = port.stops;
    list("Ports")->setCurrentIndex(0);
    EXPECT_FALSE(sync->selectedPort());
    EXPECT_GT(port.stops, before) << "NONE stops the clock of the dropped port";
    EXPECT_TRUE(on("Active")) << "but leaves Active as it is";
}

TEST_F(MidiSyncTest, LatencyInputs)
{
    // Buffer size divided by sample rate, in seconds: 512 / 44100 is about 11.6 ms.
    EXPECT_DOUBLE_EQ(sync->bufferLatency(), 512.0 / 44100.0);
    sync->recompute = false;
    list("/Host/AudioDeviceSampleRates")->setCurrentIndex(0);
    EXPECT_FALSE(sync->recompute) << "the same rate changes nothing";

    list("/Host/AudioDeviceSampleRates")->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(sync->sampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(sync->bufferLatency(), 512.0 / 48000.0);
    EXPECT_TRUE(sync->recompute);

    sync->recompute = false;
    // Only the buffer size changes; the rate stays at 48000 from the step before, giving about 5.3
    // ms.
    list("/Host/AudioDeviceBufferSizes")->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(sync->bufferLatency(), 256.0 / 48000.0);
    EXPECT_TRUE(sync->recompute);

    sync->recompute = false;
    translatorCast<IntegerTranslator>(map->findProperty("/Client/Preferences/MBCOutputCompensation"))
        ->setUnnormalized(12);
    EXPECT_EQ(sync->outputCompensationMs(), 12);
    // The preference is in milliseconds and the latency figures are in seconds, so 12 becomes
    // 0.012.
    EXPECT_DOUBLE_EQ(sync->outputCompensation(), 0.012);
    EXPECT_TRUE(sync->recompute);

    // The entries run opposite to a switch: index 0 means compensation is enabled and index 1
    // means it is not.
    list("BufferLatencyCompensationEnabled")->setCurrentIndex(1);
    EXPECT_FALSE(sync->latencyCompensation());
    list("BufferLatencyCompensationEnabled")->setCurrentIndex(0);
    EXPECT_TRUE(sync->latencyCompensation());
}
