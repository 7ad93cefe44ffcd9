/*
 * Exercises the exchange of state properties between one player and one peer over a loopback
 * connection. What the test writes into the peer's Service reaches the adapter, which subscribes
 * the peer to properties, stores its values in mirrors or sets local properties; the player's
 * messages come back over the same connection and are compared as text lines. Most tests turn on
 * flush, which sends a marker value and reads until its answer returns, so an empty list shows
 * that nothing was sent before it. Send intervals follow a fake clock that the test moves by hand.
 */
#include "network/tests/ExchangeTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "network/exchange/Service.h"
#include "network/remotestate/AdapterHost.h"
#include "core/remotestate/AdapterMessage.h"
#include "network/remotestate/StateMapNetworkAdapter.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using AdapterMessage::Message;
using exchangetest::FakeClock;
using exchangetest::FakeNetwork;
using veyNetworkExchange::Host;
using veyNetworkExchange::Service;

namespace {

// The fixture passes these to Host in both orders: the id of the described player comes first, the
// id of the side holding the record second.
const QUuid kPeerId = QUuid::fromString(QStringLiteral("{6f1c0d55-0d8c-4c8e-9a43-1b2a7c9e0a11}"));
const QUuid kOwnId = QUuid::fromString(QStringLiteral("{0b7e2c1a-5f3d-4e61-8d2b-93c4a1f0e722}"));
// A property peers may set, which the test uses to know that the player read up to a point.
const QString kMarker = QStringLiteral("/Engine/Deck1/Track/CurrentKeyIndex");

// Turns a message into one string so that a whole exchange can be compared as a list. Only state
// messages show a value and only registrations an interval, as in "eRegister /A -1"; the others
// are just type and path.
QString line(const Message& m)
{
    QString s = QString::fromLatin1(AdapterMessage::typeName(m.type)) + QLatin1Char(' ') + m.path;
    if (m.type == AdapterMessage::eStateChanged || m.type == AdapterMessage::eSetState)
        s += QLatin1Char(' ') + m.value;
    else if (m.type == AdapterMessage::eRegister)
        s += QLatin1Char(' ') + QString::number(m.interval);
    return s;
}

// Tests compare this text literally with what the player sends, so the keys stand in alphabetical
// order, as QJsonObject keeps them.
QString integerText(int value)
{
    return QStringLiteral("{\"type\":10,\"value\":%1}").arg(value);
}

// One player with its adapter, and a peer at the other end of a loopback connection. The test
// speaks for the peer through the peer's own Service object.
class RemoteStateAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerMappingTranslators();
        map = statetreetest::makeMap();
        // The marker has to exist before the peer subscribes to it below. Its range is far wider
        // than the number of flush calls in a test.
        map->createProperty(kMarker.toUtf8(), StateValue::makeInteger(0, 1 << 30), true);
        network = vey::makeRefcounted<FakeNetwork>();
        clock = vey::makeRefcounted<FakeClock>();
        adapter = vey::makeRefcounted<StateMapNetworkAdapter>(map, network, clock);

        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        ASSERT_TRUE(pair.client && pair.server);
        // The peer as this player's exchange knows it.
        peer = vey::makeRefcounted<Host>(kPeerId, kOwnId);
        // The stream is attached and the host marked as connected before addHost announces it, so
        // the adapter meets a peer it can already talk to.
        peer->getOrCreateService(QStringLiteral("StateMap"), 0, nullptr)->addStream(pair.client);
        peer->setConnected(true);
        // This player as the peer knows it: the test's end of the channel.
        remote = vey::makeRefcounted<Host>(kOwnId, kPeerId);
        remoteService = remote->getOrCreateService(QStringLiteral("StateMap"), 0, nullptr);
        remoteService->addStream(pair.server);

