/*
 * Opens, creates or migrates one device's databases as a job. run() keeps the job pointer in self
 * while work() subscribes to migration progress and then calls the library; onProgress() turns
 * matching notifications into this job's progress. Librarian and device are held weakly, so if
 * either is gone by the time work() runs, the job ends as failed. The subscription lasts until the
 * destructor removes it.
 */
#include "library/jobs/MigrateDatabaseJob.h"

#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <filesystem>
#include <system_error>

MigrateDatabaseJob::MigrateDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                       const std::shared_ptr<librarian::Device>& device, bool createIfMissing,
                                       std::function<bool(const std::string&)> accept)
    : librarian(librarian), device(device), createIfMissing(createIfMissing), accept(std::move(accept))
{
}

MigrateDatabaseJob::~MigrateDatabaseJob()
{
    // Waits for a delivery that is running.
    unsubscribeAll();
}

void MigrateDatabaseJob::requestAbort()
{
    interruptor.interrupt();
    Job::requestAbort();
}

void MigrateDatabaseJob::run(ThreadWeaver::JobPointer job, ThreadWeaver::Thread*)
{
    self = job;
    reportProgress(self, -1.0f);
    work();
    // The pointer refers to this job itself, so keeping it would keep the job alive for good. Once
    // it is cleared, onProgress() drops late notifications.
    self.clear();
}

void MigrateDatabaseJob::work()
{
    const std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library) {
        setStatus(Status_Failed);
        return;
    }
    library->notifier()->subscribe<librarian::DatabaseMigrationNotification::Progress>(
        this, &MigrateDatabaseJob::onProgress);
    const std::shared_ptr<librarian::Device> target = device.lock();
    if (!target) {
        setStatus(Status_Failed);
        return;
    }
    devicePath = target->path();
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(devicePath));
    const librarian::Librarian::DatabasesResult result = library->createDatabasesForDevice(
        target, librarian::Librarian::libraryFolder(), createIfMissing, interruptor, accept);
    if (std::holds_alternative<std::shared_ptr<librarian::Database>>(result)) {
        setStatus(Status_Success);
        return;
    }
    // A writable drive without a library yet is not a failure: its library is made when
    // the first track is added.
    // A file that is not there is no error of the look.
    std::error_code error;
    const std::filesystem::path mainFile =
        std::filesystem::path(devicePath) / librarian::Librarian::libraryFolder() / "m.db";
    const bool exists = std::filesystem::exists(mainFile, error);
    // Success without databases needs all three: m.db is absent, the look raised no error and
    // creation was allowed. An m.db that exists gives Failed here, as does a drive that cannot be
    // read.
    setStatus(!exists && !error && createIfMissing ? Status_Success : Status_Failed);
}

void MigrateDatabaseJob::onProgress(const librarian::DatabaseMigrationNotification::Progress& progress)
{
    if (!self)
        return;
    // Only paths that begin with devicePath count: with /media/a, progress for /media/a/m.db
    // passes and for /home/m.db does not. Until work() has set devicePath, nothing passes.
    if (devicePath.empty() || progress.path.rfind(devicePath, 0) != 0) {
        qCDebug(lcDatabase) << "Ignoring migration progress of" << QString::fromStdString(progress.path);
        return;
    }
    qCDebug(lcDatabase) << "Migration progress" << progress.progress;
    reportProgress(self, progress.progress);
}
