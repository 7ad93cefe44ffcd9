#pragma once

#include <QObject>

#include <chrono>
#include <vector>

// Frame timings of the window (option "renderInfo"): the time between frames and the time a
// frame takes to render, collected on the render thread and logged in batches. The means of
// the latest frames are also offered to the skin, which shows them on screen.
class QuickWindowRenderInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double frameToFrameMs READ frameToFrameMs NOTIFY timesChanged)
    Q_PROPERTY(double renderMs READ renderMs NOTIFY timesChanged)
public:
    static constexpr int BatchSize = 1000;
    // Frames per mean shown: about half a second at 60 frames a second.
    static constexpr int ShownEvery = 30;

    explicit QuickWindowRenderInfo(QObject* parent = nullptr);

    const std::vector<double>& frameToFrameTimes() const { return m_frameToFrame; }
    const std::vector<double>& renderTimes() const { return m_renderTimes; }

    Q_INVOKABLE void beforeRendering();
    Q_INVOKABLE void afterRendering();

    // Means of the latest frames shown, in milliseconds; 0 before the first are in.
    double frameToFrameMs() const { return m_shownFrameToFrame; }
    double renderMs() const { return m_shownRender; }

signals:
    void timesChanged();

private:
    void show(double frameToFrame, double render);

    using Clock = std::chrono::steady_clock;
    double sinceFrameStartMs(Clock::time_point now) const;

    std::vector<double> m_frameToFrame;
    std::vector<double> m_renderTimes;
    Clock::time_point m_frameStart;
    // Render thread only.
    double m_recentFrameToFrame = 0.0;
    double m_recentRender = 0.0;
    int m_recentFrames = 0;
    // GUI thread only.
    double m_shownFrameToFrame = 0.0;
    double m_shownRender = 0.0;
};
