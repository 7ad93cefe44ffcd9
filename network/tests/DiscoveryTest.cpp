/*
 * Tests discovery from the wire up: local addresses, decoding and filtering of datagrams, the
 * controller's record of hosts and their addresses, the list model over them, the threaded
 * discoverer and the sender's byte layout. Greetings are played in by hand through handleDatagram
 * or addHost, and signals are collected in lists, so one comparison checks both which signals came
 * and in what order. The interface lookup, the interface provider and the loopback targets are set
 * through static or free functions and outlive a test's objects, so a test that sets one must
 * clear it again.
 */
#include "network/discovery/Discoverer.h"
#include "network/discovery/HostController.h"
#include "network/discovery/HostModel.h"
#include "network/discovery/Interfaces.h"
#include "network/discovery/Receiver.h"
#include "network/discovery/Sender.h"
#include "core/thread/ThreadHop.h"
#include <QHostInfo>

#include "core/tests/TestSupport.h"
#include "network/tests/DiscoveryTestSupport.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace veyDiscoverer;

namespace {

const QUuid PeerUuid("{4a1f3c55-0000-4000-8000-000000000001}");

// Interface 2 is Ethernet, 3 Wi-Fi; any other index is unknown.
struct InterfaceTable
{
    // The lookup is shared by all receivers, hence the scoped set and clear. A table left
    // installed would decide interface types for later tests such as ReadsDatagramsFromItsSocket,
    // which works with the default lookup.
    InterfaceTable()
    {
        Receiver::setInterfaceTypeLookup([](int index) {
            return index == 2   ? QNetworkInterface::Ethernet
                   : index == 3 ? QNetworkInterface::Wifi
                                : QNetworkInterface::Unknown;
        });
    }
    ~InterfaceTable() { Receiver::setInterfaceTypeLookup(nullptr); }
};

// Supplies what the operating system would normally fill in, so handleDatagram can be tested
// without a socket. The sender port 51337 differs from the 41234 inside the payload, which shows
// which of the two is reported.
QNetworkDatagram datagramFrom(const QByteArray& payload, int interfaceIndex, const char* sender)
{
    QNetworkDatagram datagram(payload);
    datagram.setInterfaceIndex(uint(interfaceIndex));
    datagram.setSender(QHostAddress(QString::fromLatin1(sender)), 51337);
    return datagram;
}

QByteArray greeting(const QString& tag = QLatin1String(Sender::Greeting))
{
    // 41234 does not fit a signed 16-bit field, so the same bits travel as 41234 - 65536 = -24302.
    // The receiver reads them back as an unsigned 41234.
    return Sender::datagram(PeerUuid, "player-2", tag, "QM25", "1.4.0", qint16(quint16(41234)));
}

} // namespace

