/*
 * Checks the vfs: file system through Qt's own file classes, on packages written into a temporary
 * folder. A test saves its packages, has the folder watched with watchPath, then reads names back
 * through QFile, QFileInfo, QDirIterator or an engine taken straight from the handler. The fixture
 * makes a new file system and handler for each test, and a handler has to exist for as long as
 * vfs: paths are used. Besides plain lookup, the tests cover refused writes, merged and late
 * packages, scrambled entries and damaged input.
 */
#include "network/vfs/veyVfs.h"
#include "network/vfs/veyVfsFileEngine.h"

#include "core/tests/TestSupport.h"
#include "network/tests/VfsFixture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vfsfixture::Dir;
using vfsfixture::Writer;

namespace {

class VfsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vfs = vey::makeRefcounted<veyVfs>(veyVfs::defaultKey());
        handler = std::make_unique<veyVfsFileEngineHandler>(vfs);
    }
    // The handler was built on the file system, so it goes first. The temporary folder is a member
    // and is removed after both.
    void TearDown() override
    {
        handler.reset();
        vfs.reset();
    }

    QString folder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.path() + "/" + name;
    }
    // The marker text keeps a file that could not be opened apart from one that is empty.
    static QByteArray readAll(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not opened>");
    }
    // QDirIterator gives the names in the order the engine lists them, while QDir::entryList would
    // sort them by default and hide the merge order.
    static QStringList list(const QString& name)
    {
        QStringList names;
        QDirIterator it(name, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        return names;
    }
    // The bytes run 5, 18, 31 and so on, wrapping at 256. As 13 is odd, a value comes back only
    // after 256 bytes, so a read that is off by fewer positions shows up as a difference.
    static QByteArray pattern(int size)
    {
        QByteArray bytes(size, 0);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 13 + 5);
        return bytes;
    }

    // Declared first and so destroyed last, after the objects that watch folders inside it.
    QTemporaryDir dir;
    vey::refptr<veyVfs> vfs;
    std::unique_ptr<veyVfsFileEngineHandler> handler;
};

} // namespace

TEST_F(VfsTest, LooksUpPathsWithoutRegardToCaseOrPrefixForm)
{
    const QString content = folder("content");
    ASSERT_TRUE(Writer::write(content + "/base.vfsb",
                              Writer().build({Dir{"a", {}, {{"b.wav", "wave data"}}},
                                              Dir{"Devices", {}, {{"KnownDevices.xml", "<devices/>"}}}},
                                             false, vfs->key())));
    // The package is saved before this call, and the reads below follow without waiting, so
    // packages already in the folder have to be loaded by the time watchPath returns.
    ASSERT_TRUE(vfs->watchPath(content.toUtf8().constData()));
    EXPECT_FALSE(vfs->watchPath((dir.path() + "/missing").toUtf8().constData()));

    // The forms differ in a leading slash, in case and in a doubled slash, and must all lead to
    // the same entry.
    for (const char* name : {"vfs:/a/b.wav", "/vfs:/a/b.wav", "vfs:/A/B.WAV", "vfs://a//b.wav"})
        EXPECT_EQ(readAll(name), "wave data") << name;
    EXPECT_EQ(readAll("vfs:/b.wav"), "<not opened>") << "files lie only inside folders";
    EXPECT_FALSE(QFileInfo("vfs:/b.wav").exists());
    EXPECT_FALSE(QFileInfo("x/vfs:/a/b.wav").exists()) << "not claimed by the handler";

    const QFileInfo root("vfs:/");
    EXPECT_TRUE(root.exists());
    EXPECT_TRUE(root.isDir());
    for (const char* name : {"vfs:/Devices/KnownDevices.xml", "vfs:/devices/knowndevices.xml"}) {
        const QFileInfo info(name);
        EXPECT_TRUE(info.exists()) << name;
        EXPECT_TRUE(info.isFile()) << name;
        // The caller owns the engine that create returns. Asking it directly checks the name parts
        // before QFileInfo can work on them.
        std::unique_ptr<QAbstractFileEngine> engine(handler->create(name));
        // The path part keeps its closing slash. Case is levelled because the lookup may answer
        // with the package's spelling or the caller's.
        EXPECT_EQ(engine->fileName(QAbstractFileEngine::PathName).toLower(), "vfs:/devices/") << name;
        EXPECT_EQ(engine->fileName(QAbstractFileEngine::BaseName).toLower(), "knowndevices.xml") << name;
        EXPECT_EQ(engine->fileName(QAbstractFileEngine::CanonicalName).toLower(), QString(name).toLower());
        EXPECT_EQ(info.fileName().toLower(), "knowndevices.xml") << name;
        EXPECT_EQ(info.size(), 0) << "the size is known only once the file is open";
    }
    std::unique_ptr<QAbstractFileEngine> top(handler->create("vfs:/Devices"));
    // The parent of a top folder is the root, which is written with its slash.
    EXPECT_EQ(top->fileName(QAbstractFileEngine::PathName), "vfs:/");
    EXPECT_TRUE(QFileInfo("vfs:/devices").isDir());
    EXPECT_FALSE(QFileInfo("vfs:/Devices/Nothing.xml").exists());
}

