// Crash trials: a child process writes a library through the product's own open path and
// is killed with SIGKILL at a random moment; the library must then open as it was at its
// last commit. More trials by hand: --gtest_filter='CrashTrial*' --gtest_repeat=N.

#include "Librarian/tests/CrashTrialWriter.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "Librarian/tests/OldTrackData.h"
#include "core/tests/TestSupport.h"

#include "Librarian/base/Errors.h"
#include "network/file/veyFileFactory.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/SysRoot.h"
#include "Librarian/vfs/DatabaseConnectionSqliteVFS.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The tests start their own executable again as the writer and share two things with it: the drive
// folder, found through the environment, and a pipe on which the writer announces each stage it
// has passed. The timed trials kill the writer at a random moment, reopen the library in the
// parent and compare schema, integrity and batches with what was announced. The migration test
// counts the file writes of one full open and then lets a fresh writer die at each of them in
// turn, through the layer in killingvfs.
extern char** environ;

using namespace librarian;

namespace {

// What a writer child does per batch: new tracks, and updates of the previous batch.
struct WriterPlan
{
    // Tracks inserted per batch. checkBatches demands exactly this many of a batch that is
    // present, since a batch is one transaction.
    int tracks;
    // How many tracks of the previous batch get the current batch number as their bpm. Must not
    // exceed tracks, because checkBatches looks these indexes up with at().
    int updates;
    // Pages of the connection's cache; small enough that a batch spills before its commit.
    int cachePages;
};

// Writer and parent both call this with the same mode, so the parent knows what a batch holds
// without being told.
WriterPlan planFor(const std::string& mode)
{
    // 400 tracks against 16 pages of cache make SQLite write changed pages into the database file
    // before the commit; a kill then leaves a file that the rollback journal has to restore.
    if (mode == "spill")
        return {400, 10, 16};
    return {50, 10, 0};
}

std::string drivePath()
{
    return Librarian::mediaRoot() + "/usb";
}

// Batch and index can be read back from the path: batch 3, index 7 gives /b3/7.mp3. The sscanf
// pattern in checkBatches must change together with this format.
std::string trackPath(long long batch, int index)
{
    return "/b" + std::to_string(batch) + "/" + std::to_string(index) + ".mp3";
}

// Built from the same two numbers as the path, so that a row holding another track's title is
// noticed. It must not contain '|', which separates the columns in rows().
std::string trackTitle(long long batch, int index)
{
    return "Title " + std::to_string(batch) + "." + std::to_string(index);
}

// A direct write without a stream buffer: once it returns, the line is in the pipe and outlives a
// SIGKILL of the writer. killAndReap depends on this when it reads the last announcements of a
// dead child.
void say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        std::_Exit(4);
}

// The message lands in writer-errors.txt, which killAndReap quotes. _Exit runs no destructors, so
// the open transaction and the connections are dropped as they stand.
[[noreturn]] void fail(const std::string& what)
{
    std::cerr << "writer: " << what << std::endl;
    std::_Exit(3);
}

std::shared_ptr<Track> newTrack(long long batch, int index)
{
    auto track = std::make_shared<Track>();
    track->m_path.setValue(trackPath(batch, index));
    // The writer inserts the AlbumArt row with id 1 in the same transaction, before the tracks
    // that refer to it.
    track->m_idAlbumArt.setValue(1);
    track->m_title.setValue(trackTitle(batch, index));
    // Values vary, but the same fields are filled for every track; checkBatches relies on that
    // when it requires equal numbers of category rows.
    track->m_artist.setValue("Artist " + std::to_string(index % 7));
    track->m_genre.setValue("Genre " + std::to_string(batch % 3));
    // The value checkBatches expects as long as no later batch has updated the track.
    track->m_bpm.setValue(100);
    track->m_rating.setValue(index % 5);
    return track;
}

// Each table's rows as "type name" lines, in order.
std::vector<std::string> rows(DatabaseConnectionInterface& connection, const std::string& sql, int columns)
{
    std::vector<std::string> result;
    std::shared_ptr<StatementInterface> statement;
    // A failure comes back as a line of text, so it surfaces in the caller's comparison: a schema
    // that differs, or an integrity result other than "ok".
    if (connection.createStatement(sql, statement) != error::Success)
        return {"cannot prepare: " + sql};
    int step;
    // Success means another row and Done the end. Any other code also ends the loop, but then adds
    // a line of its own below, so a result cut short cannot pass for a complete one.
    while ((step = statement->executeForNextResult()) == error::Success) {
        std::string line;
        for (int i = 0; i < columns; ++i) {
            std::string value;
            statement->readString(i, value);
            // Values a and b become "a|b" without escaping, so splitting the line again works only
            // while no value contains the separator.
            line += (i ? "|" : "") + value;
        }
        result.push_back(line);
    }
    if (step != error::Done)
        result.push_back("step failed: " + std::to_string(step) + " in " + sql);
    return result;
}

