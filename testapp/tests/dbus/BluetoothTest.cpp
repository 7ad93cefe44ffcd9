// The Bluetooth mirror over a fake BlueZ on the private bus.

#include "Engine/KB90Common/Platform/Bluetooth.h"
#include "tests/support/FakeBlueZ.h"
#include "tests/support/PrivateBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeBlueZ;
using V = FakeBlueZ::Value;

const std::string kAdapter = "/org/bluez/hci0";
const std::string kDevice = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01";

// Polls every 5 ms for up to five seconds. The condition is tested before the deadline, so one
// that already holds returns true without sleeping. It runs on the calling thread, while the state
// it reads is changed by the client's threads.
template <class Condition> bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Counts what the manager tells; called on the client's two threads.
struct Events : LIBluetoothListener
{
    std::atomic<int> adapterChanged{0}, deviceChanged{0}, added{0}, removed{0};
    void OnAdapterChanged() override { ++adapterChanged; }
    void OnDeviceChanged(const RCPtr<LIBluetoothDevice>&) override { ++deviceChanged; }
    void OnDeviceAdded(const RCPtr<LIBluetoothDevice>&) override { ++added; }
    void OnDeviceRemoved(const RCPtr<LIBluetoothDevice>&) override { ++removed; }
};

// The objects are put on the fake before any manager exists, so that they belong to what a new
// manager reads first. Each test creates the manager itself, after checking the connection, and
// may replace or drop the pointers; the destructor copes with both.
struct Mirror : testing::Test
{
    Mirror()
    {
        bluez = std::make_unique<FakeBlueZ>();
        bluez->Put(kAdapter, "org.bluez.Adapter1", {{"Powered", V::B(false)}, {"Discovering", V::B(false)}});
        bluez->Put(kDevice, "org.bluez.Device1",
                   {{"Address", V::S("AA:BB:CC:DD:EE:01")},
                    {"Name", V::S("Speaker")},
                    {"Class", V::U(0x240404)},
                    {"RSSI", V::N(-50)},
                    {"Connected", V::B(false)},
                    {"Icon", V::U(7)}}); // a wrong type: the getter's default
        client = LDBusClient::GetInstance();
    }
    ~Mirror() override
    {
        // Null when a test stopped before creating the manager, or has dropped it itself.
        if (manager)
            manager->Shutdown();
        // The manager was created with the client, so it is dropped before the client's reference,
        // and the shared instance is released last.
        manager = RCPtr<LBluetooth>();
        client = RCPtr<LDBusClient>();
        LDBusClient::ReleaseInstance();
    }
    // Gives an empty pointer when the address is not mirrored. Fence() dereferences the result, so
    // the device must be present when it is called.
    RCPtr<LIBluetoothDevice> Device() const { return manager->FindDevice(String("AA:BB:CC:DD:EE:01")); }
    // A change whose arrival shows that every earlier signal was handled.
    void Fence(const char* alias)
    {
        // The alias has to differ from the one the device has, or the wait below would pass before
        // the signal arrived. That is why a test with two fences uses two texts.
        bluez->Change(kDevice, "org.bluez.Device1", {{"Alias", V::S(alias)}});
        // A failed ASSERT here returns from Fence() only; the test calling it goes on.
        ASSERT_TRUE(WaitFor([&] { return std::string(Device()->GetAlias().GetCString()) == alias; }));
    }
    std::unique_ptr<FakeBlueZ> bluez;
    RCPtr<LDBusClient> client;
    RCPtr<LBluetooth> manager;
};

TEST_F(Mirror, ObjectsAndTheirPropertiesAreMirrored)
{
    ASSERT_TRUE(bluez->IsConnected());
    manager = LBluetooth::Create(client);
    EXPECT_TRUE(manager->HasAdapter());
    EXPECT_FALSE(manager->IsPowered());
    // The adapter is not counted as a device. The ASSERT stops the test before the device is used.
    ASSERT_EQ(manager->GetDevices().size(), 1u);
    RCPtr<LIBluetoothDevice> device = Device();
    ASSERT_TRUE(device);
    EXPECT_STREQ(device->GetName().GetCString(), "Speaker");
    EXPECT_EQ(device->GetClass(), 0x240404u);
    EXPECT_EQ(device->GetRSSI(), -50);
    // Icon was put as the number 7, so the string getter falls back to the empty string.
    EXPECT_STREQ(device->GetIcon().GetCString(), "");
    // Paired was not put on the fake at all, which reads as false.
    EXPECT_FALSE(device->IsPaired());
    EXPECT_FALSE(manager->FindDevice(String("aa:bb:cc:dd:ee:01"))) << "case-sensitive";
    const std::vector<std::string> calls = bluez->Calls();
    // One GetManagedObjects, one GetAll for the adapter and one for the device make three. This
    // also makes calls[0] valid.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "GetManagedObjects /");
    // Searched for instead of indexed: the test leaves the order of the two GetAll calls open.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetAll " + kAdapter + " org.bluez.Adapter1"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetAll " + kDevice + " org.bluez.Device1"), calls.end());

    // Its objects hold the manager: once they are dropped, the manager and
    // the bus client go, threads and all.
    manager->Shutdown();
    manager = RCPtr<LBluetooth>();
    device = RCPtr<LIBluetoothDevice>();
    client = RCPtr<LDBusClient>();
    // The capture begins before the release and is read right after it, so the thread's last line
    // must have been printed by the time ReleaseInstance returns.
    testing::internal::CaptureStderr();
    LDBusClient::ReleaseInstance();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DBUS: Run: exiting"), std::string::npos);
}

