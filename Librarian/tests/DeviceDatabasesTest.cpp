// Creating, reopening and migrating the databases of a device on real temporary files.
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/DeviceMigrationManager.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Information.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

using namespace librarian;

namespace {

// Keeps the migration notifications as text, in the order they arrive, so a test can compare the
// whole sequence at once. Unsubscribing in this destructor, while events still exists, keeps a
// late notification from writing to a destroyed vector.
class DeviceEvents : public vey::Notifier::Observer
{
public:
    ~DeviceEvents() override { unsubscribeAll(); }
    void onAbout(const DeviceNotification::AboutToMigrate&) { events.push_back("AboutToMigrate"); }
    void onMigrated(const DeviceNotification::Migrated& migrated)
    {
        events.push_back(migrated.success ? "Migrated" : "Migrated (failed)");
    }
    std::vector<std::string> events;
};

// Opens the databases of one drive through a librarian that restart can replace while the files
// stay. A typical test opens with create, changes the stored data or version, restarts and opens
// again. Databases from the first part are kept in inner blocks, so that the test has let go of
// them before the restart.
class DeviceDatabasesTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1")));
        subscribe();
    }
    void subscribe()
    {
        m_librarian->notifier()->subscribe<DeviceNotification::AboutToMigrate>(&m_events,
                                                                               &DeviceEvents::onAbout);
        m_librarian->notifier()->subscribe<DeviceNotification::Migrated>(&m_events,
                                                                         &DeviceEvents::onMigrated);
    }
    // addDevice gives null for a root that is registered already, so a second open needs a restart
    // first. The interruptor passed here is a temporary that nobody triggers.
    Librarian::DatabasesResult open(bool create)
    {
        m_device = m_librarian->addDevice(media("usb1"), 0);
        return m_librarian->createDatabasesForDevice(m_device, "Halcyon Library", create,
                                                     DatabaseInterruptor(), {});
    }
    // A new library over the same files, as after a restart.
    void restart()
    {
        m_device.reset();
        // Steps, listeners and subscriptions belong to the librarian and go with it; hence the new
        // subscribe, and hence tests add their migrations after this call. Old events are cleared
        // so that a sequence compared later covers the new run only.
        m_librarian = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        m_events.events.clear();
        subscribe();
    }
    // Turns the result into a number to compare: 0 when it holds a database, else the value of the
    // error code.
    static int code(const Librarian::DatabasesResult& result)
    {
        const std::error_code* error = std::get_if<std::error_code>(&result);
        return error ? error->value() : 0;
    }

    DeviceEvents m_events;
    std::shared_ptr<Device> m_device;
};

} // namespace

TEST_F(DeviceDatabasesTest, CreatingAndReopening)
{
    const auto result = open(true);
    ASSERT_EQ(code(result), 0);
    const auto main = std::get<std::shared_ptr<Database>>(result);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder("usb1") + "/m.db")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder("usb1") + "/p.db")));
    std::vector<unsigned> types;
    for (const auto& database : m_device->databases())
        types.push_back(database->type());
    // One open makes these three databases, with the library first. The progress tests below count
    // on the same three.
    EXPECT_EQ(types, (std::vector<unsigned>{EDatabaseType::Library, EDatabaseType::Serato,
                                            EDatabaseType::Streaming}));
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"AboutToMigrate", "Migrated"}));
    EXPECT_EQ(m_log.count("seconds to create the database for " + media("usb1")), 1);

    std::error_code error;
    // Both spellings mean the folder opened above, so the existing object must come back in place
    // of a second one over the same files.
    for (const char* location : {"Halcyon Library", "./Halcyon Library"}) {
        EXPECT_EQ(m_device->addDatabaseLocationRelative(location, true, EDatabaseType::Library,
                                                        DatabaseInterruptor(), {}, error),
                  main)
            << location;
    }
}