TEST_F(VfsTest, RefusesEveryWrite)
{
    const QString content = folder("content");
    ASSERT_TRUE(Writer::write(content + "/base.vfsb",
                              Writer().build({Dir{"a", {}, {{"b.wav", "wave"}}}}, false, vfs->key())));
    ASSERT_TRUE(vfs->watchPath(content.toUtf8().constData()));
    // The string is a Qt logging rule that turns on debug output for this category. Its spelling
    // has to match the category name, or the message counted below would not appear.
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.vfs.fileenging.debug=true");
    EXPECT_FALSE(QFile::remove("vfs:/a/b.wav"));
    EXPECT_EQ(log.count("veyVfsFileEngine::remove()"), 1);
    QFile file("vfs:/a/b.wav");
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(file.open(QIODevice::ReadWrite));
    EXPECT_FALSE(QDir("vfs:/a").mkdir("new"));
    // When an engine refuses to rename, QFile tries to copy the file and remove the old one, so
    // this holds only if the new name cannot be opened for writing either. The read below shows
    // that the source survived.
    EXPECT_FALSE(QFile::rename("vfs:/a/b.wav", "vfs:/a/c.wav"));
    EXPECT_EQ(readAll("vfs:/a/b.wav"), "wave");
}

TEST_F(VfsTest, MergesPackagesAndListsFoldersBeforeFiles)
{
    const QString first = folder("first"), second = folder("second");
    ASSERT_TRUE(Writer::write(first + "/one.vfsb",
                              Writer().build({Dir{"Sounds",
                                                  {Dir{"Sub", {}, {{"x", "x"}}}},
                                                  {{"Kick.wav", "kick one"}, {"Snare.wav", "snare"}}}},
                                             false, vfs->key())));
    ASSERT_TRUE(Writer::write(
        second + "/two.vfsb",
        Writer().build(
            {Dir{"sounds", {Dir{"Loops", {}, {}}}, {{"Hat.wav", "hat"}, {"kick.wav", "kick two"}}}}, false,
            vfs->key())));
    // The order of these two calls decides which package is merged first, and with it the folder's
    // spelling and the winner among equal names.
    ASSERT_TRUE(vfs->watchPath(first.toUtf8().constData()));
    ASSERT_TRUE(vfs->watchPath(second.toUtf8().constData()));

    EXPECT_EQ(list("vfs:/"), QStringList{"Sounds"}) << "named as in the package merged first";
    // Folders of both packages come first, then files, each group in merge order. Kick.wav and
    // kick.wav are both listed, although a lookup by either name finds the first.
    EXPECT_EQ(list("vfs:/sounds"),
              (QStringList{"Sub", "Loops", "Kick.wav", "Snare.wav", "Hat.wav", "kick.wav"}));
    EXPECT_EQ(readAll("vfs:/Sounds/KICK.wav"), "kick one") << "the package merged first wins";
    EXPECT_EQ(readAll("vfs:/Sounds/Hat.wav"), "hat");
    EXPECT_TRUE(list("vfs:/Nothing").isEmpty());

    // A package dropped in later is picked up from the watched folder.
    ASSERT_TRUE(Writer::write(second + "/three.vfsb",
                              Writer().build({Dir{"New", {}, {{"late.txt", "late"}}}}, false, vfs->key())));
    // The change notice arrives some time after the write, so the test has to wait for the file to
    // appear.
    ASSERT_TRUE(qm25test::waitUntil([] { return QFileInfo("vfs:/New/late.txt").exists(); }));
    EXPECT_EQ(readAll("vfs:/new/late.txt"), "late");

    // One that is still being copied when the folder changes is refused, then taken once
    // it is complete.
    const QByteArray copied =
        Writer().build({Dir{"Copied", {}, {{"slow.txt", QByteArray(4096, 's')}}}}, false, vfs->key());
    qm25test::MessageCapture log;
    // The header of "Copied" starts at 28 and its name ends at 38, so a cut at 40 falls in the
    // middle of the child table position.
    ASSERT_TRUE(Writer::write(second + "/four.vfsb", copied.left(40)));
    // Waiting for the refusal proves that the cut package was really read. Without it, the two
    // writes could be noticed as one change and the retry would go untested.
    ASSERT_TRUE(qm25test::waitUntil([&] { return log.contains("will not be used"); }));
    ASSERT_TRUE(Writer::write(second + "/four.vfsb", copied));
    ASSERT_TRUE(qm25test::waitUntil([] { return QFileInfo("vfs:/Copied/slow.txt").exists(); }));
    EXPECT_EQ(readAll("vfs:/copied/slow.txt"), QByteArray(4096, 's'));
}

