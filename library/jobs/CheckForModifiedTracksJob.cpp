/*
 * Finds edited track copies on a drive and writes their edits back into the source tracks.
 * CheckForModifiedTracksJob gathers the ids of copies whose source can still be found.
 * SyncModifiedTracksJob takes such a set of ids, first saves the data of edited tracks loaded in
 * decks and then walks the ids. Both get from a copy to its source through the first of the
 * device's main database connections, and look up no source when there is none.
 */
#include "library/jobs/CheckForModifiedTracksJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "engine/deck/track/ITrackData.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/DeviceListSource.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/LibrarianTrackData.h"
#include "library/trackdata/LibraryControllerLink.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <map>

namespace {

const char kSyncRun[] = "virtual void SyncModifiedTracksJob::run(ThreadWeaver::JobPointer)";

// Gives an empty string for a null device, so callers can use it before they check the device.
QString rootOf(const std::shared_ptr<librarian::Device>& device)
{
    return device ? QString::fromStdString(device->path()) : QString();
}

} // namespace

CheckForModifiedTracksJob::CheckForModifiedTracksJob(std::shared_ptr<librarian::Device> device,
                                                     std::shared_ptr<librarian::Librarian> librarian,
                                                     const vey::WeakRef<IDeviceListSource>& controller)
    : m_device(std::move(device)), m_librarian(std::move(librarian)), m_controller(controller)
{
}

// Falls back in steps: without a controller or hot plugger the root itself is shown, then the
// device name is tried, and last the mount state decides.
QString CheckForModifiedTracksJob::displayName(const QString& root) const
{
    const vey::refptr<IDeviceListSource> controller = m_controller.lock();
    const vey::refptr<veyDeviceHotPlugger> hotPlugger = controller ? controller->hotPlugger() : nullptr;
    if (!hotPlugger)
        return root;
    const QString name = hotPlugger->deviceNameForPath(root);
    if (!name.isEmpty())
        return name;
    // A mounted drive without a name is shown by its root; an unmounted one is unknown.
    const bool mounted = hotPlugger->deviceForPath(root) || hotPlugger->mountedRoots().contains(root);
    return mounted ? root : QStringLiteral("(Unknown)");
}

void CheckForModifiedTracksJob::requestAbort()
{
    m_interruptor.interrupt();
    Job::requestAbort();
}

void CheckForModifiedTracksJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const QString root = rootOf(m_device);
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, root);
    reportProgressMessage(self, QStringLiteral("Checking %1").arg(displayName(root)));
    // A drive with nothing to check is no error: the job succeeds and the id set stays empty.
    if (!m_device || !m_librarian || !m_device->database(1)) {
        setStatus(Status_Success);
        return;
    }
    std::shared_ptr<librarian::TrackCollection> modified =
        m_librarian->getAllModifiedTracksOfDevice(m_device, m_interruptor);
    const auto connections = m_device->mainDatabaseConnections();
    if (!connections.empty()) {
        for (std::size_t index = 0; index < modified->count(); ++index) {
            // A stop keeps the ids found so far in the set, so after an aborted run it may be
            // incomplete.
            if (stopRequested.load()) {
                setStatus(Status_Aborted);
                return;
            }
            std::shared_ptr<librarian::Track> copy = m_librarian->track(modified->idAt(index));
            if (!copy)
                continue;
            // The id of the copy is kept, not that of its source; the sync job looks the source up
            // again. A copy whose source is gone is left out, as there is nothing to write back
            // to.
            if (librarian::sourceTrackOfCopy(*m_librarian, *connections.front(), *copy))
                modifiedTrackIds.insert(copy->id());
        }
    }
    setStatus(Status_Success);
}

SyncModifiedTracksJob::SyncModifiedTracksJob(const vey::refptr<LibraryControllerLink>& controller,
                                             const std::shared_ptr<librarian::Librarian>& librarian,
                                             std::shared_ptr<librarian::Device> device,
                                             std::set<long long> modifiedTrackIds)
    : LibrarianJob(librarian), m_controller(controller), m_device(std::move(device)),
      m_modifiedTrackIds(std::move(modifiedTrackIds))
{
}

