#include "network/exchange/DirectoryServerMessage.h"
#include "network/exchange/Host.h"
#include "network/exchange/HostModel.h"
#include "network/exchange/Network.h"
#include "network/exchange/Service.h"
#include "network/exchange/ServiceFilteredHostModel.h"
#include "network/exchange/ServiceServer.h"
#include "network/exchange/SocketRegistry.h"

#include "core/tests/TestSupport.h"
#include "network/tests/DiscoveryTestSupport.h"
#include "network/tests/ExchangeTestSupport.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>

#include "core/thread/HandOver.h"
#include "core/thread/ThreadHop.h"

#include <gtest/gtest.h>

using veyNetworkExchange::Host;

namespace {

// Emits the exchange's host signals as the exchange thread would.
void arrive(veyNetworkExchange::Network& network, const vey::refptr<Host>& host)
{
    emit network.threadHelper()->hostAdded(host);
}
void leave(veyNetworkExchange::Network& network, const vey::refptr<Host>& host)
{
    emit network.threadHelper()->hostRemoved(host);
}

class ModelNetwork : public veyNetworkExchange::AbstractNetwork
{
public:
    explicit ModelNetwork(vey::refptr<veyDiscoverer::AbstractDiscoverer> d) : m_discoverer(std::move(d)) {}
    void start() override {}
    quint16 port() const override { return 0; }
    QList<vey::refptr<Host>> hosts() const override { return list; }
    QThread* thread() const override { return QThread::currentThread(); }
    vey::WeakRef<veyDiscoverer::AbstractDiscoverer> discoverer() const override
    {
        return vey::WeakRef<veyDiscoverer::AbstractDiscoverer>(m_discoverer);
    }
    void add(const vey::refptr<Host>& host)
    {
        list << host;
        emit hostAdded(host);
    }

    QList<vey::refptr<Host>> list;

private:
    vey::refptr<veyDiscoverer::AbstractDiscoverer> m_discoverer;
};

} // namespace

