#include "gui/tests/GuiTestSupport.h"

#include "gui/application/QuickWindowRenderInfo.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

TEST(RenderInfo, FullBatchesAreLoggedOnlyWhileTheirCategoryIsOn)
{
    qm25test::MessageCapture log;
    QuickWindowRenderInfo info;
    for (int frame = 0; frame < QuickWindowRenderInfo::BatchSize - 1; ++frame) {
        info.beforeRendering();
        info.afterRendering();
    }
    EXPECT_EQ(info.frameToFrameTimes().size(), size_t(QuickWindowRenderInfo::BatchSize - 1));
    info.beforeRendering();
    info.afterRendering();
    QThreadPool::globalInstance()->waitForDone();
    // Frame-to-frame times log at info level by default; render times only once switched on.
    EXPECT_TRUE(info.frameToFrameTimes().empty());
    EXPECT_EQ(log.count(QStringLiteral("Frame to frame time over 1000 frames")), 1);
    info.afterRendering();
    EXPECT_EQ(info.renderTimes().size(), size_t(QuickWindowRenderInfo::BatchSize + 1));
    EXPECT_EQ(log.count(QStringLiteral("Frame render time")), 0);
    for (double ms : info.renderTimes())
        ASSERT_GE(ms, 0.0);
}

// The skin's on-screen times: a mean over the latest frames, handed to the GUI thread.
TEST(RenderInfo, TheMeansOfTheLatestFramesReachTheGuiThreadInGroups)
{
    QuickWindowRenderInfo info;
    int changes = 0;
    QObject::connect(&info, &QuickWindowRenderInfo::timesChanged, [&changes] { ++changes; });
    for (int frame = 0; frame < QuickWindowRenderInfo::ShownEvery - 1; ++frame) {
        info.beforeRendering();
        info.afterRendering();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(info.frameToFrameMs(), 0.0);

    QThread::msleep(2);
    info.beforeRendering();
    info.afterRendering();
    EXPECT_EQ(changes, 0) << "handed over, not set from the render thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_GT(info.frameToFrameMs(), 0.0);
    EXPECT_GE(info.renderMs(), 0.0);
    EXPECT_LE(info.renderMs(), info.frameToFrameMs() * QuickWindowRenderInfo::ShownEvery);
}

} // namespace
