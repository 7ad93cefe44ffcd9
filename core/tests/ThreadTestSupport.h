#pragma once

// Helpers for the collector tests: a wait on a condition with a deadline and a
// steady-clock stamp.

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <thread>

namespace qm25test {

// Polls the condition until it holds or the deadline passes; on the main thread
// posted events (deleteLater) are delivered meanwhile.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        if (QCoreApplication::instance() &&
            QCoreApplication::instance()->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace qm25test