// Ten lines with the default limit show the first eight, followed by "... (10 lines)".
std::string joined(const std::vector<std::string>& lines, std::size_t most = 8)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i)
        text += (i ? "; " : "") + lines[i];
    if (lines.size() > most)
        text += "; ... (" + std::to_string(lines.size()) + " lines)";
    return text;
}

// Opens the drive as the player does and hands each database of the device to the check.
template <class Check> void withDrive(const Check& check)
{
    std::shared_ptr<Librarian> librarian = createLibrarian(std::make_shared<veyFileFactory>(true));
    // The same call as in the writer, so whatever a kill left behind is recovered here, in the
    // parent. The device may be null; the check has to deal with that.
    std::shared_ptr<Device> device = librarian->findOrAddDeviceWithDatabases(drivePath(), true);
    check(device);
}

using Schemas = std::map<std::string, std::vector<std::string>>;

// The schema of every file of the device, keyed by file name.
Schemas schemasOf(const std::shared_ptr<Device>& device, std::vector<std::string>& problems)
{
    Schemas schemas;
    // The empty map makes inspect report every reference schema as missing as well.
    if (!device) {
        problems.push_back("the drive did not open");
        return schemas;
    }
    for (const auto& database : device->databases()) {
        // Kind 0 is the main file and kind 1 the performance data file. The six entries SetUp asks
        // for are therefore three databases with two files each.
        for (int kind = 0; kind < 2; ++kind) {
            std::shared_ptr<UniqueDatabaseConnection> connection =
                kind == 0 ? database->connection() : database->performanceDataConnection();
            // The key joins the number of the database type and the kind: type 2 with its
            // performance data file is "2/1".
            const std::string name = std::to_string(database->type()) + "/" + std::to_string(kind);
            if (!connection) {
                problems.push_back(name + ": no connection");
                continue;
            }
            // Sorting makes the list independent of the order in which the objects were created,
            // so two libraries can be compared line by line.
            schemas[name] = rows(*connection, "SELECT type, name FROM sqlite_master ORDER BY type, name", 2);
            const std::vector<std::string> integrity = rows(*connection, "PRAGMA integrity_check", 1);
            // SQLite answers with the single row "ok" for a sound file and with descriptions of
            // the faults otherwise.
            if (integrity != std::vector<std::string>{"ok"})
                problems.push_back(name + " integrity: " + joined(integrity));
            // Returns one row for each broken reference, even on a connection that does not
            // enforce foreign keys; no rows means that none is broken.
            const std::vector<std::string> keys = rows(*connection, "PRAGMA foreign_key_check", 4);
            if (!keys.empty())
                problems.push_back(name + " foreign keys: " + joined(keys));
        }
    }
    return schemas;
}

