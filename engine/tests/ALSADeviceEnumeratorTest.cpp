/*
 * Runs the ALSA device enumerator against invented sound cards and checks which devices it lists,
 * which it names as default and what observers hear. The fixture installs the fake cards and a PCM
 * open that ends in the null PCM, then joins enumerator, manager and recorder, so a test fills the
 * card map, scans and compares the recorded events. The last two tests use a bare enumerator, one
 * with an environment variable set and one inside a Qt event loop.
 */
#include "engine/tests/AlsaTestSupport.h"
#include "core/tests/TestSupport.h"

#include "engine/host/ALSADeviceEnumerator.h"
#include "engine/host/AlsaCards.h"
#include "engine/host/veyDeviceManager.h"
#include "core/refcount/Destruction.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

class Recorder : public veyDeviceListObserver
{
public:
    explicit Recorder(veyDeviceManager* m) : manager(m) {}
    void notify(veyDeviceListObserverEventType event, veyObservable<veyDeviceListObserverEventType>*) override
    {
        events.push_back(int(event));
        // Asks the manager from inside the callback, to prove that the new default is already in
        // place when observers are told. The stored pointer holds no reference.
        if (event == DefaultOutputDeviceChanged)
            defaultAtEvent2 = manager->defaultOutputDevice().get();
    }
    veyDeviceManager* manager;
    std::vector<int> events;
    veyDevice* defaultAtEvent2 = nullptr;
};

struct EnumeratorFixture : ::testing::Test
{
    EnumeratorFixture()
    {
        AlsaCards::setInstance(&cards);
        alsaPcm().open = &openAsNull;
        manager->addEnumerator(enumerator);
        manager->addObserver(&recorder);
    }
    ~EnumeratorFixture() override
    {
        // The recorder is the first member to be destroyed, so it has to leave the manager before
        // that.
        manager->removeObserver(&recorder);
        AlsaCards::setInstance(nullptr);
    }
    // Declared first, hence destroyed last: its destructor waits until the collector is done with
    // released devices, then puts the real PCM table back.
    PcmInjection injection;
    FakeCards cards;
    vey::refptr<veyDeviceManager> manager = vey::makeRefcounted<veyDeviceManager>();
    vey::refptr<ALSADeviceEnumerator> enumerator = vey::makeRefcounted<ALSADeviceEnumerator>();
    Recorder recorder{manager.get()};
};

TEST_F(EnumeratorFixture, NoCardMeansNoNotification)
{
    EXPECT_EQ(enumerator->defaultDevice(veyDevice::AudioOut), nullptr);
    enumerator->scanDevices();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(enumerator->devices().empty());
}

TEST_F(EnumeratorFixture, ScanChoosesDefaultsAndReportsInOrder)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory, "vey.devicemanager.alsa.info=true");
    cards.cards[0] = {{0, "Analog"}, {1, "Digital"}};
    cards.cards[1] = {{0, "USB"}};
    enumerator->scanDevices();
    EXPECT_EQ(recorder.events, (std::vector<int>{2, 3, 0}));
    ASSERT_NE(recorder.defaultAtEvent2, nullptr);
    EXPECT_EQ(recorder.defaultAtEvent2->name(), "Analog");
    // Two PCMs of one card share the card's device string; only the first is the default.
    const auto outs = manager->devices(veyDevice::AudioOut);
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[1]->deviceString(), "hw:0");
    EXPECT_EQ(enumerator->defaultDevice(veyDevice::AudioOut), outs[0].get());
    EXPECT_EQ(manager->devices(veyDevice::AudioIn).size(), 3u);

    recorder.events.clear();
    enumerator->scanDevices();
    // The second scan logs once per card, not once per PCM, and the list keeps its six entries:
    // three PCMs in two directions.
    EXPECT_EQ(log.count("Already queried device"), 2);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(enumerator->devices().size(), 6u);
}

TEST_F(EnumeratorFixture, ControlFailureEndsTheScanAfterReportingWhatWasFound)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    cards.cards[0] = {{0, "Analog"}};
    cards.cards[1] = {{0, "Broken"}};
    // The fake walks its cards in rising order, so card 0 is already listed when opening card 1
    // returns -ENODEV.
    cards.refusingCard = 1;
    enumerator->scanDevices();
    EXPECT_EQ(log.count("Failed to snd_ctl_open:"), 1);
    EXPECT_EQ(recorder.events, (std::vector<int>{2, 0}));
    EXPECT_EQ(enumerator->lastError(), -ENODEV);
}

TEST_F(EnumeratorFixture, AudioHotPlugScansOnlyAnEmptyList)
{
    cards.cards[0] = {{0, "Analog"}};
    // USBDeviceAdded leaves the empty list alone. The first audio event fills it with one PCM in
    // two directions; the second finds it filled, so card 1 stays out.
    enumerator->notifyDeviceChanged(veyDeviceHotPluggerObserver::USBDeviceAdded, "/dev/x");
    EXPECT_TRUE(enumerator->devices().empty());
    enumerator->notifyDeviceChanged(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, "/dev/x");
    EXPECT_EQ(enumerator->devices().size(), 2u);
    cards.cards[1] = {{0, "USB"}};
    enumerator->notifyDeviceChanged(veyDeviceHotPluggerObserver::NOTIFY_AUDIO_DEVICE_ADDED, "/dev/y");
    EXPECT_EQ(enumerator->devices().size(), 2u);
}

TEST(ALSADeviceEnumerator, ExtraPcmIsOfferedAsDefaultPlayback)
{
    qputenv("QM25_EXTRA_PCM", "null");
    auto enumerator = vey::makeRefcounted<ALSADeviceEnumerator>();
    enumerator->scanDevices();
    // Unset before the assertions, because a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    qunsetenv("QM25_EXTRA_PCM");
    ASSERT_EQ(enumerator->devices().size(), 1u);
    ASSERT_NE(enumerator->defaultDevice(veyDevice::AudioOut), nullptr);
    EXPECT_EQ(enumerator->defaultDevice(veyDevice::AudioOut)->deviceString(), "null");
}

TEST(ALSADeviceEnumerator, UsbMutexSwitchEndsTheEventLoopWithSeven)
{
    vey::refptr<vey::Irefcounted> enumerator = vey::makeRefcounted<ALSADeviceEnumerator>();
    auto* e = dynamic_cast<ALSADeviceEnumerator*>(enumerator.get());
    // The zero timer fires once exec() is running; a quit requested earlier would have no effect.
    QTimer::singleShot(0, e, &ALSADeviceEnumerator::quitAndLaunchUsbMutexSwitch);
    EXPECT_EQ(QCoreApplication::exec(), 7);
    // The request repeats while an event loop runs.
    EXPECT_EQ(QCoreApplication::exec(), 7);
    // Deleting it here cancels the next repeat.
    vey::detail::destroyNow(enumerator);
}

} // namespace
