#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "tests/support/StandInDevice.h"
#include "QFFramework/System/Clock.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::StandInDevice;
using qm25ta::WaitFor;

Variant Int32(int32_t v)
{
    Variant r;
    r.SetInt32(v);
    return r;
}

// A flat copy of one notification, so that the tests can compare numbers and values without
// knowing the payload types.
struct Posted
{
    std::string name;
    // State or device count; -1 for the other payloads.
    int64_t number = -1;
    // Parameter changes: one per pair, all of a list.
    std::vector<ParamValue> values;
    bool list = false;
};

class EngineLog : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& notification) override
    {
        Posted p;
        p.name = notification->GetName();
        const LRefCountedObject* payload = notification->GetPayload().Get();
        // The payload's type decides which field is filled. A null or unknown payload matches no
        // cast and leaves number at -1 and values empty, with the name still recorded.
        if (auto* state = dynamic_cast<const LHolder<LRootModuleEngine::DeviceConnectionState>*>(payload))
            p.number = state->Get();
        else if (auto* count = dynamic_cast<const LHolder<unsigned int>*>(payload))
            p.number = count->Get();
        else if (auto* pair = dynamic_cast<const ParamChangePayload*>(payload))
            p.values.push_back({pair->first.ParamID, pair->first.Key, pair->second});
        else if (auto* values = dynamic_cast<const ParamValuesPayload*>(payload)) {
            p.list = true;
            Variant v;
            ParamDescriptor d;
            // GetValue answers non-zero past the last element, which ends the loop without a
            // separate count.
            for (uint32_t i = 0; values->GetValue(i, v, d) == 0; ++i)
                p.values.push_back({d.ParamID, d.Key, v});
        }
        entries.push_back(p);
    }
    std::vector<Posted> entries;
};

// Linux lists one directory per thread of the process here. The names starting with a dot are the
// directory's own entries and are left out; the result is 0 if the directory can't be opened.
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

class Engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LDeviceCommunicationInterface::SetClientLibraryPath(QM25TA_DVCI_STANDIN);
        ASSERT_TRUE(device.IsOpen());
        log = RCPtr<EngineLog>(new EngineLog);
        RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
        // Change requests are not among these names, so a request posted by a test does not show
        // up in the log, just the engine's answer to it.
        for (const char* name : {kNID_PARAM_MODULE_STATE_CHANGE, kNID_DEVICE_CONNECTION_STATE_CHANGE,
                                 kNID_REMOTE_DEVICE_LIST_CHANGE})
            log->Subscribe(centre, name);
        engine = LRootModuleEngine::Create();
        // The lambda captures the fixture and reads its engine member, so it must be removed
        // before the fixture goes away.
        SetRootModuleEngineSource([this] { return engine; });
    }
    void TearDown() override
    {
        SetRootModuleEngineSource(nullptr);
        engine = nullptr;
        // Delivers what the engine queued before its release while the log is still subscribed,
        // leaving the queue empty for the next test.
        Drain();
        log->UnsubscribeAll();
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    bool DrainUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        // The queue is emptied before the condition is tested, on each attempt, so the condition
        // sees the latest messages. It may run many times and should not change anything.
        return WaitFor(
            [&] {
                Drain();
                return done();
            },
            deadline);
    }
    // Started and connected: the answer to the connect's last request (the
    // device value -8) has come back, so nothing more is on its way.
    bool StartAndWaitUntilReady()
    {
        device.setReadyAfterRequests(0);
        if (engine->Initialize(0) != 0)
            return false;
        return DrainUntil([&] {
            for (const auto& e : log->entries)
                for (const auto& v : e.values)
                    if (v.ParamID == -8)
                        return true;
            return false;
        });
    }
    size_t Count(const std::string& name)
    {
        size_t n = 0;
        for (const auto& e : log->entries)
            n += e.name == name;
        return n;
    }

    StandInDevice device{QM25TA_DVCI_STANDIN};
    RCPtr<EngineLog> log;
    RCPtr<LRootModuleEngine> engine;
};

TEST_F(Engine, StartsByPublishingEveryValueThenTheConnection)
{
    device.setReadyAfterRequests(0);
    ASSERT_EQ(engine->Initialize(0), 0);
    ASSERT_EQ(device.waitDelivered(10000), 0);
    ASSERT_TRUE(DrainUntil([&] { return log->entries.size() >= 2; }));
    ASSERT_EQ(log->entries[0].name, kNID_PARAM_MODULE_STATE_CHANGE);
    EXPECT_TRUE(log->entries[0].list);
    ASSERT_EQ(log->entries[0].values.size(), 96u);
    // The list holds the parameters 0 to 95 in order, and it comes before the connection message,
    // so a view told of the connection already has the values.
    for (int32_t i = 0; i < 96; ++i)
        EXPECT_EQ(log->entries[0].values[static_cast<size_t>(i)].ParamID, i);
    EXPECT_EQ(log->entries[1].name, kNID_DEVICE_CONNECTION_STATE_CHANGE);
    EXPECT_EQ(log->entries[1].number, LRootModuleEngine::Connected);
    EXPECT_EQ(engine->GetConnectionState(), LRootModuleEngine::Connected);
    EXPECT_FALSE(engine->GetRootModule()->offline);
    EXPECT_EQ(GetRootModuleEngine(), engine);

    // A second disconnect changes no state, so posts none.
    engine->DisconnectDevice();
    engine->DisconnectDevice();
    Drain();
    // The one entry is the Connected message from the start, so neither of the two calls above
    // added another.
    EXPECT_EQ(Count(kNID_DEVICE_CONNECTION_STATE_CHANGE), 1u);
}