TEST_F(DeviceDatabasesTest, FileTypesEarlierVersionsWroteAsTheStreamingSourceMoveBackAtTheNextOpen)
{
    {
        const auto result = open(true);
        ASSERT_EQ(code(result), 0);
        const auto main = std::get<std::shared_ptr<Database>>(result);
        Database::ThreadConnectionScope scope(main);
        const auto connection = main->connection();
        ASSERT_NE(connection, nullptr);
        // Writes a track with its texts. Type 13 is the file type and 17 the streaming source; a
        // null pointer stores a row whose text is NULL, which is not the same as having no row.
        const auto add = [&](const std::string& path, const std::vector<std::pair<int, const char*>>& texts) {
            const long long id = testsupport::insertTrackRow(*connection, path);
            for (const auto& [type, text] : texts) {
                const ValueVariant value = text ? ValueVariant(std::string(text)) : ValueVariant(NullValue{});
                EXPECT_EQ(
                    connection->executeWithValues("INSERT INTO MetaData (id, type, text) VALUES (?, ?, ?)",
                                                  {id, (long long)type, value}),
                    0);
            }
        };
        add("Music/a.flac", {{17, "flac"}});
        // The row of type 13 exists but holds no text, so it must be treated like a missing one.
        add("Music/b.MP3", {{13, nullptr}, {17, "MP3"}});
        add("Music/c.wav", {{13, "wav"}, {17, "wav"}});
        add("Sets/kit.bpc", {{17, "Drum Set"}});
        add("Music/d.m4a", {{13, "m4a"}, {17, "dj@service"}});
        add("Music/e.aiff", {{17, "aif"}});
    }
    restart();
    // The files exist now, so the open works without create. The texts are moved during this call.
    const auto result = open(false);
    ASSERT_EQ(code(result), 0);
    const auto main = std::get<std::shared_ptr<Database>>(result);
    Database::ThreadConnectionScope scope(main);
    const auto connection = main->connection();
    const auto text = [&](const char* path, int type) {
        // The inner query gives NULL both for a missing row and for a NULL text; coalesce turns
        // either into a marker that cannot be mixed up with an empty text.
        return testsupport::scalar<std::string>(*connection,
                                                "SELECT coalesce((SELECT text FROM MetaData WHERE "
                                                "MetaData.id = Track.id AND type = ?), '<none>') "
                                                "FROM Track WHERE path = ?",
                                                {(long long)type, std::string(path)});
    };
    // Each entry lists the path, then the text expected under 13 and under 17. Drum Set moves
    // although it is no suffix of kit.bpc, so it is recognised for itself. For Music/c.wav the
    // suffix is stored under 13 already, and only its copy under 17 goes.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        {"Music/a.flac", "flac", "<none>"},
        {"Music/b.MP3", "MP3", "<none>"},
        {"Music/c.wav", "wav", "<none>"},
        {"Sets/kit.bpc", "Drum Set", "<none>"},
        // An account label is a streaming source and stays; so does a text that is not the
        // file's own suffix.
        {"Music/d.m4a", "m4a", "dj@service"},
        {"Music/e.aiff", "<none>", "aif"},
    };
    for (const auto& [path, fileType, source] : expected) {
        EXPECT_EQ(text(path, 13), fileType) << path;
        EXPECT_EQ(text(path, 17), source) << path;
    }
}

TEST_F(DeviceDatabasesTest, ADeviceOrDatabaseWithoutAPathOpensNothing)
{
    const auto rootless = std::make_shared<Device>(m_log.logger(), std::string(), 0, m_librarian);
    std::error_code error;
    // An empty root fails even with create set: the error is NoDevice, not a failed open, and the
    // device keeps an empty list.
    EXPECT_EQ(rootless->addDatabaseLocationRelative(Librarian::libraryFolder(), true, EDatabaseType::Library,
                                                    DatabaseInterruptor(), {}, error),
              nullptr);
    EXPECT_EQ(error, makeErrorCode(error::NoDevice));
    EXPECT_TRUE(rootless->databases().empty());
    EXPECT_EQ(Database::create(m_log.logger(), std::string(), m_librarian, true, EDatabaseType::Library),
              nullptr);
}

