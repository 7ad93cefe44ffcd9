/*
 * Calls the two rendering hooks of QuickWindowRenderInfo directly, without a window, and checks
 * what comes out of them. Log lines with statistics are captured and counted per category once a
 * batch is full, after the global thread pool has gone idle. Mean times for display are checked
 * through the timesChanged signal, which needs the event loop of the test's thread to run. Both
 * tests count frames against the class's own constants, so they hold if those sizes change.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/QuickWindowRenderInfo.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

TEST(RenderInfo, FullBatchesAreLoggedOnlyWhileTheirCategoryIsOn)
{
    const QRegularExpression line(QStringLiteral(
        "^vey\\.tessel\\.chrono\\.ui\\.(frametoframetimes|framerendertimes): \\d\\d:\\d\\d:\\d\\d "
        "minimum: \\d+\\.\\d\\d \\| 5% percentile: \\d+\\.\\d\\d \\| average: \\d+\\.\\d\\d \\| median: "
        "\\d+\\.\\d\\d \\| average/median: \\d+\\.\\d\\d \\| 95% percentile: \\d+\\.\\d\\d \\| maximum: "
        "\\d+\\.\\d\\d$"));
    const auto lines = [&line](const qm25test::MessageCapture& log, const char* category) {
        int n = 0;
        for (const std::string& text : log.messages()) {
            const QRegularExpressionMatch match = line.match(QString::fromStdString(text));
            // The category name is the regular expression's first capture, so a line counts only
            // if its whole text fits the pattern and it belongs to the category asked for.
            n += match.hasMatch() && match.captured(1) == QLatin1String(category) ? 1 : 0;
        }
        return n;
    };
    const auto frames = [](QuickWindowRenderInfo& info, int count) {
        for (int frame = 0; frame < count; ++frame) {
            info.beforeRendering();
            info.afterRendering();
        }
        // Work handed to the pool must end before the log is counted, or a line could arrive after
        // the check.
        QThreadPool::globalInstance()->waitForDone();
    };
    {
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
        QuickWindowRenderInfo info;
        // One frame short of a batch already gives BatchSize - 1 entries, so the very first frame
        // is counted too.
        frames(info, QuickWindowRenderInfo::BatchSize - 1);
        EXPECT_EQ(info.frameToFrameTimes().size(), size_t(QuickWindowRenderInfo::BatchSize - 1));
        EXPECT_EQ(lines(log, "frametoframetimes"), 0);
        frames(info, 1);
        // Frame-to-frame times log at info level by default; render times only once switched on.
        EXPECT_TRUE(info.frameToFrameTimes().empty());
        EXPECT_EQ(lines(log, "frametoframetimes"), 1) << ::testing::PrintToString(log.messages());
        // Render times are not emptied while their category is off: BatchSize - 1, then 1, then 1
        // frames leave BatchSize + 1 entries.
        frames(info, 1);
        EXPECT_EQ(info.renderTimes().size(), size_t(QuickWindowRenderInfo::BatchSize + 1));
        EXPECT_EQ(lines(log, "framerendertimes"), 0);
        for (double ms : info.renderTimes())
            ASSERT_GE(ms, 0.0);
    }
    {
        // The rules turn both defaults round, so the same number of frames must now log the other
        // category only.
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory,
                                     QStringLiteral("vey.tessel.chrono.ui.framerendertimes.info=true\n"
                                                    "vey.tessel.chrono.ui.frametoframetimes.info=false"));
        QuickWindowRenderInfo info;
        frames(info, QuickWindowRenderInfo::BatchSize);
        EXPECT_EQ(lines(log, "framerendertimes"), 1) << ::testing::PrintToString(log.messages());
        EXPECT_EQ(lines(log, "frametoframetimes"), 0);
    }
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

    // The pause makes at least one interval clearly longer than zero, which the check on the mean
    // below relies on.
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
