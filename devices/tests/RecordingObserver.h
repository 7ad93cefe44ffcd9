/*
 * Keeps the arguments of hot-plug notifications in order of arrival, so that a test can compare
 * them with what it expects.
 */
#pragma once

#include "devices/hotplug/veyDeviceHotPlugger.h"

#include <QStringList>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Records every call it gets; notifications may come from any thread.
struct RecordingObserver : veyDeviceHotPluggerObserver
{
    bool answer = true;
    std::function<void()> onAsked;
    std::vector<std::pair<int, QString>> changes;
    QStringList asked, unsupported, failed;
    mutable std::mutex mutex;

    void notifyDeviceChanged(NotificationType type, const QString& path) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        changes.emplace_back(type, path);
    }
    bool notifyDeviceEjectionRequested(const QString& path) override
    {
        asked << path;
        // Runs after the path is recorded and before answer is read, so the callback can look at
        // asked or still change the reply.
        if (onAsked)
            onAsked();
        return answer;
    }
    void notifyUnsupportedStorageDeviceDetected(const QString& name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        unsupported << name;
    }
    void notifyDeviceEjectionFailed(const QString& path) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failed << path;
    }
    // Takes the mutex, so a test can poll while notifications arrive on another thread.
    size_t changeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return changes.size();
    }
};
