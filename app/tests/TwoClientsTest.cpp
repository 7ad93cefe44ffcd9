// Two players in one process, each a whole client over its own exchange, finding each other
// by discovery on loopback: drives one shares are browsed by the other, and what one
// broadcasts reaches the other's library.

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "app/client/TesselClient.h"
#include "app/shell/TesselApp.h"
#include "app/tests/AppTestSupport.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/tests/TestSupport.h"
#include "engine/host/veyHost.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/RemoteLibrarianObserver.h"
#include "library/jobs/JobController.h"
#include "library/models/DeviceModel.h"
#include "library/models/ListsModel.h"
#include "network/controllers/BroadcastController.h"
#include "network/discovery/Discoverer.h"
#include "network/discovery/Interfaces.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceServer.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "network/remotestate/AdapterHost.h"
#include "network/remotestate/StateMapNetworkAdapter.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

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
    Player(const QUuid& uuid, quint16 discoveryPort, bool withEngine = false)
        : discoverer(vey::makeRefcounted<veyDiscoverer::Discoverer>(uuid)),
          // The services the player itself offers.
          network(veyNetworkExchange::makeNetwork(discoverer, TesselApp::localServices(),
                                                  QHostAddress(QHostAddress::LocalHost)))
    {
        discoverer->setPort(discoveryPort);
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"), StateValue::makeString("2"), true);
        // A player: it looks for the drives the other players share.
        map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeString("true"), false);
        map->createProperty(QByteArray("/Host/AudioDevices"), StateValue::fromQStringList({"Default Device"}),
                            false);
        host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
        jobs = vey::makeRefcounted<JobController>(map);
        client =
            vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager(), network, jobs.get());
        client->initialize(nullptr);
        // The decks, as the player makes them after the client.
        if (withEngine)
            client->createEngine(nullptr);
        map->endRestore();
    }
    ~Player()
    {
        client.reset();
        jobs.reset();
        host.reset();
    }
    vey::refptr<BroadcastController> broadcast() const { return client->broadcastController(); }
    QString uuidText() const { return discoverer->uuid().toString().mid(1, 36); }

    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    vey::refptr<veyDiscoverer::Discoverer> discoverer;
    vey::refptr<veyNetworkExchange::Network> network;
    vey::refptr<veyHost> host;
    // The library's jobs (list trees, device switches) run as on the player.
    vey::refptr<JobController> jobs;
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
QStringList listingWhen(const vey::refptr<veyNfsDirectory>& directory,
                        const std::function<bool(const QStringList&)>& test)
{
    QStringList names;
    qm25test::waitUntil([&] {
        bool complete = false;
        names = directory->entryList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, &complete);
        return complete && test(names);
    });
    return names;
}

