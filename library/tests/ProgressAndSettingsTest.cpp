/*
 * Checks that progress is clamped to the range 0 to 1 and logged as a percentage, and that the
 * network settings follow properties of the application object. Both tests change state shared by
 * the whole process, the logging rules and those properties, and clear it at the end.
 */
#include "core/tests/TestSupport.h"

#include "library/progress/ProgressManager.h"
#include "library/settings/NetworkEnableSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

TEST(ProgressManager, ClampsKeepsAndLogsEachStep)
{
    // Turned on explicitly, so that the log checks below do not depend on the category's default
    // level.
    QLoggingCategory::setFilterRules(QStringLiteral("vey.tessel.info=true"));
    qm25test::MessageCapture log;
    ProgressManager progress;
    progress.setProgressAndMessage(1.5f, QStringLiteral("Complete"));
    EXPECT_EQ(progress.progress(), 1.0f);
    EXPECT_EQ(progress.message(), QStringLiteral("Complete"));
    progress.setProgressAndMessage(-0.2f, QStringLiteral("Creating Client"));
    EXPECT_EQ(progress.progress(), 0.0f);
    progress.setProgressAndMessage(0.4f, QStringLiteral("Creating Client"));
    EXPECT_TRUE(log.contains(QStringLiteral("Progress: 100 % : Complete")));
    EXPECT_TRUE(log.contains(QStringLiteral("Progress: 40 % : Creating Client")));
    QLoggingCategory::setFilterRules(QString());
}

TEST(NetworkEnableSettings, FollowTheApplicationDefaults)
{
    QCoreApplication* app = QCoreApplication::instance();
    const struct
    {
        // File transfer needs the network too: with network false and fileTransfer true, both come
        // out off.
        bool network, fileTransfer, networkOn, fileTransferOn;
    } cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, false},
    };
    for (const auto& c : cases) {
        app->setProperty("EnableNetworkDefault", c.network);
        app->setProperty("EnableFiletransferDefault", c.fileTransfer);
        EXPECT_EQ(applyNetworkEnableSetting(), c.networkOn);
        EXPECT_EQ(applyFileTransferEnableSetting(), c.fileTransferOn);
    }
    // Setting an invalid QVariant removes a dynamic property.
    app->setProperty("EnableNetworkDefault", QVariant());
    app->setProperty("EnableFiletransferDefault", QVariant());
}

} // namespace
