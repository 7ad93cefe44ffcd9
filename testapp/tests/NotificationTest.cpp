#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Notification/NotificationHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// Records what it receives as "<tag>:<name>", then runs an optional action.
struct Client : LNotificationClient
{
    Client(std::string tag, std::vector<std::string>* log) : tag(std::move(tag)), log(log) {}
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& n) override
    {
        if (log)
            log->push_back(tag + ":" + n->GetName());
        ++received;
        if (action)
            action(source, n);
    }
    std::string tag;
    std::vector<std::string>* log;
    std::atomic<int> received{0};
    std::function<void(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)> action;
};

struct Payload : LRefCountedObject
{
    explicit Payload(bool* released) : released(released) {}
    ~Payload() override { *released = true; }
    bool* released;
};

RCPtr<LNotificationDistributor> NewDistributor()
{
    return RCPtr<LNotificationDistributor>(new LNotificationDistributor);
}

TEST(NotificationNames, InternedByAddress)
{
    char first[] = "NID_IDLE";
    std::string second = "NID_IDLE";
    const char* a = InternNotificationName(first);
    EXPECT_EQ(a, InternNotificationName(second.c_str()));
    EXPECT_EQ(InternNotificationName(a), a);

    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(InternNotificationName(""), nullptr);
    EXPECT_EQ(InternNotificationName(nullptr), nullptr);
    EXPECT_TRUE(assertions.Has("Notification/Notification.h", 75));
    EXPECT_TRUE(LNotification::Create("").IsNull());

    const Receivable low(reinterpret_cast<LNotificationDistributor*>(0x1000), "NID_MOUSE_UP");
    const Receivable high(reinterpret_cast<LNotificationDistributor*>(0x2000), "NID_IDLE");
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
}

TEST(NotificationPool, ReleasedNotificationsAreReused)
{
    LNotification::SetPoolingEnabled(true);
    bool released = false;
    LNotification* first = nullptr;
    {
        RCPtr<LNotification> n =
            LNotification::Create("NID_UPDATE_UI", RCPtr<LRefCountedObject>(new Payload(&released)));
        first = n.Get();
    }
    EXPECT_TRUE(released) << "the payload goes at the release, also into the pool";
    const int32_t pooled = LNotification::GetPoolSize();
    EXPECT_TRUE(LNotification::Create(nullptr).IsNull());
    EXPECT_EQ(LNotification::GetPoolSize(), pooled) << "a refused name keeps the pool";
    RCPtr<LNotification> again = LNotification::Create("NID_SET_STATUS_TEXT");
    EXPECT_EQ(again.Get(), first);
    EXPECT_STREQ(again->GetName(), "NID_SET_STATUS_TEXT");
    EXPECT_TRUE(again->GetPayload().IsNull());
    EXPECT_EQ(std::string(again->GetNameString().GetCString()), "NID_SET_STATUS_TEXT");
    again = nullptr;

    std::vector<RCPtr<LNotification>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(LNotification::Create("NID_IDLE"));
    five.clear();
    EXPECT_GE(LNotification::GetPoolSize(), 5);
    LNotification::SetPoolingEnabled(false);
    EXPECT_EQ(LNotification::GetPoolSize(), 0);
}

TEST(Distributor, DeliversLatestSubscriberFirst)
{
    std::vector<std::string> log;
    RCPtr<LNotificationDistributor> d = NewDistributor();
    RCPtr<Client> a(new Client("A", &log)), b(new Client("B", &log)), c(new Client("C", &log));
    for (Client* client : {a.Get(), b.Get(), c.Get()})
        ASSERT_NE(client->Subscribe(d, "NID_VALUE_CHANGE"), nullptr);
    EXPECT_EQ(d->Post(LNotification::Create("NID_VALUE_CHANGE")), QF_S_OK);
    EXPECT_EQ(log,
              (std::vector<std::string>{"C:NID_VALUE_CHANGE", "B:NID_VALUE_CHANGE", "A:NID_VALUE_CHANGE"}));
    EXPECT_EQ(d->Post(LNotification::Create("NID_MOUSE_UP")), 1) << "nobody subscribed";
    EXPECT_EQ(d->Post(nullptr), QF_E_INVALIDARG);
}

