#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A private tmpfs of a few pages under the test's own folder, so that a full disk can be
// made without touching any other file system. Unmounted when the fixture ends.
class FullDiskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mountPoint = dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=256k,mode=0700") != 0) {
            GTEST_SKIP() << "a private tmpfs cannot be mounted here: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted) {
            EXPECT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH), 0);
        }
    }

    QString file(const char* name) const { return mountPoint + QLatin1Char('/') + QLatin1String(name); }

    // Fills the file system to the last byte, then frees `freeBytes` (whole pages on tmpfs).
    void fill(qint64 freeBytes)
    {
        const int fd =
            ::open(QFile::encodeName(file("filler")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        qint64 written = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            written += n;
        }
        // The last bytes that fit in a part page.
        while (::write(fd, "x", 1) == 1)
            ++written;
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd, written - freeBytes), 0);
        ::close(fd);
    }

    // The files of the disk's top folder, the filler left out.
    QStringList leftovers() const
    {
        QStringList names = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    // Every file and folder on the disk, relative to its top, the filler left out.
    QStringList everything() const
    {
        QStringList names;
        QDirIterator it(mountPoint, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QDir(mountPoint).relativeFilePath(it.next());
            if (name != QLatin1String("filler"))
                names << name;
        }
        names.sort();
        return names;
    }

    QTemporaryDir dir;
    QString mountPoint;
    bool mounted = false;
};
