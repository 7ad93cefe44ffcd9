/*
 * Checks the order that lets QFileInfo serve as a map key. Spellings of one file have to compare
 * as equal, and a missing file goes by its absolute path. The last test pins how a streaming path
 * is shortened to its cache key.
 */
#include "library/trackdata/FileInfoPathLess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// An ordered container takes two keys as the same when neither is less than the other.
bool sameKey(const QString& a, const QString& b)
{
    const FileInfoPathLess less;
    const QFileInfo x(a), y(b);
    return !less(x, y) && !less(y, x);
}

TEST(FileInfoPathLess, SpellingsOfOneFileShareAKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("a.flac");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.flac")));

    EXPECT_TRUE(sameKey(dir.path() + "/./a.flac", file));
    EXPECT_TRUE(sameKey(dir.filePath("link.flac"), file));
    EXPECT_FALSE(sameKey(dir.filePath("b.flac"), file));
    // Missing files fall back to their absolute path, "." segments and relative spellings included.
    EXPECT_TRUE(sameKey(dir.path() + "/./missing.flac", dir.filePath("missing.flac")));
    EXPECT_TRUE(sameKey("missing.flac", QDir::current().absoluteFilePath("missing.flac")));

    std::map<QFileInfo, int, FileInfoPathLess> cache;
    cache[QFileInfo(file)] = 1;
    EXPECT_EQ(cache.count(QFileInfo(dir.path() + "/./a.flac")), 1u);
}

TEST(FileInfoPathLess, StreamingKeyIsTheTextBeforeTheFirstDot)
{
    EXPECT_EQ(streamingCacheKey("/stream/track42.m4a").absoluteFilePath(), "/stream/track42");
    // The cut is made at the first dot of the whole path, even when a folder's name holds it.
    EXPECT_EQ(streamingCacheKey("/stream/v1.2/track.m4a").absoluteFilePath(), "/stream/v1");
    EXPECT_EQ(streamingCacheKey("/stream/track").absoluteFilePath(), "/stream/track");
}

} // namespace
