#include "tests/support/AssertionRecorder.h"
#include "tests/support/StandInDevice.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::StandInDevice;
using qm25ta::WaitFor;

uint64_t MyThreadNumber()
{
    return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// Linux lists one directory per thread under /proc/self/task. The entries "." and ".." are
// skipped, and the result is 0 if the directory cannot be opened.
int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

class RecordingReceiver : public DeviceCommunicationReceiver
{
public:
    int32_t OnParamValuesReceived(const ParamValues& report) override
    {
        // Runs before the lock is taken and before the report is stored. A hook that blocks
        // therefore leaves Count() usable, and the report is not counted until the hook returns.
        if (onReport)
            onReport();
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(report);
        threads.push_back(MyThreadNumber());
        return 0;
    }
    int32_t GetReceiverStatus() override { return 0; }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports.size();
    }

    // Must be set before callbacks are enabled, because the worker reads it without the lock.
    std::function<void()> onReport;
    std::mutex mutex;
    std::vector<Variant> reports;
    std::vector<uint64_t> threads;
};

// Builds the shape in which the receiver gets a report: a list with one element that pairs the
// parameter id with its value.
Variant OneValue(int32_t id, int32_t value)
{
    Variant v, element;
    v.SetInt32(value);
    MakeParamValueElement(v, id, Variant(), element);
    ParamValues report;
    report.SetList(&element, 1);
    return report;
}

class DeviceCommunication : public ::testing::Test
{
protected:
    // The path is static and would otherwise carry over into the next test.
    void TearDown() override { LDeviceCommunicationInterface::SetClientLibraryPath(nullptr); }

    // The order matters: path before loading, then the receiver, then callbacks, then the
    // connection, so that no report finds the receiver unset. Only a pointer to the receiver is
    // passed, so callers declare it before the returned reference and it is destroyed after it.
    RCPtr<LDeviceCommunicationInterface> Connected(RecordingReceiver& receiver)
    {
        LDeviceCommunicationInterface::SetClientLibraryPath(QM25TA_DVCI_STANDIN);
        RCPtr<LDeviceCommunicationInterface> dci(new LDeviceCommunicationInterface);
        EXPECT_EQ(dci->LoadClientLibrary(), 0);
        dci->SetReceiver(&receiver);
        dci->EnableCallbacks(true);
        EXPECT_EQ(dci->ConnectDevice(Variant()), 0);
        return dci;
    }
};

TEST_F(DeviceCommunication, AnswersDeviceParametersItselfUntilTheLibraryIsLoaded)
{
    LDeviceCommunicationInterface::SetClientLibraryPath("/nonexistent/DeviceControlClient.dylib");
    RCPtr<LDeviceCommunicationInterface> dci(new LDeviceCommunicationInterface);
    struct Case
    {
        int32_t id;
        int32_t result;
        Variant expected;
    };
    Variant maker, product, yes;
    maker.SetString("MARLOW DJ");
    product.SetString("QM25TestApp");
    yes.SetBool(true);
    // Before loading, the object answers the ids -9, -10 and -2 itself. Id 5 is not among them: it
    // fails and leaves the value empty.
    for (const Case& c :
         {Case{-9, 0, maker}, Case{-10, 0, product}, Case{-2, 0, yes}, Case{5, QF_E_FAIL, Variant()}}) {
        Variant v;
        EXPECT_EQ(dci->GetParamValue(ParamDescriptor(c.id), v), c.result) << c.id;
        EXPECT_EQ(v, c.expected) << c.id;
    }
    EXPECT_EQ(dci->ConnectDevice(Variant()), -1);

    // Loading reports success although the file does not exist; the second call returns 1 because
    // a binding is already in place.
    EXPECT_EQ(dci->LoadClientLibrary(), 0);
    EXPECT_EQ(dci->LoadClientLibrary(), 1);
    // A binding without its file answers for the device from now on.
    Variant v;
    // The same id gave the maker's name above; once a binding exists the local answer is no longer
    // used, even as a fallback.
    EXPECT_EQ(dci->GetParamValue(ParamDescriptor(-9), v), -1);
    EXPECT_EQ(dci->ConnectDevice(Variant()), -1);
    EXPECT_EQ(dci->DisconnectDevice(), -1);
    Array<GUID> filter;
    Array<Variant> devices;
    EXPECT_EQ(dci->PollRemoteDevices(filter, devices, 0), QF_E_FAIL);
}

