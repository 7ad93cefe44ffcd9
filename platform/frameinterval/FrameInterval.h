#pragma once

// The scene graph's frame interval: a stand-in for the device's Qt Quick call of the same
// name, which stock Qt lacks. It records the interval in milliseconds (-1: no limit) for the
// render loop and tests to read; any thread.
void qsgSetFrameInterval(int milliseconds);
int qsgFrameInterval();

// Holds frame requests to the recorded interval: a request that comes sooner than the interval
// after the last admitted frame waits for the rest of it. Times in milliseconds on one clock.
class FrameLimiter
{
public:
    // 0 when the frame may be drawn now (it then counts as the last frame), else the time left
    // until it may.
    long long delayFor(long long nowMs)
    {
        const int interval = qsgFrameInterval();
        if (interval > 0 && m_hasFrame && nowMs - m_lastFrameMs < interval && nowMs >= m_lastFrameMs)
            return interval - (nowMs - m_lastFrameMs);
        m_hasFrame = true;
        m_lastFrameMs = nowMs;
        return 0;
    }

private:
    bool m_hasFrame = false;
    long long m_lastFrameMs = 0;
};
