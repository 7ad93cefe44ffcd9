#include "LibrarianTestSupport.h"

#include "sqlite/DatabaseConnectionSqlite.h"
#include "vfs/DatabaseConnectionSqliteVFS.h"

#include <sqlite3.h>

#include <QFile>

#include <ctime>
#include <deque>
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
        openFlags.push_back(flags);
        m_open = opens;
        return m_open;
    }
    void close() override { m_open = false; }
    vey::refptr<veyFile> clone() override { return nullptr; }
    int64_t read(void* data, int64_t maxSize) override
    {
        const int64_t count =
            std::max<int64_t>(0, std::min<int64_t>(maxSize, int64_t(content.size()) - m_pos));
        std::memcpy(data, content.data() + m_pos, static_cast<std::size_t>(count));
        m_pos += count;
        return count;
    }
    int64_t write(const void* data, int64_t size) override
    {
        if (content.size() < static_cast<std::size_t>(m_pos + size))
            content.resize(static_cast<std::size_t>(m_pos + size));
        std::memcpy(content.data() + m_pos, data, static_cast<std::size_t>(size));
        m_pos += size;
        return size;
    }
    bool seek(int64_t position) override
    {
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
    std::optional<int> levelOverride;
    std::vector<int> openFlags;

private:
    std::string m_name;
    bool m_open = false;
    int64_t m_pos = 0;
    int m_level = veyFileLock::NONE;
};

