/*
 * Clears, checks and loads track data in blocking routines, and wraps them, together with the list
 * renaming task, in calls that run them on a thread pool. Each routine has a static mutex of its
 * own, so different routines may overlap but two calls of the same one don't. A wrapper copies its
 * arguments into the lambda, starts it, passes the future on to the receiver or forwarder and also
 * returns it.
 */
#include "library/tasks/TrackDataBackgroundCalls.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "core/notifier/FutureForward.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/LibrarianTrackData.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace {

// Marks the value dirty for the save that follows. One that is already null is left alone and gets
// no dirty mark.
template <class V> void setNullChanged(V& value)
{
    if (value.isNull())
        return;
    value.setFromVariant(librarian::ValueVariant(librarian::NullValue()));
    value.setDirty(true);
}

} // namespace

LibrarianTrackPointer removeAnalysisData(const std::weak_ptr<librarian::Librarian>& librarian,
                                         const LibrarianTrackPointer& track)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || !track)
        return nullptr;
    std::shared_ptr<librarian::PerformanceData> data = library->findPerformanceData(track->id());
    std::shared_ptr<librarian::Database> database = track->database();
    // With no stored data or no database there is nothing to clear, so the track comes back
    // unchanged and no notification is sent.
    if (!data || !database)
        return track;
    if (data->m_isAnalyzed.value())
        data->m_isAnalyzed.setValue(false);
    setNullChanged(data->m_highResolutionWaveFormData);
    setNullChanged(data->m_overviewWaveFormData);
    setNullChanged(data->m_beatData);
    const int result = library->savePerformanceData(*data, database);
    if (result != 0) {
        qCWarning(lcDatabase) << "Failed to save performance data for file:"
                              << QString::fromStdString(track->absolutePath()) << ", error code:" << result;
        // The track's own flag and tempo are still as before, matching the data that stayed
        // stored. The caller gets the track, not null, so this failure shows only in the log.
        return track;
    }
    // Reached only once the cleared performance data is stored, so the track isn't marked as
    // unanalysed while its data is still there.
    if (track->m_metaDataFlag15.value())
        track->m_metaDataFlag15.setValue(false);
    setNullChanged(track->m_bpmAnalyzed);
    library->saveTrack(*track, database);
    if (std::shared_ptr<vey::Notifier> notifier = library->notifier())
        notifier->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), false});
    return track;
}

LibrarianTrackPointer checkTrackAvailability(const LibrarianTrackPointer& track,
                                             const std::function<bool(const librarian::Track&)>& check)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // The check runs with the mutex held, so a slow drive delays the next check too. Without a
    // track or a check the value stays as it was.
    if (track && check)
        track->m_metaDataFlag16.setValue(check(*track));
    return track;
}

std::shared_ptr<librarian::PerformanceData>
loadPerformanceData(const std::weak_ptr<librarian::Librarian>& librarian, qint64 trackId)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::shared_ptr<librarian::Librarian> library = librarian.lock();
    return library ? library->performanceData(trackId) : nullptr;
}

namespace veyUtils {
namespace future {

QFuture<std::shared_ptr<librarian::PerformanceData>>
loadPerformanceDataAndForward(const std::weak_ptr<librarian::Librarian>& librarian, qint64 trackId,
                              QObject* receiver)
{
    QFuture<std::shared_ptr<librarian::PerformanceData>> loaded = QtConcurrent::run(
        serialThreadPool(), [librarian, trackId] { return loadPerformanceData(librarian, trackId); });
    // The signature is plain text that the compiler can't check against the receiver, so renaming
    // the slot or its parameter type means changing it here too.
    forward(receiver, "updatePerformanceDataDelayed(LibrarianPerformanceDataPointer)", loaded);
    return loaded;
}

QFuture<LibrarianTrackPointer>
removeAnalysisDataAndForward(const std::weak_ptr<librarian::Librarian>& librarian,
                             const LibrarianTrackPointer& track, QObject* receiver)
{
    QFuture<LibrarianTrackPointer> removed = QtConcurrent::run(
        serialThreadPool(), [librarian, track] { return removeAnalysisData(librarian, track); });
    forward(receiver, "onAnalysisDataRemoved(LibrarianTrackPointer)", removed);
    return removed;
}

QFuture<LibrarianTrackPointer>
checkTrackAvailabilityAndForward(const LibrarianTrackPointer& track,
                                 const std::function<bool(const librarian::Track&)>& check, QObject* receiver)
{
    QFuture<LibrarianTrackPointer> checked = QtConcurrent::run(
        QThreadPool::globalInstance(), [track, check] { return checkTrackAvailability(track, check); });
    forward(receiver, "onTrackAvailabilityChecked(LibrarianTrackPointer)", checked);
    return checked;
}

QFuture<ListInformation> renameListAndWatch(const std::weak_ptr<librarian::Librarian>& librarian,
                                            const QStringList& listPath, const QString& devicePath,
                                            const QString& title, int listType,
                                            FutureForward<ListInformation>* forwarder)
{
    QFuture<ListInformation> renamed =
        QtConcurrent::run(serialThreadPool(), [librarian, listPath, devicePath, title, listType] {
            // The last argument is announce: the title change is also posted through the library's
            // notifier, apart from the result that the forwarder gets.
            return libraryTasks::renameListByListPath(librarian, listPath, devicePath, title, listType, true);
        });
    if (forwarder)
        forwarder->setFuture(renamed);
    return renamed;
}

} // namespace future
} // namespace veyUtils
