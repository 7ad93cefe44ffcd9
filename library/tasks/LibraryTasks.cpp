#include "tasks/LibraryTasks.h"

#include <mutex>

namespace {

std::mutex& trackSaveMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::shared_ptr<librarian::Track> saveTrack(const std::shared_ptr<librarian::Track>& track, bool)
{
    std::lock_guard<std::mutex> lock(trackSaveMutex());
    // No track is bound to a database here, and an unbound track is answered as it is.
    return track;
}
