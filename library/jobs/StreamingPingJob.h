#pragma once

#include "library/jobs/Job.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Asks a streaming service's address whether it answers, a few times over, and says so once.
class StreamingPingJob : public QObject, public Job
{
    Q_OBJECT
public:
    // Who asked: the answer goes back to it.
    enum StreamingPingCaller
    {
        AccountSelection = 0,
        AddAccount = 1,
    };
    Q_ENUM(StreamingPingCaller)

    // Tests pass a pause of their own for the second between attempts.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    StreamingPingJob(QString providerName, std::string url, StreamingPingCaller caller, Pause pause = {});

    // Set by the asker when it no longer wants the answer; the job then reports nothing.
    std::shared_ptr<std::atomic<bool>> abandonFlag() const { return m_abandoned; }

signals:
    void pingSuccessful(QString providerName, bool success, StreamingPingJob::StreamingPingCaller caller);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    const QString m_providerName;
    const std::string m_url;
    const StreamingPingCaller m_caller;
    Pause m_pause;
    const std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);
};
