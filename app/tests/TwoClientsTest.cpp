// Two players in one process, each a whole client over its own exchange, finding each other
// by discovery on loopback: drives one shares are browsed by the other, and what one
// broadcasts reaches the other's library.

#include "app/client/TesselClient.h"
#include "app/tests/AppTestSupport.h"
#include "core/tests/TestSupport.h"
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

#include <functional>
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

// The names of a folder of the other player once its listing is complete and passes the test.
QStringList listingWhen(const vey::refptr<veyNfsDirectory>& directory, const std::function<bool(const QStringList&)>& test)
{
    QStringList names;
    qm25test::waitUntil([&] {
        bool complete = false;
        names = directory->entryList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, &complete);
        return complete && test(names);
    });
    return names;
}

// Two players on loopback that have found each other.
class TwoClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerMappingTranslators();
        const quint16 portA = freeUdpPort();
        quint16 portB = freeUdpPort();
        while (portB == portA)
            portB = freeUdpPort();
        veyDiscoverer::setLoopbackTargets(
            {{QHostAddress(QHostAddress::LocalHost), portA}, {QHostAddress(QHostAddress::LocalHost), portB}});
        a = std::make_unique<Player>(QUuid::fromString(QStringLiteral("{0a000000-0000-4000-8000-00000000000a}")),
                                     portA);
        b = std::make_unique<Player>(QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}")),
                                     portB);
        ASSERT_TRUE(a->client->nfs() && b->client->nfs() && a->broadcast() && b->broadcast());
        a->network->start();
        b->network->start();
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                return a->client->nfs()->hosts().size() == 1 && b->client->nfs()->hosts().size() == 1 &&
                       a->broadcast()->hosts().size() == 1 && b->broadcast()->hosts().size() == 1;
            },
            std::chrono::seconds(30)));
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        veyDiscoverer::setLoopbackTargets({{QHostAddress(QHostAddress::LocalHost), 9}});
    }

    // A drive appears in B's library, ready: B offers it to the other players.
    void plugIntoB(const QString& path)
    {
        using namespace DeviceModelRoles;
        b->client->librarianController()->devicesController()->deviceModel().addDevice(
            {{ShortName, QStringLiteral("USB1")},
             {Path, path},
             {Type, 1},
             {IsLocal, true},
             {IsMigrated, true},
             {IsMigrating, false},
             {FileSizeLimit, qint64(-1)}});
    }
    // The drives B offers, as A sees them.
    vey::refptr<veyNfsDirectory> sharesOfB() const
    {
        return a->client->nfs()->getDirectory(QUrl(QStringLiteral("net://") + b->uuidText()));
    }

    apptest::SysRoot root;
    std::unique_ptr<Player> a;
    std::unique_ptr<Player> b;
};

const auto isEmpty = [](const QStringList& names) { return names.isEmpty(); };
const auto isUsb1 = [](const QStringList& names) { return names == QStringList{QStringLiteral("USB1")}; };

} // namespace

