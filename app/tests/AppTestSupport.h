#pragma once

#include "core/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace apptest {

// Puts the device tree of the test under a temporary folder.
class SysRoot
{
public:
    SysRoot()
    {
        QDir(dir.path()).mkpath(QStringLiteral("media/kb90-internal"));
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
    }
    ~SysRoot() { qunsetenv("QM25_SYSROOT"); }
    QString path() const { return dir.path(); }
    QString stateFolder() const
    {
        return dir.filePath(QStringLiteral("media/kb90-internal/AppDataUser/Halcyon/QM25/State"));
    }

private:
    QTemporaryDir dir;
};

// Runs this test binary again with only the current test, extra program options and
// "QM25_APP_TEST_CHILD" set; the child plays its part and ends with its status. The wait is for
// the child's end, its exit checks included (a sanitizer's leak check takes seconds of its own
// on a busy machine); the deadline only ends a hung child.
inline int runCurrentTestWithOptions(
    const QStringList& options,
    std::chrono::milliseconds deadline = qm25test::stageDeadline(std::chrono::seconds(60)))
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM25_APP_TEST_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--gtest_filter=%1.%2")
                        .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))} +
            options);
    if (!child.waitForFinished(int(deadline.count()))) {
        ADD_FAILURE() << "the child run did not end within " << deadline.count() << " ms";
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

inline bool isChild()
{
    return qEnvironmentVariableIsSet("QM25_APP_TEST_CHILD");
}

} // namespace apptest
