/*
 * Measures from construction to destruction and prints the difference in seconds.
 */
#include "engine/deck/util/HighPerformanceTimerDebug.h"

#include <QDebug>

#include <time.h>

double HighPerformanceTimerDebug::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    // Clears the low 16 bits: 100000 ns count as 65536.
    return double(ts.tv_sec) + double(ts.tv_nsec & ~0xffffL) * 1e-9;
}

// m_lap copies m_start, so m_start must stay declared before it.
HighPerformanceTimerDebug::HighPerformanceTimerDebug(const QString& name)
    : m_start(now()), m_lap(m_start), m_enabled(!name.isEmpty()), m_name(name)
{
}

HighPerformanceTimerDebug::~HighPerformanceTimerDebug()
{
    if (m_enabled)
        qDebug() << "HighPerformanceTimerDebug()" << m_name << (now() - m_start);
}