TEST(Interfaces, LocalAddressesAreThoseOfEthernetAndLoopbackInTheirOrder)
{
    using veyDiscoverer::InterfaceEntry;
    // The netmask is the same for each entry because the test compares addresses and their order,
    // nothing else.
    auto entry = [](QNetworkInterface::InterfaceType type, int index, const char* address) {
        InterfaceEntry e;
        e.type = type;
        e.index = index;
        e.address = QHostAddress(QString::fromLatin1(address));
        e.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
        return e;
    };
    struct Case
    {
        const char* what;
        QList<InterfaceEntry> table;
        QStringList expected;
    } cases[] = {
        {"a wireless link alone leaves the loopback entries",
         {entry(QNetworkInterface::Loopback, 1, "127.0.0.1"),
          entry(QNetworkInterface::Wifi, 2, "192.168.1.20"), entry(QNetworkInterface::Loopback, 1, "::1")},
         {"127.0.0.1", "::1"}},
        {"Ethernet of either family in table order, virtual and other links skipped",
         {entry(QNetworkInterface::Ethernet, 3, "10.0.0.5"),
          entry(QNetworkInterface::Virtual, 4, "172.17.0.1"),
          entry(QNetworkInterface::Loopback, 1, "127.0.0.1"),
          entry(QNetworkInterface::Ethernet, 3, "fe80::1"), entry(QNetworkInterface::Ppp, 5, "100.64.0.1"),
          entry(QNetworkInterface::Unknown, 6, "10.9.9.9")},
         {"10.0.0.5", "127.0.0.1", "fe80::1"}},
        {"no interfaces", {}, {}},
    };
    for (const Case& c : cases) {
        const QList<InterfaceEntry> table = c.table;
        // The provider stays installed after this iteration, so it captures its own copy of the
        // table and not a reference to the loop's local.
        veyDiscoverer::setInterfaceProvider([table] { return table; });
        QStringList got;
        for (const QNetworkAddressEntry& a : veyDiscoverer::localAddressEntries())
            got << a.ip().toString();
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // An empty function takes the last case's table out again, so it does not reach the tests that
    // follow.
    veyDiscoverer::setInterfaceProvider({});
}

TEST(DiscoveryReceiver, DecodesGreetingsAndFarewellsAndDropsTheRest)
{
    // Declared before the receiver and so destroyed after it: the lookup is in place for the
    // receiver's whole life.
    InterfaceTable table;
    Receiver receiver(0);
    QStringList seen;
    QObject::connect(
        &receiver, &Receiver::newHost,
        [&](QUuid uuid, QHostAddress address, QString name, ushort port, QString appId, QString appVersion) {
            // The three-argument arg() fills its places in one pass, so a percent sign in a name
            // cannot be taken for a later place. The single arg(port) then fills %4, the lowest
            // one left, and the last call %5 and %6.
            seen << QStringLiteral("new %1 %2 %3 %4 %5 %6")
                        .arg(uuid == PeerUuid ? "peer" : uuid.toString(), address.toString(), name)
                        .arg(port)
                        .arg(appId, appVersion);
        });
    QObject::connect(&receiver, &Receiver::removeHost, [&](QUuid uuid) {
        seen << QStringLiteral("remove %1").arg(uuid == PeerUuid ? "peer" : "?");
    });

    QByteArray wrongMagic = greeting();
    // The magic is the four bytes "veyD", so this changes nothing but the case of the last letter.
    // The datagram must still be dropped.
    wrongMagic[3] = 'd';
    const QByteArray full = greeting();
    QByteArray cut = Sender::datagram(PeerUuid, "player-2", Sender::Greeting, "", "", 0);
    cut.truncate(cut.size() - 10); // ends inside the (empty) appId field's successors
    // Keeps magic 4, uuid 16, name length 4, "player-2" in two-byte characters 16, tag length 4
    // and the 17-character tag 34, which makes 78 bytes. The tag is intact, yet a greeting without
    // the fields after it must not report a host.
    const QByteArray afterTag = full.left(4 + 16 + 4 + 16 + 4 + 34);
    // ignoredLine tells two kinds of drop apart: a datagram from a non-Ethernet interface is
    // logged, while one with bad content or a loopback sender goes without that line. Index 0 is
    // not in InterfaceTable, so it counts as Unknown and is treated like Wi-Fi.
    struct Case
    {
        const char* what;
        QByteArray payload;
        int interfaceIndex;
        const char* sender;
        QString expected;
        bool ignoredLine;
    } cases[] = {
        {"greeting", full, 2, "192.168.1.20", "new peer 192.168.1.20 player-2 41234 QM25 1.4.0", false},
        {"farewell", greeting(Sender::Farewell), 2, "192.168.1.20", "remove peer", false},
        {"cut after the tag", afterTag, 2, "192.168.1.20", "", false},
        {"wrong magic", wrongMagic, 2, "192.168.1.20", "", false},
        {"unknown tag", greeting("DISCOVERER_HELLO_"), 2, "192.168.1.20", "", false},
        {"garbage", QByteArray("vey"), 2, "192.168.1.20", "", false},
        {"Wi-Fi", full, 3, "192.168.1.20", "", true},
        {"no interface index", full, 0, "192.168.1.20", "", true},
        {"loopback sender", full, 2, "127.0.0.1", "", false},
    };
    for (const Case& c : cases) {
        seen.clear();
        // A fresh capture for each case keeps one case's log line from satisfying the next. The
        // rule string turns on the debug category, without which the line might not be printed at
        // all.
        qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.discoverer.debug=true");
        receiver.handleDatagram(datagramFrom(c.payload, c.interfaceIndex, c.sender));
        EXPECT_EQ(seen, c.expected.isEmpty() ? QStringList() : QStringList{c.expected}) << c.what;
        EXPECT_EQ(log.contains("Ignoring broadcast message received on non Ethernet interface."),
                  c.ignoredLine)
            << c.what;
    }
}

TEST(DiscoveryReceiver, ReadsDatagramsFromItsSocket)
{
    Receiver receiver(0);
    ASSERT_NE(receiver.socket()->localPort(), 0);
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.discoverer.debug=true");
    QUdpSocket peer;
    // Two datagrams, because both may be waiting before the event loop runs: the receiver has to
    // go on reading after it drops the first.
    for (int i = 0; i < 2; ++i)
        peer.writeDatagram(greeting(), QHostAddress::LocalHost, receiver.socket()->localPort());
    // Loopback is no Ethernet interface: both are read and dropped.
    ASSERT_TRUE(qm25test::waitUntil([&] { return log.count("non Ethernet interface") == 2; }));
}

TEST(DiscoveredHosts, AddressesComeAndGoWithTheirLifespans)
{
    const QUuid own = QUuid::createUuid();
    HostController controller(own);
    QStringList events;
    QObject::connect(&controller, &HostController::hostAdded, [&](vey::refptr<Host>) { events << "added"; });
    QObject::connect(&controller, &HostController::hostRemoved,
                     [&](vey::refptr<Host>) { events << "removed"; });

    // A null uuid and the controller's own are refused without a signal. The single "added"
    // checked below comes from the third call.
    EXPECT_FALSE(controller.addHost(QUuid(), QHostAddress("10.0.0.2"), "x", 1, "QM25"));
    EXPECT_FALSE(controller.addHost(own, QHostAddress("10.0.0.2"), "x", 1, "QM25"));
    ASSERT_TRUE(controller.addHost(PeerUuid, QHostAddress("10.0.0.2"), "player-2", 4000, "QM25", "1.0"));
    ASSERT_EQ(controller.hosts().size(), 1);
    // This reference keeps the host alive after the controller drops it, so isAlive() can still be
    // asked at the end.
    vey::refptr<Host> host = controller.hosts().first();
    QObject::connect(host.get(), &Host::addressesChanged, [&] { events << "addresses"; });
    QObject::connect(host.get(), &Host::beacon, [&] { events << "beacon"; });
    EXPECT_EQ(events, QStringList{"added"});

    events.clear();
    // addHost returns true for a new host and false for a known one, even though the port is
    // updated here from 4000 to 4001. False therefore does not mean that the greeting was ignored.
    EXPECT_FALSE(controller.addHost(PeerUuid, QHostAddress("10.0.0.2"), "player-2", 4001, "QM25"));
    EXPECT_EQ(events, QStringList{"beacon"}) << "a known address is only renewed";
    EXPECT_EQ(host->port(), 4001);
    events.clear();
    controller.addHost(PeerUuid, QHostAddress("10.0.0.3"), "player-2", 4001, "QM25");
    EXPECT_EQ(events, (QStringList{"addresses", "beacon"}));

    // The list holds its own references, so both helpers can still be used after the host has let
    // them go.
    const QList<vey::refptr<HostAddressHelper>> helpers = host->addressHelpers();
    ASSERT_EQ(helpers.size(), 2);
    EXPECT_EQ(helpers[0]->lifespanTimer()->interval(), 5000);
    EXPECT_TRUE(helpers[0]->lifespanTimer()->isActive());
    EXPECT_EQ(helpers[0]->lifespanTimer()->objectName(), "Lifespan Timer");

    events.clear();
    // Calls the timer's handler directly instead of waiting out the 5000 ms lifespan.
    helpers[0]->onTimeout();
    EXPECT_EQ(events, QStringList{"addresses"}) << "still heard on the other address";
    EXPECT_TRUE(host->isAlive());
    // With the last address gone the host itself ends: the address change is reported first, then
    // the controller's removal.
    helpers[1]->onTimeout();
    EXPECT_EQ(events, (QStringList{"addresses", "addresses", "removed"}));
    EXPECT_FALSE(host->isAlive());
    EXPECT_TRUE(controller.hosts().isEmpty());

    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.discoverer.debug=true");
    EXPECT_FALSE(controller.removeHost(PeerUuid));
    EXPECT_TRUE(log.contains("tried to remove unknown host"));
    EXPECT_FALSE(controller.removeHost(QUuid()));
}

TEST(DiscoveredHosts, ControllerEndReportsEveryHostInUuidOrder)
{
    auto controller = std::make_unique<HostController>(QUuid::createUuid());
    const QUuid a("{10000000-0000-4000-8000-000000000000}"), b("{20000000-0000-4000-8000-000000000000}"),
        c("{30000000-0000-4000-8000-000000000000}");
    // Added as c, a, b, so the expected a, b, c can come from the uuids and not from the order of
    // arrival.
    for (const QUuid& uuid : {c, a, b})
        controller->addHost(uuid, QHostAddress("10.0.0.9"), "p", 1, "QM25");
    QList<QUuid> gone;
    QObject::connect(controller.get(), &HostController::hostRemoved,
                     [&](vey::refptr<Host> host) { gone << host->uuid(); });
    // Destroying the controller has to emit hostRemoved while the connection to the lambda still
    // exists. A listener thus hears of each host's end even when no farewell or timeout came.
    controller.reset();
    EXPECT_EQ(gone, (QList<QUuid>{a, b, c}));
}

TEST(DiscoveredHostModel, RowsByNameAddressColumnsAndRoles)
{
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    // Added before the model exists, so the model must take over hosts already known when it is
    // constructed. The later ones reach it through signals.
    discoverer->controller.addHost(uuidFor(1), QHostAddress("10.0.0.1"), "alpha", 1, "QM25", "2.0");
    auto model = vey::makeRefcounted<HostModel>(discoverer);
    EXPECT_EQ(model->columnCount(), 1);
    // One host heard at three addresses gives one row and widens the model to three columns:
    // columnCount follows the host with the most addresses.
    for (const char* address : {"10.0.1.1", "10.0.1.2", "10.0.1.3"})
        discoverer->controller.addHost(uuidFor(2), QHostAddress(address), "Zeta", 1, "QM25", "2.0");

    ASSERT_EQ(model->rowCount(), 2);
    // Names compare by character code: 'Z' is 90 and 'a' is 97, so "Zeta" comes before "alpha".
    EXPECT_EQ(model->data(model->index(0, 0), HostModel::NameRole), "Zeta") << "upper case sorts first";
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0), HostModel::AddressesStringRole), "10.0.1.1,10.0.1.2,10.0.1.3");
    EXPECT_EQ(model->data(model->index(0, 2), HostModel::AddressStringRole), "10.0.1.3");
    // "alpha" has one address but the model has three columns. The surplus cells give a null
    // address and an empty string.
    EXPECT_TRUE(model->data(model->index(1, 2), HostModel::AddressRole).value<QHostAddress>().isNull());
    EXPECT_EQ(model->data(model->index(1, 2), HostModel::AddressStringRole), "");
    EXPECT_EQ(model->data(model->index(1, 0), HostModel::UuidRole), uuidFor(1).toString());
    EXPECT_EQ(model->data(model->index(1, 0), HostModel::AppVersionRole), "2.0");
    EXPECT_EQ(model->data(model->index(1, 0), HostModel::AppIdRole), "QM25");
    EXPECT_FALSE(model->data(model->index(1, 0), 300).isValid());
    // Pins the number itself: 262 is Qt::UserRole, 256, plus 6. Reordering the role enum would
    // break this line.
    EXPECT_EQ(model->roleNames().value(262), "uuid");

    // A relay that comes after the host has gone again changes nothing.
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    emit discoverer->hostAdded(vey::makeRefcounted<Host>(uuidFor(9), "gone", 1, "", ""));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(resets, 0);

    QList<int> inserted;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted << first << last; });
    discoverer->controller.addHost(uuidFor(3), QHostAddress("10.0.2.1"), "Zz", 1, "QM25");
    // "Zz" sorts after "Zeta" and before "alpha", so a single row is inserted, with first and last
    // both 1.
    EXPECT_EQ(inserted, (QList<int>{1, 1}));
    EXPECT_EQ(model->data(model->index(1, 0), HostModel::NameRole), "Zz");

    // hosts() is in uuid order, so index 2 is uuidFor(3). The reference keeps that host alive for
    // the emit after its removal.
    vey::refptr<Host> mid = discoverer->controller.hosts().at(2);
    int changes = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& at, const QModelIndex&, const QVector<int>& roles) {
                         // Counts changes for the name role alone, so other updates caused by the
                         // same greeting do not blur the number.
                         if (at.isValid() && roles == QVector<int>{HostModel::NameRole})
                             ++changes;
                     });
    // "Zzz" still belongs between "Zeta" and "alpha", so the rename changes data in place and
    // moves no row.
    discoverer->controller.addHost(uuidFor(3), QHostAddress("10.0.2.1"), "Zzz", 1, "QM25");
    EXPECT_EQ(changes, 1);
    discoverer->controller.removeHost(uuidFor(3));
    EXPECT_EQ(model->rowCount(), 2);
    emit mid->nameChanged();
    EXPECT_EQ(changes, 1) << "a removed host no longer reaches the model";
}

