/*
 * Tests backup and restore of the music library on real SQLite files in a temporary home. Copies
 * live in sibling folders whose names end in Temporary, Complete or RollBack, and the tests judge
 * the manager by which of these exist, by the rows or bytes of the databases and by its signals.
 * They raise its completion and confirmation signals by hand, so that the state between two steps
 * can be checked. A restore takes two managers: one prepares the copy, and another plays the next
 * program start and installs it.
 */
#include "Librarian/backup/LibraryBackupManager.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using libraryBackupManager::LibraryBackupManager;

namespace {

// Names begin with a slash, as in "/Halcyon Library/m.db"; an empty name gives the music folder
// itself.
QString music(const QString& name)
{
    return LibraryBackupManager::musicFolderPath(name);
}

bool exists(const QString& name)
{
    return QFileInfo::exists(music(name));
}

// A small SQLite file holding the given number of rows.
void writeDatabase(const QString& file, int rows)
{
    // CREATE TABLE fails on a database that already has the table, so the old file goes first.
    // This lets a test rewrite m.db with other rows.
    QFile::remove(file);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &handle), SQLITE_OK);
    std::string sql = "CREATE TABLE Track (id INTEGER PRIMARY KEY, path TEXT);";
    // Twenty rows hold 4000 bytes of text, which with SQLite's own bookkeeping no longer fits one
    // 4096-byte page.
    for (int i = 0; i < rows; ++i)
        sql += "INSERT INTO Track (path) VALUES ('" + std::string(200, char('a' + i % 26)) + "');";
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

// Gives -1 when the file cannot be opened or has no Track table, which keeps a failure apart from
// an empty table's 0. Opening read-only also avoids creating a missing file.
int rowsOf(const QString& file)
{
    sqlite3* handle = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM Track", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return rows;
}

// What the manager reports: the progress counts and the failure texts.
struct Reports
{
    // The connections capture this and have no receiver object to end them, so a Reports must stay
    // where it was built for as long as its manager may send signals.
    explicit Reports(LibraryBackupManager& manager)
    {
        QObject::connect(&manager, &LibraryBackupManager::backupProgressChange,
                         [this](double value) { progress.push_back(value); });
        QObject::connect(&manager, &LibraryBackupManager::backupProgressFailed,
                         [this](const QString& name, const QString& text) {
                             failed.push_back({name, text});
                         });
    }
    std::vector<double> progress;
    std::vector<std::pair<QString, QString>> failed;
};

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The music folder of a home of its own, with a library of two databases, a file and a
// sub-folder with two files (one of them hidden).
class LibraryBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
        // This check comes ahead of writeLibrary because that function replaces databases, and
        // must not do so in the user's own music folder.
        ASSERT_TRUE(music({}).startsWith(m_home.path()));
        writeLibrary(QStringLiteral("/Halcyon Library"), 10);
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    // Makes four visible files and a hidden one; the four are what the progress counts add up to.
    // p.db gets half the rows, so 10 gives 10 and 5.
    void writeLibrary(const QString& name, int rows)
    {
        const QString folder = music(name);
        ASSERT_TRUE(QDir().mkpath(folder + "/Sub"));
        writeDatabase(folder + "/m.db", rows);
        writeDatabase(folder + "/p.db", rows / 2);
        QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
        QFile(folder + "/Sub/a.txt").open(QIODevice::WriteOnly);
        QFile(folder + "/Sub/.hidden").open(QIODevice::WriteOnly);
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

} // namespace

