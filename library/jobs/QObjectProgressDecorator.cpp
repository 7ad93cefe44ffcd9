/*
 * Links a job's progress calls to Qt signals: construction finds the reporter and registers this
 * object with it, the setters only emit, and destruction withdraws the registration if it is still
 * this object's own.
 */
#include "library/jobs/QObjectProgressDecorator.h"

namespace ThreadWeaver {

ProgressCapable* innermostProgressCapable(JobInterface* job)
{
    while (job) {
        if (auto* capable = dynamic_cast<ProgressCapable*>(job))
            return capable;
        auto* decorator = dynamic_cast<IdDecorator*>(job);
        // A job that is neither progress-capable nor an IdDecorator ends the walk with null; the
        // children of a collection are not searched.
        job = decorator ? decorator->job() : nullptr;
    }
    return nullptr;
}

QObjectProgressDecorator::QObjectProgressDecorator(JobInterface* decoratee, bool autoDelete, QObject* parent)
    : QObject(parent), IdDecorator(decoratee, autoDelete), m_reporter(innermostProgressCapable(decoratee))
{
    if (m_reporter)
        m_reporter->setProgressInterface(this);
}

QObjectProgressDecorator::~QObjectProgressDecorator()
{
    // The wrapped job may outlive us (no auto-delete): it must not report to a dead decorator.
    if (m_reporter && m_reporter->progressInterface() == this)
        m_reporter->setProgressInterface(nullptr);
}

void QObjectProgressDecorator::setProgress(const JobPointer& job, float progress)
{
    emit progressChanged(job, progress);
}

void QObjectProgressDecorator::setProgressMessage(const JobPointer& job, const QString& message)
{
    emit progressMessageChanged(job, message);
}

} // namespace ThreadWeaver