TEST(ExchangeNetwork, ListsEachPeerOnceAndAlwaysAnnouncesRemoval)
{
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    auto network = veyNetworkExchange::makeNetwork(discoverer, {{"FileTransfer", true}});
    EXPECT_EQ(network->port(), 0) << "before start";
    EXPECT_EQ(network->thread()->objectName(), "Network Exchange Thread");
    QStringList events;
    QObject::connect(network.get(), &veyNetworkExchange::AbstractNetwork::hostAdded,
                     [&](vey::refptr<Host> h) { events << "added " + h->objectName(); });
    QObject::connect(network.get(), &veyNetworkExchange::AbstractNetwork::hostRemoved,
                     [&](vey::refptr<Host> h) { events << "removed " + h->objectName(); });

    const QUuid local = QUuid::createUuid();
    auto first = vey::makeRefcounted<Host>(uuidFor(1), local);
    auto twin = vey::makeRefcounted<Host>(uuidFor(1), local);
    auto other = vey::makeRefcounted<Host>(uuidFor(1), QUuid::createUuid());
    auto stranger = vey::makeRefcounted<Host>(uuidFor(9), local);
    first->setObjectName("first");
    twin->setObjectName("twin");
    other->setObjectName("other");
    stranger->setObjectName("stranger");

    arrive(*network, first);
    const QList<vey::refptr<Host>> snapshot = network->hosts();
    arrive(*network, twin);
    arrive(*network, other);
    EXPECT_EQ(network->hosts(), (QList<vey::refptr<Host>>{first, other}));
    EXPECT_EQ(snapshot.size(), 1) << "a copy, not the list";
    leave(*network, twin);
    leave(*network, stranger);
    EXPECT_EQ(network->hosts(), (QList<vey::refptr<Host>>{first, other}));
    leave(*network, first);
    EXPECT_EQ(network->hosts(), QList<vey::refptr<Host>>{other});
    EXPECT_EQ(events, (QStringList{"added first", "added other", "removed twin", "removed stranger",
                                   "removed first"}));

    EXPECT_TRUE(network->discoverer().expired()) << "no exchange yet";
    network->start();
    EXPECT_EQ(network->discoverer().lock(), discoverer);
    EXPECT_NE(network->port(), 0) << "the directory server listens";
    ASSERT_TRUE(network->threadHelper()->exchange());
    const auto servers = network->threadHelper()->exchange()->serviceServers();
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers.first()->name(), "FileTransfer");
    EXPECT_TRUE(servers.first()->isListening());
    EXPECT_TRUE(servers.first()->lowDelay());

    // A service connection whose greeting names a player nobody knows is closed, not kept open.
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, servers.first()->serverPort());
    ASSERT_TRUE(peer.waitForConnected(5000));
    veyNetworkExchange::DirectoryServerMessage greeting;
    greeting.type = veyNetworkExchange::DirectoryServerMessage::kServiceInfo;
    greeting.uuid = QUuid::createUuid();
    greeting.serviceId = "FileTransfer";
    peer.write(veyNetworkExchange::encodeDirectoryServerMessage(greeting));
    EXPECT_TRUE(qm25test::waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(ExchangeHostModel, RowsCarryTheExchangeHostOfTheirPeer)
{
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    discoverer->controller.addHost(uuidFor(2), QHostAddress("10.0.0.2"), "beta", 1, "QM25");
    discoverer->controller.addHost(uuidFor(1), QHostAddress("10.0.0.1"), "alpha", 1, "QM25");
    auto network = vey::makeRefcounted<ModelNetwork>(discoverer);
    const QUuid local("{00000001-5000-4000-8000-000000000000}");
    vey::refptr<veyDiscoverer::Host> alphaRecord;
    for (const vey::refptr<veyDiscoverer::Host>& record : discoverer->controller.hosts()) {
        if (record->uuid() == uuidFor(1))
            alphaRecord = record;
    }
    ASSERT_TRUE(alphaRecord);
    auto h1 = vey::makeRefcounted<Host>(alphaRecord, local);
    h1->getOrCreateService("FileTransfer", 1000, nullptr);
    h1->getOrCreateService("BeatInfo", 1001, nullptr);
    const exchangetest::DirectoryPair first = exchangetest::connectDirectorySockets();
    const exchangetest::DirectoryPair second =
        exchangetest::connectDirectorySockets(QHostAddress("127.0.0.2"));
    ASSERT_TRUE(first.client && second.client);
    h1->addDirectorySocket(first.client);
    h1->addDirectorySocket(second.client);
    h1->setDirectorySocketPing(first.client->socketId(), 1000);
    h1->setDirectorySocketPing(second.client->socketId(), 2000);
    network->list << h1;
    auto model = vey::makeRefcounted<veyNetworkExchange::HostModel>(network);
    ASSERT_EQ(model->rowCount(), 2);

    const QModelIndex alpha = model->index(0, 0);
    EXPECT_EQ(model->data(alpha, veyDiscoverer::HostModel::NameRole), "alpha");
    using R = veyNetworkExchange::HostModel;
    EXPECT_EQ(model->data(alpha, R::ConnectedRole), true);
    EXPECT_EQ(model->data(alpha, R::PingRole), "-0.00") << "no ping measured yet";
    EXPECT_EQ(model->data(alpha, R::IsServerRole), false) << "the local uuid sorts after the peer's";
    EXPECT_EQ(model->data(alpha, R::CurrentConnectionRole), "127.0.0.1 => 127.0.0.1");
    EXPECT_EQ(model->data(alpha, R::NumberOfDirectorySocketsRole), 2);
    EXPECT_EQ(model->data(alpha, R::HostServicesRole), "BeatInfo,FileTransfer");
    EXPECT_EQ(model->data(alpha, R::ServiceListRole).toStringList(),
              (QStringList{"BeatInfo", "FileTransfer"}));
    EXPECT_FALSE(model->data(model->index(1, 0), R::ConnectedRole).isValid()) << "beta has no exchange host";
    EXPECT_FALSE(model->data(alpha, 272).isValid());
    EXPECT_EQ(model->roleNames().value(270), "hostServices");
    EXPECT_FALSE(model->roleNames().contains(271));

    // An exchange host that comes or goes changes what its row answers: the views keep their
    // rows (and delegates) and only re-read that one.
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QList<int> changedRows;
    const auto rowsChanged =
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& at, const QModelIndex&, const QVector<int>& roles) {
                             if (roles.contains(R::ConnectedRole) && roles.contains(R::ServiceListRole))
                                 changedRows << at.row();
                         });
    network->add(h1);
    EXPECT_EQ(changedRows, QList<int>()) << "the same object again";
    auto twin = vey::makeRefcounted<Host>(uuidFor(1), local);
    network->add(twin);
    EXPECT_EQ(changedRows, QList<int>{0});
    alphaRecord->addressHelpers().first()->setPing(4000000);
    EXPECT_EQ(model->data(alpha, R::PingRole), "4.00") << "the first entry answers";
    emit network->hostRemoved(vey::makeRefcounted<Host>(uuidFor(5), local));
    EXPECT_EQ(changedRows, QList<int>{0}) << "one never added changes nothing";
    EXPECT_EQ(model->exchangeHosts().size(), 2);
    emit network->hostRemoved(h1);
    EXPECT_EQ(changedRows, (QList<int>{0, 0}));
    EXPECT_EQ(model->data(alpha, R::ServiceListRole).toStringList(), QStringList()) << "the twin answers now";
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(resets, 0);
    QObject::disconnect(rowsChanged);
    network->add(h1);

    QList<QPair<bool, QVector<int>>> changes;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& at, const QModelIndex&, const QVector<int>& roles) {
                         changes.append({at.isValid(), roles});
                     });
    alphaRecord->addressHelpers().first()->setPing(3000000);
    const auto lonelyRecord = vey::makeRefcounted<veyDiscoverer::Host>(uuidFor(7), "lonely", 1, "", "");
    lonelyRecord->addAddress(QHostAddress("10.0.0.7"));
    auto lonely = vey::makeRefcounted<Host>(lonelyRecord, local);
    network->add(lonely);
    lonelyRecord->addressHelpers().first()->setPing(4000000);
    EXPECT_EQ(changes, (QList<QPair<bool, QVector<int>>>{{true, {R::PingRole}}, {false, {R::PingRole}}}));
}

