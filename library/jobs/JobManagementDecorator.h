#pragma once

#include <ThreadWeaver/IdDecorator>

#include <QObject>

Q_DECLARE_METATYPE(ThreadWeaver::JobInterface*)

// Tells the job controller that a job leaves the queue without running. The signal is emitted
// while the queue holds its own lock: receivers must not call the queue from it.
class JobManagementDecorator : public QObject, public ThreadWeaver::IdDecorator
{
    Q_OBJECT

public:
    explicit JobManagementDecorator(ThreadWeaver::JobInterface* decoratee, bool autoDelete = true);

    void aboutToBeDequeued(ThreadWeaver::QueueAPI* api) override;

signals:
    void jobAboutToBeDequeued(ThreadWeaver::JobInterface* job);
};
