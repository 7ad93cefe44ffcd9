/*
 * Checks the file wrapper that reads from its source while a thread copies that source to a temp
 * folder, then carries on in the copy. The tests follow one path: a factory wraps a file, open()
 * starts the caching, the caching thread announces its states, and the last close() removes the
 * copy. GatedFile and FullDiskFactory put stalls and faults into that path, and StateRecorder
 * keeps the order of states. Source bytes follow a pattern computed from their position, so a read
 * from the wrong place is noticed in the source and in the copy alike.
 */
#include "network/file/veyCachedFile.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyStdFile.h"

#include "core/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

constexpr int64_t SourceSize = 4 * 1024 * 1024;

// The pattern repeats every 251 bytes, a prime, so it never lines up with blocks of 512 or 4096
// bytes and a block read from a neighbour's place shows. For example byte 35 is 245, and byte 36
// is 252 % 251 = 1.
char patternByte(int64_t i)
{
    return char((i * 7) % 251);
}

// Records every state the caching thread announces.
class StateRecorder : public vey::refcounted, public veyFileCachingThreadListener
{
public:
    // Called from the caching thread while the test's thread reads the list, hence the mutex
    // around each access.
    void cachingStateChanged(int state) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(state);
    }
    // Returns a copy taken under the lock, so callers can search and compare it while new states
    // arrive.
    std::vector<int> states() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    bool saw(int state) const
    {
        const std::vector<int> s = states();
        return std::find(s.begin(), s.end(), state) != s.end();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_states;
};

// A source whose reads stop at a gate, or return nothing early, as a stalled or
// failing medium does.
class GatedFile : public veyFile
{
public:
    explicit GatedFile(vey::refptr<veyFile> inner) : m_inner(std::move(inner)) {}

    // The faults are off at their defaults. They are plain fields without a lock, so set them
    // before the file is opened and the caching thread starts to read.
    int64_t blockAfter = -1;  // reads at or beyond this position wait for openGate()
    int64_t zeroAt = -1;      // reads at or beyond this position return 0
    bool shortWrites = false; // writes take half of what they are given, as on a full disk
    int64_t shrinkAt = -1;    // once read up to here, the file ends here
    void openGate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The gate stays open once opened; a second round of caching over the same file runs
        // through without a stop.
        m_released = true;
        m_cond.notify_all();
    }

    const char* fileName() const override { return m_inner->fileName(); }
    bool open(int flags) override { return m_inner->open(flags); }
    void close() override { m_inner->close(); }
    // A clone comes from the inner file and has none of the faults set here.
    vey::refptr<veyFile> clone() override { return m_inner->clone(); }
    int64_t read(void* data, int64_t maxSize) override
    {
        // The limits look at where a read starts. One that starts below the limit is passed on
        // whole, even if it ends beyond it.
        const int64_t at = m_inner->pos();
        if (zeroAt >= 0 && at >= zeroAt)
            return 0;
        if (blockAfter >= 0 && at >= blockAfter) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Ten seconds at most, so a test that fails before openGate() does not leave the
            // reading thread stuck for good. After that the read goes on as usual.
            m_cond.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
        }
        return m_inner->read(data, maxSize);
    }
    int64_t write(const void* data, int64_t size) override
    {
        return m_inner->write(data, shortWrites ? size / 2 : size);
    }
    bool seek(int64_t position) override { return m_inner->seek(position); }
    int flush() override { return 0; }
    int sync() override { return 0; }
    int64_t pos() override { return m_inner->pos(); }
    int64_t size() override
    {
        // The full size is reported until the position gets to shrinkAt, so a copy starts out
        // expecting all the bytes and learns of the shorter end only on the way.
        return shrinkAt >= 0 && m_inner->pos() >= shrinkAt ? shrinkAt : m_inner->size();
    }
    bool isReadable() override { return true; }
    bool isWritable() override { return false; }
    bool resize(int64_t) override { return false; }
    int remove() override { return m_inner->remove(); }
    veyFileLock::LockResult lock(veyFileLock::Level) override { return veyFileLock::SUCCESS; }
    int lockLevel() override { return veyFileLock::NONE; }
    int blockSize() override { return 512; }

private:
    vey::refptr<veyFile> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_released = false;
};

