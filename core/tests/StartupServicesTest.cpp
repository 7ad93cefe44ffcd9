/*
 * Checks the small services: reading and comparing version texts, the pool that runs one task at a
 * time, loading key and value lines into the state map, and reading the serial number from a
 * tool's output. The file tests write a text into a temporary directory and load it into a fresh
 * map. The serial number tests put a script ahead of the real tool on PATH, so the query runs
 * unchanged against known output.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/KeyValueTextFile.h"
#include "core/statetree/StateValue.h"
#include "core/thread/HandOver.h"
#include "core/util/SerialNumber.h"
#include "core/util/SerialThreadPool.h"
#include "core/util/VersionStrings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(StartupServices, DottedVersions)
{
    for (const char* yes : {"1", "1.2.3", "10.0", "0.0.0.1"})
        EXPECT_TRUE(isDottedVersion(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "1.", ".1", "1..2", "v1.2", "1.2a", " 1.2", "1,2"})
        EXPECT_FALSE(isDottedVersion(QString::fromLatin1(no))) << no;
}

TEST(StartupServices, VersionsCompareByParts)
{
    // The result is 1 when the second version is the newer one, -1 when the first is, and 0 when
    // they are equal. Parts compare as numbers, so "1.10" is newer than "1.9". A missing or
    // unreadable part counts as 0, which makes "1.0" equal to "1" and "1.x" equal to "1.0".
    const struct
    {
        const char* a;
        const char* b;
        int result;
    } rows[] = {
        {"1.2", "1.3", 1},   {"2.0", "1.99", -1}, {"1.0", "1", 0},
        {"1.10", "1.9", -1}, {"1.x", "1.0", 0},   {"", "0", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(compareVersionStrings(r.a, r.b), r.result) << r.a << " vs " << r.b;
    EXPECT_EQ(splitVersion("1..3"), (std::vector<int>{1, 0, 3}));
}

TEST(StartupServices, SerialPoolRunsOneTaskAtATimeAndStaysSingle)
{
    QThreadPool* pool = serialThreadPool();
    // The raised limit must not last: asking for the pool again has to give the same object, set
    // back to one thread.
    pool->setMaxThreadCount(4);
    ASSERT_EQ(serialThreadPool(), pool);
    EXPECT_EQ(pool->maxThreadCount(), 1);

    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) {
        vey::startInPool(pool, [&] {
            // fetch_add returns the count before the addition, so anything but 0 means that
            // another task was inside at that moment.
            if (running.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            // Keeps each task inside long enough for a second one, if it were let in, to be
            // noticed.
            QThread::msleep(2);
            running.fetch_sub(1);
            done.fetch_add(1);
        });
    }
    ASSERT_TRUE(pool->waitForDone(10000));
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(overlaps.load(), 0);
}

class KeyValueFile : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString name = dir.filePath(QStringLiteral("Configuration.txt"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // The file is closed as the function returns, so the loader finds the whole text on disk.
        return name;
    }
    QString text(const char* path) { return stringPropertyText(map.get(), QByteArray(path)); }

    QTemporaryDir dir;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
};

TEST_F(KeyValueFile, ReadsKeysValuesAndComments)
{
    // A property of another kind becomes a String property holding the text.
    map->findProperty("/Configuration/Kind")->set(StateValue::makeEmptyChildList(), false);
    // The first run of blanks or tabs parts key from value; blanks inside the value stay, those at
    // its end go. A '#' in the first column drops the line, but after a leading blank it is part
    // of the key, as "#Spaced" shows. A key alone gives an empty String property.
    const QString file = write("Name   Model\n"
                               "OnlyKey\n"
                               "#Commented yes\n"
                               " #Spaced rest of line\n"
                               "Long\tvalue with  blanks  \n"
                               "Kind text\n"
                               "\n"
                               "   \n");
    ASSERT_TRUE(loadKeyValueTextFile(file, map.get(), QStringLiteral("/Configuration/")));

    EXPECT_EQ(text("/Configuration/Name"), QStringLiteral("Model"));
    EXPECT_TRUE(map->hasProperty(QByteArray("/Configuration/OnlyKey")));
    EXPECT_EQ(map->findProperty("/Configuration/OnlyKey")->type(), StateTag::String);
    EXPECT_EQ(text("/Configuration/OnlyKey"), QString());
    EXPECT_FALSE(map->hasProperty(QByteArray("/Configuration/#Commented")));
    EXPECT_EQ(text("/Configuration/#Spaced"), QStringLiteral("rest of line"));
    EXPECT_EQ(text("/Configuration/Long"), QStringLiteral("value with  blanks"));
    EXPECT_EQ(map->findProperty("/Configuration/Kind")->type(), StateTag::String);
    EXPECT_EQ(text("/Configuration/Kind"), QStringLiteral("text"));
}

TEST_F(KeyValueFile, PrefixIsJoinedWithoutSeparatorAndMissingFileFails)
{
    // The key in the file is already a whole path, so the prefix is empty. A prefix that is given
    // needs its own closing slash, as in the test above.
    ASSERT_TRUE(loadStateTextFile(write("/Configuration/Player true\n"), map.get(), QString()));
    EXPECT_EQ(text("/Configuration/Player"), QStringLiteral("true"));
    EXPECT_FALSE(loadKeyValueTextFile(dir.filePath(QStringLiteral("missing.txt")), map.get(), QString()));
}

// Puts a fake "fw_printenv" first on PATH for the shell the query starts.
class SerialNumberQuery : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("PATH", dir.path().toLocal8Bit() + ':' + savedPath); }
    void TearDown() override { qputenv("PATH", savedPath); }
    void fakeTool(const QByteArray& output)
    {
        QFile tool(dir.filePath(QStringLiteral("fw_printenv")));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The output becomes the format text of the shell's printf, inside single quotes: "\\n" in
        // the cases below reaches it as backslash and n and comes out as a line end. A quote or a
        // percent sign in the output would need escaping.
        tool.write("#!/bin/sh\nprintf '" + output + "'\n");
        // Linux refuses to execute a file that is still open for writing, so it is closed before
        // the query runs.
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir;
    // Read when the fixture is built, before SetUp changes PATH.
    const QByteArray savedPath = qgetenv("PATH");
};

TEST_F(SerialNumberQuery, TakesTheTextAfterTheLastEquals)
{
    // The line end is cut off but a carriage return before it stays. With "serial#=a=XY9" the text
    // after the last equals sign is "XY9", not "a=XY9"; without an equals sign the result is
    // empty.
    const struct
    {
        QByteArray output;
        QString serial;
    } cases[] = {
        {"serial#=AB123\\n", QStringLiteral("AB123")},
        {"no equals sign\\n", QString()},
        {"serial#=a=XY9\\n", QStringLiteral("XY9")},
        {"serial#=CR\\r\\n", QStringLiteral("CR\r")},
    };
    for (const auto& c : cases) {
        fakeTool(c.output);
        EXPECT_EQ(readSerialNumber(), c.serial) << c.output.constData();
    }
}

} // namespace
