/*
 * Turns file paths into ids of library tracks. For a path, findTrackToAdd either adds the id of a
 * track some database already holds, moved or referenced where needed, or queues a record for a
 * new one; storeRecords then writes the queued records in one copy and adds their ids to the same
 * list. A Batch holds both lists and a timer and says when it is time to write. The remaining
 * functions prepare the paths: they list a folder, register the drives in use and import deck
 * sets.
 */
#include "library/jobs/TrackAdder.h"

#include <engine/sampler/SetBundleImport.h>

#include "library/import/FileCollection.h"
#include "library/import/TrackImportRecord.h"
#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegExp>
#include <QSet>

#include <algorithm>
#include <iterator>

TrackAdder::TrackAdder(std::shared_ptr<librarian::Librarian> librarian,
                       librarian::DatabaseInterruptor interruptor, QString importedAudioPath,
                       QString samplerSetsPath, QString drumDecksPath)
    : m_librarian(std::move(librarian)), m_interruptor(std::move(interruptor)),
      m_importedAudioPath(std::move(importedAudioPath)), m_samplerSetsPath(std::move(samplerSetsPath)),
      m_drumDecksPath(std::move(drumDecksPath))
{
}

TrackAdder::Batch::Batch()
{
    ids.reserve(kBatchIds);
    records.reserve(kBatchIds);
    timer.start();
}

bool TrackAdder::Batch::due(int index, int count) const
{
    // The last item makes a batch due whatever its size, so nothing is left over: with 10 items
    // that is index 9. Before that, the number of ids or the time since the batch began decides.
    return index == count - 1 || ids.size() >= kBatchIds || timer.elapsed() > kBatchTime.count();
}

std::vector<long long> TrackAdder::storedIds(const std::vector<long long>& ids)
{
    std::vector<long long> result;
    result.reserve(ids.size());
    // An id of -1 is what storeRecords enters for a record that got no row. The order of the
    // others is kept: 5, -1, 7 becomes 5, 7.
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(result), [](long long id) { return id != -1; });
    return result;
}

QRegExp TrackAdder::fileFilter(const QStringList& extensions)
{
    return veyUtils::extensionsRegExp(extensions);
}

QStringList TrackAdder::folderFiles(const QList<QUrl>& urls, const QRegExp& filter,
                                    const std::function<bool()>& cancel)
{
    // Just one folder is accepted; no address, several or one to a plain file give a warning and
    // an empty list.
    if (urls.size() != 1) {
        qCWarning(lcDatabase) << "Expected a single url to a folder but the following list was provided"
                              << urls;
        return {};
    }
    const QString path = veyUtils::urlToPathString(urls.front());
    if (!QFileInfo(path).isDir()) {
        qCWarning(lcDatabase) << "Provided url is not a folder";
        return {};
    }
    return fileCollection::listFilesRecursively(QDir(path), filter, false, cancel);
}

QString TrackAdder::networkForm(const QString& path)
{
    if (!path.startsWith(QLatin1String("/net:/")))
        return path;
    QString result = path;
    return result.replace(QLatin1String("/net:/"), QLatin1String("net://"));
}

void TrackAdder::registerDrives(const QStringList& files, DrivesInUseInterface* drives,
                                const ThreadWeaver::JobPointer& job)
{
    // Many files share a drive, and the set sees to it that each root is registered once per call.
    QSet<QString> seen;
    for (const QString& file : files) {
        const QString root = veyUtils::mapNetworkPath(file);
        if (seen.contains(root))
            continue;
        seen.insert(root);
        if (drives)
            drives->addDriveInUse(job, root);
    }
}

bool TrackAdder::importDeckSetIfNeeded(QString& path, const char* prefix) const
{
    const bool clip = path.endsWith(QLatin1String(".clipset"));
    // A path that is no deck set to import counts as success and is left alone, so false means
    // that an import failed.
    if (!clip && !path.endsWith(QLatin1String(".drumset")))
        return true;
    const QString name = clip ? QStringLiteral("ClipDeck") : QStringLiteral("DrumDeck");
    QString imported, setName;
    bool numbered = false;
    // The empty check comes first, so no import is tried without a folder for the audio. The
    // caller's path is replaced only after success.
    if (m_importedAudioPath.isEmpty() || !importSetBundle(clip ? m_samplerSetsPath : m_drumDecksPath,
                                                          m_importedAudioPath + QLatin1Char('/') + name, path,
                                                          name, imported, setName, numbered)) {
        qCWarning(lcDatabase).noquote() << prefix << "Unable to import deck set:" << path;
        return false;
    }
    path = imported;
    return true;
}