// Players heard at once, their relays still queued: each relay inserts its own row only, so the
// views count every row they are told of and rebuild no delegate of the others.
TEST(DiscoveredHostModel, ABurstOfPlayersInsertsOneRowPerRelay)
{
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    discoverer->controller.addHost(uuidFor(1), QHostAddress("10.0.0.1"), "b", 1, "QM25");
    auto model = vey::makeRefcounted<HostModel>(discoverer);
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QStringList told;
    // Reads the model inside the signal, as a view would. rowCount() must already include the new
    // row, but none of the hosts whose relay is still to come.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int) {
        told << QStringLiteral("%1 %2 of %3")
                    .arg(model->data(model->index(first, 0), HostModel::NameRole).toString())
                    .arg(first)
                    .arg(model->rowCount());
    });
    {
        // The controller records the hosts while the discoverer's own signals are blocked, so the
        // model hears nothing yet. This gives the state in which hosts() is ahead of the relays.
        const QSignalBlocker queued(discoverer.get());
        // The names are 'a' + 12 = "m", 'a' + 18 = "s" and 'a' + 24 = "y", next to "b" from the
        // start.
        for (int n : {2, 3, 4})
            discoverer->controller.addHost(uuidFor(n), QHostAddress("10.0.0.1"), QString(QChar('a' + n * 6)),
                                           1, "QM25");
    }
    // Relayed out of order: "s" lands after "b" at row 1 of 2, "m" between them at 1 of 3, and "y"
    // at the end at 3 of 4.
    for (int n : {3, 2, 4}) {
        for (const vey::refptr<Host>& host : discoverer->controller.hosts())
            if (host->uuid() == uuidFor(n))
                emit discoverer->hostAdded(host);
    }
    // Repeats a relay for each host, including the one the model started with. A host that already
    // has a row must not get a second.
    for (const vey::refptr<Host>& host : discoverer->controller.hosts())
        emit discoverer->hostAdded(host);
    EXPECT_EQ(told, (QStringList{"s 1 of 2", "m 1 of 3", "y 3 of 4"})) << "each relay once, in name order";
    EXPECT_EQ(resets, 0);
}

