/*
 * Puts tracks, given by id, into a list on one drive, either as one call for all ids or track by
 * track with moves into the library first. The first job resolves the drive, its database and the
 * list, adds the ids, and stops at the first step that fails. The import job reuses that job's
 * stored ids, list type, path and drive, but gathers tracks in a local batch that flush writes to
 * the list and empties. Both announce a changed list by an event once the tracks are in.
 */
#include "library/jobs/AddTracksByUniversalIdsToListJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <mutex>

namespace {

// Used for a null librarian, no ids or an empty path as well as for a drive without a database, so
// result() alone does not tell these cases apart.
constexpr int kNotFound = 9;

} // namespace

AddTracksByUniversalIdsToListJob::AddTracksByUniversalIdsToListJob(
    int listType, std::vector<long long> ids, std::vector<std::string> listPath,
    const std::shared_ptr<librarian::Librarian>& librarian)
    : LibrarianJob(librarian), m_listType(listType), m_ids(std::move(ids)), m_listPath(std::move(listPath))
{
}

void AddTracksByUniversalIdsToListJob::work(const ThreadWeaver::JobPointer&)
{
    if (!librarian || m_ids.empty() || m_listPath.empty()) {
        m_result = kNotFound;
        setStatus(Status_Failed);
        return;
    }
    reportDevicesOfTracks(m_ids);
    const std::shared_ptr<librarian::Device> device =
        m_devicePath.isEmpty() ? librarian->currentDevice()
                               : librarian->databaseForRootPath(m_devicePath.toStdString());
    const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
    if (!database) {
        qCWarning(lcDatabase) << "No library database on" << m_devicePath;
        m_result = kNotFound;
        setStatus(Status_Failed);
        return;
    }
    auto list = std::make_shared<librarian::List>();
    // Code 0 means the list was filled in. Only then is it given the librarian and the ids, and
    // any other code skips straight to the failure branch below.
    m_result = librarian::ListPath::resolve(*database, m_listType, m_listPath, false, -1, *list);
    if (m_result == 0) {
        list->attachLibrarian(librarian);
        m_result = list->addTracksByUniversalIds(m_ids, -1);
    }
    if (m_result != 0) {
        qCWarning(lcDatabase) << "Failed to add tracks to list. Error code:" << m_result;
        setStatus(Status_Failed);
        return;
    }
    librarian->postListEvent(m_listPath, m_listType, 0, false);
    // The stop flag is read only here, after the tracks are in and the event is out. A stop
    // therefore changes the reported status and undoes nothing.
    setStatus(stopRequested.load() ? Status_Aborted : Status_Success);
}

// Works through the ids one at a time, so a bad id costs a warning and not the run. With no ids
// the loop is skipped, which also avoids dividing by a zero total, and the job ends as a success.
void ImportTracksJob::work(const ThreadWeaver::JobPointer& self)
{
    static constexpr const char* where = "virtual void ImportTracksJob::run(ThreadWeaver::JobPointer)";
    // Two imports never move tracks at the same time; their list batches are written outside.
    static std::mutex moving;
    if (!librarian) {
        setStatus(Status_Failed);
        return;
    }
    const std::vector<long long>& ids = trackIds();
    reportDevicesOfTracks(ids);
    const std::size_t total = ids.size();
    std::vector<std::shared_ptr<librarian::Track>> batch;
    batch.reserve(std::min(total, flushSize));
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    bool stopped = false;
    for (std::size_t i = 0; i < total; ++i) {
        if (stopRequested.load()) {
            stopped = true;
            break;
        }
        const long long id = ids[i];
        {
            // Held for one track only and released before the flush and the progress reports, so
            // two imports can take turns between tracks.
            std::lock_guard<std::mutex> lock(moving);
            std::shared_ptr<librarian::Track> track = librarian->track(id);
            const std::shared_ptr<librarian::Database> own = track ? track->database() : nullptr;
            const std::shared_ptr<librarian::Device> device =
                own ? librarian->deviceOfDatabase(*own) : nullptr;
            if (!track) {
                qCWarning(lcDatabase) << where << "Unable to move track to database - universal id:" << id
                                      << ". Unable to find track";
            } else if (device && device->database(librarian::EDatabaseType::Library) == own) {
                batch.push_back(track);
            } else if (track->m_isExternalTrack.value() &&
                       !librarian::Track::resolveExternalTrack(*track, *librarian)) {
                qCWarning(lcDatabase)
                    << where << "Unable to find referenced track. Track origin universal id:" << id;
            } else {
                librarian::Track moved;
                const int result = librarian->moveTrackToLibrarian(track, moved);
                if (result == 0 && moved.isBound()) {
                    // The moved track is looked up again by its new id, so the batch holds the
                    // librarian's own object and not the local one.
                    if (std::shared_ptr<librarian::Track> now = librarian->track(moved.id()))
                        batch.push_back(now);
                } else {
                    qCWarning(lcDatabase) << where << "Unable to move track to database - universal id:" << id
                                          << " errorCode:" << result;
                }
            }
        }
        // Stands outside the branches above, so the last id triggers a flush even when its own
        // track was left out. With 1000 quickly found tracks the list gets 400, 400 and then 200.
        if (i + 1 == total || batch.size() >= flushSize || sinceFlush.elapsed() > flushIntervalMs) {
            // Moving a track can take a while, so the flag is read again before writing. On a stop
            // the gathered tracks stay out of the list, while moves already made remain.
            if (stopRequested.load()) {
                stopped = true;
                break;
            }
            flush(batch);
            sinceFlush.restart();
        }
        reportProgress(self, float(i + 1) / float(total));
        reportProgressMessage(self, QStringLiteral("%1 remaining").arg(total - i - 1));
    }
    reportProgress(self, 1.0f);
    setStatus(stopped ? Status_Aborted : Status_Success);
}

// Writes the batch to the list and always empties it. An error is only logged, so the job carries
// on with later batches. With list type 0 nothing is added and the tracks have merely been
// imported.
void ImportTracksJob::flush(std::vector<std::shared_ptr<librarian::Track>>& batch)
{
    if (batch.empty())
        return;
    int result = 0;
    if (listType() == librarian::EListType::Playlist) {
        // A playlist lives on the drive it was asked for; without its database nothing is added.
        const std::shared_ptr<librarian::Device> device =
            devicePath().isEmpty() ? librarian->currentDevice()
                                   : librarian->deviceForRootPath(devicePath().toStdString());
        const std::shared_ptr<librarian::Database> database =
            device ? device->database(librarian::EDatabaseType::Library) : nullptr;
        if (database) {
            librarian::List list;
            result = librarian::ListPath::resolve(*database, listType(), listPath(), false, -1, list);
            // Ids come from the batch and not from trackIds(), because a moved track was looked up
            // again under the id it got from the move.
            std::vector<long long> ids;
            for (const auto& track : batch)
                ids.push_back(track->id());
            if (result == 0) {
                list.attachLibrarian(librarian);
                result = list.addTracksByUniversalIds(ids, -1);
            }
        }
    } else if (listType() != 0 && !listPath().empty()) {
        result = librarian->addTracksToList(batch, listPath(), librarian::EDatabaseType::Library, -1);
    }
    if (result != 0)
        qCWarning(lcDatabase) << "virtual void ImportTracksJob::run(ThreadWeaver::JobPointer)"
                              << "Error on adding tracks to crate:" << result;
    else if (listType() != 0 && !listPath().empty())
        librarian->postListEvent(listPath(), listType(), 0, false);
    // Cleared after an error too. Otherwise the next flush would hand over the same tracks a
    // second time.
    batch.clear();
}