        network->addHost(peer);
        // The adapter may take up the host on another thread, so its node is waited for.
        ASSERT_TRUE(qm25test::waitUntil([&] { return bool(adapter->host(kPeerId)); }));
        // The peer's subscription to the marker answers once the service is bound.
        peerSends(Message::registerPath(kMarker, -1));
        // The subscription is answered with the marker's starting value 0. The first mark is 1, so
        // flush passes over that answer and still returns an empty list.
        ASSERT_TRUE(flush().isEmpty());
    }

    // Drops the fixture's adapter while the peer, both ends of the connection and the map are
    // still there; left to the destructor, the peer's records would go first.
    void TearDown() override { adapter.reset(); }

    // Null while the adapter has no node for the peer, which is how tests wait for its arrival and
    // its removal.
    vey::refptr<AdapterHost> host() const { return adapter->host(kPeerId); }
    QString hostPath() const { return QStringLiteral("/RemoteState/") + kPeerId.toString(); }
    // The remote path is appended as it is and must bring its own leading slash: "/A" becomes
    // "/RemoteState/{id}/RemoteProperties/A".
    QString mirrorPath(const QString& remotePath) const
    {
        return hostPath() + QStringLiteral("/RemoteProperties") + remotePath;
    }
    vey::refptr<Property> property(const QString& path) { return map->findProperty(path); }
    QString text(const QString& path) { return StateValue::stringText(property(path)->currentValue()); }
    // Serves the Register and Unregister properties as well as mirrors. A mirror is a string
    // property whose string is the JSON text of the remote value.
    void setText(const QString& path, const QString& value)
    {
        property(path)->setState(StateValue::makeString(value));
    }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void peerSends(const Message& message)
    {
        ASSERT_TRUE(remoteService->write(AdapterMessage::encode(message), true));
    }

    // Everything the player sent up to now. The peer sets the marker it subscribes to; the
    // player handles the peer's messages in order and answers with the marker's new value, on
    // the one ordered stream that carried everything before it.
    QStringList flush()
    {
        // Each call uses a new number, so a late answer to an earlier mark cannot end this one.
        // The peer must be subscribed to the marker, or the wait runs out.
        const int mark = ++m_marks;
        peerSends(Message::setState(kMarker, integerText(mark)));
        QStringList before;
        bool seen = false;
        // The condition is run again and again, and lines gathered in earlier rounds stay in the
        // list outside it.
        qm25test::waitUntil([&] {
            while (!seen && remoteService->packetsAvailable()) {
                // A packet may hold several messages. The whole packet is read even when the mark
                // is found in the middle of it.
                for (const Message& m : AdapterMessage::decodePacket(remoteService->readPacket())) {
                    // Marker values are left out of the result whether or not they match.
                    if (m.type == AdapterMessage::eStateChanged && m.path == kMarker) {
                        seen =
                            seen ||
                            QJsonDocument::fromJson(m.value.toUtf8()).object().value("value").toInt() == mark;
                        continue;
                    }
                    before.append(line(m));
                }
            }
            return seen;
        });
        // ASSERT would not compile here, as it needs a function that returns void.
        EXPECT_TRUE(seen) << "the marker never arrived";
        return before;
    }

    vey::refptr<TesselStateMap> map;
    vey::refptr<FakeNetwork> network;
    vey::refptr<FakeClock> clock;
    vey::refptr<StateMapNetworkAdapter> adapter;
    vey::refptr<Host> peer;
    vey::refptr<Host> remote;
    vey::refptr<Service> remoteService;

private:
    int m_marks = 0;
};

// Follows one mirror from registration to release, checking after each step both the map and what
// went over the connection.
TEST_F(RemoteStateAdapterTest, RegisterMirrorsAPeerPropertyBothWays)
{
    const QString deckCount = QStringLiteral("/Engine/DeckCount");
    setText(hostPath() + QStringLiteral("/Register"), deckCount);
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eRegister /Engine/DeckCount -1")});
    ASSERT_TRUE(map->hasProperty(mirrorPath(deckCount)));
    // The mirror is there before the peer has answered, as an empty string.
    EXPECT_EQ(property(mirrorPath(deckCount))->type(), StateTag::String);
    EXPECT_EQ(text(mirrorPath(deckCount)), QString());

    setText(hostPath() + QStringLiteral("/Register"), deckCount);
    EXPECT_EQ(flush(), QStringList()) << "a path with a mirror is registered once";

    peerSends(Message::stateChanged(deckCount, integerText(4)));
    ASSERT_TRUE(qm25test::waitUntil([&] { return text(mirrorPath(deckCount)) == integerText(4); }));
    EXPECT_EQ(flush(), QStringList()) << "the peer's own value is not sent back";

    // A local write to the mirror becomes a request to the peer, unlike the peer's own value
    // stored just before.
    setText(mirrorPath(deckCount), integerText(2));
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eSetState /Engine/DeckCount ") + integerText(2)});

    setText(hostPath() + QStringLiteral("/Unregister"), deckCount);
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eUnregister /Engine/DeckCount")});
    // Letting go keeps the property in the map but takes its value away.
    EXPECT_EQ(property(mirrorPath(deckCount))->type(), State::NoValue);
}

