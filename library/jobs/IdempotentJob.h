#pragma once

#include "library/jobs/Job.h"

#include <atomic>

// A job whose repetition while an equivalent one runs is pointless. A request that arrives
// while an equivalent job runs costs nothing itself: it asks the running job for one more
// pass after its current one, however many such requests arrive during that pass.
class IdempotentJob : public Job
{
public:
    // True when the other (running) job does the same work.
    virtual bool isSameWorkAs(const IdempotentJob& other) const = 0;
    bool isSameJob(const IdempotentJob& other) const { return isSameWorkAs(other); }
    // One pass of the work.
    virtual void runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread* thread) = 0;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::atomic<bool> rerunRequested{false};
};
