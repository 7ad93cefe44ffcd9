/*
 * Runs a BroadcastController against peers joined over loopback connections and checks both
 * directions. Outgoing texts are written to the "/Client/Broadcast/Send" property or given to
 * sendBroadcast(), and are read back at the far end of each peer's service. Incoming packets are
 * written at that far end and must reach the listeners registered by name, in order, with bad ones
 * dropped. One test calls deliver() from a thread of its own to see how a busy listener, other
 * calls and removeListener() get along. Hosts are followed with a delay, so tests wait on hosts()
 * before they send.
 */
#include "network/controllers/BroadcastController.h"

#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"
#include "network/exchange/Service.h"
#include "network/tests/ExchangeTestSupport.h"
#include "translators/MappingTranslators.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using veyNetworkExchange::Host;
using veyNetworkExchange::Service;

namespace {

const QUuid kOwnId = QUuid::fromString(QStringLiteral("{0b7e2c1a-5f3d-4e61-8d2b-93c4a1f0e722}"));

// A peer joined over a loopback connection on its "Broadcast" service; the test speaks for it.
struct Peer
{
    // Builds both views of one connection: `host` is the peer as this player sees it and goes to
    // the controller, `remote` is this player as the peer sees it. Both name the same service, so
    // what one end writes the other can read. With offersBroadcast false the connection is just as
    // real but carries another service.
    explicit Peer(const QUuid& id, bool offersBroadcast = true)
    {
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(pair.client && pair.server);
        host = vey::makeRefcounted<Host>(id, kOwnId);
        remote = vey::makeRefcounted<Host>(kOwnId, id);
        const QString name = offersBroadcast ? QStringLiteral("Broadcast") : QStringLiteral("BeatInfo");
        host->getOrCreateService(name, 0, nullptr)->addStream(pair.client);
        host->setConnected(true);
        service = remote->getOrCreateService(name, 0, nullptr);
        service->addStream(pair.server);
    }
    // The next packet this player sent, or empty when none came in time.
    QByteArray received()
    {
        // The wait is bounded, so a missing packet shows up as an empty array in the caller's
        // comparison and does not hang the test.
        if (!qm25test::waitUntil([&] { return service->packetsAvailable(); }))
            return {};
        return service->readPacket();
    }

    vey::refptr<Host> host;
    vey::refptr<Host> remote;
    vey::refptr<Service> service;
};

class Broadcasts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerMappingTranslators();
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        // The controller hangs below `client` in the state tree, which is where the path
        // "/Client/Broadcast/Send" used by send() comes from.
        controller = vey::makeRefcounted<BroadcastController>(network, client.get());
    }
    void TearDown() override
    {
        // Detached and released while `client`, the parent node it was given as a plain pointer,
        // is still held by the fixture.
        controller->detach(true);
        controller.reset();
    }
    // A peer that offers broadcasts, once the controller follows it.
    std::unique_ptr<Peer> followedPeer()
    {
        auto peer = std::make_unique<Peer>(QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}")));
        network->addHost(peer->host);
        // The host is followed some time after addHost() returns; a packet written or a broadcast
        // sent before that could be missed.
        EXPECT_TRUE(qm25test::waitUntil([&] { return controller->hosts().contains(peer->host); }));
        return peer;
    }
    void send(const QString& text)
    {
        // Goes the way the app does, through the property. The tests look for the logged warning
        // straight after this call, so the text has to be handled within setState().
        map->findProperty(QByteArray("/Client/Broadcast/Send"))->setState(StateValue::makeString(text));
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<exchangetest::FakeNetwork> network = vey::makeRefcounted<exchangetest::FakeNetwork>();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<BroadcastController> controller;
};

} // namespace

