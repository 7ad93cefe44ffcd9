#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

class veyFileFactory;

namespace librarian {
class PerformanceData;
class Track;
} // namespace librarian

using TrackImportRecord =
    std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData>>;

// A new, unstored track record for a file: path, file name and title (composed Unicode)
// and the album-art reference. The file is not opened.
TrackImportRecord makeTrackImportRecord(const QString& path);

// Reads the file's tags into a new record through the library's tag reader and file layer.
// The album-art reference is set in any case. False when the file has no readable tags.
bool readTagsIntoNewTrack(librarian::Track& track, const QString& path, bool extendedMetadata,
                          const std::shared_ptr<veyFileFactory>& files);

// Reads a ".jclipset" or ".jdrumset" set file's details (kind, tempo, artist, name) into a
// record. Nothing is read from a file that cannot be opened or is no JSON object.
void readDeckSetDetails(librarian::Track& track, const QString& path, veyFileFactory& files);
// A deck set describes its pads in a few kilobytes of JSON; a larger file on a drive is not
// read (Qt's JSON reader takes no document past 128 MiB in any case).
constexpr int64_t kMaxDeckSetBytes = 16 * 1024 * 1024;
