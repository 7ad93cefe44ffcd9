#pragma once

#include "library/jobs/Job.h"
#include "library/jobs/TrackAdder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace librarian {
class Librarian;
class List;
class TrackCollection;
} // namespace librarian

// Puts audio files into the library: collects the files of the URLs, finds or makes a track
// for each, stores new records in batches and appends the tracks to the target collection
// and list. Reports "%1 remaining" and stops between files when asked to.
class AddTracksJob : public Job
{
public:
    // recursive: the URLs are files and folders searched with their subfolders; otherwise
    // exactly one folder whose own files are taken.
    AddTracksJob(QList<QUrl> urls, bool recursive, std::shared_ptr<librarian::Librarian> librarian,
                 QString importedAudioPath, QString samplerSetsPath, QString drumDecksPath);
    ~AddTracksJob() override;

    void setTrackCollection(std::shared_ptr<librarian::TrackCollection> collection);
    void setList(std::shared_ptr<librarian::List> list, int position);
    // Interrupts the database work under way, then stops the run between files.
    void requestAbort() override;

    // The universal ids of every track added, in the order of adding (-1 for a new record
    // that could not be stored).
    std::vector<long long> addedTrackIds;
    // Names of the list that takes the tracks when no list object is set.
    std::vector<std::string> listPath;
    bool extendedMetadata = false;
    bool readNewFileDetails = false;
    QStringList fileExtensions;
    bool prepareListOnCurrentDevice = true;

    const QStringList& collectedFiles() const { return files; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    // False when a stop request ended the flush.
    bool flush(const QString& path, TrackAdder::Batch& batch, unsigned targetType);
    bool stopCheck();
    void collectFiles();

    QList<QUrl> urls;
    bool recursive;
    QStringList files;
    std::shared_ptr<librarian::Librarian> librarian;
    librarian::DatabaseInterruptor interruptor;
    std::shared_ptr<librarian::TrackCollection> trackCollection;
    std::shared_ptr<librarian::List> list;
    int position = -1;
    TrackAdder adder;
};
