/*
 * Checks veyUtils: path, size and time texts, folder creation, batched directory listing and the
 * page cache, plus the model name constants. Text results are compared row by row in tables, while
 * the file tests work in temporary folders. Two scope guards switch process-wide state and put it
 * back when a test ends, even if an ASSERT returns early. The cache tests drive PageCache through
 * a counting filler; pages from getPages() carry a reference that releaseSlot() gives back, and
 * the expected counters follow from that balance.
 */
#include "core/util/Utils.h"
#include "core/util/DirectoryContentHandle.h"
#include "core/util/ModelNames.h"
#include "core/util/PageCache.h"

#include "core/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace veyUtils;

namespace {

// The environment belongs to the whole process, so without the destructor the tests that run later
// would still see this root.
struct SysRootGuard
{
    // Member initialisers run before the constructor body, so this still reads the value from
    // before qputenv().
    QByteArray saved = qgetenv("QM25_SYSROOT");
    // qgetenv() gives an empty array both for an unset variable and for one set to nothing; this
    // flag lets the destructor restore the right one of the two.
    bool had = qEnvironmentVariableIsSet("QM25_SYSROOT");
    explicit SysRootGuard(const QString& root) { qputenv("QM25_SYSROOT", root.toLocal8Bit()); }
    ~SysRootGuard()
    {
        if (had)
            qputenv("QM25_SYSROOT", saved);
        else
            qunsetenv("QM25_SYSROOT");
    }
};

struct LocaleGuard
{
    // A default-constructed QLocale copies the current default, and this happens before the
    // constructor body replaces it.
    QLocale saved;
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// The 64-bit type matters in the products below: 2048 * MiB is 2147483648, one more than a 32-bit
// int can hold.
constexpr qint64 MiB = 1024 * 1024;

TEST(Utils, TextResults)
{
    // Must stand before the tables, whose rows call formatByteSize() while the array is built. The
    // C locale writes no group separators, hence 2048.0 MB.
    LocaleGuard cLocale(QLocale::c());
    const QRegExp filter = extensionsRegExp({QStringLiteral("mp3"), QStringLiteral("tar.gz")});

    // Outside a drive the two path functions differ: deviceRootPath() falls back to /,
    // mapNetworkPath() to an empty string. 3661 s is 3600 + 60 + 1, so 1hr1m1s. For the timestamp,
    // 2^32 + 86400 keeps 86400 in its low 32 bits; both sides go through formatTimestamp(), so the
    // machine's time zone cancels out.
    struct Case
    {
        const char* what;
        QString actual;
        QString expected;
    } cases[] = {
        {"root of a network drive path", deviceRootPath(QStringLiteral("/net:/host/drive/a/b")),
         QStringLiteral("/net:/host/drive")},
        {"root of a network root", deviceRootPath(QStringLiteral("net:/host/drive")),
         QStringLiteral("net:/host/drive")},
        {"root below a network root", deviceRootPath(QStringLiteral("net:/host/drive/Music/a.mp3")),
         QStringLiteral("net:/host/drive")},
        {"root of a bare network host", deviceRootPath(QStringLiteral("/net:/host")),
         QStringLiteral("/net:/host")},
        {"root of a media path", deviceRootPath(QStringLiteral("/media/usb1/Music")),
         QStringLiteral("/media/usb1")},
        {"root of /media alone", deviceRootPath(QStringLiteral("/media")), QStringLiteral("/media")},
        {"root of another path", deviceRootPath(QStringLiteral("/home/dj/a.mp3")), QStringLiteral("/")},
        {"drive of a file", mapNetworkPath(QStringLiteral("/media/USB1/a.mp3")),
         QStringLiteral("/media/USB1")},
        {"drive of a database", mapNetworkPath(QStringLiteral("/media/USB1/Halcyon Library/m.db")),
         QStringLiteral("/media/USB1")},
        {"drive of a network file", mapNetworkPath(QStringLiteral("/net:/host/drive/Music/a.mp3")),
         QStringLiteral("/net:/host/drive")},
        {"drive of a short network file", mapNetworkPath(QStringLiteral("net:/host/drive/a.mp3")),
         QStringLiteral("net:/host/drive")},
        {"drive of a drive root", mapNetworkPath(QStringLiteral("/media/USB1")),
         QStringLiteral("/media/USB1")},
        {"no drive for another path", mapNetworkPath(QStringLiteral("/home/dj/a.mp3")), QString()},
        {"prefixes are case-sensitive", mapNetworkPath(QStringLiteral("/Media/USB1/a.mp3")), QString()},
        {"0 bytes", formatByteSize(0, true), QStringLiteral("0.0 MB")},
        {"negative size", formatByteSize(-5, true), QStringLiteral("0.0 MB")},
        {"100 KiB", formatByteSize(100 * 1024, true), QStringLiteral("0.1 MB")},
        {"2 GiB, larger units", formatByteSize(2048 * MiB, true), QStringLiteral("2.0 GB")},
        {"972 MiB stays in MB", formatByteSize(972 * MiB, true), QStringLiteral("972.0 MB")},
        {"1 TiB", formatByteSize(1024 * 1024 * MiB, true), QStringLiteral("1.0 TB")},
        {"2 GiB, MB only", formatByteSize(2048 * MiB, false), QStringLiteral("2048.0 MB")},
        {"59 s", formatDurationHms(59), QStringLiteral("59s")},
        {"60 s", formatDurationHms(60), QStringLiteral("1m0s")},
        {"3661 s", formatDurationHms(3661), QStringLiteral("1hr1m1s")},
        {"clock 0 s", formatDurationClock(0), QStringLiteral("00:00")},
        {"clock 65 s", formatDurationClock(65), QStringLiteral("01:05")},
        {"clock 3605 s", formatDurationClock(3605), QStringLiteral("1:00:05")},
        {"clock UTF-8", QString::fromStdString(formatDurationClockUtf8(3605)), QStringLiteral("1:00:05")},
        {"last of a/b/", lastPathComponent(QStringLiteral("a/b/")), QStringLiteral("b")},
        {"last of /x/y.mp3", lastPathComponent(QStringLiteral("/x/y.mp3")), QStringLiteral("y.mp3")},
        {"last without a slash", lastPathComponent(QStringLiteral("name")), QStringLiteral("name")},
        {"local file URL", urlToPathString(QUrl::fromLocalFile(QStringLiteral("/media/usb1/a b.mp3"))),
         QStringLiteral("/media/usb1/a b.mp3")},
        {"URL with a scheme", urlToPathString(QUrl(QStringLiteral("net:/host/drive/a%20b.mp3"))),
         QStringLiteral("net:/host/drive/a b.mp3")},
        {"URL without a scheme", urlToPathString(QUrl(QStringLiteral("Music/a%20b.mp3"))),
         QStringLiteral("Music/a b.mp3")},
        {"extension pattern", filter.pattern(), QStringLiteral("(.*mp3$|.*tar\\.gz$)?$")},
        {"no extensions", extensionsRegExp({}).pattern(), QStringLiteral(".*")},
        {"timestamp uses the low 32 bits",
         formatTimestamp((qint64(1) << 32) + 86400, QStringLiteral("yyyy-MM-dd hh:mm")),
         formatTimestamp(86400, QStringLiteral("yyyy-MM-dd hh:mm"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // Matching ignores case, and x.tarxgz is refused because the dot of tar.gz is escaped; an
    // unescaped one would match the x.
    struct Check
    {
        const char* what;
        bool actual;
        bool expected;
    } checks[] = {
        {"filter takes Song.MP3", filter.exactMatch(QStringLiteral("Song.MP3")), true},
        {"filter takes x.TAR.GZ", filter.exactMatch(QStringLiteral("x.TAR.GZ")), true},
        {"filter refuses Song.txt", filter.exactMatch(QStringLiteral("Song.txt")), false},
        {"filter refuses x.tarxgz", filter.exactMatch(QStringLiteral("x.tarxgz")), false},
        {"IPv4 equals its mapped form",
         sameHostAddress(QHostAddress(QStringLiteral("192.168.0.1")),
                         QHostAddress(QStringLiteral("::ffff:192.168.0.1"))),
         true},
        {"different hosts",
         sameHostAddress(QHostAddress(QStringLiteral("192.168.0.1")),
                         QHostAddress(QStringLiteral("192.168.0.2"))),
         false},
    };
    for (const Check& c : checks)
        EXPECT_EQ(c.actual, c.expected) << c.what;

    // The bytes C3 84 are Ä in UTF-8. The hex escape ends at the r, which is no hex digit, and a
    // null QString turns into an empty string.
    EXPECT_EQ(toStdStringVector({QStringLiteral("Ärger"), QString()}),
              (std::vector<std::string>{"\xC3\x84rger", ""}));
}

TEST(Utils, ByteSizeUsesTheLocaleSeparators)
{
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(formatByteSize(2048 * MiB, false), QStringLiteral("2,048.0 MB"));
    EXPECT_EQ(formatByteSize(2048 * MiB, true), QStringLiteral("2.0 GB"));
}

TEST(Utils, DeviceRootsBelowTheSysRoot)
{
    SysRootGuard root(QStringLiteral("/tmp/qm25-root"));
    EXPECT_EQ(deviceRootPath(QStringLiteral("/tmp/qm25-root/media/usb1/Music")),
              QStringLiteral("/tmp/qm25-root/media/usb1"));
    // Outside media the root is the sysroot itself with a trailing slash, the counterpart of plain
    // / when no sysroot is set.
    EXPECT_EQ(deviceRootPath(QStringLiteral("/tmp/qm25-root/home/a.mp3")), QStringLiteral("/tmp/qm25-root/"));
    EXPECT_EQ(deviceRootPath(QStringLiteral("net:/host/drive/a")), QStringLiteral("net:/host/drive"));
    EXPECT_EQ(mapNetworkPath(QStringLiteral("/tmp/qm25-root/media/usb1/a.mp3")),
              QStringLiteral("/tmp/qm25-root/media/usb1"));
    EXPECT_EQ(mapNetworkPath(QStringLiteral("/tmp/qm25-root/home/a.mp3")), QString());
}

TEST(Utils, Folders)
{
    // Declared before the guard and so destroyed after it: the variable is restored while the
    // folder still exists.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    SysRootGuard root(tmp.path());

    // A fresh device folder has no internal drive yet: it is made, not fatal.
    const QString data = appDataFolder(QStringLiteral("Tessel"), QStringLiteral("VEY"));
    EXPECT_EQ(data, tmp.path() + QStringLiteral("/media/kb90-internal/AppDataUser/VEY/Tessel"));
    EXPECT_TRUE(QDir(data).exists());

    // The slash in the name is dropped, giving one folder ab, whereas createWritableFolder() below
    // keeps x/y as two levels.
    EXPECT_EQ(ensureSubfolder(tmp.path(), QStringLiteral("a/b")), tmp.path() + QStringLiteral("/ab"));

    QString path;
    EXPECT_TRUE(createWritableFolder(tmp.path(), QStringLiteral("x/y"), path));
    EXPECT_EQ(path, tmp.path() + QStringLiteral("/x/y"));
    EXPECT_TRUE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "probe removed";

    // A plain file stands where a folder is needed, so creating sub below it fails for root too,
    // which permissions could not ensure.
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(createWritableFolder(tmp.path(), QStringLiteral("file/sub"), path));
}

TEST(UtilsDeathTest, UncreatableSubfolderEndsTheProgram)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child process runs the test again from its start and makes a
    // temporary folder of another name; the .* in the pattern covers that.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_DEATH(ensureSubfolder(blocker.fileName(), QStringLiteral("sub")),
                 "Could not create path .*/file/sub");
}

TEST(Utils, DirectoryListingInBatches)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A set, because the order of a directory's entries is not promised. Five distinct names in
    // batches of 2, 2 and 1 also rule out duplicates.
    QSet<QString> expected;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("track%1.mp3").arg(i);
        QFile file(tmp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        expected.insert(name);
    }
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("Sub")));