// Only the thread storing the peer's value holds its echo back: the exchange thread stores
// values while the main thread writes mirrors, and such a write goes out.
TEST_F(RemoteStateAdapterTest, OwnWritesWhileAPeerValueIsStoredGoOut)
{
    // Reacts to the peer's value, the only text here with a 4 in it, by writing 7 from a second
    // thread. That write calls stateChanged again, and the flag, set beforehand, keeps it from
    // starting another thread. The flag is atomic because the test's thread polls it.
    struct WriteFromAnotherThread : Property::Observer, vey::refcounted
    {
        void stateChanged(Property* property) override
        {
            if (written || !StateValue::stringText(property->currentValue()).contains("4"))
                return;
            written = true;
            // Joining keeps this callback open until the other thread has written, so the write
            // falls within the storing of the peer's value.
            std::thread([property] { property->setState(StateValue::makeString(integerText(7))); }).join();
        }
        std::atomic<bool> written{false};
    };
    const QString deckCount = QStringLiteral("/Engine/DeckCount");
    setText(hostPath() + QStringLiteral("/Register"), deckCount);
    ASSERT_EQ(flush().size(), 1);
    const vey::refptr<Property> mirror = property(mirrorPath(deckCount));
    const auto writer = vey::makeRefcounted<WriteFromAnotherThread>();
    mirror->addObserver(writer.get());

    peerSends(Message::stateChanged(deckCount, integerText(4)));
    ASSERT_TRUE(qm25test::waitUntil([&] { return writer->written.load(); }));
    // Only the 7 goes out. Were the echo held back for all threads, this list would be empty; were
    // it not held back at all, the 4 would be in it.
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eSetState /Engine/DeckCount ") + integerText(7)});
    mirror->removeObserver(writer.get());
}

// Moves the clock by hand through a 500 ms subscription, then replaces it with one that sends
// every change.
TEST_F(RemoteStateAdapterTest, SubscriptionsSendTheLastValueOncePerInterval)
{
    const QString path = QStringLiteral("/Test/Value");
    map->createProperty(path.toUtf8(), StateValue::makeIntegerWithDefault(0, 0, 100), true);
    auto set = [&](int value) { translatorCast<IntegerTranslator>(property(path))->setUnnormalized(value); };

    peerSends(Message::registerPath(path, 500)); // at 0 ms
    EXPECT_EQ(flush(), QStringList()) << "the first value waits for the interval";
    // 1 and 2 both fall into the first interval, so only the later one is sent when 500 ms is
    // reached.
    clock->advanceTo(100);
    set(1);
    clock->advanceTo(200);
    set(2);
    EXPECT_EQ(flush(), QStringList());
    clock->advanceTo(500);
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eStateChanged /Test/Value ") + integerText(2)});

    clock->advanceTo(1200);
    set(3);
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eStateChanged /Test/Value ") + integerText(3)})
        << "700 ms after the last send a change goes out at once";
    // The last send was at 1200, so the next is due at 1200 + 500 = 1700. 1699 is still silent and
    // 1700 delivers the 4.
    clock->advanceTo(1300);
    set(4);
    clock->advanceTo(1699);
    EXPECT_EQ(flush(), QStringList());
    clock->advanceTo(1700);
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eStateChanged /Test/Value ") + integerText(4)});

    // Interval -1: the current value at once, then every change.
    peerSends(Message::registerPath(path, -1));
    // The 4 is sent a second time because a new registration is answered with the current value,
    // whether or not the peer has had it.
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eStateChanged /Test/Value ") + integerText(4)});
    set(5);
    set(6);
    EXPECT_EQ(flush(), (QStringList{QStringLiteral("eStateChanged /Test/Value ") + integerText(5),
                                    QStringLiteral("eStateChanged /Test/Value ") + integerText(6)}));
    // Far past any send the old interval could still have owed.
    clock->advanceTo(5000);
    EXPECT_EQ(flush(), QStringList()) << "the replaced 500 ms subscription is gone";

    peerSends(Message::unregisterPath(path));
    // Unregistering gets no answer of its own.
    EXPECT_EQ(flush(), QStringList());
    set(7);
    EXPECT_EQ(flush(), QStringList());
}