TEST_F(TwoClients, ShareDrivesAndBroadcastOverLoopback)
{
    QTemporaryDir drive;
    ASSERT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("Sets")));
    plugIntoB(drive.path());
    const vey::refptr<veyNfsDirectory> peers = a->client->nfs()->getDirectory(QUrl(QStringLiteral("net://")));
    ASSERT_TRUE(peers);
    EXPECT_EQ(listing(peers), QStringList{b->uuidText()});
    const vey::refptr<veyNfsDirectory> shares = sharesOfB();
    ASSERT_TRUE(shares);
    EXPECT_EQ(listing(shares), QStringList{QStringLiteral("USB1")});
    const vey::refptr<veyNfsDirectory> folder =
        a->client->nfs()->getDirectory(QUrl(QStringLiteral("net://") + b->uuidText() + "/USB1"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(listing(folder), QStringList{QStringLiteral("Sets")});

    // A's broadcast of an ejected drive reaches B's library, and only B's.
    const std::shared_ptr<RemoteLibrarianObserver> heard =
        b->client->librarianController()->remoteLibrarianObserver();
    const std::shared_ptr<RemoteLibrarianObserver> own =
        a->client->librarianController()->remoteLibrarianObserver();
    ASSERT_TRUE(heard && own);
    ASSERT_TRUE(qm25test::waitUntil([&] { return heard->msecsSinceDeviceEjected() > 300; }));
    const qint64 ownBefore = own->msecsSinceDeviceEjected();
    a->map->findProperty(QByteArray("/Client/Broadcast/Send"))
        ->setState(StateValue::makeString(R"({"engine.device.ejected": {"deviceName": "USB1"}})"));
    EXPECT_TRUE(qm25test::waitUntil([&] { return heard->msecsSinceDeviceEjected() < 300; }));
    EXPECT_GE(own->msecsSinceDeviceEjected(), ownBefore) << "a player does not hear itself";
}

TEST_F(TwoClients, AHeldBackDriveIsSharedAgainOnlyWhenItWasShared)
{
    QTemporaryDir drive;
    plugIntoB(drive.path());
    LibrarianController* library = b->client->librarianController().get();
    const vey::refptr<veyNfsDirectory> shares = sharesOfB();
    ASSERT_TRUE(shares);
    ASSERT_EQ(listingWhen(shares, isUsb1), QStringList{QStringLiteral("USB1")});

    // Held back twice while shared: the second finds it unshared and keeps its note.
    library->blockDeviceForNfs(drive.path());
    EXPECT_EQ(listingWhen(shares, isEmpty), QStringList());
    library->blockDeviceForNfs(drive.path());
    library->allowDeviceForNfs(drive.path());
    EXPECT_EQ(listingWhen(shares, isUsb1), QStringList{QStringLiteral("USB1")});
    EXPECT_TRUE(b->client->nfs()->blockedShares().isEmpty());

    // Held back while withdrawn: letting it go shares nothing.
    library->removeDeviceFromNfs(drive.path());
    ASSERT_EQ(listingWhen(shares, isEmpty), QStringList());
    library->blockDeviceForNfs(drive.path());
    EXPECT_EQ(b->client->nfs()->blockedShares().value(QUrl::fromLocalFile(drive.path()), true), false);
    library->allowDeviceForNfs(drive.path());
    EXPECT_TRUE(b->client->nfs()->blockedShares().isEmpty());
    // Nothing is offered again: a mount would reach A well within this wait.
    EXPECT_FALSE(qm25test::waitUntil(
        [&] {
            bool complete = false;
            return !shares->entryList(QDir::AllDirs | QDir::NoDotAndDotDot, &complete).isEmpty();
        },
        std::chrono::milliseconds(1500)));
}

TEST_F(TwoClients, AnEjectedDriveIsAnnouncedWithdrawnAndHoldsBackTheOthersEjections)
{
    QTemporaryDir drive;
    plugIntoB(drive.path());
    const vey::refptr<veyNfsDirectory> shares = sharesOfB();
    ASSERT_TRUE(shares);
    ASSERT_EQ(listingWhen(shares, isUsb1), QStringList{QStringLiteral("USB1")});
    const std::shared_ptr<RemoteLibrarianObserver> heard =
        a->client->librarianController()->remoteLibrarianObserver();
    const std::shared_ptr<RemoteLibrarianObserver> own =
        b->client->librarianController()->remoteLibrarianObserver();
    ASSERT_TRUE(heard && own);
    EXPECT_FALSE(heard->isRemoteEjectionInProgress()) << "nothing was announced yet";

    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 QStringLiteral("vey.tessel.database.info=true"));
    // B's ejection job lets go of the drive: A is told, and B stops sharing it.
    b->client->librarianController()->releaseDevice(drive.path());
    const QString remotePath = QStringLiteral("net://") + b->uuidText() + QStringLiteral("/USB1");
    EXPECT_TRUE(qm25test::waitUntil([&] { return log.contains(remotePath + "\" was ejected on the remote"); }))
        << "A lets go of the drive it read";
    EXPECT_EQ(listingWhen(shares, isEmpty), QStringList());
    EXPECT_FALSE(own->isRemoteEjectionInProgress()) << "a player does not hear itself";

    // Meanwhile an ejection on A waits: it may still be reading from B's drive.
    QTemporaryDir ownDrive;
    ASSERT_TRUE(heard->isRemoteEjectionInProgress());
    EXPECT_FALSE(a->client->librarianController()->releaseDevice(ownDrive.path()));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Rejecting ejection request, because there is a remote device ejection in progress (started ")));
    ASSERT_TRUE(qm25test::waitUntil([&] { return !heard->isRemoteEjectionInProgress(); }));
    const int refusals = log.count(QStringLiteral("remote device ejection in progress"));
    a->client->librarianController()->releaseDevice(ownDrive.path());
    EXPECT_EQ(log.count(QStringLiteral("remote device ejection in progress")), refusals) << "refused after the wait";
}
