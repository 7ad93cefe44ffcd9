/*
 * Checks that replacing a file either completes or leaves the previous content in place and gives
 * a reason. For the disk-full tests a fixture mounts a tiny tmpfs, writes a filler file until
 * nothing more fits and gives back a chosen number of bytes before the save under test. The atomic
 * writer is tried directly and through the state, dump and scheme files; the last test needs no
 * mount and covers permissions and unusable targets.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/StateDump.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/util/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using qm25test::MessageCapture;

namespace {

// A file that cannot be opened yields a marker text, so a missing file is not mistaken for an
// empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
        // Mounting needs privileges the test run may lack; the tests are then skipped, not failed.
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=256k,mode=0700") != 0) {
            GTEST_SKIP() << "a private tmpfs cannot be mounted here: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted) {
            // MNT_DETACH unmounts even if a descriptor is still open. This has to come before dir
            // is destroyed, as that removes the folder holding the mount point.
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
            // A write near the end may take only part of the block, so the returned count is
            // added; the truncation below relies on the exact file size.
            written += n;
        }
        // The last bytes that fit in a part page.
        while (::write(fd, "x", 1) == 1)
            ++written;
        // Shows that the loops stopped for lack of space and not for another error. No call may
        // come between the failing write and this check, as it could change errno.
        ASSERT_EQ(errno, ENOSPC);
        // Shortening the filler gives the space back: 4096 frees one page, 0 leaves the disk full.
        ASSERT_EQ(::ftruncate(fd, written - freeBytes), 0);
        ::close(fd);
    }

    QStringList leftovers() const
    {
        // Hidden files are listed too, so that a temporary file with a dot name is also found.
        QStringList names = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    QTemporaryDir dir;
    QString mountPoint;
    // Set only after a successful mount, because TearDown also runs after a skipped or failed
    // SetUp.
    bool mounted = false;
};

// Bigger than Qt's write buffer, so that a partly written file is possible too.
QByteArray bigText(char c)
{
    return QByteArray(40000, c);
}

} // namespace

TEST_F(FullDiskTest, AFullDiskKeepsThePreviousFileAndSaysWhy)
{
    const struct
    {
        const char* name;
        // Each amount is below the 40000 bytes to be written; even three pages hold only 12288.
        qint64 freeBytes;
    } cases[] = {{"to the last byte", 0}, {"one page left", 4096}, {"three pages left", 3 * 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler of the previous round has to go first, or the starting file could not be
        // saved. In the first round there is none and the failed removal does not matter.
        QFile::remove(file("filler"));
        const QString target = file("state.json");
        ASSERT_TRUE(writeFileAtomically(target, bigText('a')));
        fill(c.freeBytes);
        QString error;
        EXPECT_FALSE(writeFileAtomically(target, bigText('b'), &error));
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
        // Old and new text have the same size and differ only in their letter, so even a partial
        // overwrite shows here.
        EXPECT_EQ(contents(target), bigText('a'));
        EXPECT_EQ(leftovers(), QStringList{"state.json"}) << "no temporary file stays behind";
    }
}

TEST_F(FullDiskTest, StateFilesAndDumpsOnAFullDiskAreKeptAndLogged)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    StateNode root(nullptr, "", map);
    StateNode host(&root, "Host", map);
    // Enough properties to pass Qt's write buffer.
    for (int i = 0; i < 400; ++i)
        host.createProperty(QStringLiteral("Setting%1").arg(i).toStdString(),
                            StateValue::makeString(QStringLiteral("value %1").arg(i)), StateNode::Keep);
    StateSerializer serializer(map);
    const QString state = file("DeviceConfiguration.json");
    const QString dump = file("dump.txt");
    const QString scheme = file("Default.scheme");
    // All three files are saved once while there is room, so that each later failure has a
    // previous version to keep.
    ASSERT_TRUE(serializer.writeToFile(state, {"/Host/"}, QStringLiteral("1.0.0")));
    ASSERT_TRUE(writeStateDumpFile(dump, map.get(), QStringLiteral("/Host/")));
    ASSERT_TRUE(saveSchemeFile(scheme, map.get(), QStringLiteral("/Host/")));
    const QByteArray stateBefore = contents(state);
    const QByteArray dumpBefore = contents(dump);
    const QByteArray schemeBefore = contents(scheme);
    // Guards the setup: a text that fits Qt's 16384-byte buffer would reach the disk only in one
    // final flush, and a failure part way through would go untested.
    ASSERT_GT(stateBefore.size(), 16384);

    for (qint64 freeBytes : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(freeBytes);
        QFile::remove(file("filler"));
        fill(freeBytes);
        // Made anew in each round, so that the counts below start from zero.
        MessageCapture log;
        EXPECT_FALSE(serializer.writeToFile(state, {"/Host/"}, QStringLiteral("1.0.0")));
        EXPECT_FALSE(writeStateDumpFile(dump, map.get(), QStringLiteral("/Host/")));
        EXPECT_FALSE(saveSchemeFile(scheme, map.get(), QStringLiteral("/Host/")));
        EXPECT_EQ(contents(state), stateBefore);
        EXPECT_EQ(contents(dump), dumpBefore);
        EXPECT_EQ(contents(scheme), schemeBefore);
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        EXPECT_EQ(log.count(QStringLiteral("State file \"%1\" not saved: ").arg(state)), 1);
        // The reason is counted over all three failed saves, whereas the line above counts the
        // message of the state file alone.
        EXPECT_EQ(log.count(reason), 3);
        // The state, dump and scheme files saved at the start, and nothing else.
        EXPECT_EQ(leftovers().size(), 3);
    }
}

TEST(AtomicFile, KeepsPermissionsAndReplacesInOneStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("accounts.json"));
    ASSERT_TRUE(writeFileAtomically(target, "one", nullptr, 0600, true));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next save names no mode, so the permissions set here have to be carried over from the
    // existing file.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(target, "two"));
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "an existing file keeps its permissions";
    EXPECT_EQ(contents(target), QByteArray("two"));

    // A folder in the way, or no folder: nothing written, a reason given.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("in-the-way/x")));
    // The first target is a folder that is not empty, which a file cannot replace; the second has
    // no parent folder.
    for (const QString& bad :
         {dir.filePath(QStringLiteral("in-the-way")), dir.filePath(QStringLiteral("no/file"))}) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(bad, "three", &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Also shows that neither failed save left a temporary file beside the good one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"accounts.json"});
}