TEST_F(RemoteStateAdapterTest, PeerRemovalEndsSubscriptionsAndKeepsMirrors)
{
    const QString path = QStringLiteral("/Test/Value");
    map->createProperty(path.toUtf8(), StateValue::makeString("a"), true);
    peerSends(Message::registerPath(path, -1));
    EXPECT_EQ(flush(),
              QStringList{QStringLiteral("eStateChanged /Test/Value {\"string\":\"a\",\"type\":8}")});
    setText(hostPath() + QStringLiteral("/Register"), QStringLiteral("/Engine/DeckCount"));
    peerSends(Message::stateChanged(QStringLiteral("/Engine/DeckCount"), integerText(4)));
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eRegister /Engine/DeckCount -1")});
    // No waiting is needed: flush returns only after the player has handled the value sent before
    // the mark.
    ASSERT_EQ(text(mirrorPath(QStringLiteral("/Engine/DeckCount"))), integerText(4));

    // Kept so that the host's subscriptions can be counted after the adapter has let go of it, and
    // so that its successor can be told from it.
    const vey::refptr<AdapterHost> gone = host();
    network->removeHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return !host(); }));
    EXPECT_EQ(gone->subscriptionCount(), 0);
    EXPECT_FALSE(
        toChildListTranslator(adapter->childrenProperty().get())->children().contains(kPeerId.toString()));
    // One write to a property the peer had subscribed to and one to a mirror, both while the peer
    // is away. The mirror still takes the value, and the last flush shows that neither was sent.
    setText(path, QStringLiteral("b"));
    setText(mirrorPath(QStringLiteral("/Engine/DeckCount")), integerText(1));
    EXPECT_EQ(text(mirrorPath(QStringLiteral("/Engine/DeckCount"))), integerText(1));

    // The peer comes back on the same connection: nothing was sent to it meanwhile.
    network->addHost(peer);
    ASSERT_TRUE(qm25test::waitUntil([&] { return bool(host()) && host() != gone; }));
    // The marker subscription ended with the old host, so flush needs a new one before it can
    // work.
    peerSends(Message::registerPath(kMarker, -1));
    EXPECT_EQ(flush(), QStringList());
}

TEST_F(RemoteStateAdapterTest, AnnouncedTwiceGivesOneNode)
{
    // Holding the first host keeps it alive for the count at the end and makes the comparison of
    // pointers sound.
    const vey::refptr<AdapterHost> first = host();
    // A fresh record of the same peer, as the exchange makes after losing and finding it.
    const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
    ASSERT_TRUE(pair.client && pair.server);
    // Same two ids but a separate object with its own connection, so the adapter can match it to
    // the first only by id.
    const vey::refptr<Host> again = vey::makeRefcounted<Host>(kPeerId, kOwnId);
    again->getOrCreateService(QStringLiteral("StateMap"), 0, nullptr)->addStream(pair.client);
    again->setConnected(true);
    network->addHost(again);
    ASSERT_TRUE(qm25test::waitUntil([&] { return host() != first; }));
    EXPECT_EQ(toChildListTranslator(adapter->childrenProperty().get())->children(),
              QStringList{kPeerId.toString()});
    EXPECT_EQ(first->subscriptionCount(), 0) << "the replaced host is shut down";
}

