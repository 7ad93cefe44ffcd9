/*
 * Checks that a second process is refused while a first one holds the instance, that a holder
 * which died without clean-up does not block its successor, and how the keys are made. The two
 * process tests run themselves again as a child, which reads its role and key from the environment
 * and answers through its exit code. playChildPart therefore has to come first in such a test:
 * otherwise the child would play the parent's part and start children of its own.
 */
#include "core/util/SingleInstanceGuard.h"

#include "core/tests/ChildProcess.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The child's parts: "probe" reports whether it could run (exit 0) or was refused
// (exit 1); "crash" takes the instance and dies without giving it up.
void playChildPart()
{
    const QString role = qEnvironmentVariable("QM25_TEST_GUARD_ROLE");
    // In the parent the role is unset, so the call returns and the test body goes on. In a child
    // both ways out below end the process.
    if (role.isEmpty())
        return;
    // Declared outside the block so that the answer outlives the guard.
    bool ran = false;
    {
        SingleInstanceGuard guard(qEnvironmentVariable("QM25_TEST_GUARD_KEY"));
        ran = guard.tryToRun();
        // _Exit runs no destructors, so leaving from inside the block skips the guard's clean-up,
        // as a crash would.
        if (role == QLatin1String("crash"))
            std::_Exit(ran ? 0 : 1);
    }
    // The guard is destroyed by now, so a probe gives back what it took before it exits.
    std::_Exit(ran ? 0 : 1);
}

QProcessEnvironment childEnv(const QString& role, const QString& key)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QM25_TEST_GUARD_ROLE"), role);
    env.insert(QStringLiteral("QM25_TEST_GUARD_KEY"), key);
    return env;
}

QString uniqueKey()
{
    // A fresh UUID for each call keeps test runs, parallel ones too, from meeting under one key.
    return QStringLiteral("qm25-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(SingleInstanceGuard, SecondProcessIsRefused)
{
    playChildPart();
    const QString key = uniqueKey();
    {
        SingleInstanceGuard running(key);
        ASSERT_TRUE(running.tryToRun());
        EXPECT_FALSE(running.isAnotherRunning()) << "the holder is not 'another'";
        EXPECT_EQ(runCurrentTestAsChild(childEnv(QStringLiteral("probe"), key)), 1);
    }
    // The holder was destroyed at the end of the block, so the same probe that got 1 above now
    // gets 0.
    EXPECT_EQ(runCurrentTestAsChild(childEnv(QStringLiteral("probe"), key)), 0) << "free again after detach";
}

TEST(SingleInstanceGuard, StaleSegmentOfCrashedInstanceIsCleared)
{
    playChildPart();
    const QString key = uniqueKey();
    // Exit code 0 says that the child really held the instance when it died; without that the
    // checks below would prove nothing.
    ASSERT_EQ(runCurrentTestAsChild(childEnv(QStringLiteral("crash"), key)), 0);
    {
        SingleInstanceGuard next(key);
        EXPECT_FALSE(next.isAnotherRunning());
        EXPECT_TRUE(next.tryToRun());
    }
    // The crashed child made the semaphores; taking them over in Create mode removes them.
    for (const char* salt : {"_memLockKey", "_sharedmemKey"})
        QSystemSemaphore(veyUtils::generateKeyHash(key, QString::fromLatin1(salt)), 1,
                         QSystemSemaphore::Create);
}

TEST(SingleInstanceGuard, KeysFollowTheSaltedHash)
{
    // The digest covers key and salt as one text: SHA-1 of "abc".
    EXPECT_EQ(veyUtils::generateKeyHash(QStringLiteral("ab"), QStringLiteral("c")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(veyUtils::singleInstanceKey(QStringLiteral("abc"), QString()),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));

    const QByteArray saved = qgetenv("QM25_SYSROOT");
    // qgetenv gives an empty array for an unset variable as well as for an empty one, so whether
    // it was set is kept apart for the restore below.
    const bool had = qEnvironmentVariableIsSet("QM25_SYSROOT");
    qunsetenv("QM25_SYSROOT");
    EXPECT_EQ(veyUtils::applicationInstanceKey(), QStringLiteral("VEY.Tessel"));
    qputenv("QM25_SYSROOT", "/tmp/qm25-run");
    const QString desktopKey = veyUtils::applicationInstanceKey();
    EXPECT_TRUE(desktopKey.startsWith(QStringLiteral("VEY.Tessel.")));
    qputenv("QM25_SYSROOT", "/tmp/qm25-other");
    // The suffix depends on the root, so instances under two different roots do not share a key.
    EXPECT_NE(veyUtils::applicationInstanceKey(), desktopKey);
    if (had)
        qputenv("QM25_SYSROOT", saved);
    else
        qunsetenv("QM25_SYSROOT");
}

} // namespace
