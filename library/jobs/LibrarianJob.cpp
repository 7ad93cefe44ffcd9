/*
 * Runs work on a whole library and lets that work register the drives it touches. The run method
 * stores the job's own pointer, skips the work when a stop was already requested, and otherwise
 * calls work, which hands the library to the callable. The two report methods use that stored
 * pointer, so they belong inside the work.
 */
#include "library/jobs/LibrarianJob.h"

#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <algorithm>

using ThreadWeaver::JobPointer;

namespace {

// Expired devices are left out; the shared pointers returned keep the others alive while the
// caller walks them.
std::vector<std::shared_ptr<librarian::Device>> liveDevices(librarian::Librarian& library)
{
    std::vector<std::shared_ptr<librarian::Device>> devices;
    for (const std::weak_ptr<librarian::Device>& weak : library.devices()) {
        if (std::shared_ptr<librarian::Device> device = weak.lock())
            devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace

LibrarianJob::LibrarianJob(const std::shared_ptr<librarian::Librarian>& librarian, WorkFunction workFunction)
    : librarian(librarian), workFunction(std::move(workFunction))
{
}

LibrarianJob::~LibrarianJob() = default;

void LibrarianJob::run(JobPointer self, ThreadWeaver::Thread*)
{
    this->self = self;
    if (stopRequested.load())
        setStatus(Status_Aborted);
    else
        work(self);
    // Kept any longer, the pointer would hold this very job alive through its own member.
    this->self.clear();
}

void LibrarianJob::work(const JobPointer&)
{
    if (!workFunction)
        return;
    if (!librarian) {
        // Nothing to work on: the job must not pass for done.
        qCWarning(lcDatabase) << "LibrarianJob::work without a library";
        setStatus(Status_Failed);
        return;
    }
    workFunction(*librarian, *this);
}

void LibrarianJob::reportAttachedDatabases()
{
    if (!drivesInUse || !librarian)
        return;
    for (const auto& device : liveDevices(*librarian))
        drivesInUse->addDriveInUse(self, QString::fromStdString(device->path()));
}

void LibrarianJob::reportDevicesOfTracks(const std::vector<long long>& universalIds)
{
    if (!drivesInUse || !librarian)
        return;
    std::vector<std::shared_ptr<librarian::Device>> devices = liveDevices(*librarian);
    for (long long id : universalIds) {
        if (devices.empty())
            return;
        auto holder = std::find_if(devices.begin(), devices.end(),
                                   [id](const auto& device) { return device->containsTrack(id); });
        if (holder == devices.end())
            continue;
        drivesInUse->addDriveInUse(self, QString::fromStdString((*holder)->path()));
        // A registered device leaves the search. With tracks 5 and 6 on one drive only, 5
        // registers it and 6 then finds no holder.
        devices.erase(holder);
    }
}
