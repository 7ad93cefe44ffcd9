#pragma once

#include "library/jobs/Job.h"

#include <QString>

#include <memory>

namespace librarian {
class TrackCollection;
}

// Writes the tracks of a list, as a job before it put them into the collection, to a text
// file: CSV, M3U (".m3u" and ".m3u8") or JSON, chosen by the end of the path alone. The file
// is either complete or gone: a stop or a write error removes what was written.
class ListExportJob : public Job
{
public:
    ListExportJob(QString outputPath, std::shared_ptr<librarian::TrackCollection> collection);
    ~ListExportJob() override;

    enum class Format
    {
        Csv,
        M3u,
        Json,
    };
    // Case counts: ".M3U" is not an M3U ending, and anything unknown is CSV.
    static Format formatOfPath(const QString& path);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    QString m_outputPath;
    std::shared_ptr<librarian::TrackCollection> m_collection;
};
