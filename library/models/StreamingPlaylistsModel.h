#pragma once

#include "library/models/StreamingTreeModel.h"

#include <QMap>

#include <string>

// The browse tree of the active streaming service: its categories, their sub-categories, and the
// playlists, albums and artists inside them. Categories are found again by their id.
class StreamingPlaylistsModel : public StreamingTreeModel
{
    Q_OBJECT

public:
    enum PlaylistRoles
    {
        FilterIdRole = 7,
        CategoryClassRole = 8,
        CategoryTypeRole = 9,
        ExtraDataRole = 10,
        UserDataRole = 11,
    };

    static const std::string rootId;

    StreamingPlaylistsModel();

    ModelItem* itemForId(const std::string& id) const { return m_ids.value(id, nullptr); }
    // Appends a row per category under the parent, each found again by its id; the parent's
    // content has arrived.
    void addCategories(ModelItem* parent, const std::vector<Streaming::Category>& categories);
    // Drops the item's children and forgets the categories among them.
    void removeAllChildren(ModelItem* parent);
    // The root's categories go, the root stays.
    void clear() { removeAllChildren(rootItem()); }
    void setFetchStatus(ModelItem* item, int status);

    static Roles playlistRow(const Streaming::Playlist& playlist);
    static Roles albumRow(const Streaming::Album& album);
    static Roles artistRow(const Streaming::Artist& artist);

private:
    QMap<std::string, ModelItem*> m_ids;
};
