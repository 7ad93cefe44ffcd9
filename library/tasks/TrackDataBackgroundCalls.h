#pragma once

#include "analysis/AnalysisQueue.h"

#include <QFuture>

#include <functional>
#include <memory>

class QObject;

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

} // namespace future
} // namespace veyUtils

// The two routines, one at a time each across the process.
LibrarianTrackPointer removeAnalysisData(const std::weak_ptr<librarian::Librarian>& librarian,
                                         const LibrarianTrackPointer& track);
LibrarianTrackPointer checkTrackAvailability(const LibrarianTrackPointer& track,
                                             const std::function<bool(const librarian::Track&)>& check);
