#pragma once

#include "library/jobs/Job.h"

#include <QObject>

#include <memory>
#include <string>

namespace librarian {
class Librarian;
}

// Forgets the files of every track in a device's streaming database: a file downloaded in an
// earlier run is never taken as present. The rows stay, so a new download reuses them.
class StreamingResetDatabaseJob : public QObject, public Job
{
    Q_OBJECT
public:
    StreamingResetDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian, std::string rootPath);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    std::string m_rootPath;
};
