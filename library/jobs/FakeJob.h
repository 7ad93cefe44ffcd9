#pragma once

#include "library/jobs/Job.h"

// Counts down with random timing and reports its progress; the "SpawnFakeJobs" command
// enqueues batches of them to exercise the job display.
class FakeJob : public Job
{
protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
};
