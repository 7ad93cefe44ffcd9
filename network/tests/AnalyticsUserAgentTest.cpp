/*
 * Checks the text analyticsUserAgent() builds from the application name and three version
 * properties, which are set on the shared QCoreApplication and put back at the end.
 */
#include "network/controllers/AnalyticsUserAgent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariant>

#include <utility>

TEST(AnalyticsUserAgent, NamesTheProgramItsVersionAndThePlatformWithAGapForAMissingNumber)
{
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_TRUE(app);
    const QString name = QCoreApplication::applicationName();
    const QVariant kept[] = {app->property("VersionMajor"), app->property("VersionMinor"),
                             app->property("VersionSub")};
    QCoreApplication::setApplicationName(QStringLiteral("Player"));
    app->setProperty("VersionMajor", 1);
    // A string here and ints around it: both kinds print the same way.
    app->setProperty("VersionMinor", QStringLiteral("2"));
    app->setProperty("VersionSub", 3);
    EXPECT_EQ(analyticsUserAgent(), QStringLiteral("Player/1.2.3/ (Linux; U; Linux arm32)"));
    // An invalid QVariant removes a dynamic property; its dots stay, giving "1..3".
    app->setProperty("VersionMinor", QVariant());
    EXPECT_EQ(analyticsUserAgent(), QStringLiteral("Player/1..3/ (Linux; U; Linux arm32)"));

    QCoreApplication::setApplicationName(name);
    const char* names[] = {"VersionMajor", "VersionMinor", "VersionSub"};
    for (int i = 0; i < 3; ++i)
        app->setProperty(names[i], kept[i]);
}