// Follows m.db through the whole cycle: 10 rows are backed up, the live file is rewritten with 3,
// and the install brings back 10.
TEST_F(LibraryBackupTest, ABackupRestoredThroughTheRestartReplacesTheLibrary)
{
    LibraryBackupManager manager;
    Reports reports(manager);
    const auto& progress = reports.progress;
    const auto& failed = reports.failed;
    EXPECT_FALSE(manager.canRestore());
    EXPECT_TRUE(manager.lastBackupDate().isNull());

    manager.backupDatabase();
    emit manager.backupCompleted();
    EXPECT_TRUE(failed.empty());
    // Every file counted once, the top folder's first; hidden files stay behind.
    ASSERT_EQ(progress.size(), 4u);
    for (int i = 0; i < int(progress.size()); ++i)
        EXPECT_EQ(progress[i], double(i + 1));
    EXPECT_TRUE(manager.canRestore());
    EXPECT_FALSE(manager.lastBackupDate().isEmpty());
    EXPECT_EQ(rowsOf(music("/Halcyon Library Backup/m.db")), 10);
    EXPECT_TRUE(exists("/Halcyon Library Backup/Sub/a.txt"));
    EXPECT_FALSE(exists("/Halcyon Library Backup/Sub/.hidden"));
    for (const char* leftover : {"/Halcyon Library Backup Temporary", "/Halcyon Library Backup Complete",
                                 "/Halcyon Library Backup RollBack"})
        EXPECT_FALSE(exists(leftover)) << leftover;

    // The library changes; the user restores the backup and confirms (the restart).
    writeDatabase(music("/Halcyon Library/m.db"), 3);
    int restarts = 0;
    // This starter launches nothing: it counts the call and returns true, since ++restarts is at
    // least 1.
    manager.setProcessStarter([&](const QString&, const QStringList&) { return ++restarts > 0; });
    manager.restoreDatabase();
    emit manager.restoreCompleted();
    EXPECT_EQ(rowsOf(music("/Halcyon Library/m.db")), 3) << "the open library is not touched";
    EXPECT_TRUE(exists("/Halcyon Library Restore Complete"));
    emit manager.restoreConfirmed();
    EXPECT_EQ(restarts, 1);

    // The next start installs it before the library opens.
    LibraryBackupManager next;
    // The reports object listens to the first manager, so this one is judged by its return value
    // and the folders it leaves.
    EXPECT_TRUE(next.installPreparedRestore());
    EXPECT_EQ(rowsOf(music("/Halcyon Library/m.db")), 10);
    EXPECT_EQ(rowsOf(music("/Halcyon Library Backup/m.db")), 10) << "the backup stays";
    for (const char* leftover : {"/Halcyon Library Restore Complete", "/Halcyon Library RollBack",
                                 "/Halcyon Library Restore Temporary"})
        EXPECT_FALSE(exists(leftover)) << leftover;
    EXPECT_TRUE(failed.empty());
}

// The live library has 10 rows and the existing backup 20. Both must stay the same byte for byte
// in each case, with exactly one failure reported.
TEST_F(LibraryBackupTest, ACopyThatDoesNotReadBackWholeReplacesNothing)
{
    writeLibrary(QStringLiteral("/Halcyon Library Backup"), 20);
    const QByteArray library = bytesOf(music("/Halcyon Library/m.db"));
    const QByteArray backup = bytesOf(music("/Halcyon Library Backup/m.db"));
    // A damaged page in the prepared restore, and a backup copy cut short.
    struct Case
    {
        const char* folder;
        bool truncate;
    };
    for (const Case& c :
         {Case{"/Halcyon Library Restore Complete", false}, Case{"/Halcyon Library Restore Complete", true},
          Case{"/Halcyon Library Backup Temporary", true}}) {
        writeLibrary(c.folder, 20);
        QFile file(music(c.folder) + "/m.db");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.truncate) {
            file.resize(file.size() / 2);
        } else {
            // The header and cell pointers of the second page.
            file.seek(4096);
            // The file keeps its length, so comparing sizes would not reveal the damage. A b-tree
            // page starts with its type, and 0x5a is not a type SQLite knows.
            file.write(QByteArray(64, '\x5a'));
        }
        file.close();
        LibraryBackupManager manager;
        Reports reports(manager);
        const auto& failed = reports.failed;
        // The folder name picks the path to test: installPreparedRestore() for a restore, the
        // backupCompleted signal for a backup. The folder written above takes the place of a copy
        // made by backupDatabase().
        const bool restore = QString(c.folder).contains("Restore");
        if (restore) {
            EXPECT_FALSE(manager.installPreparedRestore()) << c.truncate;
        } else {
            emit manager.backupCompleted();
        }
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].first, restore ? "Library Restore" : "Library Backup");
        EXPECT_EQ(failed[0].second,
                  restore ? "Unable to complete restore process" : "Unable to complete backup process");
        EXPECT_EQ(bytesOf(music("/Halcyon Library/m.db")), library) << c.folder;
        EXPECT_EQ(bytesOf(music("/Halcyon Library Backup/m.db")), backup) << c.folder;
        EXPECT_FALSE(exists("/Halcyon Library RollBack"));
        EXPECT_FALSE(exists("/Halcyon Library Backup RollBack"));
        QDir(music("/Halcyon Library Restore Complete")).removeRecursively();
        QDir(music("/Halcyon Library Backup Complete")).removeRecursively();
    }
}