TEST(DiscovererDeathTest, StartingTwiceIsFatal)
{
    // The threadsafe style runs the test binary again for the child instead of just forking. That
    // matters here because start() brings up a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    // Points user settings at a temporary directory, so the discoverer neither reads nor changes
    // those of the account running the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    EXPECT_DEATH(
        {
            auto discoverer = vey::makeRefcounted<Discoverer>(QUuid::createUuid());
            discoverer->setPort(0);
            discoverer->start(4000);
            discoverer->start(4000);
        },
        "Discoverer started twice!");
}

TEST(Discoverer, RelaysHostsHeardOnItsThread)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Captures from the start, because the check on the last line concerns warnings printed while
    // the discovery thread winds down.
    qm25test::MessageCapture messages;
    InterfaceTable table;
    auto discoverer = vey::makeRefcounted<Discoverer>(QUuid::createUuid());
    EXPECT_TRUE(discoverer->hosts().isEmpty());
    discoverer->setPort(0);
    discoverer->start(4000);
    QStringList events;
    QObject::connect(discoverer.get(), &AbstractDiscoverer::hostAdded,
                     [&](vey::refptr<Host> host) { events << "added " + host->name(); });
    QObject::connect(discoverer.get(), &AbstractDiscoverer::hostRemoved,
                     [&](vey::refptr<Host> host) { events << "removed " + host->name(); });
    Receiver* receiver = discoverer->discoveryThread()->receiver();
    ASSERT_NE(receiver, nullptr);
    // Heard on the discovery thread, as a real datagram is: the host's timers belong there.
    runOnThreadOfAndWait(
        receiver, [&] { receiver->handleDatagram(datagramFrom(greeting(), 2, "192.168.1.20")); });
    // The call above waits for handleDatagram to finish, not for the report to arrive from the
    // other thread, so the event has to be waited for.
    ASSERT_TRUE(qm25test::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.first(), "added player-2");
    ASSERT_EQ(discoverer->hosts().size(), 1);
    EXPECT_EQ(discoverer->hosts().first().lock()->uuid(), PeerUuid);
    // No farewell was received, so the removal reported next comes from stopping alone.
    discoverer->stop();
    ASSERT_TRUE(qm25test::waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.last(), "removed player-2");
    EXPECT_TRUE(discoverer->hosts().isEmpty());
    // The removal reports outlive the thread: their hosts' timers must not be left running.
    EXPECT_EQ(messages.count("Timers cannot be stopped"), 0) << ::testing::PrintToString(messages.messages());
}

