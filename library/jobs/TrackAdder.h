#pragma once

#include "library/import/TrackImportRecord.h"
#include "Librarian/library/DatabaseInterruptor.h"

#include <ThreadWeaver/JobInterface>

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class DrivesInUseInterface;
class QRegExp;

namespace librarian {
class Librarian;
}

// The per-file work that the add-track jobs share: deck-set import, the look-up of a track
// the library already holds, its move into the drive's library or a reference to it, new
// records for unknown files, and the batched storing of those records.
class TrackAdder
{
public:
    using Records = std::vector<TrackImportRecord>;

    // New records are stored at the last file, at 50 pending ids, or after more than a
    // second: reasonable batches without holding results back for long.
    static constexpr std::size_t kBatchIds = 50;
    static constexpr std::chrono::milliseconds kBatchTime{1000};

    // The ids and new records waiting for the next flush, and the time since the last one.
    struct Batch
    {
        Batch();
        // At the last file, at 50 pending ids, or after more than a second.
        bool due(int index, int count) const;
        std::vector<long long> ids;
        Records records;
        QElapsedTimer timer;
    };

    // The ids without the -1 of records that were not stored: those have no track for a
    // collection, a list or a ravudedo.
    static std::vector<long long> storedIds(const std::vector<long long>& ids);

    // The prefix opens every warning: the signature of the job's operation.
    TrackAdder(std::shared_ptr<librarian::Librarian> librarian, librarian::DatabaseInterruptor interruptor,
               QString importedAudioPath, QString samplerSetsPath, QString drumDecksPath);

    // The file filter of a list of accepted endings: everything for none.
    static QRegExp fileFilter(const QStringList& extensions);

    // The files of exactly one folder URL (not descending); a warning for a URL that is no
    // folder or for several URLs.
    static QStringList folderFiles(const QList<QUrl>& urls, const QRegExp& filter,
                                   const std::function<bool()>& cancel);

    // "/net:/" paths are network paths written "net://".
    static QString networkForm(const QString& path);
    // Registers each distinct drive root once, the empty root included.
    static void registerDrives(const QStringList& files, DrivesInUseInterface* drives,
                               const ThreadWeaver::JobPointer& job);

    // ".clipset" and ".drumset" files are imported first; the path becomes the imported
    // set's. False, with a warning, when the import failed.
    bool importDeckSetIfNeeded(QString& path, const char* prefix) const;

    // One file: the track the library holds already (moved into the drive's library for
    // target type 1, else kept or referenced in a database of the target type) goes to the
    // pending ids; an unknown file becomes a new pending record.
    void findTrackToAdd(const QString& path, unsigned targetType, bool readDetails, bool extendedMetadata,
                        std::vector<long long>& pendingIds, Records& pendingRecords,
                        const char* prefix) const;

    // Stores the pending records in the databases of the target type; each record's id
    // (-1 for one that was not stored) joins the pending ids.
    void storeRecords(std::vector<long long>& pendingIds, Records& pendingRecords, unsigned targetType,
                      const char* prefix) const;

    const std::shared_ptr<librarian::Librarian>& library() const { return m_librarian; }
    const librarian::DatabaseInterruptor& interruptor() const { return m_interruptor; }

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    librarian::DatabaseInterruptor m_interruptor;
    QString m_importedAudioPath;
    QString m_samplerSetsPath;
    QString m_drumDecksPath;
};
