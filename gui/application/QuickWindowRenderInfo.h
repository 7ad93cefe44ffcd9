#pragma once

#include <QObject>

#include <chrono>
#include <vector>

// Frame timings of the window (option "renderInfo"): the time between frames and the time a
// frame takes to render, collected on the render thread and logged in batches.
class QuickWindowRenderInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int BatchSize = 1000;

    explicit QuickWindowRenderInfo(QObject* parent = nullptr);

    const std::vector<double>& frameToFrameTimes() const { return m_frameToFrame; }
    const std::vector<double>& renderTimes() const { return m_renderTimes; }

    Q_INVOKABLE void beforeRendering();
    Q_INVOKABLE void afterRendering();

private:
    using Clock = std::chrono::steady_clock;
    double sinceFrameStartMs(Clock::time_point now) const;

    std::vector<double> m_frameToFrame;
    std::vector<double> m_renderTimes;
    Clock::time_point m_frameStart;
};