// A file system layer under SQLite that counts the writes of every file (writes, truncations,
// syncs, deletions) and kills the process at the chosen one, so that a trial can stop a
// migration at each of its writes in turn.
namespace killingvfs {

// The layer that does the actual work. It stays null when install() finds none of that name, which
// runMigrationWriter checks.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps a pointer to a registered layer, so this object has to live as long as the process.
sqlite3_vfs g_vfs;
// The number of the write to die at, counted from 1. Since count() increments before it compares,
// 0 is not reached and nothing is killed.
long g_killAt = 0;
// One sequence over all files opened through this layer. After an open that ran to its end it is
// the number of kill points.
long g_writes = 0;

// Called before the real operation, so a kill at number 5 leaves four operations passed on and the
// fifth not begun. SIGKILL cannot be caught, so no handler gets to tidy up.
void count()
{
    if (++g_writes == g_killAt)
        ::raise(SIGKILL);
}

// SQLite allocates szOsFile bytes for a file and treats their start as an sqlite3_file, so base
// has to stay the first member.
struct File
{
    sqlite3_file base;
    // Points into the same allocation, directly behind this struct, and so needs no freeing of its
    // own.
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

// The wrapper has nothing to release: SQLite owns the block, and the real file object lies inside
// it.
int close(sqlite3_file* file)
{
    return real(file)->pMethods->xClose(real(file));
}
// Not counted, because a read leaves the files as they are: dying here would give the same state
// on disk as dying at the next write.
int read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), out, amount, offset);
}
int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    count();
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}
int truncate(sqlite3_file* file, sqlite3_int64 size)
{
    count();
    return real(file)->pMethods->xTruncate(real(file), size);
}
// The kernel keeps what was written before a SIGKILL, so a sync that did not happen loses no
// contents here. The trials test the order of the steps, not a loss of power.
int sync(sqlite3_file* file, int flags)
{
    count();
    return real(file)->pMethods->xSync(real(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int lock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}
int unlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}
int checkReservedLock(sqlite3_file* file, int* out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}
// This and the characteristics below must be the real file's answers: SQLite chooses its journal
// and sync steps by them, and other values could change the sequence of writes being tested.
int sectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int deviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Version 1: no shared memory (the library's files use rollback journals) and no mapping.
const sqlite3_io_methods g_methods = {1,
                                      &close,
                                      &read,
                                      &write,
                                      &truncate,
                                      &sync,
                                      &fileSize,
                                      &lock,
                                      &unlock,
                                      &checkReservedLock,
                                      &fileControl,
                                      &sectorSize,
                                      &deviceCharacteristics,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    File* wrapper = reinterpret_cast<File*>(file);
    // The real file object begins where the wrapper ends; install() enlarged szOsFile to make room
    // for both.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    // Cleared beforehand, so that after a failed xOpen a set pointer can only come from the real
    // layer.
    wrapper->real->pMethods = nullptr;
    const int result = g_real->xOpen(g_real, name, wrapper->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. The wrapper follows
    // the real file in this, so close() is not called on a file that has no methods to forward to.
    file->pMethods = wrapper->real->pMethods ? &g_methods : nullptr;
    return result;
}

// In SQLite's DELETE journal mode, removing the journal is the moment of commit, so a kill here
// falls just before it.
int remove(sqlite3_vfs*, const char* name, int syncFolder)
{
    count();
    return g_real->xDelete(g_real, name, syncFolder);
}

// Takes the place of the file system layer of that name, which the library opens its files
// through, before any connection opens; killAt 0 only counts.
void install(const char* name, long killAt)
{
    g_real = sqlite3_vfs_find(name);
    if (!g_real)
        return;
    // The copy keeps the name, the application data and the functions not replaced below, so calls
    // such as xAccess go straight to the real layer's code.
    g_vfs = *g_real;
    // Version 3 is the last one whose fields the copied structure has; a lower version of the real
    // layer is kept, since its later fields may not be filled in.
    g_vfs.iVersion = std::min(g_real->iVersion, 3);
    // Size of the block that open() divides between the wrapper and the real file object.
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = &open;
    g_vfs.xDelete = &remove;
    g_killAt = killAt;
    // Both layers carry the same name, so the real one is taken off the list before the copy goes
    // on it. It remains usable through g_real. The 0 below does not ask for the copy to become the
    // default layer.
    sqlite3_vfs_unregister(g_real);
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace killingvfs

// The drive of a 1.0.0 library: tracks with loops in beats, old beat grids and old cues.
struct OldTrack
{
    std::string path;
    // No value stands for a NULL beatData column. Loops of such a track stay in beats, because
    // without a grid there is nothing to convert them with.
    std::optional<Blob> beats;
    Blob loops;
    Blob cues;
};

// Three cases: one loop, three loops at another sample rate, and a track without a beat grid,
// whose loops and grid must come through unchanged.
std::vector<OldTrack> oldTracks()
{
    using oldtrackdata::loopRegion;
    oldtrackdata::Loops first;
    first.regions = {loopRegion(2.0, 6.0, true, true)};
    oldtrackdata::Loops second;
    second.regions = {loopRegion(1.0, 3.0, true, true, "A"), loopRegion(4.0, 8.0, true, true, "B"),
                      loopRegion(9.0, 0.0, true, false, "half")};
    return {
        {"/old/1.mp3", oldtrackdata::beatData(44100, 441000, 120, 1000), first.write(),
         oldtrackdata::cues({{"A", 500}}, 0)},
        {"/old/2.mp3", oldtrackdata::beatData(48000, 4800000, 128, 250), second.write(),
         oldtrackdata::cues({{"B", 100}, {"C", 2000}}, 77)},
        {"/old/3.mp3", std::nullopt, first.write(), oldtrackdata::cues({{"D", 9}}, 1)},
    };
}

// What one pass of both steps makes of a track's data.
OldTrack convertedOnce(const OldTrack& old)
{
    OldTrack converted = old;
    // Without a grid this whole part is skipped, while the cues below are converted in either
    // case.
    if (old.beats) {
        // These are the migration's own helpers, so a comparison with the result shows whether
        // each conversion ran once, not whether its arithmetic is right. The loop worked out by
        // hand at the end of the migration test covers the latter for one value.
        auto loops = DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper::read(old.loops);
        DatabaseMigration1_0_0_to_1_1_0::convertLoopsToSamples(
            loops, DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper::read(*old.beats));
        converted.loops = loops.write();
        const Blob grid = DatabaseMigration1_1_0_to_1_2_0::convertBeatData(*old.beats);
        // An empty result leaves the old grid as the expected value.
        if (!grid.empty())
            converted.beats = grid;
    }
    converted.cues = DatabaseMigration1_1_0_to_1_2_0::CueDataHelper::read(old.cues).write();
    return converted;
}

// Used by the killed writer and by the parent that opens the drive after it, so both know the same
// steps.
std::shared_ptr<Librarian> migratingLibrarian()
{
    std::shared_ptr<Librarian> librarian = createLibrarian(std::make_shared<veyFileFactory>(true));
    librarian->addMigration(std::make_shared<DatabaseMigration1_0_0_to_1_1_0>());
    librarian->addMigration(std::make_shared<DatabaseMigration1_1_0_to_1_2_0>());
    // The test drive is made with the current schema and merely has its version set back, so from
    // 1.2.0 onwards only the version still has to move, to the 1.17.0 that the test expects.
    librarian->addMigration(std::make_shared<testsupport::SkipToCurrentMigration>(DatabaseVersion{1, 2, 0}));
    return librarian;
}

// Goes down into subfolders, takes hidden entries along and gives up at the first failure.
// QFile::copy does not overwrite, so a target that already holds these files must be removed
// first.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Keeps a temporary system root for one test and the means to start, watch, kill and check a
// writer in it. A timed trial runs in a fixed order: remove the drive, spawnWriter, wait with
// nextLine, killAndReap, inspect. The parent opens the drive only after the child has been reaped,
// so the two do not work on it at the same time.
class CrashTrialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Has to precede the first use of the drive. The writer inherits the variable through
        // environ and so arrives at the same folder.
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath("media");
        QDir(m_dir.path()).mkpath("tmp");
        // The schema a library made in one piece has.
        std::vector<std::string> problems;
        withDrive([&](const std::shared_ptr<Device>& device) { m_reference = schemasOf(device, problems); });
        ASSERT_TRUE(problems.empty()) << joined(problems);
        ASSERT_EQ(m_reference.size(), 6u);
        // The reference library served only to read its schema; each test begins without a drive.
        QDir(QString::fromStdString(drivePath())).removeRecursively();
    }

    void TearDown() override { qunsetenv("QM25_SYSROOT"); }

    // A writer child; one that a failed assertion leaves behind is killed with it.
    struct Child
    {
        Child() = default;
        // A copy would kill and close a second time, when the process number and the descriptor
        // may already belong to something else.
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;
        ~Child()
        {
            // The test also keeps out -1, which kill() would take as every process it may signal.
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            if (output >= 0)
                ::close(output);
        }

        // Set back to -1 as soon as the child has been waited for, since the system may then give
        // the number to another process.
        pid_t pid = -1;
        // Read end of the pipe on the child's standard output. It stays open after the reaping,
        // because killAndReap still drains it.
        int output = -1;
        // Bytes read but not yet returned: one read can bring several lines, or part of one.
        std::string pending;
    };

    void spawnWriter(Child& child, const std::string& mode)
    {
        int pipeEnds[2];
        // The flag keeps both ends from leaking into the child. The duplicate made as its standard
        // output loses the flag and so survives the exec.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        const std::string errors = m_dir.path().toStdString() + "/writer-errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        // O_TRUNC empties the file for each writer, so a quoted message belongs to the current
        // trial.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string self = "/proc/self/exe";
        // argv wants pointers to writable characters; these local copies live until posix_spawn
        // has returned.
        std::string flag = kCrashWriterFlag;
        std::string modeArgument = mode;
        char* argv[] = {self.data(), flag.data(), modeArgument.data(), nullptr};
        // After a failure the content of pid is unspecified, so it is put back to the value the
        // destructor ignores and the callers assert against.
        if (posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
            child.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // The parent has closed its own write end by now; otherwise the pipe would not reach its
        // end when the child dies, and nextLine would wait out its deadline.
        child.output = pipeEnds[0];
    }

    // The next line of the child's output; empty at its end or after the deadline.
    static std::string nextLine(Child& child, std::chrono::milliseconds deadline = std::chrono::seconds(60))
    {
        // Fixed once for the whole line, so a child that sends single bytes cannot extend the
        // wait.
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            // Looks at the stored bytes before polling, so lines that arrived together with an
            // earlier one are returned at once.
            const std::size_t newline = child.pending.find('\n');
            if (newline != std::string::npos) {
                const std::string line = child.pending.substr(0, newline);
                child.pending.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd waitFor{child.output, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the time left decides.
            if (::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[256];
            const ssize_t count = ::read(child.output, buffer, sizeof buffer);
            // 0 is the end of the pipe. A line without its newline stays in pending and is not
            // returned, so half an announcement does not count as a commit.
            if (count <= 0)
                return {};
            child.pending.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Kills the child, collects what it said it committed and reaps it.
    long long killAndReap(Child& child, long long committed)
    {
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        child.pid = -1;
        // Read after the kill, when the count can no longer grow: the writer may have committed
        // further batches since the parent last looked. The last line wins, so "committed 4"
        // followed by "committed 5" gives 5.
        for (std::string line; !(line = nextLine(child, std::chrono::seconds(5))).empty();) {
            if (line.rfind("committed ", 0) == 0)
                committed = std::stoll(line.substr(10));
        }
        // The batch writer loops until it is killed, so any other end means that it failed, and
        // the state of its library would say nothing about a crash.
        if (!WIFSIGNALED(status)) {
            QFile errors(m_dir.path() + "/writer-errors.txt");
            errors.open(QIODevice::ReadOnly);
            m_childProblem = "the writer ended by itself (status " + std::to_string(status) +
                             "): " + errors.readAll().right(2000).toStdString();
        }
        return committed;
    }

    // What is wrong with the library after a kill; empty when it is as it was at its last
    // commit (the batch in flight may be there whole or not at all).
    std::vector<std::string> inspect(long long committed, const WriterPlan& plan)
    {
        std::vector<std::string> problems;
        withDrive([&](const std::shared_ptr<Device>& device) {
            const Schemas schemas = schemasOf(device, problems);
            // Walks the reference rather than the files found, so a file that is missing
            // altogether is reported too.
            for (const auto& [name, schema] : m_reference) {
                const auto found = schemas.find(name);
                if (found == schemas.end() || found->second != schema)
                    problems.push_back(
                        name + " schema differs: " +
                        joined(found == schemas.end() ? std::vector<std::string>() : found->second, 3));
            }
            std::shared_ptr<Database> library = device ? device->database(EDatabaseType::Library) : nullptr;
            std::shared_ptr<UniqueDatabaseConnection> connection = library ? library->connection() : nullptr;
            // The comparison above has already reported the missing file, so nothing is added
            // here.
            if (!connection)
                return;
            checkBatches(*connection, committed, plan, problems);
        });
        return problems;
    }

    // Rebuilds from the track paths which batches are present, then compares them with the last
    // batch announced. Lost commits, partial batches and updates without their inserts all end up
    // in problems.
    static void checkBatches(DatabaseConnectionInterface& connection, long long committed,
                             const WriterPlan& plan, std::vector<std::string>& problems)
    {
        // path | bpm | title | category rows | integer category rows
        const std::vector<std::string> tracks =
            rows(connection,
                 "SELECT t.path, IFNULL(t.bpm, '') || '', "
                 "(SELECT text FROM MetaData m WHERE m.id = t.id AND m.type = 1), "
                 "(SELECT COUNT(*) FROM MetaData m WHERE m.id = t.id) || '', "
                 "(SELECT COUNT(*) FROM MetaDataInteger i WHERE i.id = t.id) || '' FROM Track t",
                 5);
        // Sorted by batch, then by index: rbegin() is the newest batch, and the inner map gives
        // the bpm of one track.
        std::map<long long, std::map<int, int>> bpmByBatch;
        // Collects the distinct pairs of counts. One entry means that all tracks agree; an empty
        // table leaves none.
        std::set<std::string> categoryCounts;
        for (const std::string& line : tracks) {
            std::vector<std::string> field;
            std::stringstream stream(line);
            for (std::string item; std::getline(stream, item, '|');)
                field.push_back(item);
            long long batch = 0;
            int index = 0;
            // getline would drop an empty last field, but the last column is a count and has text
            // in it, so a well-formed row yields five. sscanf returns 2 once both numbers are
            // read.
            if (field.size() != 5 || std::sscanf(field[0].c_str(), "/b%lld/%d.mp3", &batch, &index) != 2) {
                problems.push_back("unexpected track row: " + line);
                continue;
            }
            if (field[2] != trackTitle(batch, index))
                problems.push_back("track " + field[0] + " has title '" + field[2] + "'");
            categoryCounts.insert(field[3] + "/" + field[4]);
            bpmByBatch[batch][index] = std::atoi(field[1].c_str());
        }
        if (categoryCounts.size() > 1)
            problems.push_back("tracks with different numbers of category rows: " +
                               joined({categoryCounts.begin(), categoryCounts.end()}));

        // An empty table counts as batch 0, which matches the committed count of a writer that
        // announced nothing.
        const long long last = bpmByBatch.empty() ? 0 : bpmByBatch.rbegin()->first;
        // One batch beyond the announced count is allowed, because the kill can fall between the
        // commit and its announcement: after "committed 5" the newest may be 5 or 6. With 4 a
        // commit was lost, and 7 would have needed an announcement of 6.
        if (last < committed || last > committed + 1)
            problems.push_back("batches up to " + std::to_string(last) + " present, " +
                               std::to_string(committed) + " committed");
        for (const auto& [batch, bpms] : bpmByBatch) {
            // A partial batch ends here, before the at() calls below, which throw for an index
            // that is missing.
            if (static_cast<int>(bpms.size()) != plan.tracks) {
                problems.push_back("batch " + std::to_string(batch) + " has " + std::to_string(bpms.size()) +
                                   " tracks");
                continue;
            }
            // The next batch, when it is there, updated the first tracks of this one.
            const bool updated = bpmByBatch.count(batch + 1) > 0;
            for (int index = 0; index < plan.updates; ++index) {
                // If batch 4 is present, tracks 0 to 9 of batch 3 must have bpm 4; if it is
                // absent, they must still have 100. Anything else means that part of a transaction
                // was kept.
                const int expected = updated ? static_cast<int>(batch + 1) : 100;
                if (bpms.at(index) != expected) {
                    problems.push_back("track " + trackPath(batch, index) + " has bpm " +
                                       std::to_string(bpms.at(index)) + ", not " + std::to_string(expected));
                    break;
                }
            }
        }
    }

    // Runs the trials of one window; each kill lands at a moment the chooser picks.
    void runTrials(const std::string& mode, int trials)
    {
        const WriterPlan plan = planFor(mode);
        // The fixed seed repeats the sequence of random numbers from run to run; where a kill
        // lands still depends on the speed of the machine.
        std::mt19937 random(20261218);
        std::chrono::microseconds creation{0};
        int damaged = 0;
        int staleTrials = 0;
        for (int trial = 0; trial < trials; ++trial) {
            QDir(QString::fromStdString(drivePath())).removeRecursively();
            m_childProblem.clear();
            Child child;
            spawnWriter(child, mode);
            ASSERT_GT(child.pid, 0);
            // Waiting for this line keeps the start of the process out of the delays below.
            ASSERT_EQ(nextLine(child), "started");
            long long committed = 0;
            if (mode == "creation") {
                // The first trial measures how long creation takes; the others are killed
                // somewhere inside that time.
                const auto started = std::chrono::steady_clock::now();
                if (trial > 0) {
                    // If creation took 40 ms in the first trial, the others are killed between 0
                    // and 40 ms after "started".
                    std::uniform_int_distribution<long long> moment(0, creation.count());
                    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
                } else {
                    ASSERT_EQ(nextLine(child), "opened");
                    creation = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started);
                }
            } else {
                ASSERT_EQ(nextLine(child), "opened");
                // Waiting for one commit ensures that there is a batch which has to survive. The
                // further 20 to 400 ms let the kill fall into any stage of a later one.
                const std::string first = nextLine(child);
                ASSERT_EQ(first.rfind("committed ", 0), 0u) << first;
                committed = std::stoll(first.substr(10));
                std::uniform_int_distribution<int> moment(20, 400);
                std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
            }
            committed = killAndReap(child, committed);
            ASSERT_TRUE(m_childProblem.empty()) << m_childProblem;

            const std::vector<std::string> problems = inspect(committed, plan);
            if (!problems.empty()) {
                ++damaged;
                ADD_FAILURE() << mode << " trial " << trial << " (" << committed
                              << " batches committed): " << joined(problems);
            }
            // The killed writer's temporary files went when the library was opened again.
            const QStringList stale = QDir(m_dir.path() + "/tmp").entryList({"*.tmp"}, QDir::Files);
            if (!stale.isEmpty()) {
                ++staleTrials;
                ADD_FAILURE() << mode << " trial " << trial
                              << " left temporary files: " << stale.join(' ').toStdString();
            }
        }
        std::cout << "[ crash    ] " << mode << ": " << damaged << " of " << trials
                  << " trials left a damaged library, " << staleTrials << " left temporary files"
                  << std::endl;
    }

    // The library's own log lines of the reopened libraries.
    qm25test::MessageCapture m_messages;
    QTemporaryDir m_dir;
    Schemas m_reference;
    // Filled by killAndReap when the child did not die from a signal. It is cleared before each
    // trial, because one fixture serves all trials of a test.
    std::string m_childProblem;
};

} // namespace

namespace {

// Opens the old drive with both steps known; killed at the chosen write of the open.
int runMigrationWriter(long killAt)
{
    say("started");
    std::shared_ptr<Librarian> librarian = migratingLibrarian();
    // The place matters: the library's layer must be registered already to be found, and files
    // opened earlier would bypass the count.
    killingvfs::install(DatabaseConnectionSqliteVFS::kName, killAt);
    if (!killingvfs::g_real)
        fail("the library's file system layer is not registered");
    std::shared_ptr<Device> device = librarian->findOrAddDeviceWithDatabases(drivePath(), true);
    if (!device || !device->database(EDatabaseType::Library))
        fail("no library database");
    // Reached when no kill struck, as with killAt 0. The parent uses the number as the upper end
    // of its loop.
    say("writes " + std::to_string(killingvfs::g_writes));
    return 0;
}

} // namespace

// Entry point of the child. The batch modes leave the loop below only through a kill or fail(); a
// migration run returns once the open is done.
int runCrashTrialWriter(const std::string& mode)
{
    const WriterPlan plan = planFor(mode);
    // Never outlives the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come; having process 1 as parent
    // reveals that case.
    if (::getppid() == 1)
        return 5;
    // "migration:17" yields 17, the write to die at; the prefix is ten characters long.
    if (mode.rfind("migration:", 0) == 0)
        return runMigrationWriter(std::stol(mode.substr(10)));
    say("started");
    std::shared_ptr<Librarian> librarian = createLibrarian(std::make_shared<veyFileFactory>(true));
    std::shared_ptr<Device> device = librarian->findOrAddDeviceWithDatabases(drivePath(), true);
    std::shared_ptr<Database> database = device ? device->database(EDatabaseType::Library) : nullptr;
    if (!database)
        fail("no library database");
    // Marks the end of creation, which the first creation trial uses for its measurement.
    say("opened");

    // The tracks of the last committed batch, kept as objects so that saveTrack can store them
    // again with a new bpm.
    std::vector<std::shared_ptr<Track>> previous;
    for (long long batch = 1;; ++batch) {
        std::vector<std::shared_ptr<Track>> tracks;
        for (int index = 0; index < plan.tracks; ++index)
            tracks.push_back(newTrack(batch, index));
        try {
            // Inserts and updates share one transaction, so a kill before commit() has to undo
            // both.
            Database::Transaction transaction(database);
            std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
            // executeWithValues returns 0 on success, so a true condition is the failure.
            if (plan.cachePages > 0 &&
                connection->executeWithValues("PRAGMA cache_size = " + std::to_string(plan.cachePages), {}))
                fail("cache size");
            // OR IGNORE because the row is already there from the second batch onwards.
            if (connection->executeWithValues("INSERT OR IGNORE INTO AlbumArt (id, hash) VALUES (1, '')", {}))
                fail("album art");
            if (const int result = Track::insertOrReplaceInBatches(*connection, tracks))
                fail("insert: " + std::to_string(result));
            // previous is empty in the first batch, so nothing is updated then.
            for (int index = 0; index < plan.updates && index < static_cast<int>(previous.size()); ++index) {
                previous[static_cast<std::size_t>(index)]->m_bpm.setValue(static_cast<int>(batch));
                if (const int result =
                        librarian->saveTrack(*previous[static_cast<std::size_t>(index)], database))
                    fail("update: " + std::to_string(result));
            }
            transaction.commit();
        } catch (const std::exception& e) {
            fail(std::string("transaction: ") + e.what());
        }
        // Must follow the commit. Announced earlier, a batch could still be undone by the kill,
        // and the parent would report it as lost.
        say("committed " + std::to_string(batch));
        previous = std::move(tracks);
    }
}

TEST_F(CrashTrialTest, KilledAfterCommits)
{
    runTrials("commits", 12);
}

TEST_F(CrashTrialTest, KilledInsideATransactionThatSpills)
{
    runTrials("spill", 12);
}

// Even with nothing committed, inspect demands the complete reference schema, so the next open has
// to finish or redo a creation that was cut short.
TEST_F(CrashTrialTest, KilledWhileTheLibraryIsCreated)
{
    runTrials("creation", 16);
}

// Prepares a drive at version 1.0.0, counts the writes of one undisturbed migration, then restores
// the drive and kills a new writer at write 1, 2 and so on up to the last. After each kill the
// parent opens the drive and compares the stored blobs with convertedOnce, where a lost step and a
// repeated step both show as different bytes.
TEST_F(CrashTrialTest, AMigrationKilledAtAnyOfItsWritesIsDoneExactlyOnceOnTheNextOpen)
{
    const std::vector<OldTrack> old = oldTracks();
    std::vector<long long> ids;
    {
        std::shared_ptr<Librarian> librarian = createLibrarian(std::make_shared<veyFileFactory>(true));
        std::shared_ptr<Device> device = librarian->findOrAddDeviceWithDatabases(drivePath(), true);
        std::shared_ptr<Database> database = device ? device->database(EDatabaseType::Library) : nullptr;
        ASSERT_TRUE(database);
        for (const OldTrack& entry : old) {
            Track track;
            track.m_path.setValue(entry.path);
            ASSERT_EQ(track.store(false, *database->connection()), 0);
            // Filled in the order of old, so ids[i], old[i] and expected[i] belong to the same
            // track.
            ids.push_back(track.m_id.value());
            PerformanceData row;
            row.m_id.setValue(track.m_id.value());
            if (entry.beats)
                row.m_beatData.setValue(*entry.beats);
            row.m_loops.setValue(entry.loops);
            row.m_quickCues.setValue(entry.cues);
            ASSERT_EQ(row.insert(*database->performanceDataConnection()), 0);
        }
        // Set back after the rows are in. The lower version is what makes the next open with the
        // migrations known run the steps.
        ASSERT_EQ(database->setSchemaVersion({1, 0, 0}), 0);
    }
    const QString drive = QString::fromStdString(drivePath());
    const QString pristine = m_dir.path() + "/pristine";
    // Every run starts from this copy, so that the count taken from the full run fits the runs
    // that are killed.
    ASSERT_TRUE(copyFolder(drive, pristine));

    // A run to its end counts the writes of the open.
    long writes = 0;
    {
        Child child;
        spawnWriter(child, "migration:0");
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(nextLine(child), "started");
        const std::string line = nextLine(child);
        ASSERT_EQ(line.rfind("writes ", 0), 0u) << line;
        writes = std::stol(line.substr(7));
    }
    ASSERT_GT(writes, 6) << "two steps over two files";

    const std::vector<OldTrack> expected = [&] {
        std::vector<OldTrack> result;
        for (const OldTrack& entry : old)
            result.push_back(convertedOnce(entry));
        return result;
    }();
    int damaged = 0;
    for (long killAt = 1; killAt <= writes; ++killAt) {
        QDir(drive).removeRecursively();
        ASSERT_TRUE(copyFolder(pristine, drive));
        {
            Child child;
            spawnWriter(child, "migration:" + std::to_string(killAt));
            ASSERT_GT(child.pid, 0);
            // The parent sends no signal here: the child kills itself at the chosen write. Its few
            // lines of output fit into the pipe, so they need not be read.
            int status = 0;
            ::waitpid(child.pid, &status, 0);
            child.pid = -1;
            // Checking the signal tells the intended kill from another crash of the writer.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "write " << killAt << " of " << writes << " was not reached";
        }
        std::vector<std::string> problems;
        std::shared_ptr<Librarian> librarian = migratingLibrarian();
        // Recovers the files and finishes the migration in one open. The counting layer is
        // installed in the child alone, so this open is not interrupted.
        std::shared_ptr<Device> device = librarian->findOrAddDeviceWithDatabases(drivePath(), true);
        std::shared_ptr<Database> database = device ? device->database(EDatabaseType::Library) : nullptr;
        if (!database) {
            problems.push_back("the drive did not open");
        } else {
            // The two files carry a version each, and both must have arrived; one left behind
            // would mean a step done for half of the data.
            const DatabaseVersion main = database->databaseVersion();
            const DatabaseVersion performance = database->performanceDataConnection()->databaseVersion();
            if (!(main == DatabaseVersion{1, 17, 0}) || !(performance == DatabaseVersion{1, 17, 0}))
                problems.push_back("versions " + std::to_string(main.minor) + " and " +
                                   std::to_string(performance.minor));
            for (std::size_t i = 0; i < old.size(); ++i) {
                Blob loops;
                Blob cues;
                Blob beats;
                // Asked for as a column of its own, so that NULL and an empty blob can be told
                // apart.
                bool beatsNull = true;
                std::shared_ptr<StatementInterface> read;
                // Each call returns nonzero on failure and the chain stops at the first, so
                // columns are read only once a row was found, and the grid only when it is not
                // NULL.
                if (database->performanceDataConnection()->createStatement(
                        "SELECT loops, quickCues, beatData IS NULL, beatData FROM "
                        "PerformanceData "
                        "WHERE id = ?",
                        read) ||
                    read->bindValues({ValueVariant(ids[i])}) || read->executeForNextResult() ||
                    read->readBlob(0, loops) || read->readBlob(1, cues) || read->readBool(2, beatsNull) ||
                    (!beatsNull && read->readBlob(3, beats))) {
                    problems.push_back(old[i].path + ": unreadable");
                    continue;
                }
                // A second pass would take the sample positions for beats and multiply them again,
                // so a repeat shows as clearly as an omission.
                if (loops != expected[i].loops)
                    problems.push_back(old[i].path + ": loops not converted exactly once");
                if (cues != expected[i].cues)
                    problems.push_back(old[i].path + ": cues not converted exactly once");
                // The third track must still have NULL here, the other two their converted grid.
                if (!beatsNull != bool(expected[i].beats) ||
                    (expected[i].beats && beats != *expected[i].beats))
                    problems.push_back(old[i].path + ": beat grid not converted exactly once");
            }
        }
        if (!problems.empty()) {
            ++damaged;
            ADD_FAILURE() << "killed at write " << killAt << " of " << writes << ": " << joined(problems);
        }
    }
    std::cout << "[ crash    ] migration: " << damaged << " of " << writes
              << " kills left data converted other than once" << std::endl;

    // The first track's loop, by hand: 2 beats after the first beat at 120 BPM and 44.1 kHz.
    const auto loops = DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper::read(expected[0].loops);
    ASSERT_EQ(loops.regions.size(), 1u);
    // One beat is 44100 * 60 / 120 = 22050 samples. The first beat lies at sample 1000 and the
    // loop starts at beat 2, which gives 1000 + 44100 = 45100.
    EXPECT_DOUBLE_EQ(loops.regions[0].loopIn, 1000 + 2 * 22050.0);
}
