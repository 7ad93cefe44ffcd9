/*
 * Builds the browse tree from the service's answers and keeps m_ids, a map from category id to
 * tree item, so that later answers find the row they belong to. addCategories appends rows and
 * registers them; removeAllChildren unregisters each item before it goes, so the map holds no
 * pointer to a removed row. Playlist, album and artist rows come from the static builders and are
 * not entered in the map. FetchStatusRole is 1 on a new category and becomes 0 once sub-categories
 * arrive under it.
 */
#include "library/models/StreamingPlaylistsModel.h"

namespace {
QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}
} // namespace

const std::string StreamingPlaylistsModel::rootId = "00000000-0000-0000-0000-000000000000";

StreamingPlaylistsModel::StreamingPlaylistsModel()
{
    addRoleName(FilterIdRole, "filterID");
    addRoleName(CategoryClassRole, "categoryClass");
    addRoleName(CategoryTypeRole, "categoryType");
    addRoleName(ExtraDataRole, "extraData");
    addRoleName(UserDataRole, "userData");
    // The root is registered like a category, so callers can look up any parent by id. It survives
    // clear, since removal visits only the items below it.
    m_ids.insert(rootId, rootItem());
}

void StreamingPlaylistsModel::setFetchStatus(ModelItem* item, int status)
{
    if (!item)
        return;
    const QModelIndex index = indexOfItem(item);
    // The root has no valid index, so its status can't go through setData and is written to the
    // item directly.
    if (index.isValid())
        setData(index, status, FetchStatusRole);
    else
        item->setData(FetchStatusRole, status);
}

void StreamingPlaylistsModel::addCategories(ModelItem* parent,
                                            const std::vector<Streaming::Category>& categories)
{
    // An empty list returns before the fetch status is touched.
    if (!parent || categories.empty())
        return;
    setFetchStatus(parent, 0);
    std::vector<Roles> rows;
    for (const Streaming::Category& category : categories) {
        const QString name = text(category.name);
        // Categories that show tracks are opened, not unfolded.
        const bool folder = category.contentType != Streaming::ContentTracks &&
                            category.contentType != Streaming::ContentAlbumTracks;
        // For a category IdRole carries the name, while the service's id goes under FilterIdRole;
        // playlists, albums and artists carry their id in both roles.
        rows.push_back({{IdRole, name},
                        {DisplayRole, name},
                        {ForceFolderRole, folder},
                        {FetchStatusRole, 1},
                        {FilterIdRole, text(category.id)},
                        {CategoryClassRole, category.contentType},
                        {CategoryTypeRole, category.containerType},
                        {UserDataRole, text(category.parentId)}});
    }
    // Read before appending, because it becomes the row of the first new child: with 3 children
    // present, two new categories are found at rows 3 and 4.
    const int first = parent->childCount();
    appendRows(parent, rows);
    // An id that is already registered now points to the newest row.
    for (std::size_t i = 0; i < categories.size(); ++i)
        m_ids.insert(categories[i].id, parent->childIfExists(first + int(i)));
}

void StreamingPlaylistsModel::removeAllChildren(ModelItem* parent)
{
    // Matched by pointer, as the map is keyed by id and the callback gets only the item. The whole
    // map is scanned for each removed item; items that are not categories match nothing.
    removeChildren(parent, [this](const ModelItem* gone) {
        for (auto it = m_ids.begin(); it != m_ids.end();)
            it = it.value() == gone ? m_ids.erase(it) : std::next(it);
    });
}

StreamingTreeModel::Roles StreamingPlaylistsModel::playlistRow(const Streaming::Playlist& playlist)
{
    // The class role holds a fixed content type, in the same role where categories keep theirs, so
    // a reader can tell what opening the row will list.
    return {{IdRole, text(playlist.id)},
            {DisplayRole, text(playlist.title)},
            {FilterIdRole, text(playlist.id)},
            {CategoryClassRole, int(Streaming::ContentPlaylistTracks)},
            {ExtraDataRole, subtextJson(text(playlist.subtext))},
            {UserDataRole, text(playlist.parentId)}};
}

StreamingTreeModel::Roles StreamingPlaylistsModel::albumRow(const Streaming::Album& album)
{
    return {{IdRole, text(album.id)},
            {DisplayRole, text(album.title)},
            {FilterIdRole, text(album.id)},
            {CategoryClassRole, int(Streaming::ContentAlbumTracks)},
            {ExtraDataRole, subtextJson(artistNames(album.artists))}};
}

StreamingTreeModel::Roles StreamingPlaylistsModel::artistRow(const Streaming::Artist& artist)
{
    return {{IdRole, text(artist.id)},
            {DisplayRole, text(artist.name)},
            {FilterIdRole, text(artist.id)},
            {CategoryClassRole, int(Streaming::ContentArtistTracks)},
            {ExtraDataRole, subtextJson(text(artist.subtext))}};
}
