#include "library/jobs/FileExistsUpdateJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/ReadTransaction.h"
#include "network/nfs/NfsPath.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// The tracks of a batch's ids in their order, read per database with one statement per chunk
// of rows and inside one read transaction: row by row, SQLite takes the file's lock and
// looks for a hot journal (an open and a read of the journal file) for every single row. The
// transaction ends before the files are looked at, so a slow drive does not hold the
// database's lock, and before the batch is written.
std::vector<std::shared_ptr<librarian::Track>> readTracks(librarian::Librarian& library,
                                                          const std::vector<long long>& ids)
{
    std::vector<std::shared_ptr<librarian::Track>> tracks(ids.size());
    std::vector<std::pair<std::shared_ptr<librarian::Database>, std::vector<std::size_t>>> byDatabase;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::shared_ptr<librarian::Database> database = ids[i] == -1 ? nullptr : library.databaseOfTrack(ids[i]);
        if (!database)
            continue;
        auto group = byDatabase.begin();
        while (group != byDatabase.end() && group->first != database)
            ++group;
        if (group == byDatabase.end())
            group = byDatabase.insert(byDatabase.end(), {std::move(database), {}});
        group->second.push_back(i);
    }
    for (const auto& [database, positions] : byDatabase) {
        // The thread keeps one connection while the transaction lives, so the reads run on
        // the connection it was begun on.
        const librarian::Database::ThreadConnectionScope pinned(database);
        const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
        if (!connection)
            continue;
        std::vector<long long> wanted;
        wanted.reserve(positions.size());
        for (const std::size_t i : positions)
            wanted.push_back(ids[i]);
        std::vector<std::shared_ptr<librarian::Track>> read;
        {
            const librarian::ReadTransaction reads(*connection);
            read = database->tracks(wanted);
        }
        for (std::size_t k = 0; k < positions.size(); ++k)
            tracks[positions[k]] = std::move(read[k]);
    }
    return tracks;
}

} // namespace

FileExistsUpdateJob::FileExistsUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                         std::shared_ptr<librarian::TrackCollection> collection)
    : LibrarianJob(librarian), m_collection(std::move(collection))
{
}

void FileExistsUpdateJob::updateAvailability(const ThreadWeaver::JobPointer&,
                                             const std::vector<std::shared_ptr<librarian::Track>>& tracks,
                                             bool available)
{
    if (tracks.empty() || stopRequested.load() || !librarian)
        return;
    if (librarian->setTracksAvailability(tracks, available) != 0)
        qCWarning(lcMissingfiles) << "Unable to update file availability";
}

void FileExistsUpdateJob::work(const ThreadWeaver::JobPointer& self)
{
    std::vector<std::shared_ptr<librarian::Track>> available;
    std::vector<std::shared_ptr<librarian::Track>> missing;
    available.reserve(batchSize);
    missing.reserve(batchSize);
    const std::shared_ptr<librarian::Device> device = m_collection ? m_collection->sourceDevice() : nullptr;
    if (device && drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(device->path()));
    else if (!device)
        reportAttachedDatabases();

    const auto flush = [&] {
        if (!available.empty()) {
            updateAvailability(self, available, true);
            available.clear();
        }
        if (!missing.empty()) {
            updateAvailability(self, missing, false);
            missing.clear();
        }
    };
    const auto check = [&](const std::shared_ptr<librarian::Track>& track) {
        const QString path = QString::fromStdString(track->absolutePath());
        qCDebug(lcMissingfiles) << "Checking track:" << path;
        // A peer player's file is never looked up: the peer may be out of reach right now.
        const bool remote = isNfsPath(path);
        const bool physically = !remote && QFileInfo::exists(path);
        const bool exists = remote || physically;
        qCDebug(lcMissingfiles) << "Exists:" << exists << " (exists physically:" << physically
                                << ", isNfs:" << remote << ")";
        if (track->m_metaDataFlag16.isNull() || track->m_metaDataFlag16.value() != exists)
            (exists ? available : missing).push_back(track);
    };

    // A batch runs up to and including the next position that is a multiple of the batch
    // size: its ids are taken, then its rows read, then its files looked at, then it is
    // written.
    std::vector<long long> ids;
    ids.reserve(batchSize);
    bool ended = !m_collection || !librarian;
    std::size_t i = 0;
    while (!ended) {
        ids.clear();
        // The collection may grow or shrink meanwhile: its size is read anew for every track.
        for (bool boundary = false; !boundary; ++i) {
            if (i >= m_collection->count()) {
                ended = true;
                break;
            }
            if (i % batchSize == 0) {
                const std::size_t size = m_collection->count();
                reportProgressMessage(self, QStringLiteral("%1 files remaining").arg(size - i));
                reportProgress(self, float(i) / float(size));
                boundary = true;
            }
            if (stopRequested.load()) {
                ended = true;
                break;
            }
            ids.push_back(m_collection->idAt(i));
        }
        for (const std::shared_ptr<librarian::Track>& track : readTracks(*librarian, ids)) {
            if (stopRequested.load())
                break;
            if (!track) {
                qCWarning(lcMissingfiles) << "Aborting missing files check as retrieving a track failed.";
                ended = true;
                break;
            }
            check(track);
        }
        flush();
    }
    setStatus(stopRequested.load() ? Status_Aborted : Status_Success);
}