// A greeting sent through the loopback seam has the exact layout, and the 512-byte limit
// holds (datagram sizes are even: 512 is sent, 514 is not).
TEST(DiscoverySender, GreetingLayoutAndSizeLimit)
{
    QUdpSocket sink;
    ASSERT_TRUE(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), sink.localPort()}});
    const QUuid uuid("{00112233-4455-6677-8899-aabbccddeeff}");
    // The machine's own host name goes into the greeting, so sizes and offsets are computed from
    // its length.
    const int nameLength = QHostInfo::localHostName().size();
    struct Case
    {
        int size;
        bool sent;
    };
    // The 72 fixed bytes are magic 4, uuid 16, four lengths of 4, tag 34 and port 2. With a
    // 10-character host name, size 512 needs 256 - 36 - 10 - 4 = 206 version characters: 72 + 2 *
    // (10 + 4 + 206) = 512.
    for (const Case c : {Case{512, true}, Case{514, false}}) {
        // 72 bytes of fields and lengths, then two bytes per character of name, "QM25" and version.
        const QString version(c.size / 2 - 36 - nameLength - 4, QLatin1Char('v'));
        veyDiscoverer::Sender sender(1, uuid, "QM25", version, 40000);
        EXPECT_EQ(sender.sendGreeting(), c.sent ? c.size : 0) << c.size;
    }
    veyDiscoverer::Sender sender(1, uuid, "QM25", "1.5.1", 40000);
    ASSERT_GT(sender.sendGreeting(), 0);
    veyDiscoverer::setLoopbackTargets({});
    QByteArray greeting;
    // The 512-byte greeting from the loop is also waiting in the sink. Each read overwrites the
    // last, and the size check holds out for the short one.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        while (sink.hasPendingDatagrams())
            greeting = sink.receiveDatagram().data();
        return greeting.size() < 512 && !greeting.isEmpty();
    }));
    EXPECT_EQ(greeting.left(20), QByteArray::fromHex("7665794400112233445566778899aabbccddeeff"));
    // The tag's length field follows magic and uuid (20 bytes), the name's length field (4) and
    // the name at two bytes per character.
    const int tagAt = 20 + 4 + 2 * nameLength;
    EXPECT_EQ(greeting.mid(tagAt, 4), QByteArray::fromHex("00000022"));
    QByteArray tag;
    // Text travels as big-endian UTF-16, so each ASCII character is preceded by a zero byte. The
    // 17 characters give the 34 bytes, 0x22, checked above.
    for (char c : QByteArray("DISCOVERER_HOWDY_"))
        tag.append('\0').append(c);
    EXPECT_EQ(greeting.mid(tagAt + 4, 34), tag);
    // 0x9c40 is 40000, sent high byte first as the last field.
    EXPECT_EQ(greeting.right(2), QByteArray::fromHex("9c40"));
    EXPECT_EQ(veyDiscoverer::Receiver::decode(greeting).tag, "DISCOVERER_HOWDY_");
}

