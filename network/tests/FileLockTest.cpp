#include "file/veyFileFactory.h"
#include "file/veyStdFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(master->lock(*b, veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS);
    EXPECT_EQ(master->lock(*a, veyFileLock::SHARED), veyFileLock::BUSY);

    master.reset();
    EXPECT_EQ(b->level(), veyFileLock::NONE) << "a vanished master leaves every record free";
    EXPECT_THROW(veyFileMasterLock().createLock(), std::bad_weak_ptr);
}

TEST(FileLock, FilesOfOnePathShareTheirMasterLock)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.db";
    auto factory = std::make_shared<veyFileFactory>(false);
    vey::refptr<veyFile> first = factory->createFile(path.c_str(), 0);
    vey::refptr<veyFile> second = factory->createFile(path.c_str(), 0);
    vey::refptr<veyFile> other = factory->createFile((dir.path().toStdString() + "//a.db").c_str(), 0);
    ASSERT_TRUE(first->open(veyFile::Read | veyFile::Write | veyFile::Raw));
    EXPECT_EQ(first->lock(veyFileLock::SHARED), veyFileLock::SUCCESS);
    EXPECT_EQ(second->lock(veyFileLock::EXCLUSIVE), veyFileLock::BUSY);
    EXPECT_EQ(other->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS) << "another spelling, another lock";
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
    QFile::setPermissions(QString::fromStdString(path),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_TRUE(factory->access(path.c_str(), 1));
    EXPECT_FALSE(factory->access(path.c_str(), 2));
    EXPECT_EQ(file->blockSize(), 512);
    EXPECT_EQ(factory->removeFile(file), 0);
    EXPECT_FALSE(factory->access(path.c_str(), 0));
}