TEST_F(VfsTest, ScrambledEntriesReadTheSameFromAnyPositionAndInAnySizes)
{
    // The scrambled package has the same .vfsb ending as a plain one; its vfsx magic tells them
    // apart. The entry pad.bin comes first so that the bytes of data.bin do not start the data
    // area: they lie at 95, after the three at 92.
    const QString content = folder("content");
    const QByteArray plain = pattern(1000);
    ASSERT_TRUE(Writer::write(
        content + "/x.vfsb",
        Writer().build({Dir{"Music", {}, {{"pad.bin", "pad"}, {"data.bin", plain}}}}, true, vfs->key())));
    ASSERT_TRUE(vfs->watchPath(content.toUtf8().constData()));

    std::unique_ptr<QAbstractFileEngine> engine(handler->create("vfs:/Music/data.bin"));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->size(), 0);
    ASSERT_TRUE(engine->open(QIODevice::ReadOnly));
    EXPECT_EQ(engine->size(), 1000);
    // The jumps leave gaps between the reads, so the key index has to follow from the position and
    // cannot be carried over from the last read. Positions 0 and 999 are the two ends.
    for (qint64 at : {0, 1, 37, 38, 39, 75, 76, 999}) {
        ASSERT_TRUE(engine->seek(at));
        char c = 0;
        ASSERT_EQ(engine->read(&c, 1), 1);
        EXPECT_EQ(c, plain[int(at)]) << "position " << at;
    }
    // From 990 only ten of the 64 bytes asked for are left. After that a read gives 0, which means
    // the end and not an error.
    ASSERT_TRUE(engine->seek(990));
    char tail[64];
    EXPECT_EQ(engine->read(tail, sizeof tail), 10) << "only what remains";
    EXPECT_EQ(engine->read(tail, sizeof tail), 0);
    // The position just behind the last byte is allowed, as in an ordinary file; one further or
    // below zero is refused.
    EXPECT_TRUE(engine->seek(1000));
    EXPECT_EQ(engine->read(tail, 1), 0);
    EXPECT_FALSE(engine->seek(1001));
    EXPECT_FALSE(engine->seek(-1));

    EXPECT_EQ(readAll("vfs:/Music/data.bin"), plain) << "one big read";
    QFile file("vfs:/Music/data.bin");
    // Unbuffered keeps QFile from gathering the small reads into large ones, so the engine sees
    // the sizes asked for here. 1000 bytes make 142 pieces of seven and a last one of six.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray pieces;
    char piece[7];
    for (qint64 n; (n = file.read(piece, sizeof piece)) > 0;)
        pieces.append(piece, int(n));
    EXPECT_EQ(pieces, plain) << "many small reads";
    EXPECT_EQ(readAll("vfs:/Music/pad.bin"), "pad");
}

