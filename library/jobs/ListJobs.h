#pragma once

#include "jobs/Job.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// Writes the order in which a list is shown (sorted by any column) back into the list as
// its track order.
class RenumberListJob : public Job
{
public:
    explicit RenumberListJob(std::shared_ptr<librarian::TrackCollection> collection);
    ~RenumberListJob() override;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::TrackCollection> collection;
};

// Removes lists, given by their paths (joined list paths), from one drive or, with an
// empty drive root, from every drive.
class RemoveListJob : public Job
{
public:
    RemoveListJob();
    ~RemoveListJob() override;

    unsigned databaseTypeMask = 0;
    int listType = 0;
    std::shared_ptr<librarian::Librarian> librarian;
    QStringList listPaths;
    QString driveRootPath;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
};