TEST_F(DeviceDatabasesTest, ARootOpenedByTwoThreadsAtOnceIsOpenedOnce)
{
    // Both threads start together, several times over: a second database object for the same
    // files would be attached as well and list every track twice.
    for (int round = 0; round < 4; ++round) {
        const std::string root = media("race" + std::to_string(round));
        QDir().mkpath(QString::fromStdString(root));
        std::atomic<int> ready{0};
        std::shared_ptr<Database> opened[2];
        const auto open = [&](int which) {
            // Each thread counts itself in and then spins until the other has done so too, which
            // makes the two calls start at nearly the same moment.
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            opened[which] = m_librarian->getOrCreateDatabaseForDatabaseRootPath(root);
        };
        std::thread first(open, 0), second(open, 1);
        first.join();
        second.join();
        ASSERT_NE(opened[0], nullptr) << root;
        EXPECT_EQ(opened[0], opened[1]) << root;
        const std::shared_ptr<Device> device = m_librarian->deviceForPath(root);
        ASSERT_NE(device, nullptr);
        // Library, Serato and Streaming, once each; a second opening would show up as further
        // entries.
        EXPECT_EQ(device->databases().size(), 3u) << root;

        // One database of a device asked for by two threads at once.
        std::error_code errors[2];
        std::shared_ptr<Database> added[2];
        // Without the reset the count would still be 2 and the new threads would not wait for each
        // other.
        ready = 0;
        const auto add = [&](int which) {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            added[which] = device->addDatabaseLocationRelative("Other Library", true, EDatabaseType::Library,
                                                               DatabaseInterruptor(), {}, errors[which]);
        };
        std::thread third(add, 0), fourth(add, 1);
        third.join();
        fourth.join();
        ASSERT_NE(added[0], nullptr) << errors[0].message();
        EXPECT_EQ(added[0], added[1]) << root;
        EXPECT_EQ(device->databases().size(), 4u) << root;
    }
}

TEST_F(DeviceDatabasesTest, AMissingDatabaseIsNotCreatedWhenNotAsked)
{
    const auto result = open(false);
    EXPECT_EQ(code(result), error::OpenFailed);
    // An open that fails still posts both notifications and logs its duration; the list of
    // databases stays empty.
    EXPECT_TRUE(m_device->databases().empty());
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"AboutToMigrate", "Migrated (failed)"}));
    EXPECT_EQ(m_log.count("seconds to create the database for"), 1);
}

TEST_F(DeviceDatabasesTest, FailedMigrations)
{
    struct Case
    {
        DatabaseVersion stored;
        int step;
        int expected;
    };
    // The first case passes the step's own code 97 on to the caller. With 0.9.0 stored the step
    // runs and fails with 97 as well, but the open reports MigrationNotRun in place of that code.
    // In the third case the step returns 0 and has stored the current version, so the open
    // succeeds.
    for (const Case& c :
         {Case{{Information::kCurrentMajor, 5, 0}, 97, 97}, Case{{0, 9, 0}, 97, error::MigrationNotRun},
          Case{{Information::kCurrentMajor, 5, 0}, 0, 0}}) {
        {
            const auto made = open(true);
            ASSERT_EQ(code(made), 0);
            ASSERT_EQ(std::get<std::shared_ptr<Database>>(made)->setSchemaVersion(c.stored), 0);
        }
        restart();
        int incompatible = 0;
        m_librarian->addIncompatibleDatabaseListener([&incompatible](const auto&) { ++incompatible; });
        int ran = 0;
        // A step is registered under the major and minor version it starts from, here exactly the
        // one stored above.
        m_librarian->addMigration(
            c.stored.major, c.stored.minor, [&ran, &c](Database& database, const auto&) {
                ++ran;
                // The step itself writes the version it has reached; the chain goes on from what
                // is stored.
                if (c.step == 0)
                    database.setSchemaVersion(
                        {Information::kCurrentMajor, Information::kCurrentMinor, Information::kCurrentPatch});
                return c.step;
            });
        const auto reopened = open(true);
        EXPECT_EQ(code(reopened), c.expected) << c.stored.major << "." << c.stored.minor;
        EXPECT_EQ(ran, 1);
        // Only databases of a major version above 1 are reported as incompatible.
        EXPECT_EQ(incompatible, 0);
        if (c.expected != 0) {
            EXPECT_EQ(m_log.count("Incompatible database version. Failed to migrate database: "), 1);
        }
        m_log.clear();
        restart();
        // The next round has to create its databases anew and not find the version left by this
        // one. The restart before it also drops the step and the listener, which refer to
        // variables of this round.
        QDir(QString::fromStdString(folder("usb1"))).removeRecursively();
    }
}

