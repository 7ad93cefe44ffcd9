// The system-bus client against a private bus and a peer of the test's own.

#include "Engine/KB90Common/DBus/DBusClient.h"
#include "tests/support/PrivateBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;
using qm25ta::BusPeer;

// Each entry under /proc/self/task is a thread of this process, and its comm file holds the
// thread's name. Threads with equal names appear once in the set, so count() gives 0 or 1.
std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            // Fails for "." and for a thread that ended after it was listed, and both are skipped.
            // The entry ".." leads to the comm file of the process, whose name is that of the main
            // thread.
            if (std::getline(comm, name))
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Tests the condition first and then every 5 ms. False means that the time ran out.
template <class Condition> bool WaitFor(Condition condition, int seconds = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Builds a call to the test's own peer. Without a text the message has no arguments at all, which
// is different from an empty string.
DBusMessagePtr PeerCall(const char* member, const char* text = nullptr)
{
    DBusMessagePtr call;
    call.NewMethodCall(BusPeer::kName, BusPeer::kPath, BusPeer::kInterface, member);
    if (text)
        dbus_message_append_args(call.Get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    return call;
}

std::string FirstString(const DBusMessagePtr& reply)
{
    const char* text = nullptr;
    if (!reply || !dbus_message_get_args(reply.Get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        return "<none>";
    // The text belongs to the message, so it is returned as a copy.
    return text;
}

// Records what reaches it; the test waits for a count.
struct Recorder : DBusSignalListener
{
    // Guards seen, which is filled on a thread of the client and read by the test.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> seen;
    bool Signal(DBusMessagePtr& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A message may come without a path, and building a string from null is undefined, hence
        // the dash.
        const char* path = dbus_message_get_path(message.Get());
        // An entry is the path, a space and the member, for example "/a Ping".
        seen.push_back(std::string(path ? path : "-") + " " + dbus_message_get_member(message.Get()));
        arrived.notify_all();
        return true;
    }
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting, so signals that came earlier count too. After
        // five seconds the result is false.
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= count; });
    }
    bool WaitForEntry(const std::string& entry)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5),
                                [&] { return std::find(seen.begin(), seen.end(), entry) != seen.end(); });
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so the caller can walk it while more signals arrive.
        return seen;
    }
};

struct Bus : testing::Test
{
    // Match rules are added without waiting; a round trip through the bus
    // makes sure they are in place.
    void Sync()
    {
        // The bus handles the messages of one connection in order, so an answer to this call means
        // that the match requests sent before it have been processed.
        DBusMessagePtr call = PeerCall("Echo", "sync");
        DBusError error;
        dbus_error_init(&error);
        EXPECT_EQ(FirstString(client->SendWithReplyAndBlock(call, &error, 5000)), "sync");
        dbus_error_free(&error);
    }
    Bus()
    {
        peer = std::make_unique<BusPeer>();
        // Without a bus the client stays null, which is what the ASSERT at the start of the tests
        // looks for.
        if (peer->IsConnected())
            client = LDBusClient::GetInstance();
    }
    ~Bus() override
    {
        // The test's own reference goes first, so that releasing the shared instance can end the
        // client.
        client = RCPtr<LDBusClient>();
        LDBusClient::ReleaseInstance();
    }
    std::unique_ptr<BusPeer> peer;
    RCPtr<LDBusClient> client;
};

