#pragma once

#include "library/jobs/Job.h"
#include "library/jobs/TrackAdder.h"

#include <QList>
#include <QRegExp>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace librarian {
class Librarian;
}

// Imports files into the drive's library and hands the tracks, batch by batch, to a
// callback that adds them to a ravudedo: first the job's own URLs for its initial id, then
// each (id, URL) pair in order.
class AddTracksToDatabaseJob : public Job
{
public:
    using AddToRavudedo = std::function<void(const std::vector<long long>& trackIds, long long ravudedoId)>;

    AddTracksToDatabaseJob(QList<QUrl> urls, QRegExp filter, std::shared_ptr<librarian::Librarian> librarian,
                           QString importedAudioPath, QString samplerSetsPath, QString drumDecksPath,
                           long long ravudedoId, std::vector<std::pair<long long, QUrl>> ravudedoUrls,
                           AddToRavudedo addTracksToRavudedo);
    ~AddTracksToDatabaseJob() override;

    void requestAbort() override;

    // Whether folders given as URLs are searched with their subfolders.
    bool descend = false;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void collectFiles();
    void processFiles(const ThreadWeaver::JobPointer& self);
    // False when a stop request ended the flush.
    bool flush(TrackAdder::Batch& batch);

    QList<QUrl> urls;
    QRegExp filter;
    long long currentRavudedoId;
    std::vector<std::pair<long long, QUrl>> ravudedoUrls;
    AddToRavudedo addTracksToRavudedo;
    std::shared_ptr<librarian::Librarian> librarian;
    librarian::DatabaseInterruptor interruptor;
    QStringList files;
    TrackAdder adder;
};
