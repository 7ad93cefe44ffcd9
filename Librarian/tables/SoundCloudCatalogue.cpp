/*
 * Fills in the constants and lookup tables behind a streaming service's browse folders. Category
 * rows tie a content kind and a label to a collection identifier, and separate maps turn the same
 * identifiers into small numbers. The identifiers are pointers to literals, set at compile time,
 * so the containers further down can be built from them during start-up.
 */
#include "Librarian/tables/SoundCloudCatalogue.h"

namespace librarian::soundcloud {

namespace {

// These have to agree with the numbers documented at CategoryEntry::kind, because the rows below
// store them as plain integers.
constexpr std::int32_t Folders = 1;
constexpr std::int32_t Playlists = 2;
constexpr std::int32_t Albums = 3;
constexpr std::int32_t Users = 4;
constexpr std::int32_t Tracks = 5;

} // namespace

const char* const NullId = "00000000-0000-0000-0000-000000000000";
const char* const PathPrefix = "streaming://";

const char* const NewHot = "NewHot";
const char* const Stream = "Stream";
const char* const Library = "Library";
const char* const MyTracks = "MyTracks";
const char* const MyPlaylist = "MyPlaylist";
const char* const MyAlbums = "MyAlbums";
const char* const LikedTracks = "LikedTracks";
const char* const LikedPlaylists = "LikedPlaylists";
const char* const LikedAlbums = "LikedAlbums";
const char* const History = "History";
const char* const Following = "Following";
const char* const StreamPlaylists = "StreamPlaylists";
const char* const StreamTracks = "StreamTracks";

const char* const SearchPath = "/search";
const char* const TracksPath = "/tracks";
const char* const PlaylistsPath = "/playlists";
const char* const AlbumsPath = "/albums";
const char* const UsersPath = "/users";
const char* const MePath = "/me";
const char* const TrendingPath = "/trending";

// A map iterates by key, so HIGH comes before REGULAR whatever order is written here.
const std::map<std::string, std::string> qualityChoices{{"HIGH", "High (256kb/s AAC)"},
                                                        {"REGULAR", "Regular (128kb/s MP3)"}};

// The identifier is the display name in lower case with everything but letters dropped: "R&B &
// Soul" gives rbsoul.
const std::vector<std::pair<std::string, std::string>> genres{
    {"All Music Genres", "allmusicgenres"},
    {"Alternative Rock", "alternativerock"},
    {"Ambient", "ambient"},
    {"Classical", "classical"},
    {"Country", "country"},
    {"Dance & EDM", "danceedm"},
    {"Dancehall", "dancehall"},
    {"Deep House", "deephouse"},
    {"Disco", "disco"},
    {"Drum & Bass", "drumbass"},
    {"Dubstep", "dubstep"},
    {"Electronic", "electronic"},
    {"Folk & Singer-Songwriter", "folksingersongwriter"},
    {"Hip-hop & Rap", "hiphoprap"},
    {"House", "house"},
    {"Indie", "indie"},
    {"Jazz & Blues", "jazzblues"},
    {"Latin", "latin"},
    {"Metal", "metal"},
    {"Piano", "piano"},
    {"Pop", "pop"},
    {"R&B & Soul", "rbsoul"},
    {"Reggae", "reggae"},
    {"Reggaeton", "reggaeton"},
    {"Rock", "rock"},
    {"Soundtrack", "soundtrack"},
    {"Techno", "techno"},
    {"Trance", "trance"},
    {"Trap", "trap"},
    {"Triphop", "triphop"},
    {"World", "world"},
};

const std::vector<CategoryEntry> topLevelCategories{
    {Folders, "Stream", Stream}, {Folders, "Library", Library}, {Folders, "New and Hot", NewHot}};

const std::vector<CategoryEntry> streamCategories{{Tracks, "Tracks", StreamTracks},
                                                  {Playlists, "Playlists", StreamPlaylists}};

// Liked playlists and albums share one folder, which opens under the playlist identifier and kind.
const std::vector<CategoryEntry> libraryCategories{
    {Tracks, "My Tracks", MyTracks},
    {Playlists, "My Playlists", MyPlaylist},
    {Albums, "My Albums", MyAlbums},
    {Tracks, "Liked Tracks", LikedTracks},
    {Playlists, "Liked Playlists/Albums", LikedPlaylists},
    {Tracks, "History", History},
    {Users, "Following", Following},
};

// The numbers are separate from folder positions: History is 2 here but the sixth row of
// libraryCategories. A track folder added above needs its identifier here too.
const std::map<std::string, std::int32_t> trackCollections{
    {MyTracks, 0}, {LikedTracks, 1}, {History, 2}, {StreamTracks, 3}};
const std::map<std::string, std::int32_t> playlistCollections{
    {MyPlaylist, 0}, {LikedPlaylists, 1}, {StreamPlaylists, 2}};
const std::map<std::string, std::int32_t> albumCollections{{MyAlbums, 0}, {LikedAlbums, 1}};
// These do match positions: Library is 1 and sits at index 1 of topLevelCategories, so reorder
// both together.
const std::map<std::string, std::int32_t> topLevelPositions{{Stream, 0}, {Library, 1}, {NewHot, 2}};

} // namespace librarian::soundcloud
