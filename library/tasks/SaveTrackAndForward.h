#pragma once

#include <QFuture>
#include <QMetaType>

#include <memory>

class QObject;

namespace librarian {
class Track;
}

Q_DECLARE_METATYPE(std::shared_ptr<librarian::Track>)

namespace veyUtils {
namespace future {

// Saves the track on the global thread pool. With a receiver, the saved track (null when the
// save failed) is handed to its method of the given normalised signature, on its thread.
QFuture<std::shared_ptr<librarian::Track>> saveTrackAndForward(const std::shared_ptr<librarian::Track>& track,
                                                               QObject* receiver, const char* signature);

} // namespace future
} // namespace veyUtils
