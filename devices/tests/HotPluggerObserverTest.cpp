/*
 * Checks the observer list and the configuration of veyDeviceHotPlugger without starting UDisks.
 * Each test builds its own plugger, registers RecordingObserver objects and calls the notify
 * methods directly, then compares what each observer recorded. Ejection requests differ from the
 * other notifications because the observers' answers decide the result.
 */
#include "devices/tests/RecordingObserver.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Observer = veyDeviceHotPluggerObserver;

TEST(HotPluggerObservers, RegistrationIsUniqueAndEveryChangeBumpsTheGeneration)
{
    veyDeviceHotPlugger hotPlugger;
    RecordingObserver a;
    EXPECT_TRUE(hotPlugger.addObserver(&a));
    EXPECT_EQ(hotPlugger.observerGeneration(), 1);
    EXPECT_FALSE(hotPlugger.addObserver(&a));
    EXPECT_EQ(hotPlugger.observerGeneration(), 1);
    hotPlugger.removeObserver(&a);
    hotPlugger.removeObserver(&a); // not registered: still a change of generation
    // One successful add makes 1, the refused duplicate leaves it, and the two removals bring it
    // to 3.
    EXPECT_EQ(hotPlugger.observerGeneration(), 3);
    hotPlugger.notifyObserversAudioDeviceAdded();
    EXPECT_TRUE(a.changes.empty());
}

TEST(HotPluggerObservers, SlotsSendTheirTypeAndPathInRegistrationOrder)
{
    veyDeviceHotPlugger hotPlugger;
    RecordingObserver a, b;
    hotPlugger.addObserver(&a);
    hotPlugger.addObserver(&b);

    hotPlugger.notifyObserversUSBDeviceRemoved();
    hotPlugger.notifyObserversUSBDeviceAdded();
    hotPlugger.notifyObserversAudioDeviceAdded();
    hotPlugger.notifyObserversAudioDeviceRemoved();
    hotPlugger.notifyObserversStorageDeviceAdded("/media/USB1");
    hotPlugger.notifyObserversStorageDeviceRemoved("/media/USB1");
    hotPlugger.notifyObserversUnsupportedStorageDeviceDetected("NTFSDISK");
    hotPlugger.notifyObserversDeviceEjectionFailed("/media/USB2");

    // Six entries for eight calls: the unsupported drive and the failed ejection reach the
    // observers through separate lists, checked below.
    const std::vector<std::pair<int, QString>> expected{
        {Observer::NOTIFY_USB_DEVICE_REMOVED, QString()},
        {Observer::NOTIFY_USB_DEVICE_ADDED, QString()},
        {Observer::NOTIFY_AUDIO_DEVICE_ADDED, QString()},
        {Observer::NOTIFY_AUDIO_DEVICE_REMOVED, QString()},
        {Observer::NOTIFY_STORAGE_DEVICE_ADDED, "/media/USB1"},
        {Observer::NOTIFY_STORAGE_DEVICE_REMOVED, "/media/USB1"},
    };
    EXPECT_EQ(a.changes, expected);
    // The same sequence for the second observer shows that the first one does not use up a
    // notification.
    EXPECT_EQ(b.changes, expected);
    EXPECT_EQ(b.unsupported, QStringList{"NTFSDISK"});
    EXPECT_EQ(b.failed, QStringList{"/media/USB2"});
    // Pins the numeric values of the two storage notifications, so renumbering the enum fails
    // here.
    EXPECT_EQ(expected[4].first, 6);
    EXPECT_EQ(expected[5].first, 7);
}

TEST(HotPluggerObservers, EjectionRequestWithoutObserversIsAllowed)
{
    veyDeviceHotPlugger hotPlugger;
    // With nobody to object, the answer is yes.
    EXPECT_TRUE(hotPlugger.notifyObserversDeviceEjectionRequested("/media/USB1"));
}

TEST(HotPluggerObservers, OneObjectionRefusesButEveryObserverIsAsked)
{
    veyDeviceHotPlugger hotPlugger;
    RecordingObserver a, b, c;
    // The refusal comes from the first observer asked, so a loop that stopped at the first "no"
    // would leave b and c without a request.
    a.answer = false;
    for (auto* o : {&a, &b, &c})
        hotPlugger.addObserver(o);
    EXPECT_FALSE(hotPlugger.notifyObserversDeviceEjectionRequested("/media/USB1"));
    for (auto* o : {&a, &b, &c})
        EXPECT_EQ(o->asked, QStringList{"/media/USB1"});
}

TEST(HotPluggerObservers, RegistrationChangeWhileAskingStopsTheAsking)
{
    veyDeviceHotPlugger hotPlugger;
    RecordingObserver a, b, c;
    b.answer = false;
    // The second observer leaves while answering; the third is no longer asked.
    b.onAsked = [&] { hotPlugger.removeObserver(&b); };
    for (auto* o : {&a, &b, &c})
        hotPlugger.addObserver(o);
    // The refusal b gave still counts although b has removed itself by the time its answer is
    // returned.
    EXPECT_FALSE(hotPlugger.notifyObserversDeviceEjectionRequested("/media/USB1"));
    EXPECT_EQ(a.asked.size(), 1);
    EXPECT_EQ(b.asked.size(), 1);
    EXPECT_TRUE(c.asked.isEmpty());
}

TEST(HotPluggerConfiguration, FileSystemFlagsMaskAndProviders)
{
    struct Case
    {
        const char* idType;
        int flag;
    };
    // Each known type has its own bit, so flags can be combined in a mask. The comparison is
    // case-sensitive: "vfat" gives 2 but "VFAT" gives 0, like an unknown or empty type.
    for (const Case& c : {Case{"fat", 1}, Case{"vfat", 2}, Case{"exfat", 4}, Case{"ntfs", 8}, Case{"VFAT", 0},
                          Case{"ext4", 0}, Case{"", 0}})
        EXPECT_EQ(veyDeviceHotPlugger::fileSystemTypeFlag(c.idType), c.flag) << c.idType;

    veyDeviceHotPlugger hotPlugger;
    EXPECT_EQ(hotPlugger.supportedFileSystems(), 0);
    hotPlugger.setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat);
    // FAT32 is 2 and ExFat is 4, which together make 6.
    EXPECT_EQ(hotPlugger.supportedFileSystems(), 6);

    // Both providers start out empty, which callers can test before calling them.
    EXPECT_FALSE(hotPlugger.slotLabelProvider());
    EXPECT_FALSE(hotPlugger.deviceTypeProvider());
    hotPlugger.setSlotLabelProvider([](const QString&) { return QStringLiteral("USB 1"); });
    hotPlugger.setDeviceTypeProvider([](const QString&) { return veyDeviceHotPlugger::DeviceType::SD; });
    EXPECT_EQ(hotPlugger.slotLabelProvider()("/sys/x"), "USB 1");
    EXPECT_EQ(hotPlugger.deviceTypeProvider()("/sys/x"), veyDeviceHotPlugger::DeviceType::SD);
}

} // namespace
