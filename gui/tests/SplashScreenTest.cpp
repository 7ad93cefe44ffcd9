/*
 * Drives a TesselSplashScreen directly and checks what can be seen from outside: its property
 * signals, a log line, the QML item it hosts and its visibility. Progress links the first two
 * tests, as the value set there decides both what is announced and whether mouse presses get
 * through to the QML. The last test sends the window events for blocking and unblocking by hand,
 * so it needs no real dialog.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/splash/TesselSplashScreen.h"

#include <QFile>
#include <QMouseEvent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SplashScreen, ProgressIsClampedAnnouncedOnceAndLogged)
{
    TesselSplashScreen splash;
    QSignalSpy progress(&splash, &TesselSplashScreen::progressChanged);
    QSignalSpy message(&splash, &TesselSplashScreen::statusMsgChanged);
    // 1.5 is stored as 1.0, so the following 1.0 is no change and the signal count stays at 1.
    splash.setProgress(1.5f);
    EXPECT_EQ(splash.progress(), 1.0f);
    splash.setProgress(1.0f);
    EXPECT_EQ(progress.count(), 1) << "the same value is not announced again";
    splash.setProgress(-0.2f);
    EXPECT_EQ(splash.progress(), 0.0f);

    // Created after the earlier calls, so the line it finds comes from the call below. Progress
    // stands at 0.0 here, and 1.0 is logged as 100 %.
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, QStringLiteral("vey.tessel.info=true"));
    splash.setProgress(QStringLiteral("Complete"), 1.0f);
    EXPECT_TRUE(log.contains(QStringLiteral("Progress: 100 % : Complete")));
    EXPECT_EQ(splash.property("statusMsg").toString(), QStringLiteral("Complete"));
    EXPECT_EQ(message.count(), 1);
}

TEST(SplashScreen, PressesReachTheQmlOnlyOnceTheStartUpIsComplete)
{
    QTemporaryDir folder;
    QFile qml(folder.filePath(QStringLiteral("Splash.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQuick 2.12\n"
              "Item { width: 100; height: 100; property int presses: 0\n"
              "  MouseArea { anchors.fill: parent; onPressed: parent.presses++ } }\n");
    qml.close();
    TesselSplashScreen splash;
    splash.setSource(QUrl::fromLocalFile(qml.fileName()));
    // A local file is loaded before setSource returns. Any other status would leave rootObject()
    // null for the checks below.
    ASSERT_EQ(splash.status(), QQuickView::Ready);
    splash.resize(100, 100);
    splash.show();

    // The release follows the press so that the next call starts with no button held. Point (50,
    // 50) is the middle of the 100 by 100 item.
    const auto press = [&splash] {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&splash, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&splash, &up);
    };
    // 0.99 is just short of complete, so the counter must stay at 0. The same click at 1.0 takes
    // it to 1, which shows that the position and the window were right all along.
    splash.setProgress(0.99f);
    press();
    EXPECT_EQ(splash.rootObject()->property("presses").toInt(), 0);
    splash.setProgress(1.0f);
    press();
    EXPECT_EQ(splash.rootObject()->property("presses").toInt(), 1);
}

TEST(SplashScreen, AModalDialogIsNotCoveredBySplash)
{
    TesselSplashScreen splash;
    splash.show();
    QEvent blocked(QEvent::WindowBlocked);
    QCoreApplication::sendEvent(&splash, &blocked);
    EXPECT_FALSE(splash.isVisible());
    QEvent unblocked(QEvent::WindowUnblocked);
    QCoreApplication::sendEvent(&splash, &unblocked);
    EXPECT_TRUE(splash.isVisible());
}

} // namespace