class FakeFactory : public veyFileFactory
{
public:
    vey::refptr<veyFile> createFile(const char* path, int) override
    {
        vey::refptr<FakeFile> file = vey::makeRefcounted<FakeFile>(path);
        last = file;
        return file;
    }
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
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath("tmp");
    }
    void TearDown() override
    {
        m_vfs.reset();
        qunsetenv("QM25_SYSROOT");
    }

    void make(std::shared_ptr<veyFileFactory> factory)
    {
        m_factory = std::move(factory);
        m_vfs = std::make_unique<DatabaseConnectionSqliteVFS>(m_log.logger(), m_factory);
    }
    sqlite3_vfs* vfs() { return m_vfs->record(); }

    struct OpenFile
    {
        std::vector<char> memory;
        sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(memory.data()); }
    };
    OpenFile newFile() { return OpenFile{std::vector<char>(static_cast<std::size_t>(vfs()->szOsFile))}; }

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
    EXPECT_EQ(vfs()->iVersion, 1);
    EXPECT_EQ(vfs()->mxPathname, 4096);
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
    EXPECT_EQ(m_log.count("Unsupported flag encountered!: 16"), 1);
    EXPECT_EQ(vfs()->xOpen(vfs(), nullptr, file.file(), SQLITE_OPEN_READWRITE, &outFlags), SQLITE_ERROR);
    EXPECT_EQ(vfs()->xOpen(vfs(), "/data/missing.db", file.file(),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &outFlags),
              SQLITE_CANTOPEN);
    EXPECT_EQ(
        vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite | SQLITE_OPEN_EXCLUSIVE, &outFlags),
        SQLITE_IOERR);

    ASSERT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, &outFlags), SQLITE_OK);
    EXPECT_EQ(outFlags, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(factory->last->openFlags, std::vector<int>{28});
    EXPECT_EQ(file.file()->pMethods->xClose(file.file()), SQLITE_OK);

    factory->existing.clear();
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
            last->opens = false;
            return file;
        }
    };
    auto failing = std::make_shared<Failing>();
    make(failing);
    EXPECT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, nullptr), SQLITE_CANTOPEN);
    EXPECT_EQ(failing->last->openFlags, (std::vector<int>{28, 12})) << "read-write, then read only";
    EXPECT_EQ(m_log.count("Should have created the file!"), 1);
    EXPECT_EQ(m_log.count("DatabaseConnectionSqliteVFSCallbacks::open > failed /data/m.db"), 1);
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
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                      SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_EXCLUSIVE;
    ASSERT_EQ(vfs()->xOpen(vfs(), nullptr, file.file(), flags, nullptr), SQLITE_OK);
    EXPECT_TRUE(QFile::exists(tmp + "3.tmp"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/elsewhere"));
    EXPECT_EQ(file.file()->pMethods->xWrite(file.file(), "abc", 3, 0), SQLITE_OK);
    EXPECT_EQ(file.file()->pMethods->xClose(file.file()), SQLITE_OK);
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
    EXPECT_EQ(size, 7);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(methods->xRead(file.file(), buffer, 8, 2), SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(std::string(buffer, 8), std::string("hello\0\0\0", 8)) << "the missing bytes are zeroed";

    fake.seekFails = true;
    EXPECT_EQ(methods->xRead(file.file(), buffer, 4, 0), SQLITE_IOERR_READ) << "not a zero-filled success";
    EXPECT_EQ(methods->xWrite(file.file(), "x", 1, 0), SQLITE_IOERR_SEEK);
    fake.seekFails = false;

    EXPECT_EQ(methods->xSync(file.file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
    EXPECT_EQ(fake.syncs, 1) << "a sync reaches the disk, not only the kernel";
    fake.syncResult = -1;
    EXPECT_EQ(methods->xSync(file.file(), SQLITE_SYNC_NORMAL), SQLITE_IOERR_FSYNC);
    EXPECT_EQ(methods->xTruncate(file.file(), 3), SQLITE_OK);
    EXPECT_EQ(fake.content.size(), 3u);
    EXPECT_EQ(methods->xSectorSize(file.file()), 512);
    EXPECT_EQ(methods->xDeviceCharacteristics(file.file()), 3072);
    methods->xClose(file.file());
}

TEST_F(VfsTest, LockFailuresBecomeBusyThenIoError)
{
    auto factory = std::make_shared<FakeFactory>();
    make(factory);
    OpenFile file = newFile();
    ASSERT_EQ(vfs()->xOpen(vfs(), "/data/m.db", file.file(), kMainReadWrite, nullptr), SQLITE_OK);
    const sqlite3_io_methods* methods = file.file()->pMethods;
    FakeFile& fake = *factory->last;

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
    EXPECT_EQ(methods->xUnlock(file.file(), SQLITE_LOCK_NONE), SQLITE_BUSY);
    fake.lockResults.assign(1, veyFileLock::BUSY);
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_RESERVED), SQLITE_BUSY);
    EXPECT_EQ(methods->xLock(file.file(), SQLITE_LOCK_PENDING), SQLITE_NOTFOUND);
    EXPECT_EQ(methods->xLock(file.file(), 7), SQLITE_BUSY);

    int state = -1;
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_LOCKSTATE, &state), SQLITE_OK);
    EXPECT_EQ(state, SQLITE_LOCK_EXCLUSIVE);
    int reserved = -1;
    EXPECT_EQ(methods->xCheckReservedLock(file.file(), &reserved), SQLITE_OK);
    EXPECT_EQ(reserved, 1);

    fake.levelOverride = -1;
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_LOCKSTATE, &state), SQLITE_IOERR);
    EXPECT_EQ(methods->xCheckReservedLock(file.file(), &reserved), SQLITE_IOERR);
    EXPECT_EQ(m_log.count("Lock level was INVALID"), 2);
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_BUSYHANDLER, nullptr), SQLITE_OK);
    EXPECT_EQ(methods->xFileControl(file.file(), SQLITE_FCNTL_SIZE_HINT, nullptr), SQLITE_NOTFOUND);
    methods->xClose(file.file());
}

TEST_F(VfsTest, RandomnessTimeAndPaths)
{
    make(std::make_shared<FakeFactory>());
    char bytes[256];
    EXPECT_EQ(vfs()->xRandomness(vfs(), sizeof bytes, bytes), SQLITE_OK);
    std::set<int> seen(bytes, bytes + sizeof bytes);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 9);

    double julianDay = 0;
    const double before = static_cast<double>(std::time(nullptr)) / 86400.0 + 2440587.5;
    EXPECT_EQ(vfs()->xCurrentTime(vfs(), &julianDay), SQLITE_OK);
    EXPECT_NEAR(julianDay, before, 2.0 / 86400.0) << "the time of day is kept";

    char out[8];
    EXPECT_EQ(vfs()->xFullPathname(vfs(), "relative/long/path", sizeof out, out), SQLITE_OK);
    EXPECT_STREQ(out, "relativ");
}