TEST_F(DeviceCommunication, LocalWritesReachTheReceiverAtOnceAndNeverTheLibrary)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    RecordingReceiver receiver;
    RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
    // Drops the calls made while connecting, so an empty log below means that the local writes did
    // not reach the library.
    device.clearCallLog();

    Variant seven;
    seven.SetInt32(7);
    EXPECT_EQ(dci->SetParamValue(ParamDescriptor(-4), seven), 0);
    ASSERT_EQ(receiver.Count(), 1u);
    // Delivery on the calling thread means the report has arrived when SetParamValue returns, so
    // no waiting is needed here.
    EXPECT_EQ(receiver.threads[0], MyThreadNumber());
    Variant pair[2];
    // The receiver does not get the bare number: the 32-bit 7 arrives widened to 64 bits and
    // paired with true.
    pair[0].SetInt64(7);
    pair[1].SetBool(true);
    Variant value, expected;
    value.SetList(pair, 2);
    MakeParamValueElement(value, -4, Variant(), expected);
    ParamValues one;
    one.SetList(&expected, 1);
    EXPECT_EQ(receiver.reports[0], static_cast<const Variant&>(one));

    // A negative id that is not handled locally is refused outright and not passed on, as the
    // empty log below shows.
    EXPECT_EQ(dci->SetParamValue(ParamDescriptor(-241), seven), QF_E_FAIL);
    EXPECT_TRUE(device.Calls().empty());
    // Other ids go to the device.
    EXPECT_EQ(dci->SetParamValue(ParamDescriptor(3), seven), 0);
    EXPECT_EQ(device.Entries(), std::vector<std::string>{"DVCI_SetParamValue"});

    // Without a receiver both kinds of write fail, including the one to id 3 that the device
    // accepted before.
    dci->SetReceiver(nullptr);
    EXPECT_EQ(dci->SetParamValue(ParamDescriptor(-4), seven), QF_E_FAIL);
    EXPECT_EQ(dci->SetParamValue(ParamDescriptor(3), seven), QF_E_FAIL);
}

TEST_F(DeviceCommunication, ReportsArriveInOrderOnTheWorkerThread)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    RecordingReceiver receiver;
    // The receiver holds the worker in its first delivery while the library
    // keeps reporting: every report must still arrive, in order.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    receiver.onReport = [&] {
        // exchange returns the old value, so only the first delivery waits and later ones pass
        // straight through.
        if (first.exchange(false))
            released.wait();
    };
    RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
    const int kReports = 10000;
    for (int i = 0; i < kReports; ++i) {
        // Ids repeat every 96 reports but each value is its own index, so a lost, doubled or
        // swapped report shows up at its position.
        const Variant r = OneValue(i % 96, i);
        device.injectReport(&r);
    }
    ASSERT_EQ(device.waitDelivered(60000), 0) << "the library's thread never waits for the receiver";
    // The worker is still inside the hook of the first report, which runs before the report is
    // stored.
    EXPECT_EQ(receiver.Count(), 0u);
    // From here the worker can go through the backlog that built up while it was held.
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return receiver.Count() == kReports; }, std::chrono::seconds(60)));
    // Held to the end of the test for direct access to the vectors; calling Count() below would
    // deadlock, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(receiver.mutex);
    for (int i = 0; i < kReports; ++i)
        ASSERT_EQ(receiver.reports[static_cast<size_t>(i)], OneValue(i % 96, i)) << i;
    EXPECT_NE(receiver.threads[0], MyThreadNumber());
}

