#pragma once

#include "library/jobs/Job.h"
#include "core/refcount/Refcounted.h"

#include <QString>

#include <atomic>
#include <chrono>

class LibrarianController;

// Switches the library to another storage device without pulling the old drive away from work
// still running on it: waits for the worker pools, then (stopping what it can) until no job
// uses the old drive, and only then points the library at the new device. An empty new path
// means the internal storage.
class ChangeCurrentDeviceJob : public Job
{
public:
    ChangeCurrentDeviceJob(const QString& oldPath, const QString& newPath,
                           const vey::refptr<LibrarianController>& librarianController);
    ~ChangeCurrentDeviceJob() override;

    const QString& oldPath() const { return m_oldPath; }
    const QString& newPath() const { return m_newPath; }
    // Whether the library was pointed at the new device.
    bool hasSwitched() const { return m_switched.load(); }
    // The pause while the old drive is still used; tests shorten it.
    void setBusyWait(std::chrono::milliseconds wait) { m_busyWait = wait; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void switchDevice(LibrarianController& controller, const ThreadWeaver::JobPointer& self);

    const QString m_oldPath;
    const QString m_newPath;
    vey::WeakRef<LibrarianController> m_librarianController;
    std::chrono::milliseconds m_busyWait{1000};
    std::atomic<bool> m_switched{false};
};
