// Two players in one process, each a whole client over its own exchange, finding each other
// by discovery on loopback: drives one shares are browsed by the other, and what one
// broadcasts reaches the other's library.

#include "app/client/TesselClient.h"
#include "app/tests/AppTestSupport.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "engine/host/veyHost.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/RemoteLibrarianObserver.h"
#include "library/models/DeviceModel.h"
#include "network/controllers/BroadcastController.h"
#include "network/discovery/Discoverer.h"
#include "network/discovery/Interfaces.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceServer.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// One player: its state tree, its exchange on 127.0.0.1 and its client.
struct Player
{
    Player(const QUuid& uuid, quint16 discoveryPort)
        : discoverer(vey::makeRefcounted<veyDiscoverer::Discoverer>(uuid)),
          network(veyNetworkExchange::makeNetwork(
              discoverer, {{QStringLiteral("Broadcast"), true}, {QStringLiteral("FileTransfer"), true}},
              QHostAddress(QHostAddress::LocalHost)))
    {
        discoverer->setPort(discoveryPort);
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"), StateValue::makeString("2"), true);
        map->createProperty(QByteArray("/Host/AudioDevices"), StateValue::fromQStringList({"Default Device"}),
                            false);
        host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
        client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager(), network);
        client->initialize(nullptr);
        map->endRestore();
    }
    ~Player()
    {
        client.reset();
        host.reset();
    }
    vey::refptr<BroadcastController> broadcast() const { return client->broadcastController(); }
    QString uuidText() const { return discoverer->uuid().toString().mid(1, 36); }

    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    vey::refptr<veyDiscoverer::Discoverer> discoverer;
    vey::refptr<veyNetworkExchange::Network> network;
    vey::refptr<veyHost> host;
    vey::refptr<TesselClient> client;
};

// The names of a folder of the other player, once its listing is complete.
QStringList listing(const vey::refptr<veyNfsDirectory>& directory)
{
    QStringList names;
    bool complete = false;
    qm25test::waitUntil([&] {
        names = directory->entryList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, &complete);
        return complete && !names.isEmpty();
    });
    return names;
}

} // namespace

TEST(TwoClients, ShareDrivesAndBroadcastOverLoopback)
{
    apptest::SysRoot root;
    registerMappingTranslators();
    const quint16 portA = freeUdpPort();
    quint16 portB = freeUdpPort();
    while (portB == portA)
        portB = freeUdpPort();
    veyDiscoverer::setLoopbackTargets(
        {{QHostAddress(QHostAddress::LocalHost), portA}, {QHostAddress(QHostAddress::LocalHost), portB}});
    {
        Player a(QUuid::fromString(QStringLiteral("{0a000000-0000-4000-8000-00000000000a}")), portA);
        Player b(QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}")), portB);
        ASSERT_TRUE(a.client->nfs() && b.client->nfs() && a.broadcast() && b.broadcast());
        a.network->start();
        b.network->start();
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                return a.client->nfs()->hosts().size() == 1 && b.client->nfs()->hosts().size() == 1 &&
                       a.broadcast()->hosts().size() == 1 && b.broadcast()->hosts().size() == 1;
            },
            std::chrono::seconds(30)));

        // A drive appears in B's library, ready: B offers it, A browses it.
        QTemporaryDir drive;
        ASSERT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("Sets")));
        using namespace DeviceModelRoles;
        b.client->librarianController()->devicesController()->deviceModel().addDevice(
            {{ShortName, QStringLiteral("USB1")},
             {Path, drive.path()},
             {Type, 1},
             {IsLocal, true},
             {IsMigrated, true},
             {IsMigrating, false},
             {FileSizeLimit, qint64(-1)}});
        const vey::refptr<veyNfsDirectory> peers =
            a.client->nfs()->getDirectory(QUrl(QStringLiteral("net://")));
        ASSERT_TRUE(peers);
        EXPECT_EQ(listing(peers), QStringList{b.uuidText()});
        const vey::refptr<veyNfsDirectory> shares =
            a.client->nfs()->getDirectory(QUrl(QStringLiteral("net://") + b.uuidText()));
        ASSERT_TRUE(shares);
        EXPECT_EQ(listing(shares), QStringList{QStringLiteral("USB1")});
        const vey::refptr<veyNfsDirectory> folder =
            a.client->nfs()->getDirectory(QUrl(QStringLiteral("net://") + b.uuidText() + "/USB1"));
        ASSERT_TRUE(folder);
        EXPECT_EQ(listing(folder), QStringList{QStringLiteral("Sets")});

        // A's broadcast of an ejected drive reaches B's library, and only B's.
        const std::shared_ptr<RemoteLibrarianObserver> heard =
            b.client->librarianController()->remoteLibrarianObserver();
        const std::shared_ptr<RemoteLibrarianObserver> own =
            a.client->librarianController()->remoteLibrarianObserver();
        ASSERT_TRUE(heard && own);
        ASSERT_TRUE(qm25test::waitUntil([&] { return heard->msecsSinceDeviceEjected() > 300; }));
        const qint64 ownBefore = own->msecsSinceDeviceEjected();
        a.map->findProperty(QByteArray("/Client/Broadcast/Send"))
            ->setState(StateValue::makeString(R"({"engine.device.ejected": {"deviceName": "USB1"}})"));
        EXPECT_TRUE(qm25test::waitUntil([&] { return heard->msecsSinceDeviceEjected() < 300; }));
        EXPECT_GE(own->msecsSinceDeviceEjected(), ownBefore) << "a player does not hear itself";
    }
    veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), 9}});
}
