/*
 * Wraps a job so that its removal from the queue is announced by a signal before the base class
 * handles it.
 */
#include "library/jobs/JobManagementDecorator.h"

JobManagementDecorator::JobManagementDecorator(ThreadWeaver::JobInterface* decoratee, bool autoDelete)
    : QObject(nullptr), ThreadWeaver::IdDecorator(decoratee, autoDelete)
{
}

void JobManagementDecorator::aboutToBeDequeued(ThreadWeaver::QueueAPI* api)
{
    emit jobAboutToBeDequeued(job());
    ThreadWeaver::IdDecorator::aboutToBeDequeued(api);
}