TEST(ExchangeHostModel, QmlMakesOneWithoutNetwork)
{
    veyNetworkExchange::registerHostModelQmlType();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Tessel 1.0\nHostModel {}", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* model = qobject_cast<veyNetworkExchange::HostModel*>(object.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->roleNames().size(), 14);
    EXPECT_FALSE(model->data(model->index(0, 0), veyNetworkExchange::HostModel::PingRole).isValid());
}

TEST(ServiceFilteredHostModel, ShowsHostsWithEveryRequiredServiceByUuid)
{
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    for (int n : {3, 1, 2})
        discoverer->controller.addHost(uuidFor(n), QHostAddress("10.0.0.1"), QString("p%1").arg(n), 1,
                                       "QM25");
    auto network = vey::makeRefcounted<ModelNetwork>(discoverer);
    const QUuid local = QUuid::createUuid();
    for (int n : {3, 1, 2}) {
        auto host = vey::makeRefcounted<Host>(uuidFor(n), local);
        host->getOrCreateService("BeatInfo", 1, nullptr);
        if (n != 2)
            host->getOrCreateService("FileTransfer", 2, nullptr);
        network->list << host;
    }
    auto model = vey::makeRefcounted<veyNetworkExchange::HostModel>(network);
    auto discovered = vey::makeRefcounted<veyDiscoverer::HostModel>(discoverer);

    veyNetworkExchange::ServiceFilteredHostModel proxy;
    proxy.setSourceModel(discovered.get());
    EXPECT_EQ(proxy.sourceModel(), nullptr) << "only an exchange host model is taken";
    proxy.setSourceModel(model.get());
    QStringList changed;
    QObject::connect(&proxy, &veyNetworkExchange::ServiceFilteredHostModel::requiredServicesChanged,
                     [&](const QStringList& s) { changed << s.join("+"); });
    proxy.setRequiredServices({"FileTransfer", "BeatInfo"});
    proxy.setRequiredServices({"FileTransfer", "BeatInfo"});
    EXPECT_EQ(changed, (QStringList{"FileTransfer+BeatInfo", "FileTransfer+BeatInfo"}));
    auto names = [&] {
        QStringList out;
        for (int row = 0; row < proxy.rowCount(); ++row)
            out << proxy.index(row, 0).data(veyDiscoverer::HostModel::NameRole).toString();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"p1", "p3"}));
    proxy.setRequiredServices({"BeatInfo"});
    EXPECT_EQ(names(), (QStringList{"p1", "p2", "p3"}));
    // A player shows once its exchange host offers the services, and goes with it.
    discoverer->controller.addHost(uuidFor(4), QHostAddress("10.0.0.1"), "p4", 1, "QM25");
    EXPECT_EQ(names(), (QStringList{"p1", "p2", "p3"})) << "no exchange host yet";
    auto fourth = vey::makeRefcounted<Host>(uuidFor(4), local);
    fourth->getOrCreateService("BeatInfo", 1, nullptr);
    network->add(fourth);
    EXPECT_EQ(names(), (QStringList{"p1", "p2", "p3", "p4"}));
    emit network->hostRemoved(fourth);
    EXPECT_EQ(names(), (QStringList{"p1", "p2", "p3"}));
    proxy.setSourceModel(nullptr);
    EXPECT_EQ(proxy.sourceModel(), model.get());
}

