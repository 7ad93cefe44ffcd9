// Broadcast packets of another player, as this player's library hears them: track, list and
// drive announcements naming any database, this player's own included. Whatever a peer sends,
// the lists of this player's own library stay as they were.
//
// "OWN-LIBRARY" in an input stands for the uuid of this player's own library, which a peer can
// learn from the broadcasts it hears, so that the inputs can name it.

#include "core/tests/fuzz/FuzzSupport.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/Value.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/TranslatorFactory.h"
#include "library/controllers/BroadcastListInfo.h"
#include "library/controllers/RemoteLibrarianObserver.h"
#include "library/jobs/JobController.h"
#include "network/controllers/BroadcastController.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/file/veyFileFactory.h"
#include "translators/MappingTranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <ThreadWeaver/Queue>

#include <memory>

namespace {

const QByteArray OwnLibrary = "OWN-LIBRARY";

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // What players send: our own writers, naming the receiver's library.
    BroadcastListInfo byPath;
    byPath.databaseUuid = QString::fromLatin1(OwnLibrary);
    byPath.path = {"Sets", "Friday"};
    byPath.listType = 1;
    byPath.valid = true;
    BroadcastListInfo byId = byPath;
    byId.path.clear();
    byId.listId = 1;
    for (int type : {BroadcastListInfo::Added, BroadcastListInfo::Changed, BroadcastListInfo::Removed,
                     BroadcastListInfo::Reordered}) {
        seeds.add(byPath.message(type).toUtf8());
        seeds.add(byId.message(type).toUtf8());
    }
    seeds.add(BroadcastController::performanceDataChangedMessage(QString::fromLatin1(OwnLibrary), 1).toUtf8());
    seeds.add(R"({"engine.device.ejected":{"deviceName":"USB1"}})");
    seeds.add(R"({"engine.track.changed":{"databaseUuid":"OWN-LIBRARY","trackId":"1"}})");
    // A path as deep as a peer may send, and a name with a NUL inside.
    BroadcastListInfo deep = byPath;
    deep.path.assign(BroadcastListInfo::MaxPathDepth, "L");
    seeds.add(deep.message(BroadcastListInfo::Added).toUtf8());
    seeds.add(R"({"engine.list.added":{"databaseUuid":"OWN-LIBRARY","listId":"-1","path":["\u0000","m"],"listType":1}})");
}

// This player: its library with one drive and a list in it, its jobs, and the observer of the
// other players' broadcasts.
struct Player
{
    Player()
    {
        qputenv("QM25_SYSROOT", folder.path().toLocal8Bit());
        QDir(folder.path()).mkpath(QStringLiteral("media/usb1/Music"));
        QDir(folder.path()).mkpath(QStringLiteral("tmp"));
        library = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 42);
        database = library->databaseForPathAndType(folder.path().toStdString() + "/media/usb1/Music/a.mp3",
                                                   librarian::EDatabaseType::Library);
        qm25fuzz::check(database && database->connection(), "the player has a library");
        {
            const librarian::Database::ThreadConnectionScope scope(database);
            librarian::List sets;
            qm25fuzz::check(librarian::ListPath::resolve(*database, 1, {"Sets"}, true, -1, sets) == 0,
                            "the library holds a folder");
        }
        uuid = QByteArray::fromStdString(database->connection()->uuid());
        jobs = std::make_unique<JobController>(map);
        broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
        observer = std::make_unique<RemoteLibrarianObserver>(library, nullptr, map, broadcast, jobs.get());
        // A change no deck shows would wait ten seconds on the pool for its batch.
        observer->setDelayedNotifiers({}, {});
        lists = listsHeld();
    }

    long long listsHeld()
    {
        const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
        std::shared_ptr<librarian::StatementInterface> statement;
        if (!connection || connection->createStatement("SELECT COUNT(*) FROM List", statement) != 0 ||
            !statement || statement->executeForNextResult() != 0)
            return -1;
        librarian::ValueVariant value;
        statement->readColumn(librarian::ValueTraits<long long>::kind, 0, value);
        return std::holds_alternative<long long>(value) ? std::get<long long>(value) : -1;
    }

    QTemporaryDir folder;
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Database> database;
    QByteArray uuid;
    std::unique_ptr<JobController> jobs;
    vey::refptr<BroadcastController> broadcast;
    std::unique_ptr<RemoteLibrarianObserver> observer;
    long long lists = -1;
};

Player* player = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qm25fuzz::initializeWithApplication(argc, argv, writeSeeds);
    registerMappingTranslators();
    static Player own;
    player = &own;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray packet(reinterpret_cast<const char*>(data), int(size));
    packet.replace(OwnLibrary, player->uuid);
    QString broadcastId, error;
    QJsonObject message;
    if (parseBroadcast(packet, broadcastId, message, error) != BroadcastPacket::Broadcast)
        return 0;
    // Each input from a player of its own, so that none is held back by the ones before.
    const auto peer = vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid());
    player->broadcast->deliver(peer, broadcastId, message);
    player->jobs->jobQueue()->finish();
    QCoreApplication::processEvents();
    qm25fuzz::check(player->listsHeld() == player->lists, "a peer changed the lists of this player's library");
    return 0;
}