TEST_F(DeviceDatabasesTest, AnInterruptedMigrationKeepsTheDataAndGoesOnNextTime)
{
    {
        const auto made = open(true);
        ASSERT_EQ(code(made), 0);
        const auto database = std::get<std::shared_ptr<Database>>(made);
        testsupport::insertTrackRow(*database->connection(), "Music/kept.mp3");
        ASSERT_EQ(database->setSchemaVersion({Information::kCurrentMajor, 5, 0}), 0);
    }
    restart();
    std::vector<int> ran;
    // Two steps; the job is stopped while the first one runs.
    const auto addSteps = [&](DatabaseInterruptor* stopDuringFirst) {
        m_librarian->addMigration(Information::kCurrentMajor, 5,
                                  [&ran, stopDuringFirst](Database& database, const auto&) {
                                      ran.push_back(5);
                                      // The step is not cut off: it still stores 6.0 and returns
                                      // its result, and the interruption takes effect before the
                                      // step for 6 is begun.
                                      if (stopDuringFirst)
                                          stopDuringFirst->interrupt();
                                      return database.setSchemaVersion({Information::kCurrentMajor, 6, 0});
                                  });
        m_librarian->addMigration(Information::kCurrentMajor, 6, [&ran](Database& database, const auto&) {
            ran.push_back(6);
            return database.setSchemaVersion(
                {Information::kCurrentMajor, Information::kCurrentMinor, Information::kCurrentPatch});
        });
    };
    DatabaseInterruptor interruptor;
    addSteps(&interruptor);
    // open would pass an interruptor of its own, so the same calls are made here with the one that
    // the first step triggers.
    m_device = m_librarian->addDevice(media("usb1"), 0);
    const auto stopped =
        m_librarian->createDatabasesForDevice(m_device, "Halcyon Library", true, interruptor, {});
    EXPECT_EQ(code(stopped), error::Interrupted);
    EXPECT_EQ(ran, std::vector<int>{5});
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"AboutToMigrate", "Migrated (failed)"}));

    // The next start goes on from the step reached, and the track is still there.
    restart();
    ran.clear();
    // Both steps are registered again, but the file now stands at 6.0, so the one for 5 has
    // nothing to start from and only 6 runs.
    addSteps(nullptr);
    const auto reopened = open(true);
    ASSERT_EQ(code(reopened), 0);
    EXPECT_EQ(ran, std::vector<int>{6});
    const auto database = std::get<std::shared_ptr<Database>>(reopened);
    EXPECT_EQ(testsupport::scalar<long long>(*database->connection(),
                                             "SELECT COUNT(*) FROM Track WHERE path = ?",
                                             {ValueVariant(std::string("Music/kept.mp3"))}),
              1);
}

