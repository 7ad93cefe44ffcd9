/*
 * Exercises the file layer on real files in temporary folders: lock arbitration, open modes,
 * clones, the scoped locker and the factory's caching choice. The factory makes file objects by
 * path, and objects made from the same path text compete through one master lock, which answers at
 * once with SUCCESS, BUSY or FAILED. Locking works on objects that were never opened, so several
 * tests lock without touching the disk. Files do not keep their master alive: once the factory is
 * gone, their levels read NONE.
 */
#include "network/file/veyFileFactory.h"
#include "network/file/veyFileLocker.h"
#include "network/file/veyStdFile.h"

#include "core/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// Two lock records compete under one master. RESERVED is granted beside another record's SHARED,
// but a second RESERVED is refused, and so is EXCLUSIVE while the other record holds a level. A
// refusal is an immediate BUSY that leaves the record at its old level.
TEST(FileLock, ArbitrationBetweenRecords)
{
    auto master = std::make_shared<veyFileMasterLock>();
    auto a = master->createLock();
    auto b = master->createLock();
    EXPECT_EQ(master->lock(*a, veyFileLock::SHARED), veyFileLock::SUCCESS);
    EXPECT_EQ(master->lock(*b, veyFileLock::SHARED), veyFileLock::SUCCESS);
    EXPECT_EQ(master->lock(*a, veyFileLock::RESERVED), veyFileLock::SUCCESS);
    EXPECT_EQ(master->lock(*b, veyFileLock::RESERVED), veyFileLock::BUSY);
    EXPECT_EQ(master->lock(*b, veyFileLock::EXCLUSIVE), veyFileLock::BUSY);
    EXPECT_EQ(b->level(), veyFileLock::SHARED) << "never granted partly";
    EXPECT_EQ(master->lock(*a, veyFileLock::RESERVED), veyFileLock::SUCCESS) << "the level already held";
    EXPECT_EQ(master->lock(*a, veyFileLock::NONE), veyFileLock::SUCCESS);
    // b steps from SHARED straight to EXCLUSIVE, with no RESERVED in between. It can because a has
    // just dropped to NONE.
    EXPECT_EQ(master->lock(*b, veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS);
    EXPECT_EQ(master->lock(*a, veyFileLock::SHARED), veyFileLock::BUSY);

    // The records do not own their master, so dropping this pointer destroys it while a and b live
    // on.
    master.reset();
    EXPECT_EQ(b->level(), veyFileLock::NONE) << "a vanished master leaves every record free";
    // An object that no shared_ptr owns cannot hand out a shared pointer to itself, so a master
    // has to be made with make_shared, as above.
    EXPECT_THROW(veyFileMasterLock().createLock(), std::bad_weak_ptr);
}

TEST(FileLock, FilesOfOnePathShareTheirMasterLock)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.db";
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> first = factory->createFile(path.c_str(), 0);
    vey::refptr<veyFile> second = factory->createFile(path.c_str(), 0);
    // The doubled slash leads to the same file on disk, but the master is found by the path text
    // as given, so this object gets a master of its own.
    vey::refptr<veyFile> other = factory->createFile((dir.path().toStdString() + "//a.db").c_str(), 0);
    ASSERT_TRUE(first->open(veyFile::Read | veyFile::Write | veyFile::Raw));
    EXPECT_EQ(first->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    // second was never opened; taking part in the locking does not need an open file.
    EXPECT_EQ(second->lock(veyFileLock::EXCLUSIVE), veyFileLock::BUSY);
    EXPECT_EQ(other->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS) << "another spelling, another lock";
    // This is the last reference to the first file, so its SHARED goes with it and second can have
    // EXCLUSIVE.
    first.reset();
    EXPECT_EQ(second->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS)
        << "a destroyed file releases its level";
}

TEST(StdFile, OpenWriteSyncAndAccess)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/f.bin";
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> file = factory->createFile(path.c_str(), 0);
    // createFile builds the object only. The file appears on disk with the open for writing below.
    EXPECT_FALSE(factory->access(path.c_str(), 0));
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Write | veyFile::Raw));
    EXPECT_EQ(file->write("0123456789", 10), 10);
    EXPECT_EQ(file->sync(), 0);
    file->close();
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Write | veyFile::Raw));
    EXPECT_EQ(file->pos(), 10) << "a file opened for writing starts at its end";
    EXPECT_EQ(file->size(), 10);
    file->close();
    EXPECT_TRUE(factory->access(path.c_str(), 0));
    EXPECT_TRUE(factory->access(path.c_str(), 2));
    // Taking away write permission separates the two modes: 2 asks for writing and now fails,
    // while 1 still succeeds on a read-only file.
    QFile::setPermissions(QString::fromStdString(path),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_TRUE(factory->access(path.c_str(), 1));
    EXPECT_FALSE(factory->access(path.c_str(), 2));
    EXPECT_EQ(file->blockSize(), 512);
    EXPECT_EQ(factory->removeFile(file), 0);
    EXPECT_FALSE(factory->access(path.c_str(), 0));
}

