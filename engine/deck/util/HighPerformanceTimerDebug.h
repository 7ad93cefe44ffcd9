#pragma once

#include <QString>

// Scoped timer of a named section on the raw monotonic clock; logs the section's time at debug
// level when it goes. An unnamed timer logs nothing.
class HighPerformanceTimerDebug
{
public:
    explicit HighPerformanceTimerDebug(const QString& name = QString());
    ~HighPerformanceTimerDebug();
    HighPerformanceTimerDebug(const HighPerformanceTimerDebug&) = delete;
    HighPerformanceTimerDebug& operator=(const HighPerformanceTimerDebug&) = delete;

    bool enabled() const { return m_enabled; }

    // Seconds of the raw monotonic clock, the nanoseconds rounded down to a multiple of 65536.
    static double now();

private:
    double m_start;
    double m_lap;
    bool m_enabled;
    QString m_name;
};
