#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>

namespace Streaming {

// What an action asks of a provider.
enum ActionKind : std::int32_t
{
    ActionNone = 0,
    ActionBrowse = 1,
    ActionSearch = 2,
    ActionResetSearch = 3,
};

// What a browse action opens, and what a category's content is. 1 to 5 are the kinds of a
// category's content; 5 to 8 all list tracks, 6 to 8 those of one playlist, album or artist row
// of a browse or search tree.
enum ContentKind : std::int32_t
{
    ContentListing = 0,
    ContentCategories = 1,
    ContentPlaylists = 2,
    ContentAlbums = 3,
    ContentArtists = 4,
    ContentTracks = 5,
    ContentPlaylistTracks = 6,
    ContentAlbumTracks = 7,
    ContentArtistTracks = 8,
};

// The older names of a category's content kinds.
enum CategoryContent : std::int32_t
{
    CategoryContentCategories = ContentCategories,
    CategoryContentPlaylists = ContentPlaylists,
    CategoryContentAlbums = ContentAlbums,
    CategoryContentArtists = ContentArtists,
    CategoryContentTracks = ContentTracks,
};

// What a search looks for.
enum SearchCategoryType : std::int32_t
{
    SearchNone = 0,
    SearchArtists = 1,
    SearchAlbums = 2,
    SearchPlaylists = 3,
    SearchTracks = 4,
    SearchLabels = 5,
    SearchCharts = 6,
    SearchReleases = 7,
    SearchAll = 8,
};

// One request of a streaming service, with the paging state its answer wrote back.
struct APIQuery
{
    QString nextAddress;
    bool allCategories = false;
    // Items the service holds for the request; -2 and -1 when it names none (more may follow).
    std::int32_t total = 0;
    // Tracks are numbered from here; a page asked for while scrolling carries the rows shown.
    std::int32_t firstPosition = 0;
    std::uint32_t limit = 100;
    std::uint32_t offset = 0;
    QString searchText;
    // An ActionKind.
    std::int32_t kind = 0;
    // A ContentKind (browsing).
    std::int32_t containerKind = 0;
    // A SearchCategoryType (searching, and the tracks of a search result).
    std::int32_t searchCategory = 0;
    std::int32_t subtype = 0;
    // The container or item the action is about.
    QString itemId;
    // The service's own text for the opened category or playlist (a private playlist's token).
    QString parentId;
    bool useCache = false;
};

// A request as the browse and search lists send it. The first query part is what the provider
// reads and answers (its fields are this record's own); the second travels along unchanged, for
// a follow-up request or a search to run again. Answers and cancellations are matched to the
// list that asked by the marker, which every new action draws from one process-wide counter.
struct APIAction : APIQuery
{
    // A default action has no marker of its own (-1): no cancellation matches it.
    APIAction() = default;
    // Both query parts are the query; the marker is the next one.
    explicit APIAction(const APIQuery& query);
    APIAction(const APIAction& other);
    APIAction& operator=(const APIAction& other);

    APIQuery& first() { return *this; }
    const APIQuery& first() const { return *this; }
    std::int32_t marker() const { return m_marker.load(std::memory_order_relaxed); }
    // A provider clears it once a result has gone out under it.
    void setMarker(std::int32_t marker) { m_marker.store(marker, std::memory_order_relaxed); }

    // Send the second query part as its own action once this one's first page has arrived.
    bool followUp = false;
    bool wanted = true;
    APIQuery second;

private:
    std::atomic<std::int32_t> m_marker{-1};
};

} // namespace Streaming

Q_DECLARE_METATYPE(Streaming::APIAction)
