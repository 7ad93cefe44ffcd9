/*
 * Measures frames from two calls that must come in turn: beforeRendering() sets the frame start
 * and afterRendering() measures from it. Both fill lists that go to the thread pool in batches,
 * and running sums whose means go by a queued call to show() on the object's own thread.
 */
#include "gui/application/QuickWindowRenderInfo.h"

#include "core/util/LoggingCategories.h"
#include "core/util/TimingStatistics.h"

#include <QThreadPool>

namespace {

// A full batch is summed up away from the render thread, on a copy of its values.
void logBatch(std::vector<double>& batch, int selector, bool enabled)
{
    if (!enabled) {
        // Nobody reads them while the category is off: keep the list bounded.
        if (int(batch.size()) >= 2 * QuickWindowRenderInfo::BatchSize)
            batch.clear();
        return;
    }
    if (int(batch.size()) < QuickWindowRenderInfo::BatchSize)
        return;
    std::vector<double> values;
    // The swap leaves the member without storage, so it is reserved again for the next batch.
    values.swap(batch);
    batch.reserve(QuickWindowRenderInfo::BatchSize);
    // The task owns its values and holds no pointer to the object, so it may finish after the
    // object is gone.
    QThreadPool::globalInstance()->start([selector, values = std::move(values)]() mutable {
        logTimingStatistics(selector, std::move(values));
    });
}

} // namespace

QuickWindowRenderInfo::QuickWindowRenderInfo(QObject* parent) : QObject(parent), m_frameStart(Clock::now())
{
    m_frameToFrame.reserve(BatchSize);
    m_renderTimes.reserve(BatchSize);
}

double QuickWindowRenderInfo::sinceFrameStartMs(Clock::time_point now) const
{
    // 1500000 ns give 1.5 ms.
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_frameStart).count()) / 1e6;
}

void QuickWindowRenderInfo::beforeRendering()
{
    const Clock::time_point now = Clock::now();
    // Has to come before the frame start is overwritten. The first interval counts from
    // construction.
    const double sinceLast = sinceFrameStartMs(now);
    m_frameToFrame.push_back(sinceLast);
    m_recentFrameToFrame += sinceLast;
    m_frameStart = now;
    logBatch(m_frameToFrame, 0, lcChronoUiFrametoframetimes().isInfoEnabled());
}

void QuickWindowRenderInfo::afterRendering()
{
    const double render = sinceFrameStartMs(Clock::now());
    m_renderTimes.push_back(render);
    logBatch(m_renderTimes, 1, lcChronoUiFramerendertimes().isInfoEnabled());
    m_recentRender += render;
    if (++m_recentFrames < ShownEvery)
        return;
    const double frameToFrame = m_recentFrameToFrame / m_recentFrames;
    const double meanRender = m_recentRender / m_recentFrames;
    m_recentFrameToFrame = m_recentRender = 0.0;
    m_recentFrames = 0;
    // The skin reads them on the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, frameToFrame, meanRender] { show(frameToFrame, meanRender); }, Qt::QueuedConnection);
}

void QuickWindowRenderInfo::show(double frameToFrame, double render)
{
    m_shownFrameToFrame = frameToFrame;
    m_shownRender = render;
    emit timesChanged();
}