// Peers write only what they subscribe to, and only values of the property's own type. They
// set only the deck state that players exchange, by the local property's type; storage
// locations, configuration, assignments and whatever names a file stay this player's own.
TEST_F(RemoteStateAdapterTest, PeerWritesAreConfined)
{
    const QString text = QStringLiteral("{\"string\":\"/tmp/peer\",\"type\":8}");
    const QString on = QStringLiteral("{\"state\":true,\"type\":1}");
    const QString loopIn = QStringLiteral("{\"value\":1234.5,\"type\":14}");
    // One write by the peer: local gives the property its type and starting value, subscribe says
    // whether the peer registers the path first, and applied whether the write must change it.
    struct Case
    {
        const char* path;
        State local;
        bool subscribe;
        QString value;
        bool applied;
    };
    // The first and third rows send the same value to the same kind of property; only the first is
    // subscribed, so only it changes. The number 1e999 is too large for a double and must be
    // refused although path and type fit.
    const Case cases[] = {
        {"/Engine/Deck2/Track/KeyLock", StateValue::makeTwoStateValue("Off", "On", false), true, on, true},
        {"/Engine/Deck4/Track/CurrentLoopInPosition", StateValue::makeDouble(), true, loopIn, true},
        {"/Engine/Deck3/Track/LoopEnableState", StateValue::makeTwoStateValue("Off", "On", false), false, on,
         false},
        // The same names in the wrong type, or past the last deck.
        {"/Engine/Deck1/Track/LoopEnableState", StateValue::makeString("local"), true, text, false},
        {"/Engine/Deck5/Track/KeyLock", StateValue::makeTwoStateValue("Off", "On", false), true, on, false},
        {"/Engine/Deck1/Track/CurrentLoopOutPosition", StateValue::makeDouble(), true,
         QStringLiteral("{\"value\":1e999,\"type\":14}"), false},
        {"/Client/Locations/StatePath", StateValue::makeString("local"), true, text, false},
        {"/Client/Locations/FirmwarePath", StateValue::makeString("local"), true, text, false},
        {"/Client/Locations/UserAssignmentPath", StateValue::makeString("local"), true, text, false},
        {"/Client/Locations/MusicPath", StateValue::makeString("local"), true, text, false},
        {"/Client/Preferences/Profile/Application/SyncMode", StateValue::makeString("local"), true, text,
         false},
        {"/Configuration/SampleRate", StateValue::makeString("local"), true, text, false},
        {"/Client/Assignments/Dev/Load", StateValue::makeString("local"), true, text, false},
        {"/Client/Quit", StateValue::makeString("local"), false, text, false},
        {"/Engine/Deck1/Track/TrackName", StateValue::makeString("local"), true, text, false},
        {"/Engine/Deck2/Sampler/SaveAll", StateValue::makeString("local"), true, text, false},
        {"/Engine/Deck1/LoadToDeck", StateValue::makeString("local"), true, text, false},
    };
    // Compares values of different types in one form, as the translator writes them. A property
    // without a translator gives {}.
    const auto json = [&](const char* path) {
        const vey::refptr<Property> p = property(QString::fromLatin1(path));
        QJsonObject object;
        if (const vey::refptr<Translator> translator = p->translator())
            translator->toJson(object, p->currentValue());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    QMap<QString, QByteArray> before;
    for (const Case& c : cases) {
        map->createProperty(QByteArray(c.path), c.local, true);
        // Taken before the peer's messages for this path are sent, so it holds the local value.
        before[QString::fromLatin1(c.path)] = json(c.path);
        if (c.subscribe)
            peerSends(Message::registerPath(QString::fromLatin1(c.path), 1000));
        peerSends(Message::setState(QString::fromLatin1(c.path), c.value));
    }
    // Called for its wait alone: when it returns, every write above has been handled, and a
    // refused one can be told from one still on its way.
    flush();
    for (const Case& c : cases)
        EXPECT_EQ(json(c.path) != before.value(QString::fromLatin1(c.path)), c.applied) << c.path;
    // The loop above sees only that the value changed; this checks that the number arrived intact.
    EXPECT_EQ(json("/Engine/Deck4/Track/CurrentLoopInPosition"), "{\"value\":1234.5}");
}

// Values from the peer are kept only as value objects of types that may cross the process
// boundary, and only below the peer's own node.
TEST_F(RemoteStateAdapterTest, ReceivedValuesAreValidated)
{
    const QString good = QStringLiteral("{\"type\":8,\"string\":\"x\"}");
    // A value of a property this player never registered makes no mirror.
    peerSends(Message::stateChanged(QStringLiteral("/B"), good));
    setText(hostPath() + QStringLiteral("/Register"), QStringLiteral("/A"));
    EXPECT_EQ(flush(), QStringList{QStringLiteral("eRegister /A -1")});
    peerSends(Message::stateChanged(QStringLiteral("/A"), good));
    // The mirror keeps the text exactly as received. Here "type" comes before "string", an order
    // that would be lost if the value were parsed and written out again.
    ASSERT_TRUE(qm25test::waitUntil([&] { return text(mirrorPath(QStringLiteral("/A"))) == good; }));

    // Each entry breaks a different rule, among them text that is not JSON, an array instead of an
    // object, a missing type, a type given as a string and a key that appears twice.
    const QString refused[] = {
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral("{\"string\":\"x\"}"),
        QStringLiteral("{\"type\":24,\"handle\":1234}"),
        QStringLiteral("{\"type\":20,\"bytes\":\"AAAA\"}"),
        QStringLiteral("{\"type\":\"8\"}"),
        QStringLiteral("{\"type\":99}"),
        // Qt would keep the first {} of every such message.
        QStringLiteral("{\"type\":8,\"string\":\"x\",\"a\":{\"\":4},\"a\":{}}"),
    };
    for (const QString& value : refused)
        peerSends(Message::stateChanged(QStringLiteral("/A"), value));
    // These paths lack the leading slash, are empty or have empty segments, or contain dot
    // segments. Appended to the mirror root, "A" would give a sibling named RemotePropertiesA, and
    // the ".." path would name a place outside the root.
    for (const char* path : {"A", "", "/", "/x//y", "/x/../../Client/Quit", "/./x"})
        peerSends(Message::stateChanged(QString::fromLatin1(path), good));
    // Shows that refusals are not reported to the peer, and makes sure all messages were handled
    // before the map is examined.
    EXPECT_EQ(flush(), QStringList());

    EXPECT_EQ(text(mirrorPath(QStringLiteral("/A"))), good) << "refused values leave the last one";
    EXPECT_FALSE(map->hasProperty(hostPath() + QStringLiteral("/RemotePropertiesA")));
    EXPECT_FALSE(map->hasProperty(hostPath() + QStringLiteral("/RemoteProperties/x/../../Client/Quit")));
    EXPECT_FALSE(map->hasProperty(hostPath() + QStringLiteral("/RemoteProperties")));
    EXPECT_FALSE(map->hasProperty(mirrorPath(QStringLiteral("/B"))));
}

// Tests the limit from both sides, with a text of exactly MaxValueTextLength characters and one
// that is a single character longer.
TEST(AdapterHostValueText, TextsLongerThanAPacketCarriesAreRefused)
{
    const QString head = QStringLiteral("{\"type\":8,\"string\":\"");
    const QString tail = QStringLiteral("\"}");
    // The padding is the limit less the length of head and tail, so the three parts add up to the
    // limit exactly.
    const QString fits =
        head + QString(AdapterHost::MaxValueTextLength - head.size() - tail.size(), 'x') + tail;
    QJsonObject object;
    EXPECT_EQ(AdapterHost::parseValueText(fits, object), 8);
    // mid drops the head from the fitting text, so this is the same value with one more x. A
    // refused text gives -1 in place of the type.
    EXPECT_EQ(AdapterHost::parseValueText(head + 'x' + fits.mid(head.size()), object), -1);
}

} // namespace