namespace {

// Accepts without registering, as a foreign socket would arrive.
class UnregisteredServer : public veyNetworkExchange::ServiceServer
{
public:
    using ServiceServer::ServiceServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        addPendingConnection(socket);
    }
};

} // namespace

TEST(ServiceServer, RegistersAcceptedSocketsAndHandsThemOn)
{
    using namespace veyNetworkExchange;
    qRegisterMetaType<QSharedPointer<DirectorySocket>>();
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.network.directory.debug=true");
    struct Case
    {
        bool lowDelay;
        bool registered;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        auto server = c.registered ? vey::makeRefcounted<ServiceServer>("FileTransfer", c.lowDelay)
                                   : vey::refptr<ServiceServer>(
                                         vey::makeRefcounted<UnregisteredServer>("FileTransfer", c.lowDelay));
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QList<QSharedPointer<DirectorySocket>> requests;
        QObject::connect(server.get(), &ServiceServer::newServiceRequest,
                         [&](const QString& name, QSharedPointer<DirectorySocket> socket) {
                             EXPECT_EQ(name, "FileTransfer");
                             requests << socket;
                         });
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server->serverPort());
        if (!c.registered) {
            ASSERT_TRUE(qm25test::waitUntil([&] { return !server->findChildren<QTcpSocket*>().isEmpty(); }));
            EXPECT_TRUE(requests.isEmpty()) << "a socket the registry does not own is left alone";
            continue;
        }
        ASSERT_TRUE(qm25test::waitUntil([&] { return requests.size() == 1; }));
        ASSERT_TRUE(requests.first());
        EXPECT_EQ(requests.first()->socketOption(QAbstractSocket::LowDelayOption).toInt(),
                  c.lowDelay ? 1 : 0);
        EXPECT_EQ(registeredSocket(requests.first().get()), requests.first());
        EXPECT_TRUE(log.contains("added: Incoming FileTransfer connection from "));
        SocketRegistry::remove(requests.first()->socketId());
        EXPECT_EQ(requests.first()->state(), QAbstractSocket::UnconnectedState)
            << "removal closes the socket";
        EXPECT_FALSE(registeredSocket(requests.first().get()));
    }
}

TEST(SocketRegistry, OwnsSocketsUnderTheirIdentifier)
{
    using namespace veyNetworkExchange;
    QTcpSocket plain;
    EXPECT_FALSE(SocketRegistry::add(&plain, "no id"));
    EXPECT_FALSE(SocketRegistry::find(nullptr));
    QPointer<DirectorySocket> a = new DirectorySocket, b = new DirectorySocket;
    EXPECT_FALSE(SocketRegistry::find(a.data())) << "not registered yet";
    QSharedPointer<QTcpSocket> held = SocketRegistry::add(a, "a");
    SocketRegistry::add(b, "b");
    SocketRegistry::remove(a->socketId());
    SocketRegistry::remove(a->socketId());
    EXPECT_FALSE(SocketRegistry::find(a.data()));
    EXPECT_TRUE(SocketRegistry::find(b.data()));
    held.reset();
    ASSERT_TRUE(qm25test::waitUntil([&] { return a.isNull(); })) << "deleted once its last holder goes";
    EXPECT_FALSE(b.isNull());
    SocketRegistry::remove(b->socketId());
}