// Saves the library track data of loaded tracks that lie under the drive's root and have flag 8
// set. It has to run before the walk in work(), which reads the performance data from the library
// and would otherwise copy an older state to the source.
void SyncModifiedTracksJob::saveDeckTracks()
{
    if (!m_controller || !m_device)
        return;
    vey::refptr<ITrackDataFactory> factory = m_controller->trackDataFactory();
    const std::string root = m_device->path();
    for (qint64 id : m_controller->loadedTrackIds()) {
        // A negative id is not looked up and is passed over like a track that no longer exists.
        std::shared_ptr<librarian::Track> track = id >= 0 ? librarian->track(id) : nullptr;
        if (!track)
            continue;
        const std::string path = track->absolutePath();
        if (path.compare(0, root.size(), root) != 0 || !track->m_metaDataIntegerFlag8.value())
            continue;
        vey::refptr<ITrackData> data =
            factory ? factory->createTrackData(QString::fromStdString(path)) : nullptr;
        // The cast gives null both for missing data and for another kind of track data, so either
        // case is skipped.
        if (auto* library = dynamic_cast<LibrarianTrackData*>(data.get())) {
            if (library->performanceData())
                library->saveTrackData(false);
        }
    }
}

void SyncModifiedTracksJob::work(const ThreadWeaver::JobPointer& self)
{
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, rootOf(m_device));
    reportDevicesOfTracks(std::vector<long long>(m_modifiedTrackIds.begin(), m_modifiedTrackIds.end()));
    setStatus(Status_Running);
    reportProgress(self, 0.0f);
    saveDeckTracks();

    const auto connections = m_device ? m_device->mainDatabaseConnections()
                                      : std::vector<std::shared_ptr<librarian::UniqueDatabaseConnection>>();
    const int count = int(m_modifiedTrackIds.size());
    int done = 0;
    // One transaction per database for the whole walk: a write of its own per track makes a
    // drive of a thousand edited copies take minutes.
    std::map<librarian::Database*, std::unique_ptr<librarian::Database::Transaction>> batches;
    // Opens a database's transaction at its first use. The map is keyed by the database pointer,
    // so a copy and a source in the same database share one.
    const auto batch = [&batches](const std::shared_ptr<librarian::Database>& database) {
        if (database && !batches.count(database.get()))
            batches[database.get()] = std::make_unique<librarian::Database::Transaction>(database);
    };
    // Without a connection the loop gets an empty set and the job runs on to its normal end. The
    // conditional yields a copy of the ids, which lives as long as the loop.
    for (long long id : connections.empty() ? std::set<long long>() : m_modifiedTrackIds) {
        // Leaves the loop rather than the method, so the tracks already written are still
        // committed below.
        if (stopRequested.load())
            break;
        // Counted before the lookups, so skipped tracks move the progress too: the first of four
        // ids reports 0.25 and "3 remaining".
        ++done;
        reportProgress(self, float(done) / float(count));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(count - done));
        std::shared_ptr<librarian::Track> copy = librarian->track(id);
        if (!copy)
            continue;
        std::shared_ptr<librarian::Track> source =
            librarian::sourceTrackOfCopy(*librarian, *connections.front(), *copy);
        if (!source)
            continue;
        batch(copy->database());
        batch(source->database());
        source->updateFrom(*copy);
        // Metadata and performance data are written back independently, each with its own flag. If
        // this save succeeds and the performance data fails, flag 6 is cleared and flag 8 stays
        // set.
        if (source->save() != 0) {
            qCWarning(lcDatabase) << kSyncRun << "Failed to save track:"
                                  << QString::fromStdString(source->absolutePath());
        } else if (copy->m_metaDataIntegerFlag6.value()) {
            copy->m_metaDataIntegerFlag6.setValue(false);
        }
        if (std::shared_ptr<librarian::PerformanceData> edited = librarian->findPerformanceData(copy->id())) {
            std::shared_ptr<librarian::Database> sourceDatabase = source->database();
            std::shared_ptr<librarian::PerformanceData> target =
                sourceDatabase ? sourceDatabase->performanceData(source->id()) : nullptr;
            // Without a performance data record on the source side nothing is copied, and flag 8
            // keeps its value.
            if (target) {
                librarian::copyValuesFrom(*target, *edited);
                if (librarian->savePerformanceData(*target, sourceDatabase) != 0) {
                    qCWarning(lcDatabase)
                        << kSyncRun
                        << "Failed to save track performance data. Universal track id:" << source->id();
                } else if (copy->m_metaDataIntegerFlag8.value()) {
                    copy->m_metaDataIntegerFlag8.setValue(false);
                }
            }
        }
        // The flags were changed only in memory so far; this one save, after both write-backs,
        // stores them.
        if (copy->save() != 0)
            qCWarning(lcDatabase) << kSyncRun
                                  << "Failed to save track:" << QString::fromStdString(copy->absolutePath());
    }
    // Reached after a stop as well; until here the writes of the walk are held in the open
    // transactions.
    for (auto& entry : batches)
        entry.second->commit();
    reportProgress(self, 1.0f);
    setStatus(Status_Success);
}