// One manager goes through every step, so the failures add up from 1 to 3, and later blocks rely
// on folders that earlier ones left.
TEST_F(LibraryBackupTest, RefusedCopiesAndCancelledOnes)
{
    LibraryBackupManager manager;
    Reports reports(manager);
    const auto& failed = reports.failed;
    // A copy left by an earlier run is in the way until it is cancelled.
    ASSERT_TRUE(QDir().mkpath(music("/Halcyon Library Backup Temporary")));
    manager.backupDatabase();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].second, "Unable to backup database");
    EXPECT_FALSE(exists("/Halcyon Library Backup Temporary/m.db"));
    // No backup to restore from.
    manager.restoreDatabase();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].first, "Library Restore");
    EXPECT_EQ(failed[1].second, "Unable to restore database");
    EXPECT_FALSE(exists("/Halcyon Library Restore Temporary"));
    // Both left over: one per call, the backup's first.
    ASSERT_TRUE(QDir().mkpath(music("/Halcyon Library Restore Temporary")));
    manager.cancelDatabaseCopyingProcess();
    EXPECT_FALSE(exists("/Halcyon Library Backup Temporary"));
    EXPECT_TRUE(exists("/Halcyon Library Restore Temporary"));
    manager.cancelDatabaseCopyingProcess();
    EXPECT_FALSE(exists("/Halcyon Library Restore Temporary"));
    // No live library: nothing is made.
    QDir(music("/Halcyon Library")).removeRecursively();
    manager.backupDatabase();
    EXPECT_EQ(failed.size(), 3u);
    EXPECT_FALSE(exists("/Halcyon Library Backup Temporary"));
    // The install runs first and the folder is looked for afterwards. The check fails only if the
    // call returns true and a live library exists by then.
    EXPECT_FALSE(manager.installPreparedRestore() && exists("/Halcyon Library"));
}

// A forked child does the copying and ends itself at a chosen point; the parent then acts as the
// next start. The backup has 20 rows and the library 10, so an unconfirmed restore that got
// installed would change the compared bytes.
TEST_F(LibraryBackupTest, AProgramKilledWhileCopyingARestoreKeepsTheLibraryAtTheNextStart)
{
    writeLibrary(QStringLiteral("/Halcyon Library Backup"), 20);
    const QByteArray library = bytesOf(music("/Halcyon Library/m.db"));
    // Killed after each file of the copy, and once the copy was complete but not confirmed.
    for (int killAt = 1; killAt <= 5; ++killAt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LibraryBackupManager manager;
            // The backup has four files, so 1 to 4 end the child inside the progress signal. The
            // count never reaches 5, and that round lets restoreDatabase() return.
            QObject::connect(&manager, &LibraryBackupManager::backupProgressChange, [killAt](double count) {
                if (int(count) == killAt)
                    ::_exit(0);
            });
            // Getting past this call is right for 5 and gives status 0. For 1 to 4 it means the
            // awaited count never came, and status 3 fails the parent's check. _exit skips
            // destructors, so the child does not delete the temporary home the parent still uses.
            manager.restoreDatabase();
            ::_exit(killAt == 5 ? 0 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << killAt;
        // The next start, as the client makes it.
        LibraryBackupManager next;
        next.cancelDatabaseCopyingProcess();
        // True is expected although no restore was confirmed, so true also covers having nothing
        // to install.
        EXPECT_TRUE(next.installPreparedRestore());
        EXPECT_EQ(bytesOf(music("/Halcyon Library/m.db")), library) << killAt;
        EXPECT_FALSE(exists("/Halcyon Library Restore Temporary")) << killAt;
        EXPECT_FALSE(exists("/Halcyon Library Restore Complete")) << killAt;
    }
}
