/*
 * Gathers the track ids of all devices into one list, then clears and saves each track that
 * carries a played mark. Unmarked tracks are skipped without a save, and a stop keeps the resets
 * already made.
 */
#include "library/jobs/ResetPlayedTracksJob.h"

#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

ResetPlayedTracksJob::ResetPlayedTracksJob(const std::shared_ptr<librarian::Librarian>& librarian)
    : LibrarianJob(librarian)
{
}

void ResetPlayedTracksJob::work(const ThreadWeaver::JobPointer& self)
{
    reportProgressMessage(self, QStringLiteral("Resetting played state..."));
    reportProgress(self, -1.0f);
    if (!librarian) {
        setStatus(Status_Failed);
        return;
    }
    std::vector<long long> ids;
    for (const std::weak_ptr<librarian::Device>& held : librarian->devices()) {
        // The list holds weak pointers: a device that has gone since contributes no ids.
        if (const std::shared_ptr<librarian::Device> device = held.lock()) {
            const std::vector<long long> more = device->allTrackIds(~0u);
            ids.insert(ids.end(), more.begin(), more.end());
        }
    }
    bool stopped = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // With 600 tracks this reports at 0, 256 and 512, as 600, 344 and 88 files remaining.
        if (i % reportInterval == 0) {
            reportProgressMessage(self, QStringLiteral("%1 files remaining").arg(ids.size() - i));
            reportProgress(self, float(i) / float(ids.size()));
        }
        if (stopRequested.load()) {
            stopped = true;
            break;
        }
        std::shared_ptr<librarian::Track> track = librarian->track(ids[i]);
        if (!track)
            continue;
        // The mark of a referenced track lives with the row in its own database.
        if (track->m_isExternalTrack.value()) {
            std::shared_ptr<librarian::Track> resolved =
                librarian::Track::resolveExternalTrack(*track, *librarian);
            if (!resolved)
                continue;
            // A mark on either row is enough to go on; the track is skipped only when both are
            // unmarked.
            if (!resolved->isPlayed() && !track->isPlayed())
                continue;
            track = std::move(resolved);
        } else if (!track->isPlayed()) {
            continue;
        }
        track->clearPlayed();
        // A failed save is logged and the loop goes on, so a final success means the list was
        // walked to its end, not that each save worked.
        if (const int code = track->save())
            qCWarning(lcDatabase).noquote()
                << "Failed to reset the played state of a track. Error code:" << code;
    }
    setStatus(stopped ? Status_Aborted : Status_Success);
}
