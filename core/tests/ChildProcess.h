#pragma once

#include "core/tests/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// Runs this test binary again with only the current test selected and extra
// environment; the test sees the variables and plays the child's part. Returns the
// child's exit code, or -1 when it crashed or did not end within the deadline, which only
// ends a hung child: it leaves room for a busy machine and a sanitizer's exit checks.
inline int
runCurrentTestAsChild(const QProcessEnvironment& extra,
                      std::chrono::milliseconds deadline = qm25test::stageDeadline(std::chrono::seconds(60)))
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    if (!child.waitForFinished(int(deadline.count()))) {
        ADD_FAILURE() << "the child run did not end within " << deadline.count() << " ms";
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}