TEST_F(Engine, WritesBeforeAnyStateAreRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine->SetParamValue(ParamDescriptor(3), Int32(1)), QF_E_FAIL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("LRootModuleEngine::SetParamValue failed because device is not connected."),
              std::string::npos);
    EXPECT_TRUE(device.Calls().empty());

    // Without an application there is no engine to hand out.
    SetRootModuleEngineSource(nullptr);
    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(GetRootModuleEngine());
    EXPECT_TRUE(assertions.Has("Application/ApplicationBaseJuce", 723));
}

TEST_F(Engine, ChangeRequestsAreWrittenCacheFirstThenToTheDevice)
{
    ASSERT_TRUE(StartAndWaitUntilReady());
    // The start filled both logs. Clearing them lets the checks below use index 0 for this test's
    // own change.
    log->entries.clear();
    device.clearCallLog();

    GetDefaultNotificationCenter()->Post(
        kNID_PARAM_MODULE_CHANGE_REQ,
        RCPtr<LRefCountedObject>(new ParamChangePayload(ParamDescriptor(3), Int32(7))));
    ASSERT_TRUE(DrainUntil([&] { return !log->entries.empty(); }));
    ASSERT_EQ(log->entries[0].values.size(), 1u);
    EXPECT_EQ(log->entries[0].values[0].ParamID, 3);
    EXPECT_EQ(log->entries[0].values[0].Value, Int32(7));
    Variant v;
    EXPECT_EQ(engine->GetDeviceParamValue(ParamDescriptor(3), v), 0);
    EXPECT_EQ(v, Int32(7));
    const std::vector<qm25ta::StandInCall> calls = device.Calls();
    // The read through GetDeviceParamValue comes before this count and adds no call, so it was
    // answered from the engine's cache.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, "DVCI_SetParamValue");
    EXPECT_EQ(calls[0].arguments, "empty 3 empty 7");

    // A request with a payload of the wrong kind is dropped.
    qm25ta::AssertionRecorder assertions;
    GetDefaultNotificationCenter()->Post(kNID_PARAM_MODULE_CHANGE_REQ,
                                         RCPtr<LRefCountedObject>(new LHolder<int>(1)));
    // The wrong payload is noticed on delivery and not on Post, so the assertion appears after
    // this drain.
    Drain();
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/RootModuleEngine", 408));
    EXPECT_EQ(device.Calls().size(), 1u);
}

TEST_F(Engine, DeviceReportsReachTheEngineAndTheViews)
{
    ASSERT_TRUE(StartAndWaitUntilReady());
    log->entries.clear();
    Variant report, element;
    MakeParamValueElement(Int32(11), 90, Variant(), element);
    // A report is a list of elements, even when a single parameter changed.
    report.SetList(&element, 1);
    device.injectReport(&report);
    device.injectReport(&report); // the same value again: no change
    ASSERT_EQ(device.waitDelivered(10000), 0);
    ASSERT_TRUE(DrainUntil([&] { return !log->entries.empty(); }));
    // Gives a notification for the repeated report a last chance to arrive, so that the count of 1
    // below means something.
    Drain();
    ASSERT_EQ(log->entries.size(), 1u);
    EXPECT_EQ(log->entries[0].values[0].ParamID, 90);
    Variant v;
    EXPECT_EQ(engine->GetDeviceParamValue(ParamDescriptor(90), v), 0);
    EXPECT_EQ(v, Int32(11));
}

TEST_F(Engine, PublishesOneOrTwoChangesAsPairsAndMoreAsOneList)
{
    struct Case
    {
        int count;
        size_t notifications;
        bool list;
    };
    // Two values go out as two pair notifications, three as one list, so the switch lies between
    // them. An empty array posts nothing.
    for (const Case& c : {Case{0, 0, false}, Case{2, 2, false}, Case{3, 1, true}}) {
        // Messages left from an earlier case are delivered before the log is cleared, so they
        // cannot be counted for this one.
        Drain();
        log->entries.clear();
        Array<ParamValue> values;
        for (int i = 0; i < c.count; ++i)
            values.Add({i + 10, Variant(), Int32(i)});
        engine->PublishParamValues(values);
        Drain();
        ASSERT_EQ(log->entries.size(), c.notifications) << c.count;
        std::vector<int32_t> ids;
        for (const auto& e : log->entries) {
            EXPECT_EQ(e.list, c.list);
            for (const auto& v : e.values)
                ids.push_back(v.ParamID);
        }
        std::vector<int32_t> expected;
        for (int i = 0; i < c.count; ++i)
            expected.push_back(i + 10);
        EXPECT_EQ(ids, expected) << c.count;
    }
}