TEST(Distributor, SubscriptionChangesDuringDelivery)
{
    struct Case
    {
        const char* what;
        std::function<void(Client&, Client&, Client&, const RCPtr<LNotificationDistributor>&)> setUp;
        std::vector<std::string> expected;
    } cases[] = {
        {"B unsubscribes itself",
         [](Client&, Client& b, Client&, const RCPtr<LNotificationDistributor>&) {
             b.action = [&b](const RCPtr<LNotificationDistributor>& s, const ConstRCPtr<LNotification>& n) {
                 b.Unsubscribe(s, n->GetName());
             };
         },
         {"C", "B", "A"}},
        {"C unsubscribes A",
         [](Client& a, Client&, Client& c, const RCPtr<LNotificationDistributor>&) {
             c.action = [&a](const RCPtr<LNotificationDistributor>& s, const ConstRCPtr<LNotification>& n) {
                 a.Unsubscribe(s, n->GetName());
             };
         },
         {"C", "B"}},
        {"C subscribes D",
         [](Client&, Client&, Client&, const RCPtr<LNotificationDistributor>&) {},
         {"C", "B", "A"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> log;
        RCPtr<LNotificationDistributor> d = NewDistributor();
        RCPtr<Client> a(new Client("A", &log)), b(new Client("B", &log)), c(new Client("C", &log));
        RCPtr<Client> late(new Client("D", &log));
        for (Client* client : {a.Get(), b.Get(), c.Get()})
            client->Subscribe(d, "NID_VALUE_CHANGE");
        k.setUp(*a, *b, *c, d);
        if (std::string(k.what) == "C subscribes D")
            c->action = [&late](const RCPtr<LNotificationDistributor>& s,
                                const ConstRCPtr<LNotification>& n) { late->Subscribe(s, n->GetName()); };
        d->Post(LNotification::Create("NID_VALUE_CHANGE"));
        std::vector<std::string> tags;
        for (const std::string& entry : log)
            tags.push_back(entry.substr(0, 1));
        EXPECT_EQ(tags, k.expected);
        for (Client* client : {a.Get(), b.Get(), c.Get(), late.Get()})
            client->UnsubscribeAll();
    }
}

TEST(Distributor, RegistrationBookkeeping)
{
    RCPtr<LNotificationDistributor> d = NewDistributor(), e = NewDistributor();
    RCPtr<Client> client(new Client("A", nullptr));
    EXPECT_EQ(client->Unsubscribe(RCPtr<LNotificationDistributor>(), nullptr), 1)
        << "no registrations at all";

    const int32_t before = d->GetRefCount();
    client->Subscribe(d, "NID_LEFT_CLICK", 0);
    EXPECT_NE(client->Subscribe(d, "NID_LEFT_CLICK", 4), nullptr);
    EXPECT_EQ(client->GetRegistrationCount(), 1);
    uint32_t flags = 0;
    EXPECT_EQ(d->GetClientFlags(RCPtr<LNotificationReceiver>(client.Get()), "NID_LEFT_CLICK", flags),
              QF_S_OK);
    EXPECT_EQ(flags, 4u);
    EXPECT_TRUE(LNotificationDistributor::IsActive(d.Get()));

    EXPECT_EQ(client->Unsubscribe(d, "NID_LEFT_CLICK"), QF_S_OK);
    EXPECT_FALSE(LNotificationDistributor::IsActive(d.Get()));
    EXPECT_EQ(d->GetRefCount(), before);
    EXPECT_EQ(d->GetContainedRefCount(), 0);

    client->Subscribe(d, "NID_LEFT_CLICK");
    client->Subscribe(d, "NID_RIGHT_CLICK");
    client->Subscribe(e, "NID_LEFT_CLICK");
    EXPECT_EQ(client->UnsubscribeAll(), 3);
    EXPECT_EQ(client->GetContainedRefCount(), 0);
    EXPECT_EQ(client->GetRefCount(), 1);
    EXPECT_EQ(d->GetRefCount(), before);
}

TEST(Distributor, ClientDroppedByItsOwnerUnsubscribesEverywhere)
{
    RCPtr<LNotificationDistributor> d = NewDistributor();
    const int32_t before = d->GetRefCount();
    bool gone = false;
    struct Watched : Client
    {
        explicit Watched(bool* gone) : Client("W", nullptr), gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    {
        RCPtr<Watched> client(new Watched(&gone));
        client->Subscribe(d, "NID_IDLE");
        client->Subscribe(d, "NID_UPDATE_UI");
    }
    EXPECT_TRUE(gone) << "registrations are contained references";
    EXPECT_EQ(d->GetRefCount(), before);
    EXPECT_EQ(d->GetRegistrationCount(), 0);
}

TEST(Distributor, ConcurrentDeliveriesOfOneNameReachEveryoneOnce)
{
    RCPtr<LNotificationDistributor> d = NewDistributor();
    std::vector<RCPtr<Client>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back(new Client("c", nullptr));
        clients.back()->Subscribe(d, "NID_MIDI_DATA_CAPTURED");
    }
    auto post = [&] {
        for (int i = 0; i < 2000; ++i)
            d->Post(LNotification::Create("NID_MIDI_DATA_CAPTURED"));
    };
    std::thread t1(post), t2(post);
    t1.join();
    t2.join();
    for (const auto& client : clients) {
        EXPECT_EQ(client->received.load(), 4000);
        client->UnsubscribeAll();
    }
}

struct HandlerOwner : LNotificationClient
{
    HandlerOwner() : handler(new LNotificationHandler<HandlerOwner>(this)) {}
    NotificationHandlerResultCode First(const RCPtr<LNotificationDistributor>&,
                                        const ConstRCPtr<LNotification>&)
    {
        calls.push_back("first");
        return 0;
    }
    NotificationHandlerResultCode Second(const RCPtr<LNotificationDistributor>&,
                                         const ConstRCPtr<LNotification>&)
    {
        calls.push_back("second");
        return 0;
    }
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& s,
                             const ConstRCPtr<LNotification>& n) override
    {
        handler->Handle(s, n);
    }
    RCPtr<LNotificationHandler<HandlerOwner>> handler;
    std::vector<std::string> calls;
};

TEST(NotificationHandler, FirstMethodForAKeyStays)
{
    RCPtr<LNotificationDistributor> d = NewDistributor();
    RCPtr<HandlerOwner> owner(new HandlerOwner);
    EXPECT_EQ(owner->handler->Subscribe(&HandlerOwner::First, d, "NID_ITEM_ACTIVATED"), QF_S_OK);
    EXPECT_EQ(owner->handler->Subscribe(&HandlerOwner::Second, d, "NID_ITEM_ACTIVATED"), QF_S_OK);
    EXPECT_EQ(owner->handler->Subscribe(&HandlerOwner::Second, RCPtr<LNotificationDistributor>(), "NID_IDLE"),
              QF_E_INVALIDARG);
    d->Post(LNotification::Create("NID_ITEM_ACTIVATED"));
    EXPECT_EQ(owner->calls, std::vector<std::string>{"first"});
    EXPECT_EQ(owner->handler->Unsubscribe(d, "NID_ITEM_ACTIVATED"), QF_S_OK);
    EXPECT_EQ(owner->GetRegistrationCount(), 0);
    EXPECT_EQ(owner->handler->Unsubscribe(d, "NID_ITEM_ACTIVATED"), QF_E_FAIL);
}

TEST(NotificationQueue, RingGrowsOneSlotPerFullPushAndKeepsOrder)
{
    std::vector<std::string> log;
    RCPtr<LNotificationCenter> centre = GetNotificationCenter(String("queue-order"));
    RCPtr<Client> client(new Client("A", &log));
    for (const char* name : {"NID_IDLE", "NID_MOUSE_DOWN", "NID_MOUSE_MOVE", "NID_MOUSE_UP"})
        client->Subscribe(RCPtr<LNotificationDistributor>(centre.Get()), name);

    EXPECT_EQ(centre->Post("NID_MOUSE_DOWN", nullptr), QF_S_OK);
    EXPECT_EQ(centre->GetRingCapacity(), 2);
    centre->Post("NID_MOUSE_MOVE", nullptr);
    centre->Post("NID_MOUSE_UP", nullptr);
    EXPECT_EQ(centre->GetRingCapacity(), 4);
    EXPECT_FALSE(centre->ProcessNotifications(true));
    EXPECT_EQ(log, (std::vector<std::string>{"A:NID_MOUSE_DOWN", "A:NID_MOUSE_MOVE", "A:NID_MOUSE_UP",
                                             "A:NID_IDLE"}));

    // Head no longer at 0: growth inserts at the head and keeps the order.
    log.clear();
    for (const char* name :
         {"NID_MOUSE_DOWN", "NID_MOUSE_MOVE", "NID_MOUSE_UP", "NID_MOUSE_DOWN", "NID_MOUSE_MOVE"})
        centre->Post(name, nullptr);
    EXPECT_EQ(centre->GetRingCapacity(), 6);
    EXPECT_FALSE(centre->ProcessNotifications(false));
    EXPECT_EQ(log, (std::vector<std::string>{"A:NID_MOUSE_DOWN", "A:NID_MOUSE_MOVE", "A:NID_MOUSE_UP",
                                             "A:NID_MOUSE_DOWN", "A:NID_MOUSE_MOVE"}));
    log.clear();
    EXPECT_FALSE(centre->ProcessNotifications(false));
    EXPECT_TRUE(log.empty()) << "no idle without the idle flag";
    client->UnsubscribeAll();
}

TEST(NotificationQueue, PostingRules)
{
    RCPtr<LNotificationQueue> unopened(new LNotificationQueue);
    RCPtr<LNotification> n = LNotification::Create("NID_UPDATE_UI");
    EXPECT_EQ(unopened->Post(n), QF_E_FAIL);
    EXPECT_FALSE(n->IsPosted());
    unopened->Close();
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(unopened->Open(NewDistributor()), QF_E_FAIL) << "a closed queue stays closed";

    RCPtr<LNotificationCenter> centre = GetNotificationCenter(String("posting-rules"));
    EXPECT_EQ(LNotificationCenter::PostNotification(n, centre), QF_S_OK);
    EXPECT_TRUE(n->IsPosted());
    EXPECT_EQ(n->SetPayload(nullptr), QF_E_FAIL) << "frozen while queued";
    EXPECT_EQ(n->SetName("NID_IDLE"), QF_E_FAIL);
    EXPECT_EQ(LNotificationCenter::PostNotification(n, centre), QF_E_INVALIDARG);
    EXPECT_EQ(LNotificationCenter::PostNotification(n, RCPtr<LNotificationCenter>()), QF_E_INVALIDARG);
    centre->ProcessNotifications(false);
    EXPECT_FALSE(n->IsPosted());
}

TEST(NotificationQueue, LatestOnlyAndPostsDuringDrain)
{
    std::vector<std::string> log;
    RCPtr<LNotificationCenter> centre = GetNotificationCenter(String("latest-only"));
    RCPtr<LNotificationDistributor> asDistributor(centre.Get());
    RCPtr<Client> normal(new Client("N", &log)), latest(new Client("L", &log));
    normal->Subscribe(asDistributor, "NID_VALUE_CHANGE");
    latest->Subscribe(asDistributor, "NID_VALUE_CHANGE", kNotificationLatestOnly);
    normal->Subscribe(asDistributor, "NID_UPDATE_UI");

    RCPtr<LNotification> first = LNotification::Create("NID_VALUE_CHANGE");
    RCPtr<LNotification> second = LNotification::Create("NID_VALUE_CHANGE");
    centre->LNotificationQueue::Post(first);
    centre->LNotificationQueue::Post(second);
    normal->action = [&](const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>& n) {
        if (std::string(n->GetName()) == "NID_VALUE_CHANGE" && n.Get() == second.Get())
            centre->Post("NID_UPDATE_UI", nullptr); // waits for the next drain
    };
    EXPECT_TRUE(centre->ProcessNotifications(false));
    EXPECT_EQ(log,
              (std::vector<std::string>{"N:NID_VALUE_CHANGE", "L:NID_VALUE_CHANGE", "N:NID_VALUE_CHANGE"}));
    log.clear();
    EXPECT_FALSE(centre->ProcessNotifications(false));
    EXPECT_EQ(log, std::vector<std::string>{"N:NID_UPDATE_UI"});

    log.clear();
    centre->Post(LNotification::Create("NID_VALUE_CHANGE"));
    EXPECT_EQ(log, std::vector<std::string>{"N:NID_VALUE_CHANGE"})
        << "direct posts never reach latest-only clients";
    normal->UnsubscribeAll();
    latest->UnsubscribeAll();
}

TEST(NotificationQueue, ThrowingReceiverDoesNotStopTheQueue)
{
    RCPtr<LNotificationCenter> centre = GetNotificationCenter(String("throwing"));
    RCPtr<Client> client(new Client("A", nullptr));
    client->Subscribe(RCPtr<LNotificationDistributor>(centre.Get()), "NID_TEST_STARTED");
    client->action = [](const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&) {
        throw std::runtime_error("receiver fault");
    };
    RCPtr<LNotification> n = LNotification::Create("NID_TEST_STARTED");
    centre->LNotificationQueue::Post(n);
    EXPECT_THROW(centre->ProcessNotifications(false), std::runtime_error);
    EXPECT_FALSE(n->IsPosted());
    client->action = nullptr;
    centre->Post("NID_TEST_STARTED", nullptr);
    EXPECT_FALSE(centre->ProcessNotifications(false));
    EXPECT_EQ(client->received.load(), 2);
    client->UnsubscribeAll();
}

TEST(NotificationCenter, ManagerLookupsAndTeardown)
{
    RCPtr<LNotificationCenterManager>& manager = LNotificationCenterManager::GetInstance();
    EXPECT_EQ(GetDefaultNotificationCenter().Get(), GetNotificationCenter(String("application")).Get());
    const int32_t centres = manager->GetCenterCount();
    EXPECT_TRUE(FindNotificationCenter(String("never-made")).IsNull());
    EXPECT_EQ(manager->GetCenterCount(), centres);
    qm25ta::AssertionRecorder assertions;
    EXPECT_TRUE(GetNotificationCenter(String()).IsNull());
    EXPECT_TRUE(assertions.Has("NotificationCenter.cpp", 153));

    std::vector<std::string> log;
    RCPtr<LNotificationCenter> centre = GetNotificationCenter(String("teardown"));
    RCPtr<Client> client(new Client("A", &log));
    EXPECT_NE(client->Subscribe(String("teardown"), "NID_IDLE"), nullptr);
    EXPECT_FALSE(ProcessAllNotificationCenters(true));
    EXPECT_EQ(log, std::vector<std::string>{"A:NID_IDLE"});

    // Releasing the manager releases every centre; each unsubscribes its clients.
    centre = nullptr;
    manager = nullptr;
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    EXPECT_EQ(client->GetRefCount(), 1);
    EXPECT_EQ(client->GetContainedRefCount(), 0);
    EXPECT_FALSE(assertions.Has("RefCountedObject.h", 190));
    EXPECT_TRUE(FindNotificationCenter(String("teardown")).IsNull()) << "a new manager starts empty";
}

// The process-wide names reach the very objects the notification system uses.
TEST(NotificationStatics, TheNamedObjectsAreTheOnesInUse)
{
    LNotification::SetPoolingEnabled(true);
    EXPECT_TRUE(gNotificationPoolingEnabled);
    LNotification* pooled = LNotification::Create("NID_IDLE").Get(); // released at once: pooled
    {
        MutexLock lock(gNotificationPoolMutex);
        ASSERT_GT(gNotificationPool.GetCount(), 0);
        EXPECT_EQ(gNotificationPool.GetData()[gNotificationPool.GetCount() - 1].Get(), pooled);
    }
    LNotification::SetPoolingEnabled(false);
    EXPECT_FALSE(gNotificationPoolingEnabled);
    EXPECT_EQ(gNotificationPool.GetCount(), 0);

    RCPtr<LNotificationDistributor> d = NewDistributor();
    RCPtr<Client> client(new Client("A", nullptr));
    client->Subscribe(d, "NID_LEFT_CLICK");
    {
        MutexLock lock(gDistributorsWithClientsMutex);
        EXPECT_GE(gDistributorsWithClients.IndexOf(d.Get()), 0);
    }
    client->UnsubscribeAll();
    LNotificationDistributor* const gone = d.Get();
    d = nullptr; // the registry held the last other reference
    MutexLock lock(gDistributorsWithClientsMutex);
    EXPECT_LT(gDistributorsWithClients.IndexOf(gone), 0);
}

TEST(NotificationStatics, TheManagerIsNullUntilFirstAskedFor)
{
    gNotificationCenterManager = nullptr; // as the framework application's destructor leaves it
    EXPECT_TRUE(gNotificationCenterManager.IsNull());
    RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter();
    ASSERT_TRUE(gNotificationCenterManager);
    EXPECT_EQ(gNotificationCenterManager.Get(), LNotificationCenterManager::GetInstance().Get());
    EXPECT_EQ(gNotificationCenterManager->Find(String("application")).Get(), centre.Get());
}

} // namespace
