#pragma once

#include <ThreadWeaver/JobInterface>

#include <QString>

#include <atomic>

// Progress reporting beside ThreadWeaver's job interface. ThreadWeaver itself knows nothing of
// it: jobs that can report take a progress interface through ProgressCapable, and
// QObjectProgressDecorator hands itself to the innermost such job it wraps.
namespace ThreadWeaver {

// Where a job reports, always with the job pointer it runs under.
class ProgressInterface
{
public:
    virtual ~ProgressInterface() = default;
    virtual void setProgress(const JobPointer& job, float progress) = 0;
    virtual void setProgressMessage(const JobPointer& job, const QString& message) = 0;
};

// A job that reports through a progress interface. The interface is set before the job runs
// and read by the job on its worker thread.
class ProgressCapable
{
public:
    virtual ~ProgressCapable() = default;
    virtual void setProgressInterface(ProgressInterface* progress) { m_progress.store(progress); }
    virtual ProgressInterface* progressInterface() const { return m_progress.load(); }

private:
    std::atomic<ProgressInterface*> m_progress{nullptr};
};

// The first progress-capable job met walking down from the job through the IdDecorators that
// wrap it; null when there is none.
ProgressCapable* innermostProgressCapable(JobInterface* job);

} // namespace ThreadWeaver
