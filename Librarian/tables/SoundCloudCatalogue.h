#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The second service's fixed browse tables: what its provider builds its folders from. They are
// made before main runs and never change.
namespace librarian::soundcloud {

struct CategoryEntry
{
    // What opening the folder shows, in the streaming categories' numbers: 1 folders,
    // 2 playlists, 3 albums, 4 followed users, 5 tracks.
    std::int32_t kind;
    std::string name;
    std::string id;
};

extern const char* const NullId;
extern const char* const PathPrefix;

// Collection identifiers.
extern const char* const NewHot;
extern const char* const Stream;
extern const char* const Library;
extern const char* const MyTracks;
extern const char* const MyPlaylist;
extern const char* const MyAlbums;
extern const char* const LikedTracks;
extern const char* const LikedPlaylists;
extern const char* const LikedAlbums;
extern const char* const History;
extern const char* const Following;
extern const char* const StreamPlaylists;
extern const char* const StreamTracks;

// Request paths.
extern const char* const SearchPath;
extern const char* const TracksPath;
extern const char* const PlaylistsPath;
extern const char* const AlbumsPath;
extern const char* const UsersPath;
extern const char* const MePath;
extern const char* const TrendingPath;

extern const std::map<std::string, std::string> qualityChoices;
// (display name, genre identifier), in the order the genre list shows them.
extern const std::vector<std::pair<std::string, std::string>> genres;
extern const std::vector<CategoryEntry> topLevelCategories;
extern const std::vector<CategoryEntry> streamCategories;
extern const std::vector<CategoryEntry> libraryCategories;
extern const std::map<std::string, std::int32_t> trackCollections;
extern const std::map<std::string, std::int32_t> playlistCollections;
extern const std::map<std::string, std::int32_t> albumCollections;
extern const std::map<std::string, std::int32_t> topLevelPositions;

} // namespace librarian::soundcloud
