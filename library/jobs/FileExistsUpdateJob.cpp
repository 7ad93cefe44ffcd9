#include "library/jobs/FileExistsUpdateJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "network/nfs/NfsPath.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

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
    // The collection may grow or shrink meanwhile: its size is read anew for every track.
    for (std::size_t i = 0; m_collection && librarian && i < m_collection->count(); ++i) {
        if (i % batchSize == 0) {
            const std::size_t size = m_collection->count();
            reportProgressMessage(self, QStringLiteral("%1 files remaining").arg(size - i));
            reportProgress(self, float(i) / float(size));
        }
        if (stopRequested.load())
            break;
        const long long id = m_collection->idAt(i);
        const std::shared_ptr<librarian::Track> track = id == -1 ? nullptr : librarian->track(id);
        if (!track) {
            qCWarning(lcMissingfiles) << "Aborting missing files check as retrieving a track failed.";
            break;
        }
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
        if (i % batchSize == 0)
            flush();
    }
    flush();
    setStatus(stopRequested.load() ? Status_Aborted : Status_Success);
}