TEST_F(Bus, ClientRunsItsTwoThreadsAndEndsThem)
{
    // The fixture's client has to be gone before the capture starts, so that the lines found below
    // come from the client made here.
    LDBusClient::ReleaseInstance();
    client = RCPtr<LDBusClient>();
    testing::internal::CaptureStderr();
    {
        RCPtr<LDBusClient> own = LDBusClient::GetInstance();
        ASSERT_TRUE(own);
        EXPECT_EQ(LDBusClient::GetInstance().Get(), own.Get());
        // Waits because the names appear only once the new threads run.
        EXPECT_TRUE(WaitFor([] {
            const auto names = ThreadNames();
            return names.count("DBusClient") && names.count("DBusNotify");
        }));
        // The shared reference goes here and own goes at the closing brace. The client therefore
        // ends inside the block, before the captured text is read.
        LDBusClient::ReleaseInstance();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DBUS: Run: starting\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DBUS: Run: exiting\n"), std::string::npos) << printed;
    // Checked without waiting: once the last reference is gone, the thread must be gone as well.
    EXPECT_FALSE(ThreadNames().count("DBusClient"));
}

TEST_F(Bus, CallsFromManyThreadsGetTheirOwnReplies)
{
    ASSERT_TRUE(client);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0}, emptied{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Each text is used once, such as "thread 2 call 7", so a reply that went to the
                // wrong caller cannot match.
                const std::string text = "thread " + std::to_string(t) + " call " + std::to_string(i);
                DBusMessagePtr call = PeerCall("Echo", text.c_str());
                DBusError error;
                dbus_error_init(&error);
                DBusMessagePtr reply = client->SendWithReplyAndBlock(call, &error, 5000);
                wrong += FirstString(reply) != text;
                // The message passes to the client's thread along with the request, which leaves
                // the caller's pointer empty. Four threads with 25 calls each make the 100
                // expected below.
                emptied += !call;
                dbus_error_free(&error);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(emptied, 100) << "a forwarded request is handed over";
}

TEST_F(Bus, FailedCallsGiveAnEmptyResultAndTheError)
{
    ASSERT_TRUE(client);
    // Each row has its own time-out. The peer does not answer Silent, so that row has to wait its
    // time out and is kept to 300 ms; for the other two, 5000 ms is only an upper limit.
    struct Case
    {
        const char* name;
        const char* member;
        int timeoutMs;
        const char* errorName;
    } cases[] = {
        {"error reply", "Fail", 5000, "org.qm25.Error.Failed"},
        {"no reply within the time-out", "Silent", 300, DBUS_ERROR_NO_REPLY},
        {"unknown method", "Nope", 5000, DBUS_ERROR_UNKNOWN_METHOD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBusMessagePtr call = PeerCall(c.member);
        DBusError error;
        dbus_error_init(&error);
        EXPECT_FALSE(client->SendWithReplyAndBlock(call, &error, c.timeoutMs));
        ASSERT_TRUE(dbus_error_is_set(&error));
        EXPECT_STREQ(error.name, c.errorName);
        // Only this text is the peer's own; for the other rows the test checks the error name
        // alone.
        if (std::string(c.member) == "Fail") {
            EXPECT_STREQ(error.message, "it failed");
        }
        dbus_error_free(&error);
    }
    // An empty request cannot be sent. It must come back as an error like the others, so that
    // callers need only one check.
    DBusMessagePtr empty;
    DBusError error;
    dbus_error_init(&error);
    EXPECT_FALSE(client->SendWithReplyAndBlock(empty, &error, 1000));
    EXPECT_STREQ(error.name, "out of memory");
    EXPECT_STREQ(error.message, "no memory");
    dbus_error_free(&error);
}

TEST_F(Bus, SignalsReachTheEarliestMatchingSubscriptionOnly)
{
    ASSERT_TRUE(client);
    // Registered from narrow to wide, with null matching anything. "/a Ping" fits all three and
    // goes to exact; "/b Ping" and "/a Other" fit the last two and go to anyPath; "/a Done" is
    // left for catchAll.
    Recorder exact, anyPath, catchAll;
    client->AddSignalFilter("/a", "org.qm25.S", "Ping", &exact);
    client->AddSignalFilter(nullptr, "org.qm25.S", nullptr, &anyPath);
    client->AddSignalFilter(nullptr, nullptr, nullptr, &catchAll);
    // A match-rule handler still sees every signal.
    std::atomic<int> filtered{0};
    const std::string rule = "type='signal',interface='org.qm25.S'";
    ASSERT_TRUE(client->AddFilter(rule, [&](DBusMessagePtr& message) {
        // The handler is also offered messages that its rule does not describe, so it checks the
        // interface itself.
        if (dbus_message_has_interface(message.Get(), "org.qm25.S"))
            ++filtered;
        // Leaves the message to the handlers after this one; reporting it as handled would keep it
        // from the subscriptions.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }));
    Sync();
    peer->EmitSignal("/a", "org.qm25.S", "Ping");
    peer->EmitSignal("/b", "org.qm25.S", "Ping");
    peer->EmitSignal("/a", "org.qm25.S", "Other");
    peer->EmitSignal("/a", "org.qm25.Done", "Done");
    // Signals are delivered in order: once the last one is in, so are all.
    ASSERT_TRUE(catchAll.WaitForEntry("/a Done"));
    EXPECT_EQ(exact.Seen(), std::vector<std::string>{"/a Ping"});
    EXPECT_EQ(anyPath.Seen(), (std::vector<std::string>{"/b Ping", "/a Other"}));
    // The bus sends signals of its own, and these reach the catch-all too. The rfind at position 0
    // tests whether the entry starts with that path.
    for (const std::string& entry : catchAll.Seen())
        EXPECT_TRUE(entry == "/a Done" || entry.rfind("/org/freedesktop/DBus ", 0) == 0) << entry;
    // Of the four signals sent, three are on org.qm25.S; Done is on another interface.
    EXPECT_TRUE(WaitFor([&] { return filtered == 3; }));

    // One of two identical subscriptions removed: the other still receives
    // (the catch-all, registered earlier, would take it first).
    client->RemoveSignalFilter(nullptr, nullptr, nullptr, &catchAll);
    Recorder twice;
    client->AddSignalFilter("/t", "org.qm25.T", "Tick", &twice);
    client->AddSignalFilter("/t", "org.qm25.T", "Tick", &twice);
    // Removes one registration, not all that are equal: two minus one leaves the one that must
    // receive the next signal.
    client->RemoveSignalFilter("/t", "org.qm25.T", "Tick", &twice);
    client->RemoveSignalFilter("/t", "org.qm25.T", "Tick", &exact); // registered nothing: no change
    Sync();
    peer->EmitSignal("/t", "org.qm25.T", "Tick");
    EXPECT_TRUE(twice.WaitForCount(1));
    client->RemoveSignalFilter("/t", "org.qm25.T", "Tick", &twice);
    client->RemoveFilter(rule);
    // Removing a rule that was not added must do no harm.
    client->RemoveFilter("type='signal',member='NeverAdded'");
    // The client was given plain pointers to the recorders, which are locals of this test, while
    // the client lives on until the fixture is destroyed. They must be unregistered before the
    // test returns.
    client->RemoveSignalFilter("/a", "org.qm25.S", "Ping", &exact);
    client->RemoveSignalFilter(nullptr, "org.qm25.S", nullptr, &anyPath);
}

TEST_F(Bus, RemovalWaitsForADeliveryUnderWay)
{
    ASSERT_TRUE(client);
    // Blocks in its delivery until released; removes itself on its second.
    struct Held : DBusSignalListener
    {
        LDBusClient* client = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false, removedInside = false;
        int deliveries = 0;
        bool Signal(DBusMessagePtr&) override
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (++deliveries == 2) {
                // The listener's own mutex is not held during the call into the client, and is
                // taken again to set the flag.
                lock.unlock();
                client->RemoveSignalFilter("/held", nullptr, nullptr, this); // on the signal thread: no wait
                lock.lock();
                removedInside = true;
                changed.notify_all();
                return true;
            }
            // Tells the test that the delivery has begun. The wait below gives up the mutex, which
            // lets the test take it to check and to release.
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            return true;
        }
    } held;
    held.client = client.Get();
    // Registered twice because one registration is removed by another thread and the other from
    // within its own delivery.
    client->AddSignalFilter("/held", nullptr, nullptr, &held);
    client->AddSignalFilter("/held", nullptr, nullptr, &held);
    Sync();
    peer->EmitSignal("/held", "org.qm25.H", "Go");
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(5), [&] { return held.entered; }));
    }
    std::atomic<bool> removed{false};
    // The removal has to run on its own thread. On the test's thread it would wait for a delivery
    // that only the test can release.
    std::thread remover([&] {
        client->RemoveSignalFilter("/held", nullptr, nullptr, &held);
        removed = true;
    });
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        // Nothing notifies when removed changes, so this normally lasts the full 200 ms and then
        // tests the flag once more.
        EXPECT_FALSE(held.changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return removed.load();
        })) << "the removal returned while the delivery ran";
        // Set under the mutex, so the delivery cannot miss it between testing the flag and going
        // to sleep.
        held.released = true;
        held.changed.notify_all();
    }
    // Returns only when the removal has, which in turn needed the delivery to end.
    remover.join();
    EXPECT_TRUE(removed);
    // The second subscription: removed from inside its own delivery.
    peer->EmitSignal("/held", "org.qm25.H", "Again");
    std::unique_lock<std::mutex> lock(held.mutex);
    EXPECT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(5), [&] { return held.removedInside; }));
}

