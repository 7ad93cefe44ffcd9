/*
 * Runs one ejection as a polling loop on a worker thread. The run publishes its state through
 * named properties of the state map, then repeats the same stages until one of them ends the job:
 * drive already gone, blockers, release by the library, unmount. Two observers feed it from the
 * hot-plugger: a detector that lives as long as the job and notices the drive vanishing, and a
 * short-lived one that waits for the outcome of a single unmount. A stop request is looked at
 * between the waits, so it takes effect after the current sleep or wait ends.
 */
#include "library/jobs/EjectDriveJob.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/jobs/DriveRelease.h"
#include "library/jobs/JobController.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StringTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QDebug>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

// Ends in a slash because property names are appended directly, so "EjectionFailed" becomes
// "/Client/Librarian/DevicesController/EjectionFailed".
const QByteArray kControllerPath("/Client/Librarian/DevicesController/");

// The count is cast to an unsigned type, so the time must not be negative.
void sleepFor(std::chrono::milliseconds time)
{
    QThread::msleep(static_cast<unsigned long>(time.count()));
}

// The ejection properties of the devices controller, looked up once per run.
class EjectionProperties
{
public:
    // The map is borrowed, not owned: the caller keeps it alive for as long as this object is
    // used. A null map is accepted.
    explicit EjectionProperties(StateMap* map) : m_map(map) {}

    // Gives an empty pointer when there is no map or no such property. The accessors below build
    // on this: a setter whose translator is not found does nothing, and a getter answers false or
    // an empty string, so the job runs without these properties too.
    vey::refptr<Property> find(const char* name) const
    {
        const QByteArray path = kControllerPath + name;
        return m_map && m_map->hasProperty(path) ? m_map->findProperty(path) : vey::refptr<Property>();
    }
    void setOn(const char* name, bool on) const
    {
        if (vey::refptr<TwoStateTranslator> translator = translatorCast<TwoStateTranslator>(find(name)))
            translator->toggle(on);
    }
    bool isOn(const char* name) const
    {
        vey::refptr<TwoStateTranslator> translator = translatorCast<TwoStateTranslator>(find(name));
        return translator && translator->state();
    }
    void setInteger(const char* name, int value) const
    {
        if (vey::refptr<IntegerTranslator> translator = translatorCast<IntegerTranslator>(find(name)))
            translator->setUnnormalized(value);
    }
    QString text(const char* name) const
    {
        vey::refptr<StringTranslator> translator = translatorCast<StringTranslator>(find(name));
        return translator ? translator->string() : QString();
    }
    void setText(const char* name, const QString& text) const
    {
        if (vey::refptr<StringTranslator> translator = translatorCast<StringTranslator>(find(name)))
            translator->setString(text);
    }

private:
    StateMap* m_map;
};

// Waits for the hot-plugger's outcome of one unmount of the path.
class HotPlugObserver : public veyDeviceHotPluggerObserver
{
public:
    explicit HotPlugObserver(const QString& path) : m_path(path) {}

    void notifyDeviceChanged(NotificationType, const QString& path) override
    {
        if (path != m_path)
            return;
        {
            // The flag changes under the mutex that the waiting side holds while it tests it, so a
            // report cannot slip in between that test and the start of the sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_one();
    }
    bool notifyDeviceEjectionRequested(const QString&) override { return true; }
    void notifyDeviceEjectionFailed(const QString& path) override
    {
        if (path != m_path)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Both flags change under one lock, so a waiter that sees the report as done also sees
            // that it was a failure.
            m_failed = true;
            m_done = true;
        }
        m_changed.notify_one();
    }

    enum class Outcome
    {
        Removed,
        Failed,
        Silent,
    };
    // The hot-plugger's report, waited for at most the limit.
    Outcome wait(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before the first sleep, so a report that arrived before the wait
        // began is still found, and a spurious wake-up goes back to waiting. False means the limit
        // passed without any report.
        if (!m_changed.wait_for(lock, limit, [this] { return m_done; }))
            return Outcome::Silent;
        return m_failed ? Outcome::Failed : Outcome::Removed;
    }

private:
    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_failed = false;
    bool m_done = false;
};

// Takes the observer off the hot-plugger whichever way the attempt ends.
struct ObserverRegistration
{
    veyDeviceHotPlugger& hotPlugger;
    veyDeviceHotPluggerObserver* observer;
    bool added;
    // Removes the observer only if it had been added. An instance must be declared after the
    // observer it points to, so that it is destroyed first and the hot-plugger never keeps a
    // pointer to a dead observer.
    ~ObserverRegistration()
    {
        if (added)
            hotPlugger.removeObserver(observer);
    }
};

} // namespace