const auto isEmpty = [](const QStringList& names) { return names.isEmpty(); };
const auto isUsb1 = [](const QStringList& names) { return names == QStringList{QStringLiteral("USB1")}; };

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
        a = std::make_unique<Player>(
            QUuid::fromString(QStringLiteral("{0a000000-0000-4000-8000-00000000000a}")), portA,
            withEngines());
        b = std::make_unique<Player>(
            QUuid::fromString(QStringLiteral("{0b000000-0000-4000-8000-00000000000b}")), portB,
            withEngines());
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
    virtual bool withEngines() const { return false; }

    // A drive appears in B's library, ready: B offers it to the other players.
    void plugIntoB(const QString& path) { plugInto(*b, path); }
    void plugInto(Player& player, const QString& path)
    {
        using namespace DeviceModelRoles;
        player.client->librarianController()->devicesController()->deviceModel().addDevice(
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

    // A drive of A with a library of two tracks and the playlist "Warm up" holding them, shared
    // with B; its library's database as A holds it.
    std::shared_ptr<librarian::Database> shareDriveOfA()
    {
        // A drive is a folder of the media root: its library lives there.
        const QString drive = root.path() + QStringLiteral("/media/USB1");
        EXPECT_TRUE(QDir().mkpath(drive));
        const std::shared_ptr<librarian::Librarian> own = a->client->librarianController()->librarian();
        const std::shared_ptr<librarian::Device> device =
            own ? own->findOrAddDeviceWithDatabases(drive.toStdString(), true) : nullptr;
        const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
        EXPECT_TRUE(database);
        if (!database)
            return nullptr;
        EXPECT_EQ(QString::fromStdString(device->path()), drive);
        std::vector<std::shared_ptr<librarian::Track>> tracks;
        for (const char* title : {"Sunrise", "Midnight"}) {
            librarian::Track track;
            track.m_path.setValue(std::string(title) + ".mp3");
            track.m_title.setValue(title);
            EXPECT_EQ(track.store(false, *database->connection()), 0) << title;
            tracks.push_back(database->trackByPath(std::string(title) + ".mp3"));
        }
        auto list = librarian::List::createForDatabase(librarian::EListType::Playlist, database);
        EXPECT_EQ(librarian::ListPath::resolve(*database, librarian::EListType::Playlist, {"Warm up"}, false, -1,
                                               *list),
                  0);
        EXPECT_EQ(list->addTracks(tracks, -1, false, false), 0);
        plugInto(*a, drive);
        EXPECT_EQ(listingWhen(b->client->nfs()->getDirectory(QUrl(QStringLiteral("net://") + a->uuidText())),
                              isUsb1),
                  QStringList{QStringLiteral("USB1")});
        return database;
    }
    // A's shared drive as B names it.
    QString remoteDriveOfA() const { return QStringLiteral("net://") + a->uuidText() + QStringLiteral("/USB1"); }
    // B's DJ looks again (the tree is rebuilt) until it shows the path; a rebuild that was
    // overtaken by another is asked for once more.
    bool bShowsInItsTree(const QStringList& path)
    {
        ListsController& playlists = *b->client->librarianController()->playlistsController();
        ListsModel& tree = *playlists.listModel();
        QElapsedTimer sinceAsked;
        return qm25test::waitUntil(
            [&] {
                if (tree.indexForPath(path).isValid())
                    return true;
                if (!sinceAsked.isValid() || !tree.fetchingContent() || sinceAsked.elapsed() > 8000) {
                    playlists.refreshModel();
                    sinceAsked.start();
                }
                return false;
            },
            std::chrono::seconds(40));
    }
    // B's DJ picks A's drive once B's source list offers it.
    bool bBrowsesDriveOfA()
    {
        LibrarianController& library = *b->client->librarianController();
        return qm25test::waitUntil(
            [&] {
                if (library.devicesController()->currentDevicePath() == remoteDriveOfA())
                    return true;
                library.devicesController()->switchDevice(remoteDriveOfA());
                return false;
            },
            std::chrono::seconds(30));
    }

    apptest::SysRoot root;
    std::unique_ptr<Player> a;
    std::unique_ptr<Player> b;
};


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
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return log.contains(remotePath + "\" was ejected on the remote");
    })) << "A lets go of the drive it read";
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
    EXPECT_EQ(log.count(QStringLiteral("remote device ejection in progress")), refusals)
        << "refused after the wait";
}