// Its copies in the temp folder write short, as on a full internal drive.
class FullDiskFactory : public veyFileFactory
{
public:
    FullDiskFactory() : veyFileFactory(true) {}
    vey::refptr<veyFile> createFile(const char* path, int options) override
    {
        vey::refptr<veyFile> file = veyFileFactory::createFile(path, options);
        // Files outside the temp folder, the source among them, stay as they are; only the copy's
        // side gets the fault.
        if (std::string(path).find("KestrelTempFiles") == std::string::npos)
            return file;
        auto gated = vey::makeRefcounted<GatedFile>(file);
        gated->shortWrites = true;
        return gated;
    }
};

class CachedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("internal"));
        // The root is shared by all factories, so it has to be set before a test makes its first
        // one, whose temp folder is created below it.
        veyFileFactory::setInternalStorageRoot((dir.path() + "/internal").toStdString());
        sourcePath = (dir.path() + "/source.bin").toStdString();
        QFile source(QString::fromStdString(sourcePath));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        QByteArray bytes(SourceSize, 0);
        for (int64_t i = 0; i < SourceSize; ++i)
            bytes[int(i)] = patternByte(i);
        source.write(bytes);
    }
    void TearDown() override
    {
        // Both settings are static and would otherwise carry over to the next test, the root then
        // naming a deleted folder.
        veyFileFactory::setInternalStorageRoot(std::string());
        veyFileFactory::setFreeSpaceFunction(nullptr);
    }

    QString tempFolder() const { return dir.path() + "/internal/KestrelTempFiles"; }
    QStringList copies() const { return QDir(tempFolder()).entryList(QDir::Files); }

    // The bytes at a position must be those of the source there.
    static void expectSourceBytes(veyFile& file, int64_t at, int n)
    {
        // Reads from wherever the file stands; `at` only selects the expected pattern and does not
        // seek. The caller has to pass the current position. A failed assertion here leaves this
        // helper, not the test that called it.
        std::vector<char> buffer(size_t(n), 0);
        ASSERT_EQ(file.read(buffer.data(), n), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(buffer[size_t(i)], patternByte(at + i)) << "at " << at + i;
    }

    QTemporaryDir dir;
    std::string sourcePath;
};

} // namespace

TEST_F(CachedFileTest, CopiesSwitchesAtThePositionAndRemovesOnLastClose)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 "vey.file.caching.debug=true\nvey.file.caching.info=true");
    auto factory = std::make_shared<veyFileFactory>(true);
    ASSERT_TRUE(QDir(tempFolder()).exists());
    vey::refptr<veyFile> file = factory->createFile(sourcePath.c_str(), veyFileFactory::CacheFile);
    auto* cached = dynamic_cast<veyCachedFile*>(file.get());
    ASSERT_NE(cached, nullptr);
    EXPECT_STREQ(file->fileName(), sourcePath.c_str());
    // Reading before open() reports -1 and not 0, which would look like the end of the file.
    EXPECT_EQ(file->read(nullptr, 1), -1) << "not open";
    // A lock request succeeds but changes nothing: the level stays NONE.
    EXPECT_EQ(file->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS);
    EXPECT_EQ(file->lockLevel(), veyFileLock::NONE);

    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    // Moves well away from the start before the switch, so that a copy opened at position 0 would
    // be caught below.
    ASSERT_TRUE(file->seek(1000000));
    expectSourceBytes(*file, 1000000, 100);
    ASSERT_TRUE(qm25test::waitUntil([&] { return cached->lastKnownState() == CachingState::Cached; }));
    EXPECT_TRUE(cached->readsCopy());
    // 1000000 plus the 100 bytes read before the switch: the copy takes over at the same position,
    // and the next read goes on from there.
    EXPECT_EQ(file->pos(), 1000100);
    expectSourceBytes(*file, 1000100, 4096);
    EXPECT_EQ(cached->cachingThread()->threadName(),
              QStringLiteral("File cache thread (%1)").arg(QString::fromStdString(sourcePath)));
    EXPECT_TRUE(log.contains("Cached file created:"));
    EXPECT_TRUE(log.contains("Starting caching of file:"));
    EXPECT_TRUE(log.contains("File cached:"));
    EXPECT_TRUE(log.contains("Switching to cached version of"));

    const QStringList made = copies();
    ASSERT_EQ(made.size(), 1);
    // A random prefix of four groups of four hex digits, then the source's own name, as in
    // "0a1b-2c3d-4e5f-6789_source.bin".
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}_source\\.bin$")
                    .match(made.first())
                    .hasMatch())
        << made.first().toStdString();
    EXPECT_EQ(QFileInfo(tempFolder() + "/" + made.first()).size(), SourceSize);

    vey::refptr<veyFile> clone = file->clone();
    ASSERT_TRUE(clone->open(veyFile::Read | veyFile::Raw));
    EXPECT_TRUE(dynamic_cast<veyCachedFile*>(clone.get())->readsCopy())
        << "a clone of a cached file reads the copy";
    expectSourceBytes(*clone, 0, 10);
    // The first file still reads the copy, so closing the clone must not delete it; the close
    // further down is the last one and does.
    clone->close();
    EXPECT_EQ(copies().size(), 1) << "another holder is still open";

    file->close();
    // The removal happens on its own time after close(), so the folder is looked at only once the
    // state says so.
    ASSERT_TRUE(qm25test::waitUntil([&] { return cached->lastKnownState() == CachingState::Removed; }));
    EXPECT_TRUE(copies().isEmpty());

    // The copy is gone: opening again reads the source, not the deleted copy.
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    EXPECT_FALSE(cached->readsCopy());
    expectSourceBytes(*file, 0, 4096);
    file->close();

    // Writing is refused by an exception in open() as well as in write(), with or without the Raw
    // flag, because a write would make source and copy differ.
    EXPECT_THROW(file->open(veyFile::Read | veyFile::Write), std::runtime_error);
    try {
        file->open(veyFile::Write | veyFile::Raw);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Writing is currently not supported for cached files");
    }
    EXPECT_THROW(file->write("x", 1), std::runtime_error);

    // The files go before the factory, whose end removes the temp folder.
    clone.reset();
    file.reset();
    factory.reset();
    EXPECT_FALSE(QDir(tempFolder()).exists()) << "the caching factory takes its temp folder along";
}