// Called by the hot-plugger while the job polls the flag from its own thread, hence the atomic.
// Once set, the flag stays set, so a removal between two polls is not missed.
void DeviceRemovalDetector::notifyDeviceChanged(NotificationType type, const QString& path)
{
    if (path == m_path && (type == NOTIFY_USB_DEVICE_REMOVED || type == NOTIFY_USB_DEVICE_REMOVED_DELAYED ||
                           type == NOTIFY_STORAGE_DEVICE_REMOVED))
        m_removed.store(true);
}

// The detector listens from construction, not from the start of the run, so a drive pulled out
// while the job is still queued is seen by the first check of the loop. The hot-plugger is kept as
// a member so that the destructor deregisters from the same one.
EjectDriveJob::EjectDriveJob(const vey::refptr<LibrarianController>& librarianController,
                             const vey::refptr<StateMap>& stateMap, const QString& devicePath,
                             bool fromExternalRequest, bool wasCurrentDevice)
    : m_librarianController(librarianController), m_stateMap(stateMap), m_devicePath(devicePath),
      m_localPath(veyUtils::mapNetworkPath(devicePath)),
      m_deckCount(stateMap ? int(configNumberOfDecks(stateMap)) : 0),
      m_fromExternalRequest(fromExternalRequest), m_wasCurrentDevice(wasCurrentDevice),
      m_removalDetector(std::make_unique<DeviceRemovalDetector>(devicePath))
{
    if (m_librarianController)
        m_detectorHost = m_librarianController->hotPlugger();
    if (m_detectorHost)
        m_detectorHost->addObserver(m_removalDetector.get());
}

// The body runs before the members are destroyed, so the detector is off the hot-plugger before
// its memory goes.
EjectDriveJob::~EjectDriveJob()
{
    if (m_detectorHost)
        m_detectorHost->removeObserver(m_removalDetector.get());
}

bool EjectDriveJob::releaseDrive()
{
    DevicesController* devices = m_librarianController ? m_librarianController->devicesController() : nullptr;
    if (!devices)
        return false;
    DriveRelease release;
    release.stateMap = m_stateMap;
    release.drivePath = m_localPath;
    // The count taken from the state map at construction wins; zero, as with a null map, falls
    // back to the controller's own count.
    release.deckCount = m_deckCount > 0 ? m_deckCount : m_librarianController->numberOfDecks();
    release.blockersOf = [devices](const QString& path) { return devices->ejectionBlockersOf(path); };
    release.jobController = m_librarianController->jobController();
    release.zonePlayer = vey::refptr<ZonePlayerController>(m_librarianController->zoneOutController());
    // The requested length is ignored in favour of the job's own timing, so setTiming governs this
    // pause as well.
    release.pause = [this](std::chrono::milliseconds) { sleepFor(m_timing.releasePause); };
    return release.release();
}

void EjectDriveJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // Kept so that work can report progress. It is a shared pointer from the job to itself and
    // would keep the job alive, so it is cleared at the end of the run.
    m_self = self;
    const vey::refptr<veyDeviceHotPlugger> hotPlugger =
        m_librarianController ? m_librarianController->hotPlugger() : vey::refptr<veyDeviceHotPlugger>();
    QString name = hotPlugger ? hotPlugger->deviceNameForPath(m_localPath) : QString();
    if (name.isEmpty())
        name = QStringLiteral("(Unknown)");
    reportProgressMessage(self, QStringLiteral("Preparing ejection of %1").arg(name));

    // Must be declared before the reset object, which holds a reference to it and uses it in its
    // destructor.
    const EjectionProperties properties(m_stateMap.get());
    // Every ending leaves the ejection properties as they were before.
    struct Reset
    {
        const EjectionProperties& properties;
        ~Reset()
        {
            properties.setOn("EjectionFailed", false);
            properties.setOn("ForceEjection", false);
            properties.setInteger("EjectionBlocker", 0);
            properties.setText("NameOfDeviceBeingEjected", QString());
            // Switched off last, so whoever watches this property finds the others already reset
            // when it changes.
            properties.setOn("EjectionInProgress", false);
        }
    } reset{properties};
    properties.setText("NameOfDeviceBeingEjected", name);
    properties.setOn("EjectionInProgress", true);

    const QString current = properties.text("CurrentDevice");
    // Both sides are compared in mapped form, so a current device stored with its network prefix
    // still matches.
    if (!current.isEmpty() && veyUtils::mapNetworkPath(current) == m_localPath)
        properties.setText("CurrentDevice", QString());

    if (m_librarianController)
        work(name);
    m_self.clear();
}

