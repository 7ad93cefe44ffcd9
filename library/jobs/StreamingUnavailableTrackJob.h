#pragma once

#include "library/jobs/Job.h"

#include <QObject>
#include <QString>

#include <memory>

namespace librarian {
class Librarian;
}

// Marks the streaming track whose downloaded file was discarded as no longer available, and
// forgets its path. It never fails: a track already gone or unavailable is left as it is.
class StreamingUnavailableTrackJob : public QObject, public Job
{
    Q_OBJECT
public:
    StreamingUnavailableTrackJob(const std::shared_ptr<librarian::Librarian>& librarian, QString path);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_path;
};
