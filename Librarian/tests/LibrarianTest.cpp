/*
 * Drives a Librarian as a whole: it registers drives as devices, opens databases on demand for a
 * path, hands out connections that span several databases, and takes a drive away again when one
 * of its files is corrupt. LibrarianTest adds an observer that records the notifications sent on
 * the way. Several tests make calls from more than one thread, to show that a root is opened once
 * and that locks are not held where another call needs them. The interruptor is first tested
 * alone, with connections that only count.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/CorruptionHandling.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <future>
#include <thread>

using namespace librarian;

namespace {

// Stands in for a connection without any database behind it, so that a test can count how often
// the interruptor reaches it.
class CountingConnection final : public DatabaseConnectionBase
{
public:
    CountingConnection() : DatabaseConnectionBase(nullptr, std::string()) {}
    bool isClosed() override { return false; }
    int interrupt() override
    {
        ++interrupts;
        return 0;
    }
    int clear() override { return 0; }
    int interrupts = 0;
};

struct Observer : vey::Notifier::Observer
{
    ~Observer() override { unsubscribeAll(); }
    void onAdded(const DeviceNotification::Added& n) { added.push_back(n.device); }
    void onRemoved(const DeviceNotification::Removed& n) { removed.push_back(n.device); }
    void onCount(const ListNotification::TrackCountChanged& n)
    {
        // Expects the list to be named by a path; any other form makes std::get throw. Only the
        // last name is kept, so Crates, House is recorded as House.
        counts.push_back(std::get<ListNotification::ListByPath>(n.designation).path.back());
    }
    std::vector<std::shared_ptr<Device>> added;
    std::vector<std::shared_ptr<Device>> removed;
    std::vector<std::string> counts;
    std::vector<std::string>* order = nullptr;
};

class LibrarianTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        auto notifier = m_librarian->notifier();
        notifier->subscribe<DeviceNotification::Added>(&m_observer, &Observer::onAdded);
        notifier->subscribe<DeviceNotification::Removed>(&m_observer, &Observer::onRemoved);
        notifier->subscribe<ListNotification::TrackCountChanged>(&m_observer, &Observer::onCount);
    }

    Observer m_observer;
};

} // namespace

TEST(DatabaseInterruptor, RegistrationsAndInterruptions)
{
    auto a = std::make_shared<CountingConnection>();
    auto b = std::make_shared<CountingConnection>();
    DatabaseInterruptor interruptor;
    // A copy shares its state with the original: interrupting the copy below reaches connections
    // registered with interruptor.
    DatabaseInterruptor copy = interruptor;
    {
        auto first = interruptor.registerOperation(a);
        auto second = interruptor.registerOperation(b);
        EXPECT_EQ(interruptor.registeredCount(), 2u);
    }
    EXPECT_EQ(interruptor.registeredCount(), 0u);
    EXPECT_EQ(a->interrupts + b->interrupts, 0);

    // A registration ends its own entry, whatever the order.
    {
        // Held by pointer so that the older of the two can end first. If the latest entry were
        // removed instead, b would miss the interruption and a would get it.
        auto first = std::make_unique<DatabaseInterruptor::Registration>(interruptor.registerOperation(a));
        auto second = interruptor.registerOperation(b);
        first.reset();
        copy.interrupt();
        EXPECT_EQ(a->interrupts, 0);
        EXPECT_EQ(b->interrupts, 1);
        copy.interrupt();
        EXPECT_EQ(b->interrupts, 2);
    }
    EXPECT_TRUE(interruptor.isInterrupted());
    // The interrupted state stays set, so an operation registered too late to be reached by the
    // call itself is not left running.
    auto late = interruptor.registerOperation(a);
    EXPECT_EQ(a->interrupts, 1) << "registered after the interruption: interrupted at once";

    std::optional<DatabaseInterruptor::Registration> outliving;
    {
        DatabaseInterruptor temporary;
        outliving.emplace(temporary.registerOperation(b));
    }
    // The registration outlives the interruptor it came from. Its reset must not reach into
    // destroyed state, and the test passes by getting through it.
    outliving.reset();
}

TEST_F(LibrarianTest, InterruptionStopsARunningStatement)
{
    auto database = makeDatabase("usb1");
    auto connection = database->connection();
    // Static because SQLite takes a plain function pointer, and a lambda turned into one cannot
    // capture a local. A static keeps its value if the test is repeated in the same process, hence
    // the reset.
    static std::atomic<bool> running;
    running = false;
    // SQL functions belong to one connection, so this one is added on the handle that the
    // statement below runs on.
    sqlite3_create_function_v2(
        static_cast<DatabaseConnectionSqlite&>(connection->pooled()).handle(), "started", 0, SQLITE_UTF8,
        nullptr,
        [](sqlite3_context* context, int, sqlite3_value**) {
            running = true;
            sqlite3_result_int(context, 1);
        },
        nullptr, nullptr, nullptr);
    std::shared_ptr<StatementInterface> statement;
    // The recursion has no end of its own, so an interruption has to stop it. Its first row calls
    // started, which sets running once the statement is really executing.
    ASSERT_EQ(
        connection->createStatement(
            "WITH RECURSIVE c(x) AS (SELECT started() UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c",
            statement),
        0);
    DatabaseInterruptor interruptor;
    auto registration = interruptor.registerOperation(connection);
    auto step = std::async(std::launch::async, [&] { return statement->executeForNextResult(); });
    // sqlite3_interrupt affects statements that are running at the time; an interruption sent
    // before the first step would be lost on this one.
    ASSERT_TRUE(qm25test::waitUntil([] { return running.load(); }, std::chrono::seconds(20)));
    interruptor.interrupt();
    ASSERT_EQ(step.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(step.get(), error::Interrupted);
}

TEST_F(LibrarianTest, KeyedListEvents)
{
    m_librarian->postListEvent({"Crates", "House"}, 4, 0, false);
    EXPECT_EQ(m_observer.counts, std::vector<std::string>{"House"}) << "key 0 arrives at once";

    m_librarian->postListEvent({"Techno"}, 4, 7, false);
    m_librarian->postListEvent({"Disco"}, 4, 7, true);
    m_librarian->postListEvent({"Dropped"}, 4, 8, false);
    EXPECT_EQ(m_observer.counts.size(), 1u);
    // Key 8 is dropped before it is run, so running it later delivers nothing; the events of key 7
    // are untouched and arrive in the order they were posted.
    m_librarian->notifier()->dropDeferred(8);
    m_librarian->notifier()->runDeferred(7);
    EXPECT_EQ(m_observer.counts, (std::vector<std::string>{"House", "Techno", "Disco"}));
    m_librarian->notifier()->runDeferred(8);
    EXPECT_EQ(m_observer.counts.size(), 3u);
}

TEST_F(LibrarianTest, DeviceRemovedCallsCollectionCallbackFirst)
{
    std::vector<std::string> order;
    m_librarian->addCollectionChangedCallback([&] { order.push_back("collection"); });
    auto device = m_librarian->addDevice(media("usb1"), 0);
    // The callback was installed before addDevice, so its single entry also shows that adding a
    // device does not call it.
    m_librarian->notifyDeviceRemoved(device);
    ASSERT_EQ(m_observer.removed.size(), 1u);
    EXPECT_EQ(order, std::vector<std::string>{"collection"});
}

TEST_F(LibrarianTest, RootPaths)
{
    QDir().mkpath(QString::fromStdString(media("usb1/Music")));
    QFile file(QString::fromStdString(media("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link("/", QString::fromStdString(media("system"))));

    struct Case
    {
        std::string path;
        std::string root;
    };
    // Below the media folder the root is the first folder, whether it exists or not, as with new.
    // The media folder itself, paths elsewhere, a plain file in the place of a drive and a link to
    // the system root give /. Relative and empty paths have no root, and a network path is
    // returned whole.
    const Case cases[] = {
        {media("usb1/Music/a.mp3"), media("usb1")},
        {media("usb1"), media("usb1")},
        {media("new/x"), media("new")},
        {media(), "/"},
        {media() + "/", "/"},
        {"/", "/"},
        {"/home/x/a.mp3", "/"},
        {"Music/a.mp3", ""},
        {"", ""},
        {"net://peer/usb1/a.mp3", "net://peer/usb1/a.mp3"},
        {media("file/a.mp3"), "/"},
        {media("system/a.mp3"), "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_librarian->databaseRootPathForPath(c.path), c.root) << c.path;

    EXPECT_EQ(m_librarian->cleanPath(media("usb1/./Music//a.mp3/")), media("usb1/Music/a.mp3"));
    EXPECT_EQ(m_librarian->cleanPath("a/./b"), "a/b");
    // The .. is kept: if x is a link, x/.. need not be usb1, so taking it out of the text could
    // name another file.
    EXPECT_EQ(m_librarian->cleanPath(media("usb1/x/../a.mp3")), media("usb1/x/../a.mp3"));
    EXPECT_EQ(m_librarian->cleanPath("net://peer//a"), "net://peer//a");
}

TEST_F(LibrarianTest, EachDriveIsRegisteredOnceWhereverItIsMounted)
{
    QDir().mkpath(QString::fromStdString(root() + "/mnt/a"));
    QDir().mkpath(QString::fromStdString(root() + "/mnt/b"));
    QDir().mkpath(QString::fromStdString(media("usb1/Music")));
    // addDevice returns a device only when it registers one. Other spellings of mnt/a and a folder
    // inside usb1 lead to roots already known, so three of the seven steps add a device.
    const struct
    {
        std::string path;
        bool added;
    } steps[] = {
        {root() + "/mnt/a", true},    {root() + "/mnt/a", false}, {root() + "/mnt/./a/", false},
        {root() + "/mnt/b", true},    {media("usb1"), true},      {media("usb1"), false},
        {media("usb1/Music"), false},
    };
    std::size_t added = 0;
    for (const auto& step : steps) {
        const bool was = m_librarian->addDevice(step.path, 0) != nullptr;
        EXPECT_EQ(was, step.added) << step.path;
        added += was ? 1 : 0;
    }
    EXPECT_EQ(m_librarian->devices().size(), added);
    EXPECT_EQ(m_observer.added.size(), added);
}

TEST_F(LibrarianTest, APathOutsideEveryDriveMakesNoLibrary)
{
    // This path belongs to the system root, for which no device is registered yet, so the lookups
    // give null, even those that would create a device for a drive.
    const std::string outside = root() + "/tmp/Music/a.mp3";
    EXPECT_EQ(m_librarian->findOrAddDeviceWithDatabases(outside, false), nullptr);
    EXPECT_EQ(m_librarian->findOrAddDeviceWithDatabases(outside, true), nullptr);
    EXPECT_EQ(m_librarian->seratoDatabaseForPath(outside), nullptr);
    EXPECT_EQ(m_librarian->databaseForPathAndType(outside, EDatabaseType::Library), nullptr);
    EXPECT_EQ(m_librarian->getOrCreateDeviceForPath(outside), nullptr);
    EXPECT_EQ(m_librarian->findOrAddDevice("/"), nullptr);
    EXPECT_TRUE(m_librarian->devices().empty());
    EXPECT_TRUE(m_observer.added.empty());

    // A device registered for the system root stands for every path outside the drives.
    m_librarian->addDefaultDevice(root() + "/internal/Halcyon Library");
    // The same path now finds this device, whose root is / because its folder lies outside the
    // media folder.
    auto fixed = m_librarian->currentDevice();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(m_librarian->findOrAddDeviceWithDatabases(outside, true), fixed);
    EXPECT_EQ(m_librarian->devices().size(), 1u);
    // A drive under the media root is still registered as it is met.
    EXPECT_NE(m_librarian->databaseForPathAndType(media("usb1/a.mp3"), EDatabaseType::Library), nullptr);
}

TEST_F(LibrarianTest, DevicesAndTheirMaps)
{
    auto device = m_librarian->addDevice(media("usb1"), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(m_librarian->addDevice(media("usb1"), 0), nullptr);
    EXPECT_EQ(m_observer.added.size(), 1u);
    EXPECT_EQ(m_librarian->deviceForPath(media("usb1/Music/a.mp3")), device);
    EXPECT_EQ(m_librarian->databaseForFilePath(media("usb1/a.mp3")), nullptr) << "never opens a database";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder("usb1"))));

    // Unlike databaseForFilePath, this call registers the drive and opens its databases when they
    // are not there yet; the next one returns the same object.
    auto database = m_librarian->databaseForPathAndType(media("usb2/Music/a.mp3"), EDatabaseType::Library);
    ASSERT_NE(database, nullptr);
    auto drive = m_librarian->deviceForPath(media("usb2"));
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->kind(), 0);
    EXPECT_EQ(m_librarian->databaseForPathAndType(media("usb2/b.mp3"), EDatabaseType::Library), database);
    EXPECT_EQ(m_librarian->databaseForFilePath(media("usb2/b.mp3")), database);
    EXPECT_EQ(m_librarian->deviceOfDatabase(*database), drive);
    const std::string uuid = database->connection()->uuid();
    EXPECT_EQ(m_librarian->databaseByUuid(uuid), database);
    EXPECT_EQ(m_librarian->databaseByUuid(database->performanceDataConnection()->uuid()), database);
    auto serato = m_librarian->seratoDatabaseForPath(media("usb2/c.mp3"));
    ASSERT_NE(serato, nullptr);
    EXPECT_EQ(serato->type(), EDatabaseType::Serato);
    for (unsigned type : {0u, 3u, 128u})
        EXPECT_EQ(m_librarian->databaseForPathAndType(media("usb2/b.mp3"), type), nullptr) << type;

    auto multi = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(multi, nullptr);
    // Library, Serato and Streaming of usb2; usb1 is registered but its databases were not opened.
    EXPECT_EQ(multi->attachedDatabaseCount(), 3);
    // The connection goes back to the pool, where an idle one would keep the removed databases
    // attached. The idle count of 0 below shows that the removal clears it out.
    multi.reset();

    EXPECT_TRUE(m_librarian->removeDeviceForPath(media("usb2/anything")));
    EXPECT_EQ(m_librarian->deviceForPath(media("usb2")), nullptr);
    EXPECT_EQ(m_librarian->databaseByUuid(uuid), nullptr);
    EXPECT_EQ(m_librarian->databaseForFilePath(media("usb2/b.mp3")), nullptr);
    EXPECT_EQ(m_librarian->deviceOfDatabase(*database), nullptr);
    EXPECT_EQ(m_librarian->multipleDatabaseConnectionPool()->idleCount(), 0u);
    EXPECT_TRUE(m_librarian->multipleDatabaseConnectionPool()->databases().empty());
    EXPECT_EQ(m_librarian->devices().size(), 1u);
    // Nothing is registered for this path; that counts as success.
    EXPECT_TRUE(m_librarian->removeDeviceForPath(media("none")));
}

TEST_F(LibrarianTest, OneRootIsOpenedOnce)
{
    std::vector<std::future<std::shared_ptr<Database>>> opened;
    for (int i = 0; i < 4; ++i) {
        opened.push_back(std::async(std::launch::async, [this] {
            // The path lies inside the drive; the root usb1 is worked out from it, and the four
            // calls compete to open it.
            return m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb1/Music"));
        }));
    }
    std::shared_ptr<Database> first = opened[0].get();
    ASSERT_NE(first, nullptr);
    for (std::size_t i = 1; i < opened.size(); ++i)
        EXPECT_EQ(opened[i].get(), first);
    auto device = m_librarian->deviceForPath(media("usb1"));
    EXPECT_EQ(device->databases().size(), 3u);
    EXPECT_EQ(m_librarian->multipleDatabaseConnectionPool()->databases().size(), 3u);
}

TEST_F(LibrarianTest, DefaultDeviceAndFixedDatabases)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    auto device = m_librarian->currentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isDefault());
    for (unsigned type : {EDatabaseType::FileSystem, EDatabaseType::ITunes, EDatabaseType::Serato,
                          EDatabaseType::Traktor, EDatabaseType::Streaming, EDatabaseType::Rekordbox}) {
        auto fixed = m_librarian->fixedDatabase(type);
        ASSERT_NE(fixed, nullptr) << type;
        EXPECT_EQ(fixed->path(), folder("internal"));
        EXPECT_TRUE(isOnDefaultDevice(fixed));
    }
    // The root is registered by the first call, so no second device can come of this one, and that
    // is thrown as NoDevice.
    try {
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), makeErrorCode(error::NoDevice));
    }

    // Removing the default device empties the streaming slot only.
    std::unique_lock<std::shared_mutex> lock(m_librarian->lockForWriting());
    m_librarian->removeDevice(device);
    // removeDevice runs with the write lock held by its caller. It is let go before the lookups
    // below, as a shared_mutex must not be taken again by the thread that holds it.
    lock.unlock();
    EXPECT_EQ(m_librarian->fixedDatabase(EDatabaseType::Streaming), nullptr);
    EXPECT_NE(m_librarian->fixedDatabase(EDatabaseType::ITunes), nullptr);
}

TEST_F(LibrarianTest, KeyNotationWithoutCallback)
{
    EXPECT_EQ(m_librarian->keyNotation(), 0);
    EXPECT_EQ(m_log.count("No key notation callback installed", LoggingObject::Warning), 1);
    m_librarian->setKeyNotationCallback([] { return 3; });
    EXPECT_EQ(m_librarian->keyNotation(), 3);
}

TEST_F(LibrarianTest, CorruptionRemovesTheDeviceOnce)
{
    int calls = 0;
    m_librarian->addCorruptionListener([&](const std::shared_ptr<Device>&) { ++calls; });
    auto database = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb1"));
    ASSERT_NE(database, nullptr);
    // Kept in use while the corruption is handled, to see what becomes of a connection that has
    // not been returned yet.
    auto lent = database->connection();
    m_log.clear();

    m_librarian->handleCorruptedDatabase(database);
    // The device is gone after the first call, so the second neither calls the listener nor logs
    // the corruption again.
    m_librarian->handleCorruptedDatabase(database);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_log.count("Found corrupted database: " + folder("usb1"), LoggingObject::Critical), 1);
    EXPECT_EQ(m_librarian->deviceForPath(media("usb1")), nullptr);
    EXPECT_TRUE(lent->isClosed()) << "connections in use are closed too";
}

TEST_F(LibrarianTest, NotADatabaseIsReportedOnce)
{
    int calls = 0;
    m_librarian->addCorruptionListener([&](const std::shared_ptr<Device>&) { ++calls; });
    QDir().mkpath(QString::fromStdString(folder("usb1")));
    QFile garbage(QString::fromStdString(folder("usb1") + "/m.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, '\x42'));
    garbage.close();

    EXPECT_EQ(m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb1")), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_log.count("Found corrupted database: "), 1);
    EXPECT_EQ(m_librarian->deviceForPath(media("usb1")), nullptr);
    EXPECT_EQ(m_librarian->databaseForFilePath(media("usb1/a.mp3")), nullptr);
    // The failed open must leave nothing behind in the pool either, or later connections would try
    // to attach the damaged file.
    EXPECT_TRUE(m_librarian->multipleDatabaseConnectionPool()->databases().empty());

    QFile check(QString::fromStdString(folder("usb1") + "/m.db"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(8192, '\x42')) << "the damaged file is left as it was";
}

TEST_F(LibrarianTest, StatementWithoutLiveDatabases)
{
    auto database = makeDatabase("usb1");
    // Made directly and not lent by the database, so the test can keep it after the database is
    // gone. It has to outlive the statement, which is given a plain pointer to it.
    auto connection = DatabaseConnectionSqlite::createDatabaseConnection(
        m_log.logger(), *database, folder("usb1") + "/m.db", 0, 1, false);
    StatementSqlite statement(m_log.logger(), "SELECT 1", connection.get());
    database.reset();
    m_log.clear();
    handleStatementError(statement, nullptr);
    EXPECT_EQ(m_log.count("Unable to handle error.  There are no database associated to the statement."), 1);
}

TEST_F(LibrarianTest, NoLibrarianLockWhileWaitingForAMultipleConnection)
{
    auto database = makeDatabase("a");
    ASSERT_TRUE(m_librarian->attachToMultiConnection(database));
    std::vector<std::shared_ptr<UniqueMultipleDatabaseConnection>> held;
    // Takes as many connections as the pool allows, so the next caller has to wait for one to come
    // back.
    for (std::size_t i = 0; i < MultipleDatabaseConnectionPool::kBound; ++i) {
        held.push_back(m_librarian->multipleDatabaseConnection());
        ASSERT_NE(held.back(), nullptr);
    }
    std::atomic<bool> started{false};
    auto waiter = std::async(std::launch::async, [&] {
        started = true;
        return m_librarian->multipleDatabaseConnection();
    });
    ASSERT_TRUE(qm25test::waitUntil([&] { return started.load(); }, std::chrono::seconds(20)));
    // A writer gets the Librarian lock while the taker waits.
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            // Tried repeatedly, as the waiting thread may hold the lock for a moment on its way
            // in. If it kept the lock while waiting, no attempt would succeed.
            if (!m_librarian->lockForWriting().try_lock())
                return false;
            m_librarian->lockForWriting().unlock();
            return true;
        },
        std::chrono::seconds(20)));
    held.pop_back();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(waiter.get(), nullptr);
}

TEST_F(LibrarianTest, IdCountersStartAtOne)
{
    EXPECT_EQ(m_librarian->nextTrackId(), 1);
    EXPECT_EQ(m_librarian->nextListId(), 1);
    // Tracks and lists are counted separately: the list number taken in between does not move this
    // one.
    EXPECT_EQ(m_librarian->nextTrackId(), 2);
    EXPECT_EQ(m_librarian->dateTimeFormat(), "%d/%m/%Y %H:%M");
}

TEST_F(LibrarianTest, CorruptionFoundUnderAPoolLockIsHandledAfterIt)
{
    int calls = 0;
    m_librarian->addCorruptionListener([&](const std::shared_ptr<Device>&) { ++calls; });
    ASSERT_NE(m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("good")), nullptr);
    m_librarian->multipleDatabaseConnection().reset(); // leaves one idle connection
    ASSERT_EQ(m_librarian->multipleDatabaseConnectionPool()->idleCount(), 1u);

    // A second drive joins the set; its file is damaged before the idle connection
    // attaches it, which the pool does under its lock.
    auto bad = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("bad"));
    ASSERT_NE(bad, nullptr);
    // An open connection could go on with what it read before the damage; after this the file has
    // to be read afresh.
    bad->closeConnections();
    QFile garbage(QString::fromStdString(folder("bad") + "/m.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(8192, '\x42'));
    garbage.close();

    // Handling the corruption takes the bad drive out of the same pool. Doing that while the pool
    // still holds its lock would block the thread on itself, so the handling has to wait until the
    // lock is released.
    auto taken = std::async(std::launch::async, [this] { return m_librarian->multipleDatabaseConnection(); });
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "deadlocked";
    taken.get();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_librarian->deviceForPath(media("bad")), nullptr);
    EXPECT_NE(m_librarian->deviceForPath(media("good")), nullptr);
    auto multi = m_librarian->multipleDatabaseConnection();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->attachedDatabaseCount(), 3) << "the good drive's databases";
}