TEST(FileLock, FactoryGoneLeavesFilesUnlockable)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.db";
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> a = factory->createFile(path.c_str(), 0);
    vey::refptr<veyFile> b = factory->createFile(path.c_str(), 0);
    ASSERT_EQ(a->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    ASSERT_EQ(b->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    // The master locks vanish with the factory. Later requests get FAILED and not BUSY: no other
    // holder is in the way, there is no master left to ask.
    factory.reset();
    EXPECT_EQ(a->lockLevel(), veyFileLock::NONE);
    EXPECT_EQ(a->lock(veyFileLock::SHARED), veyFileLock::FAILED);
    EXPECT_EQ(b->clone()->lock(veyFileLock::SHARED), veyFileLock::FAILED) << "a clone without a master";
}

TEST(StdFile, OpenModesAndPositions)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/t.txt";
    auto factory = std::make_shared<veyFileFactory>(false);
    // The QFile closes when the lambda returns, so the bytes are on disk before the file under
    // test opens the path.
    auto fill = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Open flags beside the position and size expected right after opening a file of 1000 bytes.
    // Write without Truncate keeps the contents and starts at 1000, Truncate gives 0 and 0, and
    // reading alone starts at 0.
    struct Case
    {
        int flags;
        int64_t pos, size;
    } cases[] = {
        {veyFile::Write | veyFile::Raw, 1000, 1000},
        {veyFile::Write | veyFile::Raw | veyFile::Truncate, 0, 0},
        {veyFile::Read | veyFile::Raw, 0, 1000},
        {veyFile::Read | veyFile::Write | veyFile::Raw, 1000, 1000},
    };
    for (const Case& c : cases) {
        // Refilled for each case, because the Truncate case leaves the file empty.
        fill(QByteArray(1000, 'x'));
        vey::refptr<veyFile> file = factory->createFile(path.toUtf8().constData(), 0);
        ASSERT_TRUE(file->open(c.flags)) << c.flags;
        EXPECT_EQ(file->pos(), c.pos) << c.flags;
        EXPECT_EQ(file->size(), c.size) << c.flags;
    }

    // Four bytes on disk, of which text mode drops the \r, so three arrive.
    fill("a\r\nb");
    vey::refptr<veyFile> text = factory->createFile(path.toUtf8().constData(), 0);
    ASSERT_TRUE(text->open(veyFile::Read));
    char buffer[8] = {};
    EXPECT_EQ(text->read(buffer, sizeof buffer), 3) << "without Raw the file is read as text";
    EXPECT_EQ(std::string(buffer, 3), "a\nb");
    EXPECT_TRUE(text->atEnd());

    // The folder "none" does not exist, so the open has nowhere to find the file.
    vey::refptr<veyFile> missing = factory->createFile((dir.path() + "/none/x").toUtf8().constData(), 0);
    {
        qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.file.std.debug=true");
        EXPECT_FALSE(missing->open(veyFile::Read | veyFile::Raw));
        EXPECT_TRUE(log.contains("Failed to open file ("))
            << "an unopenable path gives false and the debug line";
    }
    EXPECT_EQ(text->remove(), 0) << "an open file is closed, then removed";
    EXPECT_FALSE(QFile::exists(path));
}

// A FIFO, a device, a folder or a system view is no file to read: opening one fails at once,
// for every mode, and leaves the object ready to open a real file.
TEST(StdFile, OpensOnlyRegularFilesAndNeverWaits)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/pipe.flac";
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.flac"));
    // A link has to be judged by what it leads to: one ends at a device, this one at the FIFO.
    ASSERT_TRUE(QFile::link(fifo, dir.path() + "/linked.flac"));
    QDir(dir.path()).mkdir("folder.flac");
    auto factory = std::make_shared<veyFileFactory>(false);
    // The last mode lacks Raw, so opening as text is covered too.
    const int modes[] = {veyFile::Read | veyFile::Raw, veyFile::Write | veyFile::Raw,
                         veyFile::Read | veyFile::Write | veyFile::Raw, veyFile::Append | veyFile::Write};
    for (const QString& path :
         {fifo, dir.path() + "/zero.flac", dir.path() + "/linked.flac", dir.path() + "/folder.flac",
          QStringLiteral("/proc/self/status"), QStringLiteral("/dev/null")}) {
        for (int mode : modes) {
            vey::refptr<veyFile> file = factory->createFile(path.toUtf8().constData(), 0);
            // Run aside: a blocking open would hang the test, and a writer then frees it.
            std::future<bool> opened = std::async(std::launch::async, [&] { return file->open(mode); });
            if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "open waits on " << path.toStdString();
                // Opening a FIFO with O_RDWR does not wait for a partner and supplies the missing
                // reader or writer, so the stuck open returns. One descriptor serves the linked
                // path too, since both lead to this FIFO.
                const int writer = ::open(fifo.toUtf8().constData(), O_RDWR | O_NONBLOCK);
                // The descriptor stays open until the other thread is through. That thread also
                // uses file and mode by reference, so they must outlive it.
                opened.wait();
                ::close(writer);
            }
            EXPECT_FALSE(opened.get()) << path.toStdString() << " mode " << mode;
        }
    }
    // The write modes are the ones that could have put a regular file here; isFile is false for a
    // FIFO.
    EXPECT_TRUE(QFileInfo::exists(fifo) && !QFileInfo(fifo).isFile()) << "nothing replaced the FIFO";

    // A link to a regular file is that file.
    QFile real(dir.path() + "/real.bin");
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write("abc");
    real.close();
    ASSERT_TRUE(QFile::link(real.fileName(), dir.path() + "/link.bin"));
    vey::refptr<veyFile> link = factory->createFile((dir.path() + "/link.bin").toUtf8().constData(), 0);
    ASSERT_TRUE(link->open(veyFile::Read | veyFile::Raw));
    EXPECT_EQ(link->size(), 3);
}

