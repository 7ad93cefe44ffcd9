// The Bluetooth scan test over the Bluetooth service on the fake BlueZ.

#include "tests/support/FakeBlueZ.h"
#include "Engine/KB90Common/Platform/Bluetooth.h"
#include "Engine/KB90Common/Platform/BluetoothTest.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeBlueZ;
using qm25ta::ThreadedTestRun;
using V = FakeBlueZ::Value;

const std::string kAdapter = "/org/bluez/hci0";

struct BluetoothScan : testing::Test
{
    // Only the fake is created here. The client and the manager wait for Run(), so a test can
    // first put its objects on the fake.
    BluetoothScan() : bluez(std::make_unique<FakeBlueZ>()) {}
    ~BluetoothScan() override
    {
        // The source's lambda holds a reference to the manager, so it goes before the manager's
        // own pointer is dropped.
        SetBluetoothSource({});
        // Null when a test stopped at its first assertion, before Run().
        if (manager)
            manager->Shutdown();
        manager = RCPtr<LBluetooth>();
        client = RCPtr<LDBusClient>();
        LDBusClient::ReleaseInstance();
    }
    void WithAdapter()
    {
        bluez->Put(kAdapter, "org.bluez.Adapter1", {{"Powered", V::B(false)}, {"Discovering", V::B(false)}});
    }
    void Device(const std::string& address, const FakeBlueZ::Properties& more)
    {
        // Address AA:BB:CC:DD:EE:01 gives the path /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01, while
        // the Address property keeps its colons. The adapter path has no colon, so the replacement
        // touches only the address part.
        std::string path = kAdapter + "/dev_" + address;
        for (char& c : path)
            if (c == ':')
                c = '_';
        FakeBlueZ::Properties properties = more;
        // Set after the copy, so it replaces any Address passed in more.
        properties["Address"] = V::S(address);
        bluez->Put(path, "org.bluez.Device1", properties);
    }
    // The application's service, as start-up leaves it.
    ThreadedTestRun Run()
    {
        client = LDBusClient::GetInstance();
        manager = LBluetooth::Create(client);
        RCPtr<LIBluetooth> service(manager.Get());
        // The capture is by value: the source keeps the service alive until the destructor clears
        // it.
        SetBluetoothSource([service] { return service; });
        RCPtr<LThreadedTest> test = LBluetoothTest2::Create();
        ThreadedTestRun run = qm25ta::RunThreadedTest(*test);
        // An ASSERT cannot be used in a function that returns a value, so the caller gets the run
        // even when it did not finish.
        EXPECT_TRUE(run.finished);
        return run;
    }
    std::unique_ptr<FakeBlueZ> bluez;
    RCPtr<LDBusClient> client;
    RCPtr<LBluetooth> manager;
};

TEST_F(BluetoothScan, NamedDevicesAreLoggedAndCounted)
{
    ASSERT_TRUE(bluez->IsConnected());
    WithAdapter();
    Device("AA:BB:CC:DD:EE:01", {{"Name", V::S("Speaker")}, {"RSSI", V::N(-50)}});
    Device("AA:BB:CC:DD:EE:02", {{"Name", V::S("Phone")}}); // no RSSI: 0
    Device("AA:BB:CC:DD:EE:03", {{"RSSI", V::N(-40)}});     // unnamed: neither logged nor counted
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_TRUE(run.Has("AA:BB:CC:DD:EE:01: Speaker, rssi=-50"));
    EXPECT_TRUE(run.Has("AA:BB:CC:DD:EE:02: Phone, rssi=0"));
    EXPECT_EQ(run.Find("AA:BB:CC:DD:EE:03"), -1);
    // Three devices were put, one of them without a name, which leaves 2.
    EXPECT_EQ(run.log.back(), "Number of bluetooth devices found: 2");
    const std::vector<std::string> calls = bluez->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopDiscovery " + kAdapter), calls.end());
}

TEST_F(BluetoothScan, AControllerThatDoesNotPowerFails)
{
    ASSERT_TRUE(bluez->IsConnected());
    // No adapter object: nothing to power.
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    // Guards the back() below, which is undefined on an empty log.
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), "Enabling bluetooth controller power");
}

// Slow by design: the scan goes on for ten seconds.
TEST_F(BluetoothScan, NoNamedDeviceWithinTheScanLimitFails)
{
    ASSERT_TRUE(bluez->IsConnected());
    WithAdapter();
    // With no Name this device does not count, so the scan runs to its limit and ends at 0.
    Device("AA:BB:CC:DD:EE:03", {{"RSSI", V::N(-40)}});
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    EXPECT_TRUE(run.Has("Starting blueooth devices scan"));
    EXPECT_EQ(run.log.back(), "Number of bluetooth devices found: 0");
}

TEST(BluetoothScanWithoutService, FailsWhenStartUpHadNoBluetoothService)
{
    // A source is set here but hands out a null service, unlike the empty source that the reset
    // below leaves.
    SetBluetoothSource([] { return RCPtr<LIBluetooth>(); });
    RCPtr<LThreadedTest> test = LBluetoothTest2::Create();
    const ThreadedTestRun run = qm25ta::RunThreadedTest(*test);
    // The source outlives the test, so it is reset for those that follow.
    SetBluetoothSource({});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.result, LThreadedTest::Failed);
}

} // namespace