// The playlists of a drive A shares are in B's list tree: the drive is listed as soon as A
// offers it, and once B's DJ picks it as the source its playlists are there with their track
// counts, and a tap on one shows its tracks. (A shares and B browses: the two players of this
// process share SQLite's one network file system, which the later player registered.)
TEST_F(TwoClients, ThePlaylistsOfADriveTheOtherPlayerSharesAreInTheListTree)
{
    ASSERT_TRUE(shareDriveOfA());
    LibrarianController& library = *b->client->librarianController();
    ListsController& playlists = *library.playlistsController();
    ListsModel& tree = *playlists.listModel();
    const QString remote = remoteDriveOfA();
    ASSERT_TRUE(bShowsInItsTree({remote})) << "B's tree lists no drive of A";
    EXPECT_EQ(tree.indexForPath({remote}).data(AbstractDatabaseModel::DisplayRole).toString(), "USB1");
    EXPECT_EQ(tree.rowCount(tree.indexForPath({remote})), 0) << "lists of a drive not browsed yet";

    ASSERT_TRUE(bBrowsesDriveOfA()) << "B never takes A's drive as its source";
    ASSERT_TRUE(bShowsInItsTree({remote, QStringLiteral("Warm up")})) << "A's playlist is not in B's tree";
    const QModelIndex warmUp = tree.indexForPath({remote, QStringLiteral("Warm up")});
    EXPECT_EQ(warmUp.data(ListsModel::TrackCountRole).toInt(), 2);
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return playlists.rootModelIndex() == tree.indexForPath({remote});
    })) << "the tree is not shown from A's drive";

    playlists.select(QVariant::fromValue(warmUp));
    LibrarianCollectionController& shown = *library.collectionController();
    ASSERT_TRUE(qm25test::waitUntil([&] {
        const auto collection = shown.displayedCollection();
        return collection && collection->isComplete() && collection->count() == 2;
    })) << "the playlist's tracks are not shown";
    QStringList titles;
    for (std::size_t row = 0; row < 2; ++row)
        if (const auto track = shown.displayedCollection()->trackAt(row))
            titles << QString::fromStdString(track->m_title.value());
    EXPECT_EQ(titles, QStringList({"Sunrise", "Midnight"}));
}

// A names by its path a list B does not hold of A's own drive: B makes it there, on A's drive,
// and shows it. Named in B's own library, the same makes nothing: only B's DJ makes lists there.
TEST_F(TwoClients, AListThePlayerNamesIsMadeOnItsOwnDriveOnly)
{
    const std::shared_ptr<librarian::Database> drive = shareDriveOfA();
    ASSERT_TRUE(drive);
    ASSERT_TRUE(bBrowsesDriveOfA()) << "B never takes A's drive as its source";
    ASSERT_TRUE(bShowsInItsTree({remoteDriveOfA(), QStringLiteral("Warm up")}));
    // A drive in B with B's own library.
    const QString bDrive = root.path() + QStringLiteral("/media/USB2");
    ASSERT_TRUE(QDir().mkpath(bDrive));
    const std::shared_ptr<librarian::Device> bDevice =
        b->client->librarianController()->librarian()->findOrAddDeviceWithDatabases(bDrive.toStdString(), true);
    const std::shared_ptr<librarian::Database> bOwn = bDevice ? bDevice->database(1) : nullptr;
    ASSERT_TRUE(bOwn && bOwn->connection());
    const auto holds = [](librarian::Database& database, const char* title) {
        librarian::List found;
        return librarian::List::findByPath(*database.connection(), librarian::EListType::Playlist, {title},
                                           found) == librarian::error::Success;
    };
    const auto announce = [&](librarian::Database& database, const char* title) {
        const QJsonObject event{{"databaseUuid", QString::fromStdString(database.connection()->uuid())},
                                {"listId", "-1"},
                                {"path", QJsonArray{QString::fromLatin1(title)}},
                                {"listType", librarian::EListType::Playlist}};
        a->map->findProperty(QByteArray("/Client/Broadcast/Send"))
            ->setState(StateValue::makeString(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"engine.list.added", event}}).toJson(QJsonDocument::Compact))));
    };
    announce(*bOwn, "Intruder");
    announce(*drive, "Peak");
    ASSERT_TRUE(bShowsInItsTree({remoteDriveOfA(), QStringLiteral("Peak")})) << "B made no list on A's drive";
    const std::shared_ptr<librarian::Database> seen =
        b->client->librarianController()->librarian()->databaseByUuid(drive->connection()->uuid());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(holds(*seen, "Peak")) << "the list is not on A's drive";
    EXPECT_FALSE(holds(*bOwn, "Intruder")) << "A made a list in B's own library";
}

namespace {

// A two-state property's "state" as the text of a mirror shows it; absent when the text is
// not (yet) a value object.
std::optional<bool> stateInText(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!object.contains(QStringLiteral("state")))
        return std::nullopt;
    return object.value(QStringLiteral("state")).toBool();
}

bool isOn(const vey::refptr<TesselStateMap>& map, const char* path)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
    return flag && flag->state();
}