void EjectDriveJob::work(const QString& name)
{
    const EjectionProperties properties(m_stateMap.get());
    for (;;) {
        // The drive is already gone, so there is nothing to unmount; what still holds it is
        // released and the job ends without counting as abandoned.
        if (m_removalDetector->removed()) {
            releaseDrive();
            return;
        }
        if (DevicesController* devices = m_librarianController->devicesController()) {
            const int blockers = devices->ejectionBlockersOf(m_localPath);
            properties.setInteger("EjectionBlocker", blockers);
            // Tested after the blockers are published and before any wait, so a blocked ejection
            // can be cancelled within about one poll.
            if (isAborted()) {
                m_abandoned.store(true);
                return;
            }
            // The force switch is read anew on each poll, so the user can turn it on while the job
            // waits. A forced release does not go straight on to the unmount: the loop starts over
            // and reads the blockers again.
            if (blockers != EjectionBlocker::NOT_BLOCKED) {
                sleepFor(m_timing.blockedPoll);
                if (properties.isOn("ForceEjection"))
                    releaseDrive();
                continue;
            }
        }

        const vey::refptr<veyDeviceHotPlugger> hotPlugger = m_librarianController->hotPlugger();
        if (!hotPlugger) {
            // Nothing can unmount the drive: wait for a cancel instead of spinning.
            if (isAborted()) {
                m_abandoned.store(true);
                return;
            }
            sleepFor(m_timing.blockedPoll);
            continue;
        }

        reportProgressMessage(m_self, QStringLiteral("Ejecting %1").arg(name));
        // With the default timing this is ten tries a second apart. If the library never lets go,
        // no failure is shown and the outer loop starts over with the blockers.
        for (int release = 0; release < m_timing.releaseAttempts && !isAborted(); ++release) {
            if (!m_librarianController->releaseDevice(m_localPath)) {
                sleepFor(m_timing.releaseRetry);
                continue;
            }
            if (m_fromExternalRequest)
                return; // the requester unmounts the drive itself
            int failures = 0;
            bool stoppedEarly = false;
            // Counts failed unmounts up to the limit. By default 30 failures have 29 pauses of one
            // second between them, and each may itself wait up to five seconds for a report, so
            // the worst case is about 179 seconds.
            while (!isAborted()) {
                if (m_removalDetector->removed()) {
                    stoppedEarly = true;
                    break;
                }
                if (unmountOnce(*hotPlugger))
                    return;
                if (++failures >= m_timing.unmountAttempts)
                    break;
                sleepFor(m_timing.unmountRetry);
            }
            // The library had let go of the drive before the unmount, so the drive is handed back
            // to it. The call is queued because the controller's work belongs in its own thread,
            // not in this worker.
            if (failures >= m_timing.unmountAttempts) {
                properties.setOn("EjectionFailed", true);
                QMetaObject::invokeMethod(m_librarianController.get(), "addDevice", Qt::QueuedConnection,
                                          Q_ARG(QString, m_localPath));
                if (isAborted())
                    m_abandoned.store(true);
            } else if (stoppedEarly && !isAborted()) {
                // Pulled out while the unmount was retried.
                LibrarianController* controller = m_librarianController.get();
                // The controller is also the context object, so Qt drops the queued call if the
                // controller is destroyed first; the raw pointer in the lambda relies on that.
                QMetaObject::invokeMethod(
                    controller, [controller] { controller->setDeviceEjectedImproperly(true, QString()); },
                    Qt::QueuedConnection);
                m_removedWhileEjecting.store(true);
            }
            break;
        }
        if (m_removedWhileEjecting.load())
            return;
        // The failure stays visible until something outside the job switches the property off, and
        // then the whole ejection is tried again from the top.
        while (properties.isOn("EjectionFailed") && !isAborted())
            sleepFor(m_timing.failedPoll);
        // With a devices controller the top of the loop notices the stop. Without one, and with a
        // hot-plugger present, nothing up there would, and the loop would spin, so it is caught
        // here.
        if (isAborted() && !m_librarianController->devicesController()) {
            m_abandoned.store(true);
            return;
        }
    }
}

bool EjectDriveJob::unmountOnce(veyDeviceHotPlugger& hotPlugger)
{
    HotPlugObserver outcome(m_localPath);
    // The observer is registered before the unmount starts, so even an immediate report is caught.
    const ObserverRegistration registration{hotPlugger, &outcome, hotPlugger.addObserver(&outcome)};
    if (!registration.added)
        return false;
    qCInfo(lcDeviceManagerHotplugger) << "Trying to unmount path:" << m_localPath;
    if (!m_localPath.isEmpty() && !hotPlugger.deviceNameForPath(m_localPath).isEmpty())
        hotPlugger.notifyObserversDeviceEjectionRequested(m_localPath);
    // A refusal counts as a failed attempt at once, without waiting for a report.
    if (!hotPlugger.unmountAndUnRegisterDevice(m_localPath))
        return false;
    switch (outcome.wait(m_timing.unmountOutcome)) {
    case HotPlugObserver::Outcome::Removed:
        return true;
    case HotPlugObserver::Outcome::Failed:
        return false;
    case HotPlugObserver::Outcome::Silent:
        break;
    }
    // No report in time: the unmount counts when the drive is no longer mounted.
    return !hotPlugger.mountedRoots().contains(m_localPath);
}