TEST_F(Broadcasts, SendToEveryPeerThatOffersTheService)
{
    Peer first(QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}")));
    Peer second(QUuid::fromString(QStringLiteral("{2b4e28ba-2fa1-11d2-883f-0016d3cca427}")));
    Peer without(QUuid::fromString(QStringLiteral("{3b4e28ba-2fa1-11d2-883f-0016d3cca427}")), false);
    network->addHost(first.host);
    network->addHost(second.host);
    network->addHost(without.host);
    // Two of the three hosts: the one with another service is left out.
    ASSERT_TRUE(qm25test::waitUntil([&] { return controller->hosts().size() == 2; }));
    // A peer that offers no broadcasts is not even followed; given directly, it gets nothing.
    controller->onHostAdded(without.host);

    struct Case
    {
        const char* text;
        const char* sent;    // what each peer receives; nullptr: nothing
        const char* warning; // logged instead
    } const cases[] = {
        {R"({"a": {"x": "y"}})", R"({"a":{"x":"y"}})", nullptr},
        {R"({"engine.list.added": 5})", R"({"engine.list.added":{}})", nullptr},
        {R"({"z": {}, "m": {"k": 1}})", R"({"m":{"k":1}})", nullptr},
        {"{}", nullptr, "App tried to send malformed Broadcast:"},
        {R"({"": {"y": 2}})", nullptr, "App tried to send malformed Broadcast:"},
        {"not json", nullptr, "App tried to send malformed json:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qm25test::MessageCapture log;
        send(QString::fromUtf8(c.text));
        // A text that is refused is checked by its log alone. That nothing went out for it shows
        // at the next received(), which would return the stray packet first. The cases that send
        // come first, so for the refused ones at the end it is the "last" broadcast below that
        // does this.
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning));
            // Only the text that is no JSON at all has a parser error to report; "{}" and an empty
            // name parse well and fail later, for want of a usable first key.
            if (QByteArray(c.warning).contains("json")) {
                EXPECT_TRUE(log.contains(", error:"));
            }
            continue;
        }
        // Nothing sent for the malformed texts before: the next packet is this one.
        EXPECT_EQ(first.received(), QByteArray(c.sent));
        EXPECT_EQ(second.received(), QByteArray(c.sent));
    }
    // Checked after both other peers have received their packets, so the broadcasts are known to
    // have gone out.
    EXPECT_FALSE(without.service->packetsAvailable());

    // A peer that leaves gets nothing more.
    network->removeHost(first.host);
    // Two again, not one: the host given directly to onHostAdded() above counts as well, so the
    // number falls from three to two when the first peer goes.
    ASSERT_TRUE(qm25test::waitUntil([&] { return controller->hosts().size() == 2; }));
    controller->sendBroadcast(QStringLiteral("last"), {});
    // Reading the second peer's packet first shows that the broadcast has left before the first
    // peer is checked for silence.
    EXPECT_EQ(second.received(), QByteArray(R"({"last":{}})"));
    EXPECT_FALSE(first.service->packetsAvailable());
}

TEST_F(Broadcasts, ReceivedBroadcastsReachTheirListenersInOrder)
{
    const std::unique_ptr<Peer> peer = followedPeer();
    ASSERT_EQ(controller->hosts().size(), 1);

    std::vector<QString> calls;
    vey::refptr<Host> sender;
    // The listeners prefix their calls with "1:" and "2:", so the recorded list shows both who was
    // called and in which order.
    const int first =
        controller->addListener("a", [&](const vey::refptr<Host>& from, const QJsonObject& data) {
            sender = from;
            calls.push_back("1:" + QJsonDocument(data).toJson(QJsonDocument::Compact));
        });
    const int second = controller->addListener("a", [&](const vey::refptr<Host>&, const QJsonObject& data) {
        calls.push_back("2:" + QJsonDocument(data).toJson(QJsonDocument::Compact));
    });
    controller->addListener("end",
                            [&](const vey::refptr<Host>&, const QJsonObject&) { calls.push_back("end"); });
    EXPECT_EQ(second, first + 1) << "handles are consecutive";

    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.tessel.broadcast.info=true");
    // Bad packets are dropped one by one and reading goes on with the next.
    const QByteArray packets[] = {
        R"({"b":1,"a":{"k":"v"}})",
        "{{ not json",
        R"({"a":{"k":1},"a":{"k":2}})",
        "{}",
        R"({"a": 7})",
        R"({"nobody.listens": {}})",
        "{\"a\":{\"big\":\"" + QByteArray(BroadcastController::MaxReceivedSize, 'x') + "\"}}",
        R"({"end":{}})",
    };
    for (const QByteArray& packet : packets)
        ASSERT_TRUE(peer->service->write(packet, true));
    // "end" is the last packet and packets are handled in order, so once it is heard the fate of
    // each earlier one is settled, including those that must call nobody.
    ASSERT_TRUE(qm25test::waitUntil([&] { return !calls.empty() && calls.back() == "end"; }));
    // The first packet counts as "a", since keys are sorted and "a" comes before "b". The packet
    // {"a": 7} still calls both listeners, with an empty object in place of the number. The name
    // nobody listens to leaves no trace here.
    EXPECT_EQ(calls, (std::vector<QString>{"1:{\"k\":\"v\"}", "2:{\"k\":\"v\"}", "1:{}", "2:{}", "end"}));
    EXPECT_EQ(sender, peer->host);
    EXPECT_TRUE(log.contains("Received:"));
    EXPECT_EQ(log.count("Malformed broadcast received:"), 3)
        << "the bad text, the repeated key and the oversized packet";
    EXPECT_TRUE(log.contains(", error:"));
    // This one is "{}": valid JSON, so not counted as malformed above, but without a key to take a
    // name from.
    EXPECT_EQ(log.count("Couldn't parse"), 1);

    // A removed listener hears nothing more; handles are never given twice.
    controller->removeListener(first);
    // Without this the old "end" would still be the last entry and the wait below would pass
    // before the new packets are read.
    calls.clear();
    ASSERT_TRUE(peer->service->write(R"({"a":{}})", true));
    ASSERT_TRUE(peer->service->write(R"({"end":{}})", true));
    ASSERT_TRUE(qm25test::waitUntil([&] { return !calls.empty() && calls.back() == "end"; }));
    EXPECT_EQ(calls, (std::vector<QString>{"2:{}", "end"}));
    // The three listeners above took first, first + 1 and first + 2. Removing the first one does
    // not free its number, so the next is first + 3. An empty function is accepted too.
    EXPECT_EQ(controller->addListener("a", {}), first + 3);
}

