/*
 * Runs the MIDI device enumerator against a fake sequencer and looks at the keys it lists and the
 * events it sends. Ports become devices keyed by direction and port name, and an update is framed
 * by two events, 7 and then 6. Updates are started directly or by hot-plug notifications, which
 * are gathered by a timer and therefore need a running event loop. The fixture owns the sequencer
 * and takes the enumerator down before it.
 */
#include "engine/tests/FakeSequencer.h"
#include "core/tests/TestSupport.h"

#include "engine/host/MidiDeviceEnumerator.h"
#include "engine/host/MidiDevices.h"
#include "engine/host/veyDeviceManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Keeps the events as plain numbers in order of arrival, so a test can compare the whole sequence.
class EventLog : public veyDeviceListObserver
{
public:
    void notify(veyDeviceListObserverEventType event, veyObservable<veyDeviceListObserverEventType>*) override
    {
        events.push_back(int(event));
    }
    std::vector<int> events;
};

std::vector<std::string> keys(const veyDeviceEnumerator& e)
{
    std::vector<std::string> out;
    for (const auto& d : e.devices())
        out.push_back(d->name());
    return out;
}

struct MidiEnumeratorFixture : ::testing::Test
{
    // Each test has to create the enumerator, since it is used here without a check. The log is
    // taken off first because it is destroyed before the enumerator member would be. Removing it
    // must also work where it was never added, as in the manager test.
    ~MidiEnumeratorFixture() override
    {
        enumerator->removeObserver(&log);
        enumerator.reset();
        // Released devices die on the collector thread; the sequencer must outlive them.
        // The enumerator is a QObject of this thread: its deletion is posted here.
        EXPECT_TRUE(qm25test::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return seq.openClients() == 0;
            },
            std::chrono::seconds(10)));
    }
    // Readable, writable and subscribable both ways, so one such port gives an input and an output
    // device.
    static constexpr unsigned Both = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                     SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    // Declared first because the next two members call it while being initialised, and so that it
    // is destroyed last.
    FakeSequencer seq;
    int pad = seq.addClient("Pad");
    int padPort = seq.addPort(pad, "Pad MIDI 1", Both);
    vey::refptr<veyDeviceHotPlugger> hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();
    vey::refptr<MidiDeviceEnumerator> enumerator;
    EventLog log;
};

TEST_F(MidiEnumeratorFixture, KeysAndBracketingEvents)
{
    // The second client offers a port of the same name, whose key gets a trailing underscore. Its
    // other two ports lack the subscribe right or the MIDI type, and the client named like one of
    // our own inputs is left out entirely.
    const int twin = seq.addClient("Twin");
    seq.addPort(twin, "Pad MIDI 1", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    seq.addPort(twin, "Not subscribable", SND_SEQ_PORT_CAP_READ);
    seq.addPort(twin, "Not MIDI", Both, SND_SEQ_PORT_TYPE_APPLICATION);
    const int own = seq.addClient("Midi::In::Somebody");
    seq.addPort(own, "Own", Both);

    enumerator = vey::makeRefcounted<MidiDeviceEnumerator>(hotPlugger);
    EXPECT_EQ(keys(*enumerator), (std::vector<std::string>{"Midi::In::Pad MIDI 1", "Midi::In::Pad MIDI 1_",
                                                           "Midi::Out::Pad MIDI 1"}));
    EXPECT_NE(dynamic_cast<midiInDevice*>(enumerator->device("Midi::In::Pad MIDI 1")), nullptr);
    EXPECT_EQ(enumerator->device("Midi::Out::Nothing"), nullptr);

    enumerator->addObserver(&log);
    veyDevice* kept = enumerator->device("Midi::In::Pad MIDI 1");
    enumerator->updateDevices();
    // Both events come even though the update found nothing new.
    EXPECT_EQ(log.events, (std::vector<int>{7, 6}));
    EXPECT_EQ(enumerator->device("Midi::In::Pad MIDI 1"), kept) << "an unchanged port keeps its device";

    // Only the twin's key goes; the first port keeps its plain name.
    seq.removeClient(twin);
    enumerator->updateDevices();
    EXPECT_EQ(keys(*enumerator), (std::vector<std::string>{"Midi::In::Pad MIDI 1", "Midi::Out::Pad MIDI 1"}));
}

TEST_F(MidiEnumeratorFixture, BurstOfUsbNotificationsUpdatesOnceAfterTheLast)
{
    enumerator = vey::makeRefcounted<MidiDeviceEnumerator>(hotPlugger);
    enumerator->addObserver(&log);
    QElapsedTimer sinceLast;
    for (int i = 0; i < 5; ++i) {
        hotPlugger->notifyDeviceChanged(veyDeviceHotPluggerObserver::USBDeviceAdded, "/dev/bus/usb");
        // Restarted on each round, so it ends up measuring from the fifth notification.
        sinceLast.start();
        QElapsedTimer gap;
        gap.start();
        // Events are processed during the gap, so a timer that ran out between two notifications
        // would fire and be seen in the log.
        while (gap.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Audio and storage notifications do not count.
    hotPlugger->notifyDeviceChanged(veyDeviceHotPluggerObserver::StorageDeviceAdded, "/dev/sda");
    EXPECT_TRUE(log.events.empty());
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return !log.events.empty();
        },
        std::chrono::seconds(6)));
    EXPECT_GE(sinceLast.elapsed(), MidiDeviceEnumerator::UpdateDelayMs);
    // Five notifications end in a single pair of events.
    EXPECT_EQ(log.events, (std::vector<int>{7, 6}));
    EXPECT_FALSE(enumerator->updateTimer().isActive());
    hotPlugger->removeObserver(enumerator.get());
}

TEST_F(MidiEnumeratorFixture, ManagerFindsInputsByKeyAndNoSequencerStillBrackets)
{
    enumerator = vey::makeRefcounted<MidiDeviceEnumerator>(hotPlugger);
    auto manager = vey::makeRefcounted<veyDeviceManager>();
    manager->addEnumerator(enumerator);
    EXPECT_NE(manager->midiInDeviceFor("Midi::In::Pad MIDI 1"), nullptr);
    // The output key exists in the enumerator, but a lookup for inputs must not return it.
    EXPECT_EQ(manager->midiInDeviceFor("Midi::Out::Pad MIDI 1"), nullptr);
    EXPECT_EQ(manager->devices(veyDevice::MidiIn).size(), 1u);
    manager.reset();

    // From here the sequencer cannot be opened: the scan finds no devices yet still sends both
    // events, so observers are not left waiting for the second.
    seq.refuseOpen = true;
    auto lonely = vey::makeRefcounted<MidiDeviceEnumerator>(hotPlugger);
    lonely->addObserver(&log);
    lonely->scanDevices();
    EXPECT_EQ(log.events, (std::vector<int>{7, 6}));
    EXPECT_TRUE(lonely->devices().empty());
    lonely->removeObserver(&log);
}

} // namespace
