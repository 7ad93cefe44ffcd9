#pragma once

#include "library/jobs/ProgressInterface.h"

#include <ThreadWeaver/IdDecorator>

#include <QObject>

namespace ThreadWeaver {

// Turns the progress reports of the job it wraps into signals. It becomes the progress
// interface of the innermost progress-capable job below it, so the decorators in between need
// not know about progress. Signals are emitted on the reporting job's worker thread.
class QObjectProgressDecorator : public QObject, public IdDecorator, public ProgressInterface
{
    Q_OBJECT

public:
    explicit QObjectProgressDecorator(JobInterface* decoratee, bool autoDelete = true,
                                      QObject* parent = nullptr);
    ~QObjectProgressDecorator() override;

    void setProgress(const JobPointer& job, float progress) override;
    void setProgressMessage(const JobPointer& job, const QString& message) override;

signals:
    void progressChanged(ThreadWeaver::JobPointer job, float progress);
    void progressMessageChanged(ThreadWeaver::JobPointer job, QString message);

private:
    ProgressCapable* m_reporter = nullptr;
};

} // namespace ThreadWeaver
