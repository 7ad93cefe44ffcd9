/*
 * Runs jobs in sequence and condenses their progress into one weighted figure.
 * setProgressInterface() places this object between the reporters already added and the outer
 * interface; their reports reach setProgress(), which finds the job's position and sums the
 * weights before it. The weights run parallel to the job list, so both must grow together. mutex()
 * guards the job list, stateMutex the rest.
 */
#include "library/jobs/SequenceWithProgress.h"

#include <QMutexLocker>

#include <cmath>

using ThreadWeaver::JobPointer;

SequenceWithProgress::SequenceWithProgress() = default;

SequenceWithProgress::~SequenceWithProgress() = default;

// Tests the bound and reads under one lock; the null pointer past the end lets callers loop
// without asking for the length.
JobPointer SequenceWithProgress::jobAtLocked(int index)
{
    QMutexLocker locker(mutex());
    if (index >= jobListLength_locked())
        return {};
    return jobAt(index);
}

std::vector<JobPointer> SequenceWithProgress::jobs()
{
    std::vector<JobPointer> list;
    for (int i = 0;; ++i) {
        JobPointer job = jobAtLocked(i);
        if (!job)
            return list;
        list.push_back(job);
    }
}

void SequenceWithProgress::setProgressInterface(ThreadWeaver::ProgressInterface* progress)
{
    ProgressCapable::setProgressInterface(progress);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        outerProgress = progress;
    }
    for (const JobPointer& job : jobs()) {
        if (ThreadWeaver::ProgressCapable* reporter = ThreadWeaver::innermostProgressCapable(job.data()))
            reporter->setProgressInterface(this);
    }
}

ThreadWeaver::ProgressInterface* SequenceWithProgress::progressInterface() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return outerProgress;
}

void SequenceWithProgress::requestAbort()
{
    for (const JobPointer& job : jobs())
        job->requestAbort();
}

void SequenceWithProgress::addJob(JobPointer job)
{
    addJob(job, 1);
}

void SequenceWithProgress::addJob(const JobPointer& job, uint32_t weight)
{
    ThreadWeaver::Sequence::addJob(job);
    std::lock_guard<std::mutex> lock(stateMutex);
    if (outerProgress) {
        if (ThreadWeaver::ProgressCapable* reporter = ThreadWeaver::innermostProgressCapable(job.data()))
            reporter->setProgressInterface(outerProgress);
    }
    weights.push_back(weight);
    totalWeight += weight;
}

void SequenceWithProgress::setOwnJobPointer(const JobPointer& self)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Kept weak, since a strong pointer to itself would keep the sequence alive for good.
    ownPointer = self.toWeakRef();
}

void SequenceWithProgress::setProgress(const JobPointer& job, float progress)
{
    ThreadWeaver::ProgressInterface* outer = progressInterface();
    if (!outer)
        return;
    int index = -1;
    for (int i = 0;; ++i) {
        JobPointer candidate = jobAtLocked(i);
        if (!candidate)
            break;
        if (candidate.data() == job.data()) {
            index = i;
            break;
        }
    }
    // A report from a job that is not directly in the list, such as one nested deeper, is dropped.
    if (index < 0)
        return;

    float overall = 0.0f;
    JobPointer self;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const float inverse = 1.0f / float(totalWeight);
        const std::size_t position = std::size_t(index);
        uint32_t before = 0;
        for (std::size_t i = 0; i < position && i < weights.size(); ++i)
            before += weights[i];
        const uint32_t weight = position < weights.size() ? weights[position] : 0;
        // With weights 1 and 3, the second job at 0.5 gives 1/4 + 0.25 * 0.5 * 3 = 0.625. Negative
        // progress adds nothing, so the figure stays at the job's start.
        overall = float(before) * inverse;
        if (progress > 0.0f)
            overall = std::fma(inverse * progress, float(weight), overall);
        self = ownPointer.toStrongRef();
    }
    // Called after stateMutex is released, so the receiver may call back into the sequence without
    // deadlock.
    outer->setProgress(job, progress);
    outer->setProgress(self, overall);
}

void SequenceWithProgress::setProgressMessage(const JobPointer&, const QString& message)
{
    ThreadWeaver::ProgressInterface* outer = progressInterface();
    if (!outer)
        return;
    JobPointer self;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        self = ownPointer.toStrongRef();
    }
    outer->setProgressMessage(self, message);
}
