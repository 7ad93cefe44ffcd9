#pragma once

#include <chrono>
#include <memory>

namespace librarian {
class Librarian;
}

// Collects the ids of tracks another player changed and announces them to the library in one
// batch, a while after the first of them, so that a burst of remote edits makes every library
// view re-read itself once instead of once per track.
class DelayedNotification
{
public:
    virtual ~DelayedNotification();
    // Any thread. The announcement runs on a pool thread.
    virtual void notify(std::shared_ptr<librarian::Librarian> librarian, long long trackId) = 0;
};

// How long a batch collects after its first entry.
inline constexpr std::chrono::milliseconds kRemoteChangeDelay{10000};

// Announce through Librarian::notifyTrackChanged and Librarian::notifyPerformanceDataChanged.
std::unique_ptr<DelayedNotification>
makeDelayedTrackChangeNotification(std::chrono::milliseconds delay = kRemoteChangeDelay);
std::unique_ptr<DelayedNotification>
makeDelayedPerformanceDataNotification(std::chrono::milliseconds delay = kRemoteChangeDelay);