TEST(StdFile, ClonesShareTheFileButNotPositionOrLevel)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/c.bin";
    QFile seed(QString::fromStdString(path));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("abcdef");
    seed.close();
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> file = factory->createFile(path.c_str(), 0);
    // Cloned before either is opened, so each object opens the path for itself.
    vey::refptr<veyFile> clone = file->clone();
    ASSERT_TRUE(file->open(veyFile::Read | veyFile::Raw));
    ASSERT_TRUE(clone->open(veyFile::Read | veyFile::Raw));
    char a[3] = {}, b[2] = {};
    EXPECT_EQ(file->read(a, 3), 3);
    // The clone starts at 0 although file has already read three bytes, and this read leaves file
    // at 3.
    EXPECT_EQ(clone->read(b, 2), 2);
    EXPECT_EQ(std::string(b, 2), "ab");
    EXPECT_EQ(file->pos(), 3);
    ASSERT_EQ(file->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    EXPECT_EQ(clone->lockLevel(), veyFileLock::NONE);
    // The clone has its own level but the same master, so the SHARED held by file stands in its
    // way.
    EXPECT_EQ(clone->lock(veyFileLock::EXCLUSIVE), veyFileLock::BUSY);
}

TEST(FileLocker, ThrowsOnRecursionAndRefusalAndUnlocksAtTheEnd)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Track 01.mp3";
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> file = factory->createFile(path.c_str(), 0);
    vey::refptr<veyFile> other = factory->createFile(path.c_str(), 0);
    {
        // Takes SHARED in its constructor and gives it back at the end of the block, which the
        // check after the block confirms.
        veyFileLocker locker(file, veyFileLock::SHARED);
        EXPECT_EQ(file->lockLevel(), veyFileLock::SHARED);
        try {
            // Asking the master lock again for a level already held succeeds, but a second locker
            // throws: if it released on leaving, the outer one would lose its level too.
            veyFileLocker again(file, veyFileLock::SHARED);
            ADD_FAILURE() << "a second locker on a locked file";
        } catch (const veyFileLocker::RecursiveLockException& e) {
            EXPECT_STREQ(e.what(), "veyFile was already locked");
        }
        try {
            veyFileLocker refused(vey::WeakRef<veyFile>(other), veyFileLock::EXCLUSIVE);
            ADD_FAILURE() << "EXCLUSIVE beside SHARED";
        } catch (const veyFileLocker::LockFailException& e) {
            EXPECT_STREQ(e.what(), "veyFile locking failed");
        }
        // No destructor runs for an object whose constructor threw, so the refused locker must not
        // leave a level behind.
        EXPECT_EQ(other->lockLevel(), veyFileLock::NONE) << "a refusal leaves nothing locked";
    }
    EXPECT_EQ(file->lockLevel(), veyFileLock::NONE);
    EXPECT_THROW(veyFileLocker(vey::refptr<veyFile>(), veyFileLock::SHARED), std::runtime_error);

    vey::WeakRef<veyFile> weak(file);
    EXPECT_EQ(weakFileName(weak), "Track 01.mp3");
    // weak does not keep the file alive, so this destroys it.
    file.reset();
    EXPECT_EQ(weakFileName(weak), "");
}

TEST(FileFactory, CacheOptionOnAPlainFactoryGivesThePlainFile)
{
    QTemporaryDir dir;
    auto factory = std::make_shared<veyFileFactory>(false);
    // The flag asks for caching, but the factory was made with false, and that decides.
    vey::refptr<veyFile> file =
        factory->createFile((dir.path() + "/x").toUtf8().constData(), veyFileFactory::CacheFile);
    EXPECT_NE(dynamic_cast<veyStdFile*>(file.get()), nullptr);
    EXPECT_FALSE(factory->isCaching());
}
