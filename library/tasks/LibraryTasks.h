#pragma once

#include <memory>

namespace librarian {
class Track;
}

// Saves a track; runs on a pool thread, one save at a time across the process. Answers the
// track, or null when the save failed. The flag is passed on to the track's save.
std::shared_ptr<librarian::Track> saveTrack(const std::shared_ptr<librarian::Track>& track, bool flag);
