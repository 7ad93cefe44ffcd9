#pragma once

#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QSharedPointer>

#include <atomic>

class JobController;

namespace ThreadWeaver {
class JobInterface;
}

// What enqueueJob hands back: done() tells the enqueuing party that its job has ended or left
// the queue, and abortRegisteredJob() lets it stop the job. Belongs to the main thread.
class JobEndBeacon : public QObject
{
    Q_OBJECT

public:
    JobEndBeacon(JobController* controller, ThreadWeaver::JobInterface* job);
    ~JobEndBeacon() override;

    // Asks the job to stop and takes it out of the queue when it still waits; nothing once the
    // job has ended or the controller is gone.
    void abortRegisteredJob();
    bool isPending() const { return pending.load(); }
    ThreadWeaver::JobInterface* registeredJob() const { return job; }

signals:
    void done();

private:
    friend class JobController;

    ThreadWeaver::JobInterface* const job;
    vey::WeakRef<JobController> controller;
    std::atomic<bool> pending{true};
};

Q_DECLARE_METATYPE(QSharedPointer<JobEndBeacon>)
