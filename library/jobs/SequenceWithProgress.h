#pragma once

#include "library/jobs/ProgressInterface.h"

#include <ThreadWeaver/Sequence>

#include <QWeakPointer>

#include <cstdint>
#include <mutex>
#include <vector>

// A sequence of jobs (run one after the other, in the order added) that reports one overall
// progress, each job counting by its weight. Its jobs report to the sequence; the sequence
// passes each report on and adds its own, under the job pointer it was enqueued as.
class SequenceWithProgress : public ThreadWeaver::Sequence,
                             public ThreadWeaver::ProgressInterface,
                             public ThreadWeaver::ProgressCapable
{
public:
    SequenceWithProgress();
    ~SequenceWithProgress() override;

    void setProgressInterface(ThreadWeaver::ProgressInterface* progress) override;
    ThreadWeaver::ProgressInterface* progressInterface() const override;
    // Asks every job of the sequence to stop.
    void requestAbort() override;
    void addJob(ThreadWeaver::JobPointer job) override;
    void addJob(const ThreadWeaver::JobPointer& job, uint32_t weight);

    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override;

    // Set by the job controller when it enqueues the sequence.
    void setOwnJobPointer(const ThreadWeaver::JobPointer& self);
    // The jobs of the sequence, in order.
    std::vector<ThreadWeaver::JobPointer> jobs();

private:
    ThreadWeaver::JobPointer jobAtLocked(int index);

    // Guards the members below. ThreadWeaver's own job lock guards its job list; the thread
    // checker cannot see that lock, and these are written before the sequence is enqueued and
    // read on its workers.
    mutable std::mutex stateMutex;
    ThreadWeaver::ProgressInterface* outerProgress = nullptr;
    QWeakPointer<ThreadWeaver::JobInterface> ownPointer;
    std::vector<uint32_t> weights;
    uint32_t totalWeight = 0;
};
