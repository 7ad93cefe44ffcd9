#pragma once

#include "library/jobs/DrivesInUseInterface.h"
#include "library/jobs/ProgressInterface.h"

#include <ThreadWeaver/Job>

#include <QByteArray>
#include <QString>

#include <atomic>

class QLoggingCategory;

namespace ThreadWeaver {
class QueuePolicy;
}

// Base of every background job. Its execution never lets an exception reach the worker
// thread, it carries a stop flag that the work polls, an error text for the GUI and the
// registry of drives in use, which the job controller sets when it enqueues the job.
class Job : public ThreadWeaver::Job, public ThreadWeaver::ProgressCapable
{
public:
    Job();
    ~Job() override;

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void execute(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread* thread) override;
    // Sets the stop flag only; jobs that must interrupt more extend it.
    void requestAbort() override;

    // Loops poll it, or bind it as their cancel check.
    std::atomic<bool>& stopFlag() { return stopRequested; }
    bool isStopRequested() const { return stopRequested.load(); }

    // The error text shown to the user when the job fails: compact JSON with "title" and, when
    // given, "message".
    void setJsonPayload(const QString& title, const QString& message);
    QByteArray errorText() const { return error; }
    void setErrorText(const QByteArray& text) { error = text; }

    DrivesInUseInterface* drivesInUseRegistry() const { return drivesInUse; }
    void setDrivesInUse(DrivesInUseInterface* registry) { drivesInUse = registry; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override = 0;

    // Reports through the job's progress interface, when it has one.
    void reportProgress(const ThreadWeaver::JobPointer& self, float progress);
    void reportProgressMessage(const ThreadWeaver::JobPointer& self, const QString& message);

    DrivesInUseInterface* drivesInUse = nullptr;
    QByteArray error;
    std::atomic<bool> stopRequested{false};
};

// Ends a job whose work is not built yet: a warning, the user's error text (the title and
// "<what> is not available.") and a failed status, so that the end is never taken for a
// success.
void failAsNotAvailable(Job& job, const QLoggingCategory& category, const QString& title,
                        const QString& what);

// The job below every ThreadWeaver::IdDecorator that wraps it.
ThreadWeaver::JobInterface* unwrapDecoratedJob(ThreadWeaver::JobInterface* job);

// Attaches a queue policy to a job, holding the job's own mutex.
void assignJobQueuePolicy(ThreadWeaver::JobInterface* job, ThreadWeaver::QueuePolicy* policy);