TEST_F(Mirror, PowerAndDiscoveryAreSetInOrder)
{
    ASSERT_TRUE(bluez->IsConnected());
    manager = LBluetooth::Create(client);
    // IsPowered() reads the mirror, which follows only when the change signal is back, hence a
    // wait after this step and after each discovery step.
    manager->SetPowered(true);
    EXPECT_TRUE(WaitFor([&] { return manager->IsPowered(); })) << "the change signal follows";
    manager->StartDiscovery();
    EXPECT_TRUE(WaitFor([&] { return manager->IsDiscovering(); }));
    manager->StopDiscovery();
    EXPECT_TRUE(WaitFor([&] { return !manager->IsDiscovering(); }));
    std::vector<std::string> calls = bluez->Calls();
    // The three are GetManagedObjects and the two GetAll calls. What remains are the calls made by
    // the three steps above.
    calls.erase(calls.begin(), calls.begin() + 3); // the mirror's reads
    // Whole lists are compared, so an extra, missing or swapped call fails. Discoverable and
    // Pairable are written before StartDiscovery, and are cleared before StopDiscovery.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "Set " + kAdapter + " org.bluez.Adapter1 Powered true",
                         "Set " + kAdapter + " org.bluez.Adapter1 Discoverable true",
                         "Set " + kAdapter + " org.bluez.Adapter1 Pairable true",
                         "StartDiscovery " + kAdapter,
                         "Set " + kAdapter + " org.bluez.Adapter1 Discoverable false",
                         "Set " + kAdapter + " org.bluez.Adapter1 Pairable false",
                         "StopDiscovery " + kAdapter,
                     }));
}

TEST_F(Mirror, ChangesFromBlueZOnlyAndForItsInterface)
{
    ASSERT_TRUE(bluez->IsConnected());
    manager = LBluetooth::Create(client);
    RCPtr<LIBluetoothDevice> device = Device();
    ASSERT_TRUE(device);
    // The fixture put -50, so reading -60 can only come from this signal.
    bluez->Change(kDevice, "org.bluez.Device1", {{"RSSI", V::N(-60)}});
    EXPECT_TRUE(WaitFor([&] { return device->GetRSSI() == -60; }));
    // RSSI is named as invalidated here, with no new value. The getter must go back to its default
    // of 0 and not keep -60.
    bluez->Change(kDevice, "org.bluez.Device1", {}, {"RSSI"});
    EXPECT_TRUE(WaitFor([&] { return device->GetRSSI() == 0; })) << "invalidated";

    // Connected is also a property of Device1, so a mirror that looked at the name alone would
    // take this value.
    bluez->Change(kDevice, "org.bluez.MediaControl1", {{"Connected", V::B(true)}});
    qm25ta::BusPeer other;
    // Path, interface and property are those of a genuine change; only the sending connection
    // differs.
    FakeBlueZ::Forge(other.GetConnection(), kDevice, "org.bluez.Device1", {{"Paired", V::B(true)}});
    // Neither of the two signals may change anything, so there is no state to wait for. The fence
    // makes sure that they were handled before the checks.
    Fence("after");
    EXPECT_FALSE(device->IsConnected()) << "another interface's property";
    EXPECT_FALSE(device->IsPaired()) << "a signal from a client that is not BlueZ";
}