TEST_F(DeviceCommunication, SwitchingCallbacksOffWaitsForTheDeliveryInProgress)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    RecordingReceiver receiver;
    std::promise<void> entered, leave;
    std::shared_future<void> mayLeave = leave.get_future().share();
    bool first = true;
    receiver.onReport = [&] {
        if (std::exchange(first, false)) {
            entered.set_value();
            mayLeave.wait();
        }
    };
    RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
    const Variant r = OneValue(1, 1);
    device.injectReport(&r);
    // Makes sure the worker is inside the receiver before the switch is tried; otherwise the
    // report might simply be dropped.
    entered.get_future().wait();

    std::atomic<bool> switchedOff{false};
    // The switch blocks until the delivery ends, and this thread has to end it, so the call needs
    // a thread of its own.
    std::thread off([&] {
        dci->EnableCallbacks(false);
        switchedOff = true;
    });
    // The receiver is still inside its call: the switch must not return.
    EXPECT_FALSE(WaitFor([&] { return switchedOff.load(); }, std::chrono::milliseconds(100)));
    // Must come before the join: the other thread waits for the delivery, and the delivery waits
    // for this promise.
    leave.set_value();
    off.join();
    // The delivery that was under way is completed, not cut short.
    EXPECT_EQ(receiver.Count(), 1u);

    // Reports that arrive while off are dropped.
    const Variant later = OneValue(2, 2);
    device.injectReport(&later);
    // First the library's thread must have handed the report over, then the worker must have
    // nothing left to do; only then does an unchanged count prove that the report was dropped.
    ASSERT_EQ(device.waitDelivered(10000), 0);
    dci->WaitUntilIdle();
    EXPECT_TRUE(WaitFor([&] { return dci->AreCallbacksEnabled() == false; }));
    EXPECT_EQ(receiver.Count(), 1u);
}

// The last outside reference going while the worker hands a report over:
// the teardown runs on the releasing thread, after the delivery, and never
// on the worker thread (which the teardown cannot join).
TEST_F(DeviceCommunication, ReleaseDuringADeliveryWaitsForItAndTearsDownOnTheReleasingThread)
{
    qm25ta::AssertionRecorder assertions;
    StandInDevice device(QM25TA_DVCI_STANDIN);
    RecordingReceiver receiver;
    std::promise<void> entered, leave;
    std::shared_future<void> mayLeave = leave.get_future().share();
    std::atomic<bool> first{true};
    receiver.onReport = [&] {
        if (first.exchange(false)) {
            entered.set_value();
            mayLeave.wait();
        }
    };
    RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
    const Variant r = OneValue(1, 1);
    device.injectReport(&r);
    entered.get_future().wait();
    // Cleared while the worker is held, so that the log will contain only the calls of the
    // teardown.
    device.clearCallLog();

    std::atomic<bool> released{false};
    std::atomic<uint64_t> releaser{0};
    std::thread release([&] {
        // Noted before the reference goes, to be compared with the thread of each teardown call.
        releaser = MyThreadNumber();
        // dci is captured by reference, so this clears the test's own pointer; the main thread
        // must not use it from here on.
        dci = nullptr;
        released = true;
    });
    EXPECT_FALSE(WaitFor([&] { return released.load(); }, std::chrono::milliseconds(100)));
    leave.set_value();
    release.join();

    // DVCI_ReleaseAll is the last call of the teardown, so the log is complete once it appears.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> entries = device.Entries();
        return !entries.empty() && entries.back() == "DVCI_ReleaseAll";
    }));
    const std::vector<qm25ta::StandInCall> calls = device.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].entry, "DVCI_DisconnectDevice");
    // Both calls must carry the releasing thread's number; the worker's would mean that the
    // teardown ran inside the delivery.
    for (const qm25ta::StandInCall& call : calls)
        EXPECT_EQ(call.thread, releaser.load()) << call.entry;
    EXPECT_EQ(assertions.Count(), 0u);
    EXPECT_EQ(receiver.Count(), 1u);
}

