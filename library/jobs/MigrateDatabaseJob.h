#pragma once

#include "library/jobs/Job.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Notifications.h"
#include "core/notifier/Notifier.h"

#include <functional>
#include <memory>
#include <string>

namespace librarian {
class Device;
class Librarian;
} // namespace librarian

// Opens, and where needed creates and migrates, the databases of a device found while the
// player runs, following the migration's progress.
class MigrateDatabaseJob : public Job, public vey::Notifier::Observer
{
public:
    // createIfMissing: the device is writable. accept answers whether an older database may be
    // upgraded; empty: always.
    MigrateDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian,
                       const std::shared_ptr<librarian::Device>& device, bool createIfMissing,
                       std::function<bool(const std::string&)> accept = {});
    ~MigrateDatabaseJob() override;

    // Interrupts a running migration step, then stops.
    void requestAbort() override;
    void onProgress(const librarian::DatabaseMigrationNotification::Progress& progress);

    bool copyLegacyDatabase = false;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void work();

    std::weak_ptr<librarian::Librarian> librarian;
    std::weak_ptr<librarian::Device> device;
    bool createIfMissing;
    std::function<bool(const std::string&)> accept;
    librarian::DatabaseInterruptor interruptor;
    ThreadWeaver::JobPointer self;
    std::string devicePath;
};