TEST_F(CachedFileTest, CloseMidCopyFailsAndRemovesThePartialCopy)
{
    auto factory = std::make_shared<veyFileFactory>(true);
    auto gated = vey::makeRefcounted<GatedFile>(factory->createFile(sourcePath.c_str(), 0));
    // The copy stalls at 64 KiB of 4 MiB, which leaves it unfinished for as long as the test
    // needs.
    gated->blockAfter = 64 * 1024;
    vey::refptr<veyFile> file = factory->wrapInCache(gated, false);
    auto* cached = dynamic_cast<veyCachedFile*>(file.get());
    ASSERT_NE(cached, nullptr);
    auto recorder = vey::makeRefcounted<StateRecorder>();
    // The recorder is passed as a plain pointer. The test keeps its own reference and calls
    // unwatch() before giving that up.
    cached->cachingThread()->watch(recorder.get());

    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    // Waits for the state and for the file on disk, so that the close below really hits a copy
    // under way and not one still to begin.
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return recorder->saw(CachingState::Caching) && copies().size() == 1; }));
    expectSourceBytes(*file, 0, 4096);
    // Closed first, then the gate opened. The other way round, the copy might reach its end before
    // the close and finish as Cached.
    file->close();
    gated->openGate();
    ASSERT_TRUE(qm25test::waitUntil([&] { return recorder->saw(CachingState::Removed); }));
    // A broken copy passes through Idle and Failed before Removed; Cached must not appear, as
    // readers would then switch to a partial file.
    EXPECT_EQ(recorder->states(), (std::vector<int>{CachingState::Caching, CachingState::Idle,
                                                    CachingState::Failed, CachingState::Removed}));
    EXPECT_TRUE(copies().isEmpty());

    recorder->clear();
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    ASSERT_TRUE(qm25test::waitUntil([&] { return cached->lastKnownState() == CachingState::Cached; }))
        << "opening again requests caching again";
    file->close();
    ASSERT_TRUE(qm25test::waitUntil([&] { return cached->lastKnownState() == CachingState::Removed; }));
    cached->cachingThread()->unwatch(recorder.get());
}

