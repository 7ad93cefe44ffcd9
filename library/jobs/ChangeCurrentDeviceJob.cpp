/*
 * Points the library at another storage device once work on the old one has ended. run() drains
 * both thread pools, then polls until no running job blocks the old drive, and only then calls
 * switchDevice(). That method empties the shown list and changes the path, device and database
 * under the controller's switch mutex. Each early return leaves the switched flag false, which is
 * how a caller can tell that nothing was changed.
 */
#include "library/jobs/ChangeCurrentDeviceJob.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "core/thread/HandOver.h"
#include "library/jobs/DriveRelease.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "network/nfs/NfsPath.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "core/util/SysRoot.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

namespace {
// The collection type of the empty list shown while the library changes drives.
constexpr int kEmptiedCollectionType = 6;
} // namespace

ChangeCurrentDeviceJob::ChangeCurrentDeviceJob(const QString& oldPath, const QString& newPath,
                                               const vey::refptr<LibrarianController>& librarianController)
    : m_oldPath(oldPath), m_newPath(newPath), m_librarianController(librarianController)
{
}

ChangeCurrentDeviceJob::~ChangeCurrentDeviceJob() = default;

void ChangeCurrentDeviceJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const vey::refptr<LibrarianController> controller = m_librarianController.lock();
    if (!controller)
        return;
    reportProgress(self, -1.0f);

    qCInfo(lcRoot) << "Waiting for threadpools to finish ...";
    QElapsedTimer timer;
    timer.start();
    // Clearing first drops the tasks that have not started, so the wait covers just the running
    // one. The global pool below is not cleared and is waited for with its queue.
    serialThreadPool()->clear();
    serialThreadPool()->waitForDone();
    qCDebug(lcRoot) << "* Single:" << timer.elapsed();
    QThreadPool::globalInstance()->waitForDone();
    qCDebug(lcRoot) << "* Multi:" << timer.elapsed();

    DevicesController* devices = controller->devicesController();
    if (!devices)
        return;
    // The stop request is checked once per round, so it can take a full busy wait, one second by
    // default, to be noticed.
    for (;;) {
        if (isStopRequested())
            return;
        // Without an old path there is no drive to wait for, and the loop ends in its first round.
        const int blockers = m_oldPath.isEmpty() ? 0 : devices->ejectionBlockersOf(m_oldPath);
        if (!(blockers & EjectionBlocker::BLOCKED_BY_RUNNING_JOBS))
            break;
        // The result is not used; the call is repeated in each round while jobs still block the
        // drive.
        if (JobController* jobs = controller->jobController())
            jobs->jobsUsingDrive(m_oldPath);
        reportProgressMessage(self, QStringLiteral("Waiting ..."));
        QThread::msleep(static_cast<unsigned long>(m_busyWait.count()));
    }
    switchDevice(*controller, self);
}

void ChangeCurrentDeviceJob::switchDevice(LibrarianController& controller,
                                          const ThreadWeaver::JobPointer& self)
{
    // The shown lists belong to the old drive. Queued, not blocking: the GUI thread may be
    // waiting for the job queue at shut-down; it still runs before the job's completion slot.
    if (LibrarianCollectionController* collection = controller.collectionController()) {
        QMetaObject::invokeMethod(collection, vey::handedOver([collection] {
                                      collection->setEmptyCollection(kEmptiedCollectionType);
                                  }),
                                  Qt::QueuedConnection);
    }
    reportProgressMessage(self, QStringLiteral("Switching"));
    const std::shared_ptr<librarian::Librarian>& library = controller.librarian();
    // Held until the method returns, so path, device and database change as one step for others
    // that take this mutex.
    std::lock_guard<std::mutex> lock(controller.deviceSwitchMutex());
    if (library && isNfsPath(m_oldPath))
        library->removeDeviceForPath(m_oldPath.toStdString());
    controller.setCurrentDevicePath(m_newPath);
    // A network device has to be added before the lookup by path below, which would otherwise not
    // find it.
    if (library && isNfsPath(m_newPath))
        library->findOrAddDeviceWithDatabases(m_newPath.toStdString(), false);
    // The controller keeps the empty path for internal storage, but the device lookup needs a real
    // root.
    const QString root =
        m_newPath.isEmpty() ? vey::devicePath(QStringLiteral("/media/kb90-internal/")) : m_newPath;
    if (library) {
        const std::shared_ptr<librarian::Device> device = library->deviceForPath(root.toStdString());
        library->setCurrentDevice(device);
        // The current database is replaced only if a device was found for the root.
        if (device)
            library->setCurrentDatabase(device->database(librarian::EDatabaseType::Streaming));
    }
    controller.updateStreamingSourceDrive(!m_newPath.isEmpty());
    // Set last, so that a true value means all the steps above have run.
    m_switched.store(true);
}
