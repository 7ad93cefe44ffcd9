/*
 * Runs a job's work so that an exception ends as a failed status and a log line, and holds the
 * small helpers that job code shares. The error text is built here as JSON and kept in the job
 * until someone reads it. Progress goes to the job's progress interface and is dropped when there
 * is none. Two free functions look below the decorators and attach queue policies.
 */
#include "library/jobs/Job.h"

#include "core/util/LoggingCategories.h"

#include <ThreadWeaver/IdDecorator>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

#include <exception>

using ThreadWeaver::JobPointer;

namespace {

// A JSON string literal of the text, escaped as QJsonDocument writes it.
QByteArray jsonString(const QString& text)
{
    // The text travels in a one-element array, whose two brackets are then cut off: the text a"b
    // becomes ["a\"b"] and comes back as "a\"b", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

Job::Job() = default;

Job::~Job() = default;

void Job::execute(const JobPointer& self, ThreadWeaver::Thread* thread)
{
    try {
        ThreadWeaver::Job::execute(self, thread);
        return;
    } catch (const std::exception& e) {
        // An exception that derives from both std::exception and boost::exception ends here, as
        // the first handler that matches wins.
        qCWarning(lcJobcontroller) << "std::exception executing a Job" << e.what();
    } catch (const boost::exception& e) {
        qCWarning(lcJobcontroller) << "boost::exception executing a Job"
                                   << QString::fromStdString(boost::diagnostic_information(e));
    } catch (...) {
        qCWarning(lcJobcontroller) << "unknown exception executing a Job";
    }
    // The status must be set before defaultEnd, where ThreadWeaver's QObjectDecorator reads it to
    // decide whether to report a failure.
    if (self)
        self->setStatus(Status_Failed);
    setStatus(Status_Failed);
    // ThreadWeaver skips the end of an execution that threw: without it the decorators
    // never report the job and its queue policies never free it, which stalls the queue.
    if (self)
        self->defaultEnd(self, thread);
    else
        defaultEnd(self, thread);
}

void Job::requestAbort()
{
    stopRequested.store(true);
}

void Job::setJsonPayload(const QString& title, const QString& message)
{
    QByteArray text = "{\"title\":" + jsonString(title);
    if (!message.isEmpty())
        text += ",\"message\":" + jsonString(message);
    error = text + '}';
}

void failAsNotAvailable(Job& job, const QLoggingCategory& category, const QString& title, const QString& what)
{
    qCWarning(category).noquote() << what << "is not available";
    job.setJsonPayload(title, what + QStringLiteral(" is not available."));
    job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
}

void Job::reportProgress(const JobPointer& self, float progress)
{
    if (ThreadWeaver::ProgressInterface* progressSink = progressInterface())
        progressSink->setProgress(self, progress);
}

void Job::reportProgressMessage(const JobPointer& self, const QString& message)
{
    if (ThreadWeaver::ProgressInterface* progressSink = progressInterface())
        progressSink->setProgressMessage(self, message);
}

ThreadWeaver::JobInterface* unwrapDecoratedJob(ThreadWeaver::JobInterface* job)
{
    // A null job fails the cast at once and comes back as null.
    while (auto* decorator = dynamic_cast<ThreadWeaver::IdDecorator*>(job))
        job = decorator->job();
    return job;
}

void assignJobQueuePolicy(ThreadWeaver::JobInterface* job, ThreadWeaver::QueuePolicy* policy)
{
    if (!job || !policy)
        return;
    // ThreadWeaver expects a job's mutex to be held while its policies change.
    QMutexLocker locker(job->mutex());
    job->assignQueuePolicy(policy);
}
