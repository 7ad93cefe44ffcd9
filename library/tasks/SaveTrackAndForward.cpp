/*
 * Starts a save on the global pool and returns its future. The lambda copies the shared pointer,
 * so the track lives until the save ends; forwarding is attached only for a receiver.
 */
#include "library/tasks/SaveTrackAndForward.h"

#include "core/notifier/FutureForward.h"
#include "library/tasks/LibraryTasks.h"

#include <QThreadPool>
#include <QtConcurrent>

namespace veyUtils {
namespace future {

QFuture<std::shared_ptr<librarian::Track>> saveTrackAndForward(const std::shared_ptr<librarian::Track>& track,
                                                               QObject* receiver, const char* signature)
{
    QFuture<std::shared_ptr<librarian::Track>> saved =
        QtConcurrent::run(QThreadPool::globalInstance(), [track] { return saveTrack(track, true); });
    if (receiver)
        forward(receiver, signature, saved);
    return saved;
}

} // namespace future
} // namespace veyUtils
