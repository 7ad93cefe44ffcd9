/*
 * Checks how the view is placed, switches full screen and keeps its image providers. The placement
 * is a static calculation on two rectangles, while the rest runs on a real view.
 */
#include "gui/application/TesselQuickView.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(QuickView, CentresInTheAvailableAreaAndNeverPastItsEdges)
{
    struct Case
    {
        QRect available;
        QRect window;
        QPoint expected;
    };
    // In the first row x is (1280 - 800) / 2 = 240 and y is (800 - 480) / 2 = 160. In the last,
    // (640 - 800) / 2 is negative, so the area's own corner is taken.
    const Case cases[] = {
        {QRect(0, 0, 1280, 800), QRect(0, 0, 800, 480), QPoint(240, 160)},
        // The vertical position takes half of the area's top offset again.
        {QRect(0, 40, 1280, 800), QRect(0, 0, 800, 480), QPoint(240, 220)},
        // A window larger than the area sits at its left and top edges.
        {QRect(10, 20, 640, 480), QRect(0, 0, 800, 600), QPoint(10, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesselQuickView::centredPosition(c.available, c.window), c.expected) << c.available.top();
}

TEST(QuickView, FullScreenTogglesOnceAndReturnsToTheFormerState)
{
    TesselQuickView view;
    QSignalSpy changes(&view, &TesselQuickView::isFullScreenChanged);
    view.toggleFullScreenMode(true);
    // Entering twice must not store full screen as the former state, or leaving would return to
    // it.
    view.toggleFullScreenMode(true);
    EXPECT_TRUE(view.isFullScreen());
    view.toggleFullScreenMode(false);
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_EQ(view.windowStates(), Qt::WindowNoState);
    EXPECT_GE(changes.count(), 2);
    view.setFixedSize(QSize());
    EXPECT_EQ(view.minimumSize(), QSize(0, 0));
    EXPECT_EQ(view.maximumSize(), QSize(0, 0));
}

TEST(QuickView, AProviderNameKeepsItsFirstProvider)
{
    TesselQuickView view;
    // Made-up addresses are enough because they are just stored and compared; calling or deleting
    // either one would crash.
    auto* first = reinterpret_cast<QQmlImageProviderBase*>(0x10);
    auto* second = reinterpret_cast<QQmlImageProviderBase*>(0x20);
    view.addImageProvider(QStringLiteral("icon"), first);
    view.addImageProvider(QStringLiteral("icon"), second);
    EXPECT_EQ(view.imageProviders().value(QStringLiteral("icon")), first);
}

} // namespace
