#pragma once

#include "library/jobs/Job.h"
#include "library/jobs/LibrarianJob.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "core/refcount/Refcounted.h"
#include "library/trackdata/LibraryControllerLink.h"

#include <memory>
#include <set>

class IDeviceListSource;
namespace librarian {
class Device;
class Librarian;
} // namespace librarian

// Finds the packed copies on a drive that were edited there and whose source track still
// exists, so that the drive can be offered for synchronisation.
class CheckForModifiedTracksJob : public Job
{
public:
    // The controller, when given, names the drive in the progress message.
    CheckForModifiedTracksJob(std::shared_ptr<librarian::Device> device,
                              std::shared_ptr<librarian::Librarian> librarian,
                              const vey::WeakRef<IDeviceListSource>& controller = {});

    void requestAbort() override;

    // Filled by the run; read after the job is done.
    std::set<long long> modifiedTrackIds;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    QString displayName(const QString& root) const;

    std::shared_ptr<librarian::Device> m_device;
    std::shared_ptr<librarian::Librarian> m_librarian;
    vey::WeakRef<IDeviceListSource> m_controller;
    librarian::DatabaseInterruptor m_interruptor;
};

// Copies the metadata and performance data of a drive's edited copies back into their source
// tracks. A copy's changed flag is cleared only after its write back succeeded, so a failed
// one is offered again by the next check.
class SyncModifiedTracksJob : public LibrarianJob
{
public:
    SyncModifiedTracksJob(const vey::refptr<LibraryControllerLink>& controller,
                          const std::shared_ptr<librarian::Librarian>& librarian,
                          std::shared_ptr<librarian::Device> device, std::set<long long> modifiedTrackIds);

    int priority() const override { return 10; }
    void work(const ThreadWeaver::JobPointer& self) override;

private:
    void saveDeckTracks();

    vey::refptr<LibraryControllerLink> m_controller;
    std::shared_ptr<librarian::Device> m_device;
    std::set<long long> m_modifiedTrackIds;
};