// Needs neither a bus nor the fixture: the rule text is built from the filter's fields alone. A
// field left empty adds no clause, so an entirely empty filter still gives "type='signal'".
TEST(BusRules, MatchRuleTexts)
{
    struct Case
    {
        LDBusClient::SignalFilter filter;
        const char* rule;
    } cases[] = {
        {{nullptr, "/org/bluez/hci0", "org.freedesktop.DBus.Properties", "PropertiesChanged"},
         "type='signal',path='/org/bluez/hci0',interface='org.freedesktop.DBus.Properties',member='"
         "PropertiesChanged'"},
        {{nullptr, "", "", ""}, "type='signal'"},
        {{nullptr, "", "org.x", ""}, "type='signal',interface='org.x'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.Rule(), c.rule);
}

TEST_F(Bus, CallFromAFilterHandlerIsDirect)
{
    ASSERT_TRUE(client);
    // Guards the two strings, which the handler writes on the client's thread and the test polls.
    std::mutex mutex;
    std::string thread, reply;
    const std::string rule = "type='signal',interface='org.qm25.Trigger'";
    ASSERT_TRUE(client->AddFilter(rule, [&](DBusMessagePtr& message) {
        if (!dbus_message_has_interface(message.Get(), "org.qm25.Trigger"))
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        // Linux limits a thread name to 16 bytes with its terminator, so 32 are enough.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        DBusMessagePtr call = PeerCall("Echo", "direct");
        DBusError error;
        dbus_error_init(&error);
        // The handler already runs on the client's thread. Handing the request to that thread and
        // waiting for it would never end, so the call must be made directly.
        DBusMessagePtr answer = client->SendWithReplyAndBlock(call, &error, 5000);
        dbus_error_free(&error);
        // Taken only after the call has returned. Both strings are set under one lock, so a test
        // that sees the reply also sees the thread's name.
        std::lock_guard<std::mutex> lock(mutex);
        thread = name;
        reply = FirstString(answer);
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }));
    EXPECT_TRUE(client->AddFilter(rule, [](DBusMessagePtr&) { return DBUS_HANDLER_RESULT_NOT_YET_HANDLED; }))
        << "a second handler of the rule installs nothing more";
    Sync();
    peer->EmitSignal("/", "org.qm25.Trigger", "Go");
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !reply.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(thread, "DBusClient");
    EXPECT_EQ(reply, "direct");
    // The handler refers to this test's locals, so it is removed before they go out of scope.
    client->RemoveFilter(rule);
}

TEST_F(Bus, ExportedMethodsAnswerPeers)
{
    ASSERT_TRUE(client);
    DBusInterface* interface = client->RegisterInterface("/exported", "org.qm25.Exported");
    // Registering the same path and interface again gives the existing object, not a second one.
    EXPECT_EQ(client->RegisterInterface("/exported", "org.qm25.Exported"), interface);
    // A plain pointer, because a counted one inside a handler stored by the client would keep that
    // client alive.
    LDBusClient* self = client.Get();
    interface->AddMethod("Hello", [self](DBusMessagePtr& call) {
        DBusMessagePtr reply = DBusMessagePtr::Adopt(dbus_message_new_method_return(call.Get()));
        const char* text = "hi";
        dbus_message_append_args(reply.Get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        self->Send(reply);
    });
    // A second handler under the same name must be ignored. If it were called, the failure would
    // be recorded there.
    interface->AddMethod("Hello", [](DBusMessagePtr&) { ADD_FAILURE() << "the first handler stays"; });
    // The client is addressed by the unique name the bus gave its connection.
    const std::string me = dbus_bus_get_unique_name(client->GetConnection());
    EXPECT_EQ(peer->Call(me.c_str(), "/exported", "org.qm25.Exported", "Hello"), "hi");
    // Call() gives the reply's text, or the error's name when the call fails, so one comparison
    // covers both outcomes.
    EXPECT_EQ(peer->Call(me.c_str(), "/exported", "org.qm25.Exported", "Nope"), DBUS_ERROR_UNKNOWN_METHOD);
    // Keeps the path exported after the first interface is gone, so the error below concerns the
    // interface and not a missing object.
    client->RegisterInterface("/exported", "org.qm25.Second");
    EXPECT_TRUE(client->UnregisterInterface("/exported", "org.qm25.Exported"));
    EXPECT_EQ(peer->Call(me.c_str(), "/exported", "org.qm25.Exported", "Hello"), DBUS_ERROR_UNKNOWN_METHOD);
    EXPECT_TRUE(client->UnregisterInterface("/exported", "org.qm25.Second"));
}

TEST_F(Bus, GoingAwayWithCallsWaitingAnswersTheirCallers)
{
    ASSERT_TRUE(client);
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&, c = client.Get()] {
            // The peer does not answer, and the time-out of 60 seconds is far longer than the
            // test. Only the client's end can bring these calls back.
            DBusMessagePtr call = PeerCall("Silent");
            DBusError error;
            dbus_error_init(&error);
            c->SendWithReplyAndBlock(call, &error, 60000);
            // Adds 1 for each call that came back with an error, which every one of the three must
            // do.
            answered += dbus_error_is_set(&error);
            dbus_error_free(&error);
        });
    // Once the peer holds all three calls, the client goes.
    EXPECT_TRUE(WaitFor([&] { return peer->GetSilentCalls() == 3; }));
    // The callers hold plain pointers, so they do not keep the client alive; it ends while all
    // three still wait inside it.
    client = RCPtr<LDBusClient>();
    LDBusClient::ReleaseInstance();
    for (std::thread& caller : callers)
        caller.join();
    // Read after the joins, so the count is final.
    EXPECT_EQ(answered, 3);
}

} // namespace
