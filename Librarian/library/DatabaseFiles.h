#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class Track;
class ValueBase;

// A path of a file shared by another player: "net://host/...".
bool isNetworkPath(const std::string& path);

// Copies the "*.db" and "*.db-journal" files of the target's parent folder into the
// target folder. On any failure removes what it wrote and throws exception 79.
void copyLegacyDatabaseFiles(const std::string& targetFolder);

// The database type a track collection's flags name; the player's library by default.
unsigned databaseTypeForFlags(std::uint32_t flags);

// For each (track field number, option) the track's value of that field with the option.
std::vector<std::pair<ValueBase*, std::int32_t>>
metaDataTypesOf(Track& track, const std::vector<std::pair<std::int32_t, std::int32_t>>& categories);

} // namespace librarian
