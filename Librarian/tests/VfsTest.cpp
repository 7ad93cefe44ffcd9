/*
 * Exercises the SQLite VFS mostly by calling its callbacks directly, without a database on top.
 * The fixture points QM25_SYSROOT at a temporary directory; a test then passes a file factory to
 * make(), which must come before vfs() or newFile(). The factory decides what lies below the
 * callbacks: scripted files in memory, real files, or real files wrapped to watch the write order.
 * After xOpen a test works through the pMethods table left in the file's memory. One test instead
 * lets SQLite run real transactions over the VFS and inspects what the wrapped files recorded.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/vfs/DatabaseConnectionSqliteVFS.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

using namespace librarian;

namespace {

// A file in memory whose failures are scripted.
class FakeFile final : public veyFile
{
public:
    explicit FakeFile(std::string name) : m_name(std::move(name)) {}

    const char* fileName() const override { return m_name.c_str(); }
    bool open(int flags) override
    {
        // Recorded before the outcome is known, so failed attempts show up too and a test can see
        // a retry.
        openFlags.push_back(flags);
        m_open = opens;
        return m_open;
    }
    void close() override { m_open = false; }
    vey::refptr<veyFile> clone() override { return nullptr; }
    int64_t read(void* data, int64_t maxSize) override
    {
        // Clamped at both ends: a position past the end gives 0, not a negative count. With 7
        // bytes of content and position 2, a request for 8 returns 5.
        const int64_t count =
            std::max<int64_t>(0, std::min<int64_t>(maxSize, int64_t(content.size()) - m_pos));
        std::memcpy(data, content.data() + m_pos, static_cast<std::size_t>(count));
        m_pos += count;
        return count;
    }
    int64_t write(const void* data, int64_t size) override
    {
        // Grows the content when the write ends past it, filling any gap with zeros: 5 bytes at
        // position 2 of an empty file make 7 bytes. A write inside the content never shortens it.
        if (content.size() < static_cast<std::size_t>(m_pos + size))
            content.resize(static_cast<std::size_t>(m_pos + size));
        std::memcpy(content.data() + m_pos, data, static_cast<std::size_t>(size));
        m_pos += size;
        return size;
    }
    bool seek(int64_t position) override
    {
        // A failed seek leaves the old position in place, so a caller that ignored the result
        // would transfer data at the wrong offset.
        if (seekFails)
            return false;
        m_pos = position;
        return true;
    }
    int flush() override { return 0; }
    int sync() override
    {
        ++syncs;
        return syncResult;
    }
    int64_t pos() override { return m_pos; }
    int64_t size() override { return int64_t(content.size()); }
    bool isReadable() override { return m_open; }
    bool isWritable() override { return m_open; }
    bool resize(int64_t newSize) override
    {
        content.resize(static_cast<std::size_t>(newSize));
        return true;
    }
    int remove() override
    {
        ++removals;
        return 0;
    }
    veyFileLock::LockResult lock(veyFileLock::Level level) override
    {
        // An empty script grants whatever is asked. Otherwise each call uses up one scripted
        // result, and the level moves only on SUCCESS, as a refused lock leaves the held one
        // unchanged.
        if (lockResults.empty()) {
            m_level = level;
            return veyFileLock::SUCCESS;
        }
        const veyFileLock::LockResult result = lockResults.front();
        lockResults.pop_front();
        if (result == veyFileLock::SUCCESS)
            m_level = level;
        return result;
    }
    int lockLevel() override { return levelOverride ? *levelOverride : m_level; }
    int blockSize() override { return 512; }

    std::vector<char> content;
    bool opens = true;
    bool seekFails = false;
    int syncResult = 0;
    int syncs = 0;
    int removals = 0;
    std::deque<veyFileLock::LockResult> lockResults;
    // Lets a test report a level that lock() could not have produced, such as -1.
    std::optional<int> levelOverride;
    std::vector<int> openFlags;

private:
    std::string m_name;
    bool m_open = false;
    int64_t m_pos = 0;
    int m_level = veyFileLock::NONE;
};

// Local files whose writes are checked against the journal: whenever a database page is
// overwritten, the journal that restores it must be in the file and synced since its last
// write, or a kill or a power cut at that moment leaves a torn database.
struct JournalOrder
{
    // Must equal the page size of the database under test: journalWrite() recognises a page by
    // this length, and check() turns offsets into page numbers with it.
    static constexpr int64_t kPageSize = 4096;

    // Held by OrderCheckingFile around its calls to journalWrite() and check(), which do not lock
    // by themselves.
    std::mutex mutex;
    std::string database;
    // Pages whose journal record was written since the journal's last sync. A record is
    // written as the page number (4 bytes), the page, then a checksum.
    std::set<uint32_t> unsyncedRecords;
    // Carries the page number from the 4-byte write to the page-sized write that follows it.
    uint32_t recordPage = 0;
    int databaseWrites = 0;
    std::vector<std::string> violations;

    void journalWrite(const void* data, int64_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // The number is big-endian: bytes 0, 0, 1, 2 give 258. A checksum is also 4 bytes long and
        // lands in recordPage too, which does no harm because the next record writes its own page
        // number before its page.
        if (size == 4)
            recordPage =
                uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        else if (size == kPageSize)
            unsyncedRecords.insert(recordPage);
    }

    void check(int64_t offset)
    {
        // SQLite numbers pages from 1, so offset 8192 is page 3. A page without an entry in the
        // set, such as one appended earlier in the same transaction, is judged by the header
        // alone.
        const bool journalUnsynced = unsyncedRecords.count(static_cast<uint32_t>(offset / kPageSize + 1)) > 0;
        unsigned char header[12] = {};
        // Reads the journal through a descriptor of its own, so that bytes still held in a buffer
        // of the writing process do not count. A missing journal leaves count at -1 and so fails
        // the check below.
        const int journal = ::open((database + "-journal").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t count = journal >= 0 ? ::pread(journal, header, sizeof header, 0) : -1;
        if (journal >= 0)
            ::close(journal);
        static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
        // A short read, a wrong magic or a zero record count in bytes 8 to 11 makes the journal
        // unusable. After the magic, a rollback goes by that count, and with zero there is nothing
        // to restore.
        const bool valid = count == 12 && std::memcmp(header, magic, 8) == 0 &&
                           (header[8] | header[9] | header[10] | header[11]) != 0;
        if (!valid || journalUnsynced)
            violations.push_back("page at " + std::to_string(offset) +
                                 (valid ? "" : ": no usable journal header") +
                                 (journalUnsynced ? ": its journal record not synced" : ""));
    }
};

// Forwards to the wrapped file and adds bookkeeping in write() and sync(). A clone is the inner
// file's own and comes back unwrapped, so writes through it are not recorded.
class OrderCheckingFile final : public veyFile
{
public:
    // The name is taken from m_file because the parameter has already been moved from. This relies
    // on m_file being declared before m_name, since members are initialised in declaration order.
    OrderCheckingFile(vey::refptr<veyFile> file, std::shared_ptr<JournalOrder> order)
        : m_file(std::move(file)), m_order(std::move(order)), m_name(m_file->fileName())
    {
    }
    const char* fileName() const override { return m_file->fileName(); }
    bool open(int flags) override { return m_file->open(flags); }
    void close() override { m_file->close(); }
    vey::refptr<veyFile> clone() override { return m_file->clone(); }
    int64_t read(void* data, int64_t maxSize) override { return m_file->read(data, maxSize); }
    int64_t write(const void* data, int64_t size) override
    {
        // The lock covers the check and the write itself, and the check comes first: what matters
        // is the state of the journal at the moment before the page is replaced. The target offset
        // is the current position, so the caller must have done its seek by now.
        std::lock_guard<std::mutex> lock(m_order->mutex);
        // Pages past the end restore nothing; only overwrites need the journal.
        if (m_name == m_order->database && m_file->pos() < m_file->size()) {
            ++m_order->databaseWrites;
            m_order->check(m_file->pos());
        } else if (m_name == m_order->database + "-journal") {
            m_order->journalWrite(data, size);
        }
        return m_file->write(data, size);
    }
    bool seek(int64_t position) override { return m_file->seek(position); }
    int flush() override { return m_file->flush(); }
    int sync() override
    {
        const int result = m_file->sync();
        std::lock_guard<std::mutex> lock(m_order->mutex);
        // Only a successful sync of the journal clears the set. After a failed one the records
        // still count as unsynced, and overwriting their pages is a violation.
        if (m_name == m_order->database + "-journal" && result == 0)
            m_order->unsyncedRecords.clear();
        return result;
    }
    int64_t pos() override { return m_file->pos(); }
    int64_t size() override { return m_file->size(); }
    bool isReadable() override { return m_file->isReadable(); }
    bool isWritable() override { return m_file->isWritable(); }
    bool resize(int64_t newSize) override { return m_file->resize(newSize); }
    int remove() override { return m_file->remove(); }
    veyFileLock::LockResult lock(veyFileLock::Level level) override { return m_file->lock(level); }
    int lockLevel() override { return m_file->lockLevel(); }
    int blockSize() override { return m_file->blockSize(); }

private:
    vey::refptr<veyFile> m_file;
    std::shared_ptr<JournalOrder> m_order;
    const std::string m_name;
};

class OrderCheckingFactory : public veyFileFactory
{
public:
    // Wraps the real file that the base class creates. The database and its journal share one
    // JournalOrder, which is how a write to the one can be judged by the state of the other.
    vey::refptr<veyFile> createFile(const char* path, int options) override
    {
        return vey::makeRefcounted<OrderCheckingFile>(veyFileFactory::createFile(path, options), order);
    }

    std::shared_ptr<JournalOrder> order = std::make_shared<JournalOrder>();
};

class FakeFactory : public veyFileFactory
{
public:
    vey::refptr<veyFile> createFile(const char* path, int) override
    {
        vey::refptr<FakeFile> file = vey::makeRefcounted<FakeFile>(path);
        // Keeps a reference so that a test can script and inspect the file after the VFS has
        // opened it. Each new file replaces the one before.
        last = file;
        return file;
    }
    // Answers from the set of names alone and ignores the mode. Creating a FakeFile does not add
    // its name here.
    bool access(const char* path, int) override { return existing.count(path) > 0; }

    std::set<std::string> existing;
    vey::refptr<FakeFile> last;
};

// Drives the VFS callbacks directly, as SQLite would.
class VfsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before any test calls make(), so the VFS finds the temporary directory from its
        // construction on. The tests below expect its numbered files in the tmp folder made here.
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath("tmp");
    }
    void TearDown() override
    {
        // The VFS goes first, while the variable is still set and the directory still exists.
        m_vfs.reset();
        qunsetenv("QM25_SYSROOT");
    }

    void make(std::shared_ptr<veyFileFactory> factory)
    {
        m_factory = std::move(factory);
        // On a second call the new VFS is constructed before the old one is destroyed, so for a
        // moment two exist.
        m_vfs = std::make_unique<DatabaseConnectionSqliteVFS>(m_log.logger(), m_factory);
    }
    sqlite3_vfs* vfs() { return m_vfs->record(); }

    // SQLite has its caller allocate szOsFile bytes, in which the VFS keeps its state for the
    // file. The vector must therefore outlive the open file and must not be resized while it is
    // open.
    struct OpenFile
    {
        std::vector<char> memory;
        sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(memory.data()); }
    };
    // The bytes start as zeros, so pMethods is null until an open sets it. The size comes from the
    // current VFS, hence the need for make() first.
    OpenFile newFile() { return OpenFile{std::vector<char>(static_cast<std::size_t>(vfs()->szOsFile))}; }

    // Members are destroyed in reverse order, so m_vfs would go before the factory, the log and
    // the directory even without TearDown().
    QTemporaryDir m_dir;
    testsupport::LogCapture m_log;
    std::shared_ptr<veyFileFactory> m_factory;
    std::unique_ptr<DatabaseConnectionSqliteVFS> m_vfs;
};

constexpr int kMainReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB;

} // namespace

TEST_F(VfsTest, RegistersOneRecord)
{
    make(std::make_shared<FakeFactory>());
    EXPECT_EQ(sqlite3_vfs_find("NetworkVirtualFilesystem"), vfs());
    // A version 1 record ends before xCurrentTimeInt64, so SQLite asks for the time through
    // xCurrentTime.
    EXPECT_EQ(vfs()->iVersion, 1);
    EXPECT_EQ(vfs()->mxPathname, 4096);
    // SQLite keeps a plain pointer to the record, so destroying the VFS must also unregister it,
    // or later lookups would reach freed memory.
    m_vfs.reset();
    EXPECT_EQ(sqlite3_vfs_find("NetworkVirtualFilesystem"), nullptr);
}

TEST_F(VfsTest, OpenFlagsAndExistence)
{
    auto factory = std::make_shared<FakeFactory>();
    make(factory);
    factory->existing = {"/data/m.db"};
    OpenFile file = newFile();
    int outFlags = 0;

    EXPECT_EQ(vfs()->xOpen(vfs(), "net://peer/m.db", file.file(), kMainReadWrite | SQLITE_OPEN_EXCLUSIVE,
                           &outFlags),
              SQLITE_IOERR);
    // 16 is the value of SQLITE_OPEN_EXCLUSIVE, the flag that was added to the usual set.
    EXPECT_EQ(m_log.count("Unsupported flag encountered!: 16"), 1);
    // A null name asks for a temporary file. With READWRITE alone it is refused; the fuller set in
    // TemporaryFilesTakeTheNextFreeNumber is accepted.
    EXPECT_EQ(vfs()->xOpen(vfs(), nullptr, file.file(), SQLITE_OPEN_READWRITE, &outFlags), SQLITE_ERROR);
    EXPECT_EQ(vfs()->xOpen(vfs(), "/data/missing.db", file.file(),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &outFlags),
              SQLITE_CANTOPEN);
    EXPECT_EQ(
        vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite | SQLITE_OPEN_EXCLUSIVE, &outFlags),
        SQLITE_IOERR);

    ASSERT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, &outFlags), SQLITE_OK);
    // CREATE and MAIN_DB were passed in as well but are not reported back.
    EXPECT_EQ(outFlags, SQLITE_OPEN_READWRITE);
    // A single entry shows that the first open succeeded and no second attempt was made.
    EXPECT_EQ(factory->last->openFlags, std::vector<int>{28});
    EXPECT_EQ(file.file()->pMethods->xClose(file.file()), SQLITE_OK);

    factory->existing.clear();
    // CREATE lets the open go ahead for a name that access() denies, where missing.db above was
    // refused without it.
    ASSERT_EQ(
        vfs()->xOpen(vfs(), "/data/n.db", file.file(), SQLITE_OPEN_READONLY | SQLITE_OPEN_CREATE, &outFlags),
        SQLITE_OK);
    EXPECT_EQ(factory->last->openFlags, std::vector<int>{12});
    file.file()->pMethods->xClose(file.file());
}

TEST_F(VfsTest, FailedOpenIsCantOpen)
{
    auto factory = std::make_shared<FakeFactory>();
    make(factory);
    OpenFile file = newFile();
    // Every open of the fake fails.
    struct Failing : FakeFactory
    {
        vey::refptr<veyFile> createFile(const char* path, int options) override
        {
            vey::refptr<veyFile> file = FakeFactory::createFile(path, options);
            // Set before the file is handed over, so the VFS's first open already fails.
            last->opens = false;
            return file;
        }
    };
    auto failing = std::make_shared<Failing>();
    make(failing);
    EXPECT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, nullptr), SQLITE_CANTOPEN);
    // Both values sit in one list, so the second attempt reused the same file object; a newly
    // created one would have replaced last and held a single entry. The null outFlags of the call
    // above must be tolerated as well.
    EXPECT_EQ(failing->last->openFlags, (std::vector<int>{28, 12})) << "read-write, then read only";
    EXPECT_EQ(m_log.count("Should have created the file!"), 1);
    EXPECT_EQ(m_log.count("DatabaseConnectionSqliteVFSCallbacks::open > failed /data/m.db"), 1);
    // SQLite calls xClose after a failed open if pMethods is set, so it has to stay null here.
    EXPECT_EQ(file.file()->pMethods, nullptr);
}

TEST_F(VfsTest, TemporaryFilesTakeTheNextFreeNumber)
{
    make(std::make_shared<veyFileFactory>(false));
    const QString tmp = m_dir.path() + "/tmp/";
    for (const char* taken : {"0.tmp", "1.tmp"}) {
        QFile file(tmp + taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link under the next name is not followed: that name counts as taken.
    ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere", tmp + "2.tmp"));

    OpenFile file = newFile();
    // EXCLUSIVE is accepted in this combination, although it is refused for a named main database.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                      SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_EXCLUSIVE;
    ASSERT_EQ(vfs()->xOpen(vfs(), nullptr, file.file(), flags, nullptr), SQLITE_OK);
    EXPECT_TRUE(QFile::exists(tmp + "3.tmp"));
    // The link's target does not exist, so creating a file through the link would have made it
    // appear.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/elsewhere"));
    EXPECT_EQ(file.file()->pMethods->xWrite(file.file(), "abc", 3, 0), SQLITE_OK);
    EXPECT_EQ(file.file()->pMethods->xClose(file.file()), SQLITE_OK);
    // DELETEONCLOSE removes the file that this open created, while the neighbours that were there
    // before stay.
    EXPECT_FALSE(QFile::exists(tmp + "3.tmp"));
    EXPECT_TRUE(QFile::exists(tmp + "0.tmp"));
}

TEST_F(VfsTest, ReadsWritesAndSync)
{
    auto factory = std::make_shared<FakeFactory>();
    make(factory);
    OpenFile file = newFile();
    ASSERT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, nullptr), SQLITE_OK);
    const sqlite3_io_methods* methods = file.file()->pMethods;
    FakeFile& fake = *factory->last;

    EXPECT_EQ(methods->xWrite(file.file(), "hello", 5, 2), SQLITE_OK);
    sqlite3_int64 size = 0;
    EXPECT_EQ(methods->xFileSize(file.file(), &size), SQLITE_OK);
    // Five bytes written at offset 2 end at 7.
    EXPECT_EQ(size, 7);
    char buffer[8];
    // Filled with a visible character so that bytes the read leaves untouched cannot pass for
    // zeros.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(methods->xRead(file.file(), buffer, 8, 2), SQLITE_IOERR_SHORT_READ);
    // From offset 2 only 5 of the 8 bytes exist, and SQLite relies on the other 3 being zeroed on
    // a short read. The explicit length keeps the embedded zeros in the comparison.
    EXPECT_EQ(std::string(buffer, 8), std::string("hello\0\0\0", 8)) << "the missing bytes are zeroed";

    fake.seekFails = true;
    EXPECT_EQ(methods->xRead(file.file(), buffer, 4, 0), SQLITE_IOERR_READ) << "not a zero-filled success";
    EXPECT_EQ(methods->xWrite(file.file(), "x", 1, 0), SQLITE_IOERR_WRITE);
    fake.seekFails = false;

    EXPECT_EQ(methods->xSync(file.file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
    EXPECT_EQ(fake.syncs, 1) << "a sync reaches the disk, not only the kernel";
    fake.syncResult = -1;
    EXPECT_EQ(methods->xSync(file.file(), SQLITE_SYNC_NORMAL), SQLITE_IOERR_FSYNC);
    EXPECT_EQ(methods->xTruncate(file.file(), 3), SQLITE_OK);
    EXPECT_EQ(fake.content.size(), 3u);
    // The sector size is what blockSize() of the file reports.
    EXPECT_EQ(methods->xSectorSize(file.file()), 512);
    methods->xClose(file.file());
}

TEST_F(VfsTest, WritesAreInTheFileWhenTheyReturn)
{
    make(std::make_shared<veyFileFactory>(false));
    const std::string path = m_dir.path().toStdString() + "/m.db-journal";
    OpenFile file = newFile();
    ASSERT_EQ(vfs()->xOpen(vfs(), path.c_str(), file.file(),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL, nullptr),
              SQLITE_OK);
    const sqlite3_io_methods* methods = file.file()->pMethods;
    // SQLite skips the journal syncs before it overwrites the database on a sequential
    // medium; none that the player writes to is one.
    EXPECT_EQ(methods->xDeviceCharacteristics(file.file()) & SQLITE_IOCAP_SEQUENTIAL, 0);

    // Journal records, then the header, as SQLite writes them: each one is readable
    // through another descriptor as soon as its write returns.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The second write starts where the first ends, 512 + 4100 = 4612. The third jumps back to the
    // start, and the last replaces bytes 8 to 11 of the header just written, so appending, seeking
    // back and overwriting are all covered.
    const struct
    {
        sqlite3_int64 offset;
        int size;
        char fill;
    } writes[] = {{512, 4100, 'p'}, {4612, 4100, 'q'}, {0, 12, 'h'}, {8, 4, 'n'}};
    for (const auto& write : writes) {
        const std::vector<char> data(static_cast<std::size_t>(write.size), write.fill);
        ASSERT_EQ(methods->xWrite(file.file(), data.data(), write.size, write.offset), SQLITE_OK);
        // Starts as zeros, which differ from each fill letter, so a write that has not arrived
        // shows as a mismatch.
        std::vector<char> seen(data.size());
        EXPECT_EQ(::pread(other, seen.data(), seen.size(), write.offset), static_cast<ssize_t>(seen.size()));
        EXPECT_EQ(seen, data) << "write of " << write.size << " bytes at " << write.offset;
    }
    ::close(other);
    EXPECT_EQ(methods->xSync(file.file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
    methods->xClose(file.file());
}

TEST_F(VfsTest, ReadsSeeWhatAnotherConnectionWrote)
{
    // Two connections of one file in one process, as the pools keep them: what one writes,
    // the other reads next, also when it read the neighbouring page just before.
    make(std::make_shared<veyFileFactory>(false));
    const std::string path = m_dir.path().toStdString() + "/m.db";
    OpenFile writer = newFile();
    ASSERT_EQ(vfs()->xOpen(vfs(), path.c_str(), writer.file(), kMainReadWrite, nullptr), SQLITE_OK);
    // Three pages of zeros, so that the page overwritten in the loop already exists and an
    // outdated copy of it could be read.
    const std::vector<char> zeros(3 * 4096, 0);
    ASSERT_EQ(writer.file()->pMethods->xWrite(writer.file(), zeros.data(), int(zeros.size()), 0), SQLITE_OK);
    ASSERT_EQ(writer.file()->pMethods->xSync(writer.file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
    for (const int readerFlags : {kMainReadWrite, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB}) {
        OpenFile reader = newFile();
        ASSERT_EQ(vfs()->xOpen(vfs(), path.c_str(), reader.file(), readerFlags, nullptr), SQLITE_OK);
        std::vector<char> page(4096);
        // Reads page 1 just before page 2 changes. A reader that had fetched ahead would answer
        // the later read from its old copy.
        ASSERT_EQ(reader.file()->pMethods->xRead(reader.file(), page.data(), 4096, 0), SQLITE_OK);
        // The low byte of the flags gives each round its own fill: 6 for kMainReadWrite and 1 for
        // the read-only set. The second round therefore cannot pass on what the first one wrote.
        const std::vector<char> written(4096, static_cast<char>(readerFlags & 0xff));
        ASSERT_EQ(writer.file()->pMethods->xWrite(writer.file(), written.data(), 4096, 4096), SQLITE_OK);
        ASSERT_EQ(writer.file()->pMethods->xSync(writer.file(), SQLITE_SYNC_NORMAL), SQLITE_OK); // a commit
        ASSERT_EQ(reader.file()->pMethods->xRead(reader.file(), page.data(), 4096, 4096), SQLITE_OK);
        EXPECT_EQ(page, written) << "reader opened with flags " << readerFlags;
        reader.file()->pMethods->xClose(reader.file());
    }
    writer.file()->pMethods->xClose(writer.file());
}

TEST_F(VfsTest, JournalIsOnTheMediumBeforeAPageIsOverwritten)
{
    auto factory = std::make_shared<OrderCheckingFactory>();
    make(factory);
    // Must be set before the database is opened and must match the file name exactly, because
    // writes are assigned to the database or the journal by comparing names.
    factory->order->database = m_dir.path().toStdString() + "/m.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(factory->order->database.c_str(), &handle,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, DatabaseConnectionSqliteVFS::kName),
              SQLITE_OK);
    // A failing statement is reported but does not stop the test. The message stays null on
    // success, and sqlite3_free accepts that.
    const auto run = [handle](const std::string& sql) {
        char* message = nullptr;
        const int result = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    };
    // In this mode the journal file stays after a commit and its header is overwritten with zeros,
    // so the header check can tell a finished journal from one in use.
    run("PRAGMA journal_mode = PERSIST");
    run("CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT); CREATE INDEX t_text ON t (text)");
    // 500 rows of 200 characters are about 100,000 bytes, some 25 pages, and the index holds the
    // text once more. That is well above the 10 pages of cache set below.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO t (text) SELECT printf('%0200d', i) FROM n");

    // A transaction larger than the page cache writes pages before its commit, each
    // spill behind a new journal segment.
    run("PRAGMA cache_size = 10");
    run("BEGIN");
    // Changes each existing row and its index entry, so the transaction overwrites pages that were
    // there before it and need a journal record. The insert that follows adds roughly 900,000
    // bytes of text to push pages out of the cache.
    run("UPDATE t SET text = printf('%0199d', id)");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO t (text) SELECT printf('%0300d', i) FROM n");
    const int beforeCommit = factory->order->databaseWrites;
    run("COMMIT");
    sqlite3_close(handle);

    EXPECT_GT(beforeCommit, 0) << "the cache spilled";
    // The commit has to write the pages still in the cache, so the count rises again.
    EXPECT_GT(factory->order->databaseWrites, beforeCommit);
    // The message is built only when the expectation fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(factory->order->violations.empty())
        << factory->order->violations.size() << " pages, first " << factory->order->violations.front();
}

TEST_F(VfsTest, StaleTemporaryFilesGoAtStart)
{
    make(std::make_shared<veyFileFactory>(false));
    OpenFile live = newFile();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                      SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_EXCLUSIVE;
    ASSERT_EQ(vfs()->xOpen(vfs(), nullptr, live.file(), flags, nullptr), SQLITE_OK);
    const QString tmp = m_dir.path() + "/tmp/";
    // The folder was empty, so the open file took the first number.
    ASSERT_TRUE(QFile::exists(tmp + "0.tmp"));
    // Left by a killed process, and files of other forms that are not the VFS's.
    for (const char* name : {"7.tmp", "12.tmp", "a7.tmp", "7.tmp.keep", ".tmp"}) {
        QFile file(tmp + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // A second VFS of the same process, as a second Librarian makes one.
    DatabaseConnectionSqliteVFS second(m_log.logger(), m_factory);
    // Hidden is needed for .tmp to be listed, since a leading dot hides a file on Unix.
    QStringList left = QDir(tmp).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // 7.tmp and 12.tmp are gone: digits followed by .tmp and nothing else is the form that gets
    // removed.
    EXPECT_EQ(left, (QStringList{".tmp", "0.tmp", "7.tmp.keep", "a7.tmp"})) << "the open one is kept";
    // The kept file still closes normally through the first VFS and is deleted then.
    EXPECT_EQ(live.file()->pMethods->xClose(live.file()), SQLITE_OK);
    EXPECT_FALSE(QFile::exists(tmp + "0.tmp"));
}

TEST_F(VfsTest, LockFailuresBecomeBusyThenIoError)
{
    auto factory = std::make_shared<FakeFactory>();
    make(factory);
    OpenFile file = newFile();
    ASSERT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, nullptr), SQLITE_OK);
    const sqlite3_io_methods* methods = file.file()->pMethods;
    FakeFile& fake = *factory->last;

    // Five failures in a row: the first four are reported as BUSY, which SQLite may retry, and the
    // fifth as an I/O error.
    fake.lockResults.assign(5, veyFileLock::FAILED);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_SHARED), SQLITE_BUSY);
        EXPECT_EQ(
            m_log.count("Lock failed, but we have only had " + std::to_string(attempt) +
                        " so far, so we'll say BUSY instead of FAILED (level:veyFileLock::Level::SHARED)"),
            1);
    }
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_SHARED), SQLITE_IOERR);
    EXPECT_EQ(m_log.count("File locking failed ( Error: veyFileLock::LockResult::FAILED, file: /data/m.db, "
                          "requested level:veyFileLock::Level::SHARED)"),
              1);

    // A success resets the count.
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_EXCLUSIVE), SQLITE_OK);
    fake.lockResults.assign(1, veyFileLock::FAILED);
    // Unlocking goes through the same lock() of the file, so a FAILED there also becomes BUSY, and
    // the held level stays EXCLUSIVE.
    EXPECT_EQ(methods->xUnlock(file.file(), SQLITE_LOCK_NONE), SQLITE_BUSY);
    fake.lockResults.assign(1, veyFileLock::BUSY);
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_RESERVED), SQLITE_BUSY);
    // The script is empty by now and the fake would grant any request, so this refusal and the
    // next come from the VFS itself.
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_PENDING), SQLITE_NOTFOUND);
    EXPECT_EQ(methods->xLock(file.file(), 7), SQLITE_BUSY);

    int state = -1;
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_LOCKSTATE, &state), SQLITE_OK);
    // Still the level of the last success. Had PENDING or 7 reached the file, the fake would have
    // taken it over.
    EXPECT_EQ(state, SQLITE_LOCK_EXCLUSIVE);
    int reserved = -1;
    EXPECT_EQ(methods->xCheckReservedLock(file.file(), &reserved), SQLITE_OK);
    // EXCLUSIVE lies above RESERVED, so the reserved lock counts as held.
    EXPECT_EQ(reserved, 1);

    fake.levelOverride = -1;
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_LOCKSTATE, &state), SQLITE_IOERR);
    EXPECT_EQ(methods->xCheckReservedLock(file.file(), &reserved), SQLITE_IOERR);
    // One message from each of the two callbacks above.
    EXPECT_EQ(m_log.count("Lock level was INVALID"), 2);
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_BUSYHANDLER, nullptr), SQLITE_OK);
    // SQLITE_NOTFOUND is how a VFS tells SQLite that it does not handle a file control.
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_SIZE_HINT, nullptr), SQLITE_NOTFOUND);
    methods->xClose(file.file());
}

TEST_F(VfsTest, RandomnessTimeAndPaths)
{
    make(std::make_shared<FakeFactory>());
    char bytes[256];
    EXPECT_EQ(vfs()->xRandomness(vfs(), sizeof bytes, bytes), SQLITE_OK);
    // A set of int is sorted, so its ends are the smallest and largest byte: the bytes lie between
    // 0 and 9. With evenly spread values, 256 draws practically cannot miss either end.
    std::set<int> seen(bytes, bytes + sizeof bytes);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 9);

    double julianDay = 0;
    // The Unix epoch is Julian day 2440587.5 and a day has 86400 seconds. The tolerance below is
    // two seconds, so a result cut to whole days would not pass.
    const double before = static_cast<double>(std::time(nullptr)) / 86400.0 + 2440587.5;
    EXPECT_EQ(vfs()->xCurrentTime(vfs(), &julianDay), SQLITE_OK);
    EXPECT_NEAR(julianDay, before, 2.0 / 86400.0) << "the time of day is kept";

    char out[8];
    EXPECT_EQ(vfs()->xFullPathname(vfs(), "relative/long/path", sizeof out, out), SQLITE_OK);
    // The path is copied as it is, not made absolute, and cut to fit: 7 characters and the
    // terminator fill the 8 bytes.
    EXPECT_STREQ(out, "relativ");
}