// Two players with their decks.
class TwoPlayingClients : public TwoClients
{
protected:
    bool withEngines() const override { return true; }
};

} // namespace

// A reads a deck of B through its own state tree and sets it: B's key lock shows in A's mirror
// and follows B, and A's write into the mirror switches it on B. A deck property peers may
// not set (slip mode) is read the same way, but A's write leaves it as B has it.
TEST_F(TwoPlayingClients, OnePlayerReadsAndSetsTheOthersDeckThroughRemoteState)
{
    const QUuid idOfB = b->discoverer->uuid();
    const vey::refptr<StateMapNetworkAdapter>& adapterOfA = a->client->remoteStateAdapter();
    ASSERT_TRUE(adapterOfA && b->client->remoteStateAdapter());
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return adapterOfA->host(idOfB) != nullptr; }, std::chrono::seconds(30)))
        << "A's remote state never finds B";
    const QString node = QStringLiteral("/RemoteState/") + idOfB.toString();
    const auto mirrorText = [&](const char* path) {
        return StateValue::stringText(
            a->map->findProperty(node + QStringLiteral("/RemoteProperties") + QLatin1String(path))
                ->currentValue());
    };
    const auto subscribe = [&](const char* path) {
        ASSERT_TRUE(b->map->hasProperty(QByteArray(path))) << path;
        a->map->findProperty(node + QStringLiteral("/Register"))->setState(StateValue::makeString(path));
    };
    // A's DJ (or a script of A) writes B's value object back with the state it wants.
    const auto setThroughMirror = [&](const char* path, bool on) {
        QJsonObject object = QJsonDocument::fromJson(mirrorText(path).toUtf8()).object();
        object.insert(QStringLiteral("state"), on);
        a->map->findProperty(node + QStringLiteral("/RemoteProperties") + QLatin1String(path))
            ->setState(StateValue::makeString(
                QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))));
    };
    const auto setOnB = [&](const char* path, bool on) {
        const vey::refptr<TwoStateTranslator> flag =
            translatorCast<TwoStateTranslator>(b->map->findProperty(path));
        ASSERT_TRUE(flag) << path;
        flag->fromJson(QJsonObject{{QStringLiteral("state"), on}});
    };

    const char* const keyLock = "/Engine/Deck1/Track/KeyLock";
    setOnB(keyLock, true);
    subscribe(keyLock);
    EXPECT_TRUE(qm25test::waitUntil([&] { return stateInText(mirrorText(keyLock)) == true; },
                                    std::chrono::seconds(20)))
        << mirrorText(keyLock).toStdString();
    setOnB(keyLock, false);
    EXPECT_TRUE(qm25test::waitUntil([&] { return stateInText(mirrorText(keyLock)) == false; }))
        << "the mirror does not follow B";
    setThroughMirror(keyLock, true);
    EXPECT_TRUE(qm25test::waitUntil([&] { return isOn(b->map, keyLock); })) << "A's write never reaches B";
    EXPECT_TRUE(qm25test::waitUntil([&] { return stateInText(mirrorText(keyLock)) == true; }));

    const char* const slipMode = "/Engine/Deck1/Track/SlipMode";
    setOnB(slipMode, false);
    subscribe(slipMode);
    ASSERT_TRUE(qm25test::waitUntil([&] { return stateInText(mirrorText(slipMode)) == false; }));
    setThroughMirror(slipMode, true);
    // Both writes travel the same way, in order: once the second lands, the first was refused.
    setThroughMirror(keyLock, false);
    ASSERT_TRUE(qm25test::waitUntil([&] { return !isOn(b->map, keyLock); }));
    EXPECT_FALSE(isOn(b->map, slipMode)) << "a peer set a deck property outside what peers may change";

    // B's own instant double subscribes to A's decks by itself, as every player does.
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            const vey::refptr<AdapterHost> peerB = adapterOfA->host(idOfB);
            return peerB && peerB->isSubscribed(QStringLiteral("/Engine/DeckCount"));
        },
        std::chrono::seconds(30)))
        << "B's instant double never registered with A";
}