TEST_F(CachedFileTest, FailedReadsShrinkingSourcesAndShortWritesEndTheCopyAndRemoveIt)
{
    enum Fault
    {
        NothingBeforeTheEnd, // would spin the copy for ever
        Shrinks,             // the copy would end short and pass for complete
        FullDisk,            // the copy writes short
    };
    for (const Fault fault : {NothingBeforeTheEnd, Shrinks, FullDisk}) {
        std::shared_ptr<veyFileFactory> factory =
            fault == FullDisk ? std::make_shared<FullDiskFactory>() : std::make_shared<veyFileFactory>(true);
        vey::refptr<veyFile> file;
        // The full disk sits in the factory, on the copy's side, so the file is made the normal
        // way. The other two faults belong to the source, which is wrapped by hand.
        if (fault == FullDisk) {
            file = factory->createFile(sourcePath.c_str(), veyFileFactory::CacheFile);
        } else {
            auto gated = vey::makeRefcounted<GatedFile>(factory->createFile(sourcePath.c_str(), 0));
            (fault == Shrinks ? gated->shrinkAt : gated->zeroAt) = 8192;
            file = factory->wrapInCache(gated, false);
        }
        auto* cached = dynamic_cast<veyCachedFile*>(file.get());
        ASSERT_NE(cached, nullptr);
        auto recorder = vey::makeRefcounted<StateRecorder>();
        cached->cachingThread()->watch(recorder.get());
        ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
        // The file is still open here: after a failure the copy goes at once, without waiting for
        // the last close.
        ASSERT_TRUE(qm25test::waitUntil([&] { return recorder->saw(CachingState::Removed); })) << fault;
        EXPECT_EQ(recorder->states(), (std::vector<int>{CachingState::Caching, CachingState::Idle,
                                                        CachingState::Failed, CachingState::Removed}))
            << fault;
        EXPECT_TRUE(copies().isEmpty()) << fault;
        EXPECT_FALSE(cached->readsCopy());
        // These bytes lie below the limit of 8192, so they are readable in spite of the fault: a
        // failed copy leaves the reader on its source.
        expectSourceBytes(*file, 0, 4096);
        cached->cachingThread()->unwatch(recorder.get());
    }
}

TEST_F(CachedFileTest, ReadThroughEndsIdleWithoutACopy)
{
    auto factory = std::make_shared<veyFileFactory>(true);
    // With true as the second argument the caching thread reads the source through but keeps
    // nothing, so Caching is followed by Idle and by neither Cached nor Removed.
    vey::refptr<veyFile> file = factory->wrapInCache(factory->createFile(sourcePath.c_str(), 0), true);
    auto* cached = dynamic_cast<veyCachedFile*>(file.get());
    ASSERT_NE(cached, nullptr);
    auto recorder = vey::makeRefcounted<StateRecorder>();
    cached->cachingThread()->watch(recorder.get());
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    ASSERT_TRUE(qm25test::waitUntil([&] { return recorder->states().size() >= 2; }));
    EXPECT_EQ(recorder->states(), (std::vector<int>{CachingState::Caching, CachingState::Idle}));
    EXPECT_EQ(cached->lastKnownState(), CachingState::Idle);
    EXPECT_TRUE(QDir(tempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    cached->cachingThread()->unwatch(recorder.get());
}

TEST_F(CachedFileTest, NoRoomGivesThePlainFile)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.file.caching.info=true");
    // One byte less than the source needs: 4194303 free for 4194304. The function is consulted in
    // place of the real disk until TearDown() resets it.
    veyFileFactory::setFreeSpaceFunction([](const std::string&) { return uint64_t(SourceSize - 1); });
    auto factory = std::make_shared<veyFileFactory>(true);
    vey::refptr<veyFile> file = factory->createFile(sourcePath.c_str(), veyFileFactory::CacheFile);
    // Lack of room is no error for the caller, who gets an ordinary uncached file and a line in
    // the log.
    EXPECT_NE(dynamic_cast<veyStdFile*>(file.get()), nullptr);
    EXPECT_TRUE(log.contains("Couldn't cache file"));
    vey::refptr<veyFile> missing =
        factory->createFile((dir.path() + "/missing.bin").toUtf8().constData(), veyFileFactory::CacheFile);
    EXPECT_NE(dynamic_cast<veyStdFile*>(missing.get()), nullptr) << "an unreadable source is not cached";
}