    auto listing = file::openDirectory(QDir(tmp.path()), QDir::Files);
    QSet<QString> seen;
    QList<int> batches;
    while (listing->hasNext()) {
        const QStringList names = listing->next(2);
        batches << names.size();
        for (const QString& n : names)
            seen.insert(n);
    }
    EXPECT_EQ(batches, (QList<int>{2, 2, 1}));
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(listing->next(2).isEmpty());
}

namespace {
// Fills pages with their index and counts the fills; a page may be held back by a gate.
struct CountingFiller : veyUtils::IPageFiller
{
    void fillPage(PageSlot* slot, int* result) override
    {
        // Counted before the gate, so that a test can see a fill has begun while the gate still
        // holds it.
        fills.fetch_add(1);
        if (gate)
            gate();
        // Seven bits keep the value between 0 and 127, which a char holds whether signed or not.
        // Page 2 gets the byte 2.
        std::memset(slot->data, int(slot->pageIndex & 0x7F), 8);
        *result = answer;
    }
    std::atomic<int> fills{0};
    int answer = 1;
    std::function<void()> gate;
};
} // namespace

TEST(Utils, PageCacheLookup)
{
    EXPECT_EQ(PageKeyHash()({3, 4}), 32u); // s = 7: 7 * 8 / 2 + 4

    // Room for four pages of 4096 bytes; the steps below count on exactly that many slots.
    PageCache cache(4 * 4096);
    CountingFiller filler;
    std::vector<PageSlot*> pages;
    ASSERT_EQ(cache.getPages(&filler, 9, 0, 2, pages), 1);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(filler.fills.load(), 3);
    EXPECT_EQ(pages[2]->data[0], 2);
    EXPECT_EQ(pages[0]->useCount.load(), 1u);
    std::vector<PageSlot*> again;
    // Pages 1 and 2 are already cached: no fill, two hits, and a second reference on each until
    // the loop below releases it.
    ASSERT_EQ(cache.getPages(&filler, 9, 1, 2, again), 1);
    EXPECT_EQ(filler.fills.load(), 3) << "cached pages are hits";
    EXPECT_EQ(again[0], pages[1]);
    EXPECT_EQ(cache.hits.load(), 2u);
    for (PageSlot* p : again)
        cache.releaseSlot(p);

    // A referenced page taken out of the index is not handed out again before its reader
    // lets go: the fourth slot comes new, and the cache is then full of referenced pages.
    cache.removePage({9, 0});
    std::vector<PageSlot*> other;
    ASSERT_EQ(cache.getPages(&filler, 5, 0, 0, other), 1);
    EXPECT_NE(other[0], pages[0]);
    std::vector<PageSlot*> none;
    // All four slots are referenced now, pages[0] included although it left the index, so nothing
    // can be evicted: the call returns 0 and counts a failure.
    EXPECT_EQ(cache.getPages(&filler, 5, 1, 1, none), 0) << "every slot is read";
    EXPECT_EQ(cache.fails.load(), 1u);
    cache.releaseSlot(pages[0]);
    EXPECT_EQ(cache.freeCount(), 1u) << "its last reference frees it";
    ASSERT_EQ(cache.getPages(&filler, 5, 1, 1, none), 1);
    EXPECT_EQ(none[0], pages[0]);
    EXPECT_EQ(none[0]->data[9], 0) << "a reused slot starts zeroed";
    // pages[0] is not listed because it is the same slot as none[0].
    for (PageSlot* p : {pages[1], pages[2], other[0], none[0]})
        cache.releaseSlot(p);

    // Unreferenced pages are evicted when the cache is full; a failed fill gives no page.
    std::vector<PageSlot*> evicting;
    // The cache holds four unreferenced pages at this point, so page 0 of file 7 has to push one
    // out.
    ASSERT_EQ(cache.getPages(&filler, 7, 0, 0, evicting), 1);
    filler.answer = -1;
    std::vector<PageSlot*> failed;
    EXPECT_EQ(cache.getPages(&filler, 7, 1, 1, failed), -1);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(cache.find({7, 1}), nullptr);
    cache.releaseSlot(evicting[0]);
}

// A file's range may name far more pages than the cache holds (a peer gives the size): only
// that file's pages inside it go, referenced ones once their readers let go.
TEST(Utils, PageCacheRemovesAFilesRangeWhateverItsLength)
{
    PageCache cache(8 * 4096);
    CountingFiller filler;
    std::vector<PageSlot*> pages;
    ASSERT_EQ(cache.getPages(&filler, 9, 0, 3, pages), 1);
    // Appended to the same vector, which then holds six pages. The loop below skips index 0,
    // leaving page 0 of file 9 referenced.
    ASSERT_EQ(cache.getPages(&filler, 5, 0, 1, pages), 1);
    for (std::size_t i = 1; i < pages.size(); ++i)
        cache.releaseSlot(pages[i]);

    cache.removePages(9, 0, 2);
    EXPECT_EQ(cache.find({9, 0}), nullptr) << "a held page leaves the index too";
    EXPECT_EQ(cache.find({9, 2}), nullptr);
    EXPECT_NE(cache.find({9, 3}), nullptr);
    // Both ends of the range count, so the last page is 2^44. Walking the numbers one by one would
    // take about 17.6 trillion steps.
    cache.removePages(9, 1, std::uint64_t(1) << 44);
    EXPECT_EQ(cache.find({9, 3}), nullptr);
    EXPECT_NE(cache.find({5, 0}), nullptr) << "another file's pages stay";
    EXPECT_NE(cache.find({5, 1}), nullptr);
    // Pages 1 to 3 of file 9 are back. The two slots not used yet are not counted, and find() took
    // no reference, since page 3 was looked up earlier and still came free.
    EXPECT_EQ(cache.freeCount(), 3u);
    cache.releaseSlot(pages[0]);
    EXPECT_EQ(cache.freeCount(), 4u) << "the held page is freed by its last reader";
}

TEST(Utils, PageCacheFillsAPageOnceForManyReaders)
{
    PageCache cache(16 * 4096);
    CountingFiller filler;
    std::mutex gateMutex;
    std::condition_variable gateOpen;
    bool open = false;
    // Holds the filler inside fillPage() until the test opens the gate. The predicate also covers
    // a gate opened before the wait begins.
    filler.gate = [&] {
        std::unique_lock<std::mutex> lock(gateMutex);
        gateOpen.wait(lock, [&] { return open; });
    };
    std::vector<PageSlot*> first, second;
    std::thread a([&] { cache.getPages(&filler, 1, 3, 3, first); });
    std::thread b([&] { cache.getPages(&filler, 1, 3, 3, second); });
    // One reader must be filling and the other waiting for it. Opening the gate sooner could let
    // the second arrive after the fill, as a plain cache hit.
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return filler.fills.load() >= 1 && cache.waitForFill.load() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateOpen.notify_all();
    a.join();
    b.join();
    EXPECT_EQ(filler.fills.load(), 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[0]->useCount.load(), 2u);
}

TEST(Utils, PageCacheSize)
{
    // Bytes divided by the page size of 4096: 524288000 / 4096 = 128000 and 1048576 / 4096 = 256.
    EXPECT_EQ(PageCache(524288000).capacity(), 128000u);
    EXPECT_EQ(PageCache(1048576).capacity(), 256u);
}

TEST(Utils, ModelNames)
{
    const QStringList names{vey::modelname::QN32, vey::modelname::QN31,  vey::modelname::Solano,
                            vey::modelname::QS41, vey::modelname::VEYDJ, vey::modelname::QM23};
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("QN32,QN31,Solano,QS41,VEYDJ,QM23"));
}

} // namespace