// A peer subscribes to everything it can name: it gets its first subscriptions, no more, and
// the player sends changes only for those.
TEST_F(RemoteStateAdapterTest, SubscriptionsOfOnePeerAreBounded)
{
    // The count has to stay above MaxSubscriptions, or the last path would be accepted and the
    // checks below would fail.
    for (int i = 0; i < 3000; ++i) {
        const QString path = QStringLiteral("/Test/Many/P%1").arg(i);
        map->createProperty(path.toUtf8(), StateValue::makeInteger(0, 1000), true);
        peerSends(Message::registerPath(path, -1));
    }
    // Discards the starting values sent for the accepted paths. It still works at the limit
    // because the marker was subscribed in SetUp, before these paths used up the room.
    flush();
    // The marker of the fixture is one of them.
    EXPECT_EQ(host()->subscriptionCount(), AdapterHost::MaxSubscriptions);
    EXPECT_TRUE(host()->isSubscribed(QStringLiteral("/Test/Many/P0")));
    EXPECT_FALSE(host()->isSubscribed(QStringLiteral("/Test/Many/P2999")));
    // Letting go of one makes room for another.
    peerSends(Message::unregisterPath(QStringLiteral("/Test/Many/P0")));
    // The release is sent first and handled first. The other way round, the peer would still be at
    // its limit and this path would be refused again.
    peerSends(Message::registerPath(QStringLiteral("/Test/Many/P2999"), -1));
    flush();
    EXPECT_TRUE(host()->isSubscribed(QStringLiteral("/Test/Many/P2999")));
    EXPECT_EQ(host()->subscriptionCount(), AdapterHost::MaxSubscriptions);
}
