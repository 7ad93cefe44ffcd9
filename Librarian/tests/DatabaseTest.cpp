/*
 * Exercises single database objects: how they turn track paths into stored ones, copy and remove
 * their files, number tracks, and keep caches in step with notifications. The fixture tests get
 * their log, librarian and drive folders from testsupport::LibraryTest, and build databases with
 * makeDatabase or, where a made-up path is enough, Database::create. The last test uses no
 * fixture, as it needs a librarian built by createLibrarian.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <thread>

using namespace librarian;

namespace {

class DatabaseTest : public testsupport::LibraryTest
{
};

// A failed ASSERT returns from this helper only, so the calling test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST_F(DatabaseTest, StoredPathsNetworkPathsAndTypeFlags)
{
    auto library = Database::create(m_log.logger(), "/media/usb/Halcyon Library", m_librarian, true,
                                    EDatabaseType::Library);
    auto rekordbox = Database::create(m_log.logger(), "/media/usb/Halcyon Library", m_librarian, true,
                                      EDatabaseType::Rekordbox);
    auto serato = Database::create(m_log.logger(), "/media/usb/Halcyon Library/Sub", m_librarian, true,
                                   EDatabaseType::Serato);
    // Stored paths are relative to the library folder: from /media/usb/Halcyon Library,
    // /media/usb/Music/a.mp3 is one step up and /other/b.mp3 three. A relative path passes
    // unchanged, and a Rekordbox database keeps absolute ones. The Serato database lies one folder
    // deeper, in Sub, yet its result has a single "..", so its base is the folder above its own.
    const std::vector<std::tuple<std::shared_ptr<Database>, std::string, std::string>> paths = {
        {library, "/media/usb/Music/a.mp3", "../Music/a.mp3"},
        {library, "/media/usb/Halcyon Library/a.mp3", "a.mp3"},
        {library, "Music/a.mp3", "Music/a.mp3"},
        {library, "/other/b.mp3", "../../../other/b.mp3"},
        {rekordbox, "/media/usb/Music/a.mp3", "/media/usb/Music/a.mp3"},
        {serato, "/media/usb/Music/a.mp3", "../Music/a.mp3"},
    };
    for (const auto& [database, path, stored] : paths)
        EXPECT_EQ(database->storedTrackPath(path), stored) << path;

    for (const auto& [path, network] : std::vector<std::pair<std::string, bool>>{
             {"net://host/x", true}, {"net://", true}, {"net:/x", false}, {"/net://x", false}, {"", false}})
        EXPECT_EQ(isNetworkPath(path), network) << path;

    // 0x08 alone gives 2, but a further bit decides over it: 0x28 gives 4, 0x88 gives 8 and 0x808
    // gives 64. Likewise 0x180 contains 0x80 and still gives 16.
    for (const auto& [flags, type] : std::vector<std::pair<std::uint32_t, unsigned>>{
             {0x808, 64}, {0x28, 4}, {0, 1}, {0x180, 16}, {0x88, 8}, {0x08, 2}})
        EXPECT_EQ(databaseTypeForFlags(flags), type) << flags;

    Track track;
    // One entry comes back per request, in the same order, and each first half is the address of a
    // member of track, so track must outlive the result. Type 99 is not dropped but gets m_id, as
    // 26 does.
    const auto values = metaDataTypesOf(track, {{0, 1}, {24, 0}, {26, 1}, {99, 0}});
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].first, &track.m_title);
    EXPECT_EQ(values[0].second, 1);
    EXPECT_EQ(values[1].first, &track.m_listTrackNumber1);
    EXPECT_EQ(values[2].first, &track.m_id);
    EXPECT_EQ(values[3].first, &track.m_id);
}

TEST_F(DatabaseTest, LegacyFilesAreCopiedAsASet)
{
    const QString drive = QString::fromStdString(media("usb"));
    QDir(drive).mkpath("x.db");
    writeFile(drive + "/m.db", QByteArray(200000, 'm'));
    writeFile(drive + "/m.db-journal", "journal");
    writeFile(drive + "/p.db", "p");
    writeFile(drive + "/notes.txt", "notes");
    ::chmod((drive + "/p.db").toLocal8Bit().constData(), 0640);

    // Only the target is passed; the files are taken from the folder above it, here the drive.
    const std::string target = folder("usb");
    copyLegacyDatabaseFiles(target);
    QDir copied(QString::fromStdString(target));
    // The journal has to travel with m.db: SQLite needs it to roll back a transaction that was cut
    // short, and a copy without it could keep half of that transaction. The folder x.db is left
    // out although its name fits.
    EXPECT_EQ(copied.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"m.db", "m.db-journal", "p.db"}));
    QFile big(copied.filePath("m.db"));
    ASSERT_TRUE(big.open(QIODevice::ReadOnly));
    EXPECT_EQ(big.readAll(), QByteArray(200000, 'm'));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(copied.filePath("p.db").toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    try {
        copyLegacyDatabaseFiles(media("missing") + "/Halcyon Library");
        FAIL() << "a missing source folder throws";
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), 79);
    }
    // Creating the target with its parents would have left this folder behind.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(media("missing"))));

    // A copy that fails half way takes back what it wrote and leaves what was there: a
    // folder in the way of one file cannot be written, whoever runs the test.
    const QString blocked = QString::fromStdString(media("blocked"));
    QDir(blocked).mkpath("Halcyon Library/b.db");
    writeFile(blocked + "/a.db", "a");
    writeFile(blocked + "/b.db", "b");
    writeFile(blocked + "/c.db", "c");
    EXPECT_THROW(copyLegacyDatabaseFiles(blocked.toStdString() + "/Halcyon Library"), exception);
    // The b.db left here is the folder made above. a.db and c.db must be gone, whichever of them
    // was copied before b.db failed.
    EXPECT_EQ(QDir(blocked + "/Halcyon Library").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"b.db"});
}

TEST_F(DatabaseTest, FileSystemDatabaseRemovesItsFiles)
{
    {
        // Both connections are opened first so that there are files to remove. The removal happens
        // when the last reference to the database goes, at the end of this block.
        auto database = makeDatabase("usb", EDatabaseType::FileSystem);
        ASSERT_TRUE(database->connection());
        ASSERT_TRUE(database->performanceDataConnection());
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder("usb") + "/fsm.db")));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder("usb") + "/fsm.db")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder("usb") + "/fsp.db")));
    EXPECT_EQ(m_log.count("Failed to remove"), 0);
}

// The file-system database is rebuilt at every start: its commits need not wait for the
// disk. A library's commits still do.
TEST_F(DatabaseTest, OnlyTheFileSystemDatabaseCommitsWithoutSyncing)
{
    const auto synchronous = [](const std::shared_ptr<UniqueDatabaseConnection>& connection) {
        std::shared_ptr<StatementInterface> statement;
        long long mode = -1;
        if (connection->createStatement("PRAGMA synchronous", statement) == error::Success &&
            statement->executeForNextResult() == error::Success)
            statement->readInt64(0, mode);
        return mode;
    };
    auto fileSystem = makeDatabase("usb", EDatabaseType::FileSystem);
    auto library = makeDatabase("internal");
    EXPECT_EQ(synchronous(fileSystem->connection()), 0);
    EXPECT_EQ(synchronous(fileSystem->performanceDataConnection()), 0);
    EXPECT_GT(synchronous(library->connection()), 0);
    EXPECT_GT(synchronous(library->performanceDataConnection()), 0);
}

TEST_F(DatabaseTest, IdMapsAgreeAcrossThreads)
{
    auto first = makeDatabase("a");
    auto second = makeDatabase("b");
    std::vector<long long> fromA(500), fromB(500);
    std::thread a([&] {
        for (int i = 0; i < 500; ++i)
            fromA[static_cast<std::size_t>(i)] = first->universalTrackId(i);
    });
    std::thread b([&] {
        // Counting down makes the threads ask for the same ids in opposite order, so either may be
        // the first to have a number assigned, and the other must be given the same one.
        for (int i = 499; i >= 0; --i)
            fromB[static_cast<std::size_t>(i)] = first->universalTrackId(i);
        // By now this thread has asked for all 500 ids of the first database, so 500 numbers are
        // taken however far the other thread has got, and this call gets 501.
        second->universalTrackId(1);
    });
    a.join();
    b.join();
    EXPECT_EQ(fromA, fromB);
    std::set<long long> distinct(fromA.begin(), fromA.end());
    EXPECT_EQ(distinct.size(), 500u);
    EXPECT_EQ(second->universalTrackId(1), 501) << "one counter for all databases";
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(first->localTrackId(fromA[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(first->localTrackId(10000), -1);
    EXPECT_EQ(first->localListId(10000), (std::pair<long long, int>(-1, 0)));
}

TEST_F(DatabaseTest, CachesHistoryListAndEmptyLists)
{
    auto database = makeDatabase("usb");
    auto row = std::make_shared<PerformanceData>();
    database->performanceDataCache().insert(7, row);
    database->performanceDataCache().insert(8, std::make_shared<PerformanceData>());
    // Row 7 is still held by the test, row 8 by the cache alone, so the purge drops 8.
    database->performanceDataCache().purge();
    EXPECT_EQ(database->performanceDataCache().size(), 1u);

    m_librarian->notifier()->notify(TrackNotification::PerformanceDataChanged{7, false});
    EXPECT_EQ(database->performanceDataCache().find(7), row) << "our own save keeps the written row";
    // With true the cached row counts as outdated and goes, although the test still holds it. The
    // lookup follows at once, so the cache must have reacted before notify returns.
    m_librarian->notifier()->notify(TrackNotification::PerformanceDataChanged{7, true});
    EXPECT_FALSE(database->performanceDataCache().find(7));

    EXPECT_FALSE(database->currentHistoryList());
    auto history = std::make_shared<List>();
    database->setCurrentHistoryList(history);
    EXPECT_EQ(database->currentHistoryList(), history);

    auto connection = database->connection();
    const long long track = testsupport::insertTrackRow(*connection, "/a.mp3");
    ASSERT_EQ(
        connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (1, 2, 'A', 'A;'), (2, 2, 'B', 'B;'), (3, 1, "
            "'C', 'C;')",
            {}),
        0);
    ASSERT_EQ(connection->executeWithValues(
                  "INSERT INTO ListTrackList (listId, listType, trackId, "
                  "trackIdInOriginDatabase, databaseUuid, trackNumber) VALUES (1, 2, ?, ?, "
                  "'', 1)",
                  {track, track}),
              0);
    // Of the lists of type 2, A has a track and B has none; C is empty but of type 1. So B goes
    // and two rows stay. The 0 is a result code, not the number removed.
    EXPECT_EQ(database->removeEmptyLists(2), 0);
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List WHERE id = 2"), 0);
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List"), 2);
}

TEST(LibrarianSink, ClientLibrarianLogsThroughTheSink)
{
    auto librarian = createLibrarian(std::make_shared<veyFileFactory>(false));
    ASSERT_TRUE(librarian);
    EXPECT_EQ(librarian->nextTrackId(), 1);
    EXPECT_EQ(librarian->nextListId(), 1);
    EXPECT_TRUE(librarian->notifier());
    // The callback is the sink itself.
    const auto* target =
        librarian->logger().target<void (*)(LoggingObject::Level, const std::string&, const std::string&)>();
    // std::function::target gives null unless the stored callable has exactly this type, so a
    // lambda wrapped around the sink would fail here.
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, &librarianLogSink);
}