// The set of requested parameters only grows, keeps descriptor order and
// holds each descriptor once; requests go out at most every 67 ms.
TEST_F(Engine, RequestedParametersFormOneOrderedSet)
{
    ASSERT_TRUE(StartAndWaitUntilReady());
    qm25ta::AssertionRecorder assertions;
    auto requests = [&] {
        std::vector<std::string> out;
        for (const auto& c : device.Calls())
            if (c.entry == "DVCI_RequestParamValues")
                out.push_back(c.arguments);
        return out;
    };
    auto pastInterval = [] {
        const uint32_t start = GetMillisecondCounter();
        // Waits just over the 67 ms limit. The unsigned subtraction stays correct when the
        // millisecond counter wraps around to 0.
        EXPECT_TRUE(WaitFor([&] { return GetMillisecondCounter() - start > 70; }));
    };
    // The start has sent requests of its own, and the first one below would otherwise fall within
    // their interval.
    pastInterval();
    device.clearCallLog();
    EXPECT_EQ(engine->RequestParamValue(ParamDescriptor(5)), 0);
    pastInterval();
    EXPECT_EQ(engine->RequestParamValue(ParamDescriptor(3)), 0);
    pastInterval();
    // Asking for 5 again leaves the set at [3, 5], but the whole set is still sent once more.
    EXPECT_EQ(engine->RequestParamValue(ParamDescriptor(5)), 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"empty [[5,empty]]", "empty [[3,empty],[5,empty]]",
                                                    "empty [[3,empty],[5,empty]]"}));
    EXPECT_EQ(assertions.Count(), 3u);
}

TEST_F(Engine, RemoteSearchFindsAnAddedDeviceAndStopsWithTheEngine)
{
    // Taken before Initialize, so that threads started by it and by the search have to be gone at
    // the end.
    const int threadsBefore = ThreadCount();
    ASSERT_EQ(engine->Initialize(0), 0);
    device.clearCallLog();
    EXPECT_EQ(engine->SetRemoteDeviceSearch(true), 1); // probed: nobody there
    // The search is already on, so this call changes nothing and answers 0 instead of the probe's
    // result.
    EXPECT_EQ(engine->SetRemoteDeviceSearch(true), 0);
    std::vector<qm25ta::StandInCall> calls = device.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].entry, "DVCI_FindRemoteDevices");
    EXPECT_EQ(calls[0].arguments, "0 0");

    Variant remote;
    remote.SetString("remote-7");
    const uint8_t flag = 1;
    // The device appears while the search is running, so a later round has to find it and post the
    // new count.
    device.setRemoteDevices(&remote, &flag, 1);
    ASSERT_TRUE(
        DrainUntil([&] { return Count(kNID_REMOTE_DEVICE_LIST_CHANGE) > 0; }, std::chrono::seconds(5)));
    for (const auto& e : log->entries)
        if (e.name == kNID_REMOTE_DEVICE_LIST_CHANGE)
            EXPECT_EQ(e.number, 1);
    Array<Variant> devices;
    EXPECT_EQ(engine->GetRemoteDevices(devices), 0);
    ASSERT_EQ(devices.GetCount(), 1);
    EXPECT_EQ(devices[0], remote);

    // Off and on again: the probe is not repeated, its result is kept.
    EXPECT_EQ(engine->SetRemoteDeviceSearch(false), 0);
    EXPECT_EQ(engine->SetRemoteDeviceSearch(true), 1);

    SetRootModuleEngineSource(nullptr);
    // Dropping the engine has to end its search thread. The thread may take a moment to exit,
    // hence the wait instead of a direct comparison.
    engine = nullptr;
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, std::chrono::seconds(10)));
}

TEST_F(Engine, EightQuickWaitsComeBeforeEachFullSearch)
{
    ASSERT_EQ(engine->Initialize(0), 0);
    // Cleared before the search is switched on, so that the first recorded call is the probe.
    device.clearCallLog();
    ASSERT_EQ(engine->SetRemoteDeviceSearch(true), 1);
    auto searches = [&] {
        std::vector<std::string> flags;
        for (const auto& c : device.Calls())
            if (c.entry == "DVCI_FindRemoteDevices")
                flags.push_back(c.arguments);
        return flags;
    };
    // Each quick wait searches every 250 ms for 1500 ms: seven searches.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& f : searches())
                if (f == "0 1")
                    return true;
            return false;
        },
        std::chrono::seconds(30)));
    // Searches may have continued since the wait ended. That does no harm, as just the run of "0
    // 0" before the first other entry is counted.
    const std::vector<std::string> flags = searches();
    size_t quick = 0;
    while (quick < flags.size() && flags[quick] == "0 0")
        ++quick;
    // 1500 / 250 gives six intervals, and the search at the start of a wait makes seven. The total
    // is 1 + 8 * 7 = 57, spread over about 12 seconds, well within the 30 allowed.
    EXPECT_EQ(quick, 1u + 8u * 7u) << "the probe, then eight quick waits";
}

} // namespace
