#pragma once

#include <QThread>

#include <chrono>

// Polls a condition until it holds or the deadline passes; true when it held.
template <class Predicate>
bool waitFor(Predicate predicate, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(1);
    }
    return true;
}