TEST_F(Mirror, ObjectsComeAndGo)
{
    ASSERT_TRUE(bluez->IsConnected());
    manager = LBluetooth::Create(client);
    RCPtr<Events> events(new Events);
    // Set after the manager was created, so the objects from the first read are not among the
    // counts below.
    manager->SetListener(RCPtr<LIBluetoothListener>(events.Get()));
    RCPtr<LIBluetoothDevice> first = Device();
    // One path carries an adapter and a device, so a single announcement must feed both parts of
    // the mirror.
    const std::string both = "/org/bluez/hci1";
    bluez->Add(both, {{"org.bluez.Adapter1", {{"Powered", V::B(true)}}},
                      {"org.bluez.Device1", {{"Address", V::S("11:22:33:44:55:66")}}}});
    ASSERT_TRUE(WaitFor([&] { return manager->GetDevices().size() == 2; }));
    // The adapter at hci0 was put with Powered false, so true can only come from hci1.
    EXPECT_TRUE(WaitFor([&] { return manager->IsPowered(); })) << "its adapter, powered, is mirrored too";

    // The path is already mirrored. The listener is told again, but the device object must stay
    // the same, as the pointer comparison below shows.
    bluez->Add(kDevice, {{"org.bluez.Device1", {{"Address", V::S("AA:BB:CC:DD:EE:01")}}}});
    Fence("again");
    EXPECT_EQ(Device().Get(), first.Get()) << "a repeated announcement keeps the object";

    // This reference keeps the device object after the manager has dropped it.
    RCPtr<LIBluetoothDevice> held = manager->FindDevice(String("11:22:33:44:55:66"));
    ASSERT_TRUE(held);
    // The removals are handled on the client's threads, so the capture stays open until the fence
    // has passed.
    testing::internal::CaptureStderr();
    bluez->Remove(both, {"org.bluez.Device1"});
    bluez->Remove("/org/bluez", {"org.bluez.AgentManager1"});
    // Kept in a variable and checked later: leaving the test at this point would leave stderr
    // captured.
    const bool gone = WaitFor([&] { return manager->GetDevices().size() == 1; });
    Fence("last");
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gone);
    EXPECT_STREQ(held->GetAddress().GetCString(), "11:22:33:44:55:66")
        << "a held device keeps its last values";
    EXPECT_NE(traced.find("BlueZ AgentManager has gone away!?"), std::string::npos) << traced;
    EXPECT_EQ(events->added, 2) << "the new device, and the existing one announced again";
    EXPECT_EQ(events->removed, 1);
    EXPECT_EQ(events->deviceChanged, 2) << "the two fences";
    // Ends the notifications before the fixture shuts the manager down.
    manager->SetListener(RCPtr<LIBluetoothListener>());
}

TEST_F(Mirror, ReadersMeetAddsRemovesAndPropertyStorms)
{
    ASSERT_TRUE(bluez->IsConnected());
    manager = LBluetooth::Create(client);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    // The values read are thrown away: the thread is there to use the mirror while the client's
    // threads change it.
    std::thread reader([&] {
        while (!stop) {
            for (const RCPtr<LIBluetoothDevice>& device : manager->GetDevices()) {
                device->GetAddress();
                device->GetRSSI();
                device->IsConnected();
                ++reads;
            }
            manager->FindDevice(String("AA:BB:CC:DD:EE:01"));
        }
    });
    for (int round = 0; round < 40; ++round) {
        const std::string path = "/org/bluez/hci0/dev_" + std::to_string(round);
        bluez->Add(path,
                   {{"org.bluez.Device1", {{"Address", V::S("00:00:00:00:00:" + std::to_string(round))}}}});
        // The values run from 0 down to -39, the one the mirror must end with, as signals are
        // applied in order.
        bluez->Change(kDevice, "org.bluez.Device1", {{"RSSI", V::N(int16_t(-round))}});
        bluez->Remove(path, {"org.bluez.Device1"});
    }
    Fence("storm over");
    // Each of the 40 added devices was removed again in its own round, which leaves the fixture's
    // device.
    EXPECT_TRUE(WaitFor([&] { return manager->GetDevices().size() == 1; }));
    EXPECT_EQ(Device()->GetRSSI(), -39);
    // Set before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    // Shows that the reader did meet devices, without which the test would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

TEST(MirrorWithoutBlueZ, AnswersFromEmptyCaches)
{
    qm25ta::BusPeer peer; // the private bus, without BlueZ on it
    ASSERT_TRUE(peer.IsConnected());
    RCPtr<LDBusClient> client = LDBusClient::GetInstance();
    // The manager's first read has no BlueZ to answer it, and the failure goes to stderr, so the
    // capture starts before the manager is created.
    testing::internal::CaptureStderr();
    RCPtr<LBluetooth> manager = LBluetooth::Create(client);
    EXPECT_FALSE(manager->HasAdapter());
    EXPECT_FALSE(manager->SetPowered(true));
    // With no adapter, switching on fails, but switching off still reports success.
    EXPECT_TRUE(manager->SetPowered(false));
    EXPECT_FALSE(manager->StartDiscovery());
    EXPECT_TRUE(manager->GetDevices().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DBUS: method call failed:"), std::string::npos);
    manager = RCPtr<LBluetooth>();
    client = RCPtr<LDBusClient>();
    LDBusClient::ReleaseInstance();
}

} // namespace
