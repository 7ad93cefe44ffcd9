#pragma once

#include "library/jobs/Job.h"

#include <functional>
#include <memory>
#include <vector>

namespace librarian {
class Librarian;
}

class LibrarianJob;

// A job that works on the whole library (every device and database), either through a work
// callable given at construction or by overriding work().
class LibrarianJob : public Job
{
public:
    using WorkFunction = std::function<void(librarian::Librarian&, LibrarianJob&)>;

    LibrarianJob(const std::shared_ptr<librarian::Librarian>& librarian, WorkFunction workFunction = {});
    ~LibrarianJob() override;

    // The job's work; runs on the worker thread with `self` set. The default calls the work
    // callable when there is one.
    virtual void work(const ThreadWeaver::JobPointer& self);

    // Registers the root of every device of the library as in use by this job.
    void reportAttachedDatabases();
    // Registers, once each, the devices that hold the tracks (universal ids).
    void reportDevicesOfTracks(const std::vector<long long>& universalIds);

    const std::shared_ptr<librarian::Librarian>& library() const { return librarian; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

    std::shared_ptr<librarian::Librarian> librarian;
    // The pointer the job runs under; null outside run().
    ThreadWeaver::JobPointer self;
    WorkFunction workFunction;
};
