/*
 * Checks how board paths are mapped below the folder named by QM25_SYSROOT: as single paths,
 * inside shell command texts, through symbolic links and when files are opened. The variable is
 * shared by the whole process, so each test holds an EnvGuard in scope while it makes the calls
 * that are to see the root. The link tests build a small tree in a temporary folder and spell the
 * expected results as that folder's path plus a board path.
 */
#include "core/sysroot/SysRoot.h"
#include "core/util/SysRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Changes the variable for one scope and puts the earlier state back at its end, so a root set by
// one test doesn't reach the next. A null value removes the variable, which differs from setting
// it to an empty text.
struct EnvGuard
{
    QByteArray saved;
    // qgetenv() gives an empty array both for an unset variable and for an empty one; this flag
    // lets the destructor restore the right one of the two.
    bool had;
    explicit EnvGuard(const char* value)
        : saved(qgetenv("QM25_SYSROOT")), had(qEnvironmentVariableIsSet("QM25_SYSROOT"))
    {
        if (value)
            qputenv("QM25_SYSROOT", value);
        else
            qunsetenv("QM25_SYSROOT");
    }
    ~EnvGuard()
    {
        if (had)
            qputenv("QM25_SYSROOT", saved);
        else
            qunsetenv("QM25_SYSROOT");
    }
};

TEST(SysRoot, PrefixesDevicePaths)
{
    struct Case
    {
        const char* root;
        const char* in;
        const char* out;
    } cases[] = {
        {nullptr, "/media/kb90-internal", "/media/kb90-internal"},
        {"", "/sys/class/power_supply", "/sys/class/power_supply"},
        {"/tmp/x", "/media/kb90-internal", "/tmp/x/media/kb90-internal"},
        {"/tmp/x/", "/media/a", "/tmp/x/media/a"},
        {"/tmp/x", "/tmp/x/media/a", "/tmp/x/media/a"},
        {"/tmp/x", "media/a", "/tmp/x/media/a"},
        // One folder, one spelling.
        {"/tmp//x", "/media/a", "/tmp/x/media/a"},
        {"/tmp/x/y/..", "/media/a", "/tmp/x/media/a"},
        {"/tmp/x", "/media/./a//b/../c", "/tmp/x/media/a/c"},
        {"/tmp/x", "/../etc", ""},
        {"/tmp/x", "/media/../../etc/passwd", ""},
        {"/tmp/x", "/tmp/x/../etc", ""},
        {"/tmp/x", "/proc/self/exe", "/proc/self/exe"},
        {"/", "/media/a", "/media/a"},
    };
    // In "/media/../../etc/passwd" the first ".." cancels "media" and the second climbs above the
    // root, so the path isn't mapped. "/media/./a//b/../c" never climbs that far and is only
    // tidied to "/media/a/c".
    for (const Case& c : cases) {
        // Made anew for each row and destroyed at the end of it, so no row sees the root of the
        // one before.
        EnvGuard guard(c.root);
        EXPECT_EQ(vey::devicePath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // A relative folder is the caller's.
    EnvGuard guard("run-root");
    // The expected path is built from the current directory, so the test holds wherever it is
    // started, and the result must be absolute although the root is not.
    EXPECT_EQ(vey::devicePath(QStringLiteral("/media/a")),
              QDir::current().absoluteFilePath("run-root/media/a"));
}

TEST(SysRoot, CommandTextsAndResolvedPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    EnvGuard guard(root.c_str());
    // Words below /dev, /media and /sys get the root put in front, while the options, the
    // operators and /tmp/y stay as they are.
    EXPECT_EQ(
        qm25::sysroot::mapCommandPaths("mount -t vfat /dev/sda1 /media/usb && cat /sys/class/x > /tmp/y"),
        "mount -t vfat " + root + "/dev/sda1 " + root + "/media/usb && cat " + root +
            "/sys/class/x > /tmp/y");
    // A climbing path in a command becomes the root itself, so "ls" still gets an argument and
    // lists nothing outside.
    EXPECT_EQ(qm25::sysroot::mapCommandPaths("ls /media/../../etc"), "ls " + root);
    EXPECT_EQ(qm25::sysroot::stripRoot(root + "/media/usb"), "/media/usb");

    // Absolute link targets resolve inside the root, never on the machine.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dev/disk/by-path")));
    // A plain folder takes the place of the block device; the links below need only something that
    // exists under that name.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dev/mmcblk0")));
    ASSERT_TRUE(QFile::link("/dev/mmcblk0", dir.filePath("dev/disk/by-path/emmc")));
    // Three ".." lead from dev/disk/by-path to the root, so the fourth of these seven already
    // climbs above it.
    ASSERT_TRUE(QFile::link("../../../../../../../etc", dir.filePath("dev/disk/by-path/escape")));
    EXPECT_EQ(qm25::sysroot::resolveInside("/dev/disk/by-path/emmc"), root + "/dev/mmcblk0");
    EXPECT_EQ(qm25::sysroot::resolveInside("/dev/disk/by-path/escape"), std::nullopt);
    // The kernel's own form: relative to the link's folder.
    ASSERT_TRUE(QFile::link("../../mmcblk0", dir.filePath("dev/disk/by-path/relative")));
    EXPECT_EQ(qm25::sysroot::resolveInside("/dev/disk/by-path/relative"), root + "/dev/mmcblk0");
}

// Files opened under the root never leave it, however their links point:
// an absolute target is a board path, one that climbs above "/" is refused.
TEST(SysRoot, OpenInsideKeepsLinksInTheRoot)
{
    QTemporaryDir outside;
    QTemporaryDir dir;
    ASSERT_TRUE(outside.isValid() && dir.isValid());
    const std::string marker = outside.filePath("marker").toStdString();
    {
        // The block ends the life of the QFile, which flushes and closes the marker before a link
        // to it is followed.
        QFile file(QString::fromStdString(marker));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    const std::string root = dir.path().toStdString();
    EnvGuard guard(root.c_str());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/class/leds/a")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/devices/led")));
    ASSERT_TRUE(QFile::link("/sys/devices/led", dir.filePath("sys/class/leds/b")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(marker), dir.filePath("sys/class/leds/a/absolute")));
    // mid(1) drops the leading slash so that the marker's path can follow the "../" chain. Four
    // steps up from sys/class/leds/a reach the root; the chain has ten.
    ASSERT_TRUE(QFile::link("../../../../../../../../../../" + QString::fromStdString(marker).mid(1),
                            dir.filePath("sys/class/leds/a/climbing")));

    auto write = [](const std::string& boardPath) {
        const int fd = qm25::sysroot::openInside(boardPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        // The result is kept rather than returned at once, so that the descriptor is closed even
        // when the write fails.
        const bool written = ::write(fd, "1", 1) == 1;
        return ::close(fd) == 0 && written;
    };
    // A link to a board folder lands in the root's copy of it.
    EXPECT_TRUE(write("/sys/class/leds/b/brightness"));
    EXPECT_TRUE(QFile::exists(dir.filePath("sys/devices/led/brightness")));
    // An absolute target outside is read as a board path: it stays inside.
    EXPECT_FALSE(write("/sys/class/leds/a/absolute")) << "no such board folder";
    // Cleared first, so that the EXDEV checked below must come from this call and not from the
    // failed one before it.
    errno = 0;
    EXPECT_FALSE(write("/sys/class/leds/a/climbing"));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(write("/../etc/x"));
    QFile file(QString::fromStdString(marker));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "untouched");
    // O_CREAT must not have made a file at the marker's path below the root either, which is where
    // the absolute link points when read as a board path.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root + marker)));
}

} // namespace