TEST_F(VfsTest, RefusesDamagedPackagesWithoutHarm)
{
    // One folder "a" holding "b.wav": the header is 28 bytes, the folder header
    // follows (name length at 28, positions and counts at 33, 37, 41, 45), then the
    // file record at 49 (name length, name, offset at 58, size at 62).
    const QByteArray good = Writer().build({Dir{"a", {}, {{"b.wav", "data"}}}}, false, vfs->key());
    // These two checks pin the layout that the offsets below rely on. If the writer changed, the
    // cases would otherwise patch the wrong fields and prove nothing.
    ASSERT_EQ(Writer::read32(good, 41), 49);
    ASSERT_EQ(Writer::read32(good, 58), 66);
    struct Case
    {
        const char* what;
        int at; // -1: replace the magic; -2: cut the package here
        // The number written at the position, or the new length when the package is cut. It is not
        // used when the magic is replaced.
        int32_t value;
        const char* warning;
    } cases[] = {
        {"wrong package magic", -1, 0, "is not a vfsb files"},
        {"wrong index magic", 20, 0x78787878, "index hdr was not vfsi"},
        {"huge root count", 24, 0x7fffffff, "index hdr was not vfsi"},
        {"negative root count", 24, -3, "index hdr was not vfsi"},
        {"negative name length", 28, -5, "index hdr was not vfsi"},
        {"huge name length", 28, 0x7ffffff0, "index hdr was not vfsi"},
        {"huge child count", 37, 0x7fffffff, "index hdr was not vfsi"},
        {"child table beyond the end", 33, 100000, "index hdr was not vfsi"},
        {"negative child position", 33, -7, "index hdr was not vfsi"},
        {"folder that holds itself", 33, 28, "index hdr was not vfsi"},
        {"huge record count", 45, -1, "index hdr was not vfsi"},
        {"file bytes beyond the end", 58, 1000, "index hdr was not vfsi"},
        {"negative file size", 62, -9, "index hdr was not vfsi"},
        {"cut inside the index", -2, 40, "index hdr was not vfsi"},
    };
    int n = 0;
    for (const Case& c : cases) {
        QByteArray bytes = good;
        if (c.at == -1)
            bytes.replace(0, 4, "vfsq");
        else if (c.at == -2)
            bytes.truncate(c.value);
        else
            Writer::patch32(bytes, c.at, c.value);
        // Position 28 is the folder's own header, but the good package counts no children. The
        // count must become 1 as well for the folder to be its own child.
        if (QByteArray(c.what) == "folder that holds itself")
            Writer::patch32(bytes, 37, 1);
        // A folder for each case keeps the damaged packages of earlier cases out of this one.
        const QString content = folder(QString("case%1").arg(n++));
        ASSERT_TRUE(Writer::write(content + "/bad.vfsb", bytes));
        auto own = vey::makeRefcounted<veyVfs>(veyVfs::defaultKey());
        // Qt asks the newest handler first, so vfs: paths go to this case's file system until the
        // pass ends. The fixture's own has no package loaded at this point.
        veyVfsFileEngineHandler ownHandler(own);
        qm25test::MessageCapture log;
        // The result speaks for the folder and not for its packages: a damaged one is reported in
        // the log and left out, while watching succeeds.
        EXPECT_TRUE(own->watchPath(content.toUtf8().constData())) << c.what;
        EXPECT_TRUE(log.contains(c.warning)) << c.what;
        EXPECT_FALSE(QFileInfo("vfs:/a").exists()) << c.what;
        EXPECT_FALSE(QFile("vfs:/a/b.wav").open(QIODevice::ReadOnly)) << c.what;
    }

    // Children without a table are empty folders, as many as counted.
    QByteArray hollow = good;
    // The child position at 33 is still -1, so a count of 2 has no table behind it.
    Writer::patch32(hollow, 37, 2);
    QBuffer device(&hollow);
    device.open(QIODevice::ReadOnly);
    veyVfsDirectoryRecord root;
    // Starts as true so that the check below shows that readPackage really sets it.
    bool scrambled = true;
    ASSERT_TRUE(veyVfsFile::readPackage(&device, root, scrambled));
    EXPECT_FALSE(scrambled);
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 2u);
    EXPECT_TRUE(root.children[0].children[1].name.isEmpty());
    // The missing child table does not keep the folder's file table from being read.
    EXPECT_EQ(root.children[0].files.size(), 1u);

    // The untouched package loads; a file that is no package is skipped with the warning.
    const QString content = folder("good");
    ASSERT_TRUE(Writer::write(content + "/good.vfsb", good));
    // Two bytes are too few even for the magic. The package beside it must load all the same.
    ASSERT_TRUE(Writer::write(content + "/short.vfsb", "vf"));
    qm25test::MessageCapture log;
    ASSERT_TRUE(vfs->watchPath(content.toUtf8().constData()));
    EXPECT_EQ(readAll("vfs:/a/b.wav"), "data");
    EXPECT_TRUE(log.contains("is not a vfsb files"));
}