TEST_F(DeviceCommunication, ReleaseStopsTheWorkerThenDisconnectsThenUnloads)
{
    // A sanitizer starts a thread of its own along with the program's first: it is counted in
    // before, not taken for a worker that outlived its release.
    std::thread([] {}).join();
    const int before = ThreadCount();
    {
        StandInDevice device(QM25TA_DVCI_STANDIN);
        RecordingReceiver receiver;
        {
            RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
            Variant id;
            id.SetString("remote-1");
            // A second connection with another id; the disconnect below must name this one, not
            // the empty id of the first.
            EXPECT_EQ(dci->ConnectDevice(id), 0);
            device.clearCallLog();
        }
        const std::vector<qm25ta::StandInCall> calls = device.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].entry, "DVCI_DisconnectDevice");
        EXPECT_EQ(calls[0].arguments, "\"remote-1\"");
        EXPECT_EQ(calls[1].entry, "DVCI_ReleaseAll");
    }
    EXPECT_EQ(dlopen(QM25TA_DVCI_STANDIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
    // A finished thread can remain listed for a moment, hence the wait. Fewer threads than before
    // are accepted as well.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before; }));
}

TEST_F(DeviceCommunication, DeviceSearches)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    RecordingReceiver receiver;
    RCPtr<LDeviceCommunicationInterface> dci = Connected(receiver);
    Array<GUID> filter;
    Array<Variant> devices;
    // With nothing in the list the search supplies one entry, an empty id, which is also what
    // Connected passes to ConnectDevice.
    EXPECT_EQ(dci->FindDevices(filter, devices), 0);
    ASSERT_EQ(devices.GetCount(), 1);
    EXPECT_TRUE(devices[0].IsEmpty());
    Variant a, b, c;
    a.SetString("a");
    b.SetString("b");
    c.SetString("c");
    devices.RemoveAll();
    devices.Add(a);
    devices.Add(b);
    devices.Add(c);
    // Ids already in the list are cut down to the first one: a, b and c become a.
    dci->FindDevices(filter, devices);
    ASSERT_EQ(devices.GetCount(), 1);
    EXPECT_EQ(devices[0], a);

    devices.RemoveAll();
    // Nobody is found within a zero timeout, which is reported as 1; the poll below returns 0
    // because a device is there.
    EXPECT_EQ(dci->PollRemoteDevices(filter, devices, 0), 1);
    const uint8_t flags[] = {1};
    device.setRemoteDevices(&a, flags, 1);
    EXPECT_EQ(dci->PollRemoteDevices(filter, devices, 1500), 0);
    ASSERT_EQ(devices.GetCount(), 1);
    EXPECT_EQ(devices[0], a);
    // The list still holds a from the poll, and the count of 1 shows that it is not added a second
    // time.
    EXPECT_EQ(dci->FindRemoteDevices(filter, devices), 0);
    EXPECT_EQ(devices.GetCount(), 1);
    DeviceInfo info;
    EXPECT_EQ(dci->GetDeviceInfo(a, info), 0);
    EXPECT_EQ(info.bytes[DeviceInfo::kRemoteFlagOffset], 1);

    // The library's error code is passed through unchanged, and the earlier search result stays in
    // the list.
    device.forceStatus("DVCI_FindRemoteDevices", -5);
    EXPECT_EQ(dci->FindRemoteDevices(filter, devices), -5);
    EXPECT_EQ(devices.GetCount(), 1);

    // A result that is no list finds nobody; a broken list its readable part.
    Variant notAList;
    notAList.SetInt32(4);
    device.setRemoteResult(&notAList);
    // Unlike the error above, this counts as a successful search, so the device found earlier is
    // removed.
    EXPECT_EQ(dci->FindRemoteDevices(filter, devices), 0);
    EXPECT_EQ(devices.GetCount(), 0);
    const unsigned char overrun[] = {200, 0, 0, 0, 1, 0, 0, 0, 15, 0, 0, 0, 'x', 0, 0, 0};
    Variant broken;
    broken.Set(Variant::kList, overrun, sizeof overrun);
    device.setRemoteResult(&broken);
    // The unreadable entry is left out, which leaves nobody, so the poll answers 1 just as it does
    // when no device exists.
    EXPECT_EQ(dci->PollRemoteDevices(filter, devices, 0), 1);
    EXPECT_EQ(devices.GetCount(), 0);
}

} // namespace
