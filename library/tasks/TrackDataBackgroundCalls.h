#pragma once

#include "library/analysis/AnalysisQueue.h"
#include "library/tasks/LibraryTasks.h"

#include <QFuture>

#include <functional>
#include <memory>

class QObject;
namespace librarian {
class PerformanceData;
}

namespace veyUtils {
namespace future {

// Library work of the track data and the analysis queue, run off their threads; the result
// reaches the receiver's slot on the receiver's thread.

// On the serial pool: nulls the track's stored analysis (waveforms, beat data, the analysed
// marks and tempo) and saves it; then "onAnalysisDataRemoved(LibrarianTrackPointer)".
QFuture<LibrarianTrackPointer>
removeAnalysisDataAndForward(const std::weak_ptr<librarian::Librarian>& librarian,
                             const LibrarianTrackPointer& track, QObject* receiver);

// On the global pool (a slow drive may keep it waiting): sets the track's file-present value
// from the check; then "onTrackAvailabilityChecked(LibrarianTrackPointer)".
QFuture<LibrarianTrackPointer>
checkTrackAvailabilityAndForward(const LibrarianTrackPointer& track,
                                 const std::function<bool(const librarian::Track&)>& check,
                                 QObject* receiver);

// On the serial pool: the track's performance-data row (an empty one when it has none, null
// when the library is gone); then "updatePerformanceDataDelayed(LibrarianPerformanceDataPointer)".
QFuture<std::shared_ptr<librarian::PerformanceData>>
loadPerformanceDataAndForward(const std::weak_ptr<librarian::Librarian>& librarian, qint64 trackId,
                              QObject* receiver);

template <typename T> class FutureForward;

// On the serial pool: renames the list at the path on the drive (and announces it); the
// forwarder the caller passes, when it passes one, watches the result.
QFuture<ListInformation> renameListAndWatch(const std::weak_ptr<librarian::Librarian>& librarian,
                                            const QStringList& listPath, const QString& devicePath,
                                            const QString& title, int listType,
                                            FutureForward<ListInformation>* forwarder);

} // namespace future
} // namespace veyUtils

// The routines, one at a time each across the process.
LibrarianTrackPointer removeAnalysisData(const std::weak_ptr<librarian::Librarian>& librarian,
                                         const LibrarianTrackPointer& track);
LibrarianTrackPointer checkTrackAvailability(const LibrarianTrackPointer& track,
                                             const std::function<bool(const librarian::Track&)>& check);
std::shared_ptr<librarian::PerformanceData>
loadPerformanceData(const std::weak_ptr<librarian::Librarian>& librarian, qint64 trackId);
