#include "gui/tests/GuiTestSupport.h"

#include "gui/application/QuickWindowRenderInfo.h"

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

} // namespace
