#pragma once

#include "library/models/StreamingTreeModel.h"

#include <map>
#include <string>
#include <utility>

// The search-result tree of the active streaming service: a row per search category, and below
// each the playlists, albums or artists the current search found.
class StreamingFilterModel : public StreamingTreeModel
{
    Q_OBJECT

public:
    enum FilterRoles
    {
        ExtraDataRole = 7,
        SearchCategoryTypeRole = 8,
    };

    StreamingFilterModel();

    // One top-level row per category but 0, in the given order; the old rows go.
    void setCategories(const std::vector<std::pair<std::int32_t, std::string>>& categories);
    ModelItem* categoryItem(int category) const;
    QModelIndex categoryIndex(int category) const;
    const std::map<int, int>& categoryRows() const { return m_rows; }
    // Drops what the last search found in the category.
    void clearCategory(int category);
    void clearAll();

    bool lessThan(const QVector<QVariant>& left, const QVector<QVariant>& right) const override;

    static Roles playlistRow(const Streaming::Playlist& playlist, int category);
    static Roles albumRow(const Streaming::Album& album, int category);
    static Roles artistRow(const Streaming::Artist& artist, int category);

private:
    std::map<int, int> m_rows;
    std::map<int, ModelItem*> m_items;
};