// The exchange thread's end deletes the streams it still holds, and with them the last holders
// of their sockets; a holder may also let go after the thread is gone. Neither leaves a socket.
TEST(SocketRegistry, ASocketOutlivesNoneOfItsThreadsEnds)
{
    using namespace veyNetworkExchange;
    struct Holder : QObject
    {
        QSharedPointer<QTcpSocket> socket;
    };
    for (const bool afterTheEnd : {false, true}) {
        SCOPED_TRACE(afterTheEnd ? "released after the thread ended" : "released as the thread ends");
        QThread thread;
        QPointer<DirectorySocket> socket = new DirectorySocket;
        auto* holder = new Holder;
        holder->socket = SocketRegistry::add(socket, "held");
        SocketRegistry::remove(socket->socketId());
        socket->moveToThread(&thread);
        holder->moveToThread(&thread);
        if (!afterTheEnd)
            QObject::connect(&thread, &QThread::finished, holder, &QObject::deleteLater,
                             Qt::DirectConnection);
        thread.start();
        thread.quit();
        ASSERT_TRUE(thread.wait(5000));
        if (afterTheEnd)
            delete holder;
        EXPECT_TRUE(socket.isNull());
    }
}

TEST(ExchangeService, WritesOnTheStreamOfTheCurrentConnection)
{
    using namespace veyNetworkExchange;
    auto host = vey::makeRefcounted<Host>(uuidFor(1), uuidFor(2));
    vey::refptr<Service> service = host->getOrCreateService("BeatInfo", 1, nullptr);
    const exchangetest::LoopbackPair first = exchangetest::connectLoopback();
    const exchangetest::LoopbackPair second = exchangetest::connectLoopback(QHostAddress("127.0.0.2"));
    ASSERT_TRUE(first.client && second.client);
    service->addStream(first.client);
    service->addStream(second.client);
    // Directory connections over the same two address pairs; the lowest ping picks one.
    const exchangetest::DirectoryPair viaFirst = exchangetest::connectDirectorySockets();
    const exchangetest::DirectoryPair viaSecond =
        exchangetest::connectDirectorySockets(QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(viaFirst.client && viaSecond.client);
    host->addDirectorySocket(viaFirst.client);
    host->addDirectorySocket(viaSecond.client);
    host->setDirectorySocketPing(viaFirst.client->socketId(), 9000);
    host->setDirectorySocketPing(viaSecond.client->socketId(), 1000);

    ASSERT_TRUE(service->write("to the second", true));
    ASSERT_TRUE(qm25test::waitUntil([&] { return second.server->bytesAvailable() > 0; }));
    EXPECT_EQ(first.server->bytesAvailable(), 0);

    host->removeDirectorySocket(viaSecond.client->socketId());
    ASSERT_TRUE(service->write("to the first", true));
    EXPECT_TRUE(qm25test::waitUntil([&] { return first.server->bytesAvailable() > 0; }));
}

TEST(ExchangeNetwork, UnbindablePortAndLastReferenceOnTheExchangeThread)
{
    qm25test::MessageCapture log;
    auto discoverer = vey::makeRefcounted<FakeDiscoverer>();
    // A documentation address no interface of this machine carries: nothing can listen there.
    auto network =
        veyNetworkExchange::makeNetwork(discoverer, {{"BeatInfo", false}}, QHostAddress("192.0.2.1"));
    network->start();
    EXPECT_EQ(network->port(), 0);
    EXPECT_EQ(discoverer->startedPort, 0) << "greetings advertise no port";
    EXPECT_TRUE(log.contains("Unable to start DirectoryServer"));
    EXPECT_TRUE(log.contains("Unable to start service:"));

    // The exchange thread lets go of the last reference: no blocking call, the thread ends.
    QPointer<QThread> thread = network->thread();
    QObject* helper = network->threadHelper();
    runOnThreadOfAndWait(helper, [held = std::move(network)]() mutable { held.reset(); });
    EXPECT_TRUE(qm25test::waitUntil([&] { return thread.isNull(); }));
}

TEST(ExchangeNetwork, ThreadIndicatorTurnsOneStepPerTick)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 5; ++i)
        veyNetworkExchange::threadIndicatorTick(out);
    std::rewind(out);
    char written[10] = {};
    ASSERT_EQ(std::fread(written, 1, sizeof written, out), sizeof written);
    std::fclose(out);
    const std::string spin = "-\\|/";
    // Wherever the process-wide counter stands, five ticks follow the spinner's order.
    const std::size_t start = spin.find(written[0]);
    ASSERT_NE(start, std::string::npos);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(written[2 * i], spin[(start + i) % 4]) << i;
        EXPECT_EQ(written[2 * i + 1], '\b') << i;
    }
}