// The controller's answer to greetings: its own uuid is refused; a new address, a new name
// and the port are each announced.
TEST(DiscoveredHosts, GreetingsAnnounceWhatChanged)
{
    veyDiscoverer::HostController controller(uuidFor(9));
    EXPECT_FALSE(controller.addHost(uuidFor(9), QHostAddress("10.0.0.9"), "me", 1, "QM25"));
    ASSERT_TRUE(controller.addHost(uuidFor(1), QHostAddress("10.0.0.1"), "one", 1, "QM25"));
    const vey::refptr<veyDiscoverer::Host> host = controller.hosts().first();
    QStringList events;
    QObject::connect(host.get(), &veyDiscoverer::Host::addressesChanged, [&] { events << "addresses"; });
    QObject::connect(host.get(), &veyDiscoverer::Host::beacon, [&] { events << "beacon"; });
    QObject::connect(host.get(), &veyDiscoverer::Host::nameChanged, [&] { events << "name"; });
    QObject::connect(host.get(), &veyDiscoverer::Host::portChanged, [&] { events << "port"; });
    // The port is 1 as before, yet portChanged is expected: it comes with each greeting to a known
    // host, whereas nameChanged needs a different name.
    EXPECT_FALSE(controller.addHost(uuidFor(1), QHostAddress("10.0.0.2"), "one", 1, "QM25"));
    EXPECT_EQ(events, (QStringList{"addresses", "beacon", "port"}));
    events.clear();
    controller.addHost(uuidFor(1), QHostAddress("10.0.0.2"), "renamed", 2, "QM25");
    // The same greeting twice: the first gives beacon, name and port, the repeat gives beacon and
    // port.
    controller.addHost(uuidFor(1), QHostAddress("10.0.0.2"), "renamed", 2, "QM25");
    EXPECT_EQ(events, (QStringList{"beacon", "name", "port", "beacon", "port"}));
    EXPECT_EQ(host->port(), 2);
}
