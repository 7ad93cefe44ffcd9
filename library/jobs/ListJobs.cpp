#include "jobs/ListJobs.h"

#include "base/Errors.h"
#include "collection/TrackCollection.h"
#include "jobs/DrivesInUseInterface.h"
#include "library/Database.h"
#include "library/Device.h"
#include "library/Librarian.h"
#include "tables/List.h"

RenumberListJob::RenumberListJob(std::shared_ptr<librarian::TrackCollection> collection)
    : collection(std::move(collection))
{
}

RenumberListJob::~RenumberListJob() = default;

void RenumberListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    const std::shared_ptr<librarian::Database> database = list ? list->database() : nullptr;
    const std::shared_ptr<librarian::Librarian> library = database ? database->librarian() : nullptr;
    if (const std::shared_ptr<librarian::Device> device =
            library ? library->deviceOfDatabase(*database) : nullptr;
        device && drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(device->path()));
    reportProgress(self, -1.0f);
    if (!collection || !(collection->flags() & 0x10) || !list)
        return;
    if (list->saveTrackOrder(collection) != librarian::error::Success) {
        setJsonPayload(QStringLiteral("Re-number track order failed"), QString());
        setStatus(Status_Failed);
    }
}

RemoveListJob::RemoveListJob() = default;
RemoveListJob::~RemoveListJob() = default;

void RemoveListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!driveRootPath.isEmpty() && drivesInUse)
        drivesInUse->addDriveInUse(self, driveRootPath);
    std::vector<std::string> paths;
    for (const QString& path : listPaths)
        paths.push_back(path.section(QChar(0), 0, 0).toStdString());
    if (paths.empty() || !librarian) {
        setStatus(Status_Failed);
        return;
    }
    int result = librarian::error::Success;
    if (driveRootPath.isEmpty()) {
        result = librarian->removeFromAllDevices(listType, paths, databaseTypeMask);
    } else {
        const std::shared_ptr<librarian::Device> device =
            librarian->databaseForRootPath(driveRootPath.toStdString());
        result = device ? librarian->removeListsFromDevice(device, databaseTypeMask, listType, paths)
                        : librarian::error::NoDevice;
    }
    setStatus(result == librarian::error::Success ? Status_Success : Status_Failed);
}