// A listener busy with a peer's message holds up nothing else: broadcasts still go out and
// listeners come and go meanwhile. Removing the busy one waits for its call to end.
TEST_F(Broadcasts, AListenerAtWorkHoldsUpNothingAndItsRemovalWaitsForIt)
{
    const std::unique_ptr<Peer> peer = followedPeer();
    ASSERT_EQ(controller->hosts().size(), 1);
    std::promise<void> entered;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    const int busy = controller->addListener("engine.list.added", [&](const vey::refptr<Host>&, const QJsonObject&) {
        // Only the first call blocks. A second set_value() on the same promise would throw, and
        // the later deliver() must be able to return even if the listener were wrongly called.
        if (++calls == 1) {
            entered.set_value();
            released.wait();
        }
    });
    // Calls deliver() directly, so that the thread held in the listener is one the test owns and
    // can join.
    std::thread delivery([&] { controller->deliver(peer->host, QStringLiteral("engine.list.added"), {}); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // What the GUI and the jobs do meanwhile, on their own threads.
    auto meanwhile = std::async(std::launch::async, [&] {
        // Each of these calls touches what the controller shares between threads: the hosts to
        // send to and the listener table. If a lock were held during the listener's call, one of
        // them would block here.
        controller->sendBroadcast(QStringLiteral("meanwhile"), {});
        controller->removeListener(controller->addListener(QStringLiteral("other"), {}));
        return controller->hosts().size();
    });
    const bool heldUp = meanwhile.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    EXPECT_FALSE(heldUp) << "a listener's work held the controller";
    std::atomic<bool> removed{false};
    std::thread removal([&] {
        controller->removeListener(busy);
        removed = true;
    });
    // A wait that is meant to run out: within 300 ms removeListener() must not have returned,
    // since its caller may destroy what the listener uses as soon as it does.
    EXPECT_FALSE(qm25test::waitUntil([&] { return removed.load(); }, std::chrono::milliseconds(300)))
        << "removed while its call still runs";
    // Must come before the joins: the delivery thread waits for this value, and the removal thread
    // waits for the delivery.
    release.set_value();
    delivery.join();
    removal.join();
    // Asked for after the release, so that even a controller that was held up gets free and get()
    // can return.
    EXPECT_EQ(meanwhile.get(), 1);
    EXPECT_EQ(peer->received(), QByteArray(R"({"meanwhile":{}})"));
    controller->deliver(peer->host, QStringLiteral("engine.list.added"), {});
    EXPECT_EQ(calls.load(), 1) << "called after its removal";
}

// QJsonObject keeps its keys sorted, so "first" means first by name and not by place in the text:
// "a.first" wins over "b.second" written before it. A value that is no object gives an empty
// payload, and an empty first key is refused even though it has a payload.
TEST(BroadcastMessages, AreReadByTheirFirstKeyOnly)
{
    struct Case
    {
        const char* json;
        bool split;
        const char* name;
        const char* payload;
    } const cases[] = {
        {R"({"b.second": {"x": 1}, "a.first": {"y": 2}})", true, "a.first", R"({"y":2})"},
        {R"({"engine.list.added": 5})", true, "engine.list.added", "{}"},
        {R"({})", false, "", "{}"},
        {R"({"": {"y": 2}})", false, "", "{}"},
    };
    for (const Case& c : cases) {
        QString name;
        QJsonObject payload;
        const QJsonObject message = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(splitBroadcastMessage(message, name, payload), c.split) << c.json;
        // On a refused message both outputs stay empty, which the cases with split false check
        // here and in the next line.
        EXPECT_EQ(name, QString(c.name)) << c.json;
        EXPECT_EQ(QJsonDocument(payload).toJson(QJsonDocument::Compact), QByteArray(c.payload)) << c.json;
    }
    // What the performance-data announcement becomes on the wire.
    const QJsonObject announced =
        QJsonDocument::fromJson(BroadcastController::performanceDataChangedMessage("u-1", 42).toUtf8())
            .object();
    QString name;
    QJsonObject data;
    ASSERT_TRUE(splitBroadcastMessage(announced, name, data));
    EXPECT_EQ(name, QStringLiteral("engine.performanceData.changed"));
    // The track number travels as the string "42", not as a JSON number.
    EXPECT_EQ(data, (QJsonObject{{"databaseUuid", "u-1"}, {"trackId", "42"}}));
}