// A call adds to one of the two lists at most: a track found gives an id, a new file gives a
// pending record, and a failure adds to neither.
void TrackAdder::findTrackToAdd(const QString& path, unsigned targetType, bool readDetails,
                                bool extendedMetadata, std::vector<long long>& pendingIds,
                                Records& pendingRecords, const char* prefix) const
{
    librarian::Librarian& library = *m_librarian;
    // The composed form gives one key for both spellings of an accented letter, as one character
    // or as letter plus accent, so either finds the same row.
    const std::string key = path.normalized(QString::NormalizationForm_C).toStdString();

    std::shared_ptr<librarian::Track> existing = library.trackByPathInMainDatabase(key);
    // A network file that the file-system database does not hold is new: the drives'
    // databases never hold network paths.
    if (!existing && !librarian::isNetworkPath(key))
        existing = library.trackByPathOnDevices(key);

    if (existing && targetType == librarian::EDatabaseType::Library) {
        librarian::Track moved(*existing);
        const int result = library.moveTrackToLibrarian(existing, moved);
        // The id is taken from the copy handed to the move, not from the track that was found.
        if (result == 0)
            pendingIds.push_back(moved.id());
        else
            qCWarning(lcDatabase).noquote()
                << prefix << "Error moving track from foreign database to librarian:" << result;
        return;
    }
    if (existing) {
        const std::shared_ptr<librarian::Database> database = existing->database();
        if (!database)
            return;
        // The types are bits, so one common bit is enough for the track to be where it is wanted,
        // and its own id is used.
        if (database->type() & targetType) {
            pendingIds.push_back(existing->id());
            return;
        }
        const std::string absolute = existing->absolutePath();
        const std::shared_ptr<librarian::Database> target = library.databaseOfType(absolute, targetType);
        if (!target) {
            qCWarning(lcDatabase).noquote() << prefix << "Unable to get database of type" << targetType
                                            << "for file path:" << QString::fromStdString(absolute);
            return;
        }
        long long rowId = -1;
        const int result = library.createTrackReference(target, *existing, rowId);
        if (result != 0) {
            qCWarning(lcDatabase).noquote() << prefix << "Error creating reference to a track:" << result;
            return;
        }
        // The row id counts only within the target database; the mapping turns it into the id by
        // which the library finds the track.
        if (const std::shared_ptr<librarian::Track> reference =
                library.track(target->addTrackIdMapping(rowId)))
            pendingIds.push_back(reference->id());
        return;
    }

    TrackImportRecord record = makeTrackImportRecord(path);
    if (readDetails) {
        // Deck sets get their details from the set file, other files from their tags. Tags of a
        // network file are not read, and its record goes in without them.
        if (path.endsWith(QLatin1String(".jclipset")) || path.endsWith(QLatin1String(".jdrumset"))) {
            if (const auto files = library.fileFactory())
                readDeckSetDetails(*record.first, path, *files);
        } else if (!librarian::isNetworkPath(key)) {
            readTagsIntoNewTrack(*record.first, path, extendedMetadata, library.fileFactory());
        }
    }
    pendingRecords.push_back(std::move(record));
}

void TrackAdder::storeRecords(std::vector<long long>& pendingIds, Records& pendingRecords,
                              unsigned targetType, const char* prefix) const
{
    if (pendingRecords.empty())
        return;
    const int result = m_librarian->copyTracksToDatabase(pendingRecords, targetType, m_interruptor);
    if (result != 0)
        qCWarning(lcDatabase).noquote()
            << prefix << "Error on adding tracks with performance data to database:" << result;
    // Ids are gathered even after an error, as some records may have been written. A record
    // without a database gives -1, so each record has its entry and the order holds.
    for (const TrackImportRecord& record : pendingRecords)
        pendingIds.push_back(record.first && record.first->database() ? record.first->id() : -1);
    // Emptied so that the next batch does not write the same records again.
    pendingRecords.clear();
}
