#pragma once

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/jobs/Job.h"
#include "core/refcount/Refcounted.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class LibrarianController;
class StateMap;

// Sees the hot-plugger report the drive gone (any of the removal kinds).
class DeviceRemovalDetector : public veyDeviceHotPluggerObserver
{
public:
    explicit DeviceRemovalDetector(const QString& path) : m_path(path) {}

    void notifyDeviceChanged(NotificationType type, const QString& path) override;
    bool notifyDeviceEjectionRequested(const QString&) override { return true; }

    bool removed() const { return m_removed.load(); }

private:
    const QString m_path;
    std::atomic<bool> m_removed{false};
};

// Takes a drive out of the player: waits until nothing uses it (or clears its users when the
// user forces the ejection), makes the library let go of it, then unmounts it through the
// hot-plugger with bounded retries. Every stage shows in the devices controller's ejection
// properties, which the job puts back when it ends.
class EjectDriveJob : public Job
{
public:
    // The waits of the run; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds blockedPoll{100};
        std::chrono::milliseconds releasePause{1000};
        std::chrono::milliseconds releaseRetry{1000};
        int releaseAttempts = 10;
        std::chrono::milliseconds unmountRetry{1000};
        int unmountAttempts = 30;
        // An unmount whose outcome is never reported counts as failed after this.
        std::chrono::milliseconds unmountOutcome{5000};
        std::chrono::milliseconds failedPoll{100};
    };

    EjectDriveJob(const vey::refptr<LibrarianController>& librarianController,
                  const vey::refptr<StateMap>& stateMap, const QString& devicePath, bool fromExternalRequest,
                  bool wasCurrentDevice);
    ~EjectDriveJob() override;

    void setTiming(const Timing& timing) { m_timing = timing; }

    const QString& devicePath() const { return m_devicePath; }
    // The device path with a network prefix mapped to its mount point; every test uses it.
    const QString& localPath() const { return m_localPath; }
    bool fromExternalRequest() const { return m_fromExternalRequest; }
    bool wasCurrentDevice() const { return m_wasCurrentDevice; }
    bool isAbandoned() const { return m_abandoned.load(); }
    bool removedWhileEjecting() const { return m_removedWhileEjecting.load(); }
    bool isAborted() const { return isStopRequested(); }

    // The forced release of what holds the drive (decks, analysis, jobs, recorder), then a
    // pause for them to let go. False without a devices controller.
    bool releaseDrive();

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    // One unmount through the hot-plugger; true once the drive is reported removed.
    bool unmountOnce(veyDeviceHotPlugger& hotPlugger);
    void work(const QString& name);

    vey::refptr<LibrarianController> m_librarianController;
    vey::refptr<StateMap> m_stateMap;
    const QString m_devicePath;
    const QString m_localPath;
    const int m_deckCount;
    const bool m_fromExternalRequest;
    const bool m_wasCurrentDevice;
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_removedWhileEjecting{false};
    std::unique_ptr<DeviceRemovalDetector> m_removalDetector;
    vey::refptr<veyDeviceHotPlugger> m_detectorHost;
    ThreadWeaver::JobPointer m_self;
    Timing m_timing;
};