TEST_F(DeviceDatabasesTest, ADatabaseOfANewerMajorVersionIsLeftAlone)
{
    {
        const auto made = open(true);
        ASSERT_EQ(code(made), 0);
        ASSERT_EQ(std::get<std::shared_ptr<Database>>(made)->setSchemaVersion(
                      {Information::kCurrentMajor + 1, 0, 0}),
                  0);
    }
    restart();
    int ran = 0;
    // A step for exactly the stored version is on offer, so ran staying 0 shows that the newer
    // major version is refused before a step is run.
    m_librarian->addMigration(Information::kCurrentMajor + 1, 0, [&ran](Database&, const auto&) {
        ++ran;
        return 0;
    });
    EXPECT_EQ(code(open(true)), error::NewerDatabaseVersion);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"AboutToMigrate", "Migrated (failed)"}));
    EXPECT_TRUE(m_device->databases().empty());

    // The file keeps its version for the newer program.
    restart();
    auto database = makeDatabase("usb1");
    ASSERT_NE(database->connection(), nullptr);
    EXPECT_EQ(database->databaseVersion().major, Information::kCurrentMajor + 1);
}

TEST_F(DeviceDatabasesTest, TheInformationRow)
{
    const auto result = open(true);
    ASSERT_EQ(code(result), 0);
    auto connection = std::get<std::shared_ptr<Database>>(result)->connection();
    Information row;
    ASSERT_EQ(Information::load(*connection, row), 0);
    EXPECT_EQ(row.m_schemaVersionMajor.value(), Information::kCurrentMajor);
    const std::string uuid = row.m_uuid.value();

    // Texts match without regard to case.
    Information prototype;
    // Searches with the letters in upper case; the row found must still carry the spelling that is
    // stored.
    std::string upper = uuid;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    prototype.m_uuid.setValue(upper);
    std::vector<std::shared_ptr<Information>> found;
    ASSERT_EQ(Information::findWhere({&prototype.m_uuid}, *connection, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->m_uuid.value(), uuid);
    // Without conditions the table's one row is returned. found still holds the result from above,
    // so a size of 1 also shows that it is replaced and not added to.
    EXPECT_EQ(Information::findWhere({}, *connection, found), 0);
    EXPECT_EQ(found.size(), 1u);

    ASSERT_EQ(connection->executeWithValues("DELETE FROM Information", {}), 0);
    Information empty;
    empty.m_uuid.setValue("kept");
    // An empty table is reported as Done, and the object passed in keeps its values.
    EXPECT_EQ(Information::load(*connection, empty), error::Done);
    EXPECT_EQ(empty.m_uuid.value(), "kept");
}

TEST_F(DeviceDatabasesTest, ACorruptMainFileIsNotOpened)
{
    QDir().mkpath(QString::fromStdString(folder("usb1")));
    QFile file(QString::fromStdString(folder("usb1") + "/m.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // SQLite looks for its header at the start of a file, and these bytes do not have it. Asking
    // for creation does not turn the file into a new database: the open fails.
    file.write(QByteArray(4096, 'x'));
    file.close();
    const auto result = open(true);
    EXPECT_EQ(code(result), error::OpenFailed);
    EXPECT_EQ(m_events.events, (std::vector<std::string>{"AboutToMigrate", "Migrated (failed)"}));
}

namespace {

class DeviceProgress : public vey::Notifier::Observer
{
public:
    ~DeviceProgress() override { unsubscribeAll(); }
    void onProgress(const DeviceMigrationNotification::Progress& progress)
    {
        paths.push_back(progress.path);
        values.push_back(progress.progress);
    }
    std::vector<std::string> paths;
    std::vector<float> values;
};

} // namespace

TEST_F(DeviceDatabasesTest, DeviceMigrationProgressCombinesItsDatabases)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, float>> reports;
        std::vector<float> posted;
    };
    const std::string usb = media("usb1");
    const std::string db = folder("usb1");
    // The value posted is the number of completed databases plus the current report, divided by
    // three: 0.5 after one completion gives (1 + 0.5) / 3 = 0.5. A report of 0.99 is no
    // completion, so the second one gives 0.33 again. The sum stops at 1.0 where a fourth
    // completion would give 4/3. Reports from other drives post nothing, not even for a root that
    // merely begins with the same text, such as usb12 for usb1.
    const std::vector<Case> cases{
        {"three databases in turn",
         {{db, 0.5f}, {db, 1.0f}, {db, 0.5f}, {db, 1.0f}, {db, 0.5f}, {db, 1.0f}},
         {1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6, 1.0f}},
        {"another device and a longer name",
         {{media("usb2") + "/Halcyon Library", 0.5f}, {usb + "2", 1.0f}},
         {}},
        {"0.99 never completes", {{db, 0.99f}, {db, 0.99f}}, {0.99f / 3, 0.99f / 3}},
        {"more completions than databases",
         {{db, 1.0f}, {db, 1.0f}, {db, 1.0f}, {db, 1.0f}},
         {1.0f / 3, 2.0f / 3, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        // Made anew for each case; its destructor ends the subscription, so a case sees its own
        // reports only.
        DeviceProgress progress;
        m_librarian->notifier()->subscribe<DeviceMigrationNotification::Progress>(
            &progress, &DeviceProgress::onProgress);
        // No database is open here; the manager counts on three by itself.
        DeviceMigrationManager manager(*m_librarian, m_librarian->cleanPath(usb), 0);
        for (const auto& [path, value] : c.reports)
            manager.onDatabaseMigrationProgress({path, value});
        ASSERT_EQ(progress.values.size(), c.posted.size()) << c.name;
        for (std::size_t i = 0; i < c.posted.size(); ++i)
            EXPECT_FLOAT_EQ(progress.values[i], c.posted[i]) << c.name << " " << i;
    }
}

TEST_F(DeviceDatabasesTest, AMigratingDevicePostsItsProgressOnceItsDatabaseIsOpen)
{
    {
        const auto made = open(true);
        ASSERT_EQ(code(made), 0);
        ASSERT_EQ(
            std::get<std::shared_ptr<Database>>(made)->setSchemaVersion({Information::kCurrentMajor, 0, 0}),
            0);
    }
    restart();
    DeviceProgress progress;
    m_librarian->notifier()->subscribe<DeviceMigrationNotification::Progress>(&progress,
                                                                              &DeviceProgress::onProgress);
    // Seen from a database progress handler, the device's progress is still held back.
    struct DatabaseProgress : vey::Notifier::Observer
    {
        ~DatabaseProgress() override { unsubscribeAll(); }
        void onProgress(const DatabaseMigrationNotification::Progress&)
        {
            devicePostsSeen.push_back(device->values.size());
        }
        DeviceProgress* device = nullptr;
        std::vector<std::size_t> devicePostsSeen;
    } databaseProgress;
    // The handler uses this pointer, so it is set before subscribing. progress is declared earlier
    // and therefore destroyed later, so the pointer stays valid for as long as notifications can
    // come.
    databaseProgress.device = &progress;
    m_librarian->notifier()->subscribe<DatabaseMigrationNotification::Progress>(
        &databaseProgress, &DatabaseProgress::onProgress);
    m_librarian->addMigration(Information::kCurrentMajor, 0, [](Database& database, const auto&) {
        return database.setSchemaVersion(
            {Information::kCurrentMajor, Information::kCurrentMinor, Information::kCurrentPatch});
    });
    ASSERT_EQ(code(open(true)), 0);
    // One post after each of the step's two phases and the chain's end; then the first of three
    // databases is done.
    EXPECT_EQ(databaseProgress.devicePostsSeen, (std::vector<std::size_t>{0, 0, 0}));
    // The reports held back during the migration have arrived by the time open returns: each of
    // the three database reports saw 0 device reports, and now there are three.
    ASSERT_EQ(progress.values.size(), 3u);
    EXPECT_FLOAT_EQ(progress.values.back(), 1.0f / 3);
    // The path is the root of the device, cleaned, and not the folder of the database that
    // migrated.
    EXPECT_EQ(progress.paths.front(), m_librarian->cleanPath(media("usb1")));
}
