/*
 * Builds a two-level tree in which search categories are the top rows and their results hang
 * below. setCategories lays out the top rows and records each one's row number in m_rows and its
 * item in m_items, the two maps through which the other methods find a category. The static row
 * builders turn service records into role values but insert nothing; adding their rows is left to
 * the caller. The maps hold raw item pointers, so they must be emptied whenever the top rows go.
 */
#include "library/models/StreamingFilterModel.h"

namespace {
QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}
} // namespace

StreamingFilterModel::StreamingFilterModel()
{
    addRoleName(ExtraDataRole, "extraData");
    addRoleName(SearchCategoryTypeRole, "searchCategoryType");
}

void StreamingFilterModel::setCategories(const std::vector<std::pair<std::int32_t, std::string>>& categories)
{
    // Results go before their category rows. clearCategory only reads the maps, so looping over
    // m_items here is sound.
    for (const auto& [category, item] : m_items)
        clearCategory(category);
    // Both maps are emptied before the items are removed, so nothing that looks up a category
    // during the removal gets a pointer to a departing item.
    m_rows.clear();
    m_items.clear();
    removeChildren(rootItem());
    std::vector<Roles> rows;
    std::vector<int> shown;
    for (const auto& [category, name] : categories) {
        if (category == 0)
            continue;
        // Only categories that get a row enter both lists, so their positions match the row
        // numbers: categories 0, 3 and 5 put 3 at row 0 and 5 at row 1.
        rows.push_back(
            {{IdRole, text(name)}, {DisplayRole, text(name)}, {SearchCategoryTypeRole, int(category)}});
        shown.push_back(category);
    }
    appendRows(rootItem(), rows);
    // A second pass is needed because the items exist only once appendRows has run.
    for (std::size_t row = 0; row < shown.size(); ++row) {
        m_rows[shown[row]] = int(row);
        m_items[shown[row]] = rootItem()->childIfExists(int(row));
    }
}

ModelItem* StreamingFilterModel::categoryItem(int category) const
{
    const auto found = m_items.find(category);
    return found == m_items.end() ? nullptr : found->second;
}

QModelIndex StreamingFilterModel::categoryIndex(int category) const
{
    const auto found = m_rows.find(category);
    return found == m_rows.end() ? QModelIndex() : index(found->second, 0);
}

void StreamingFilterModel::clearCategory(int category)
{
    ModelItem* item = categoryItem(category);
    if (!item)
        return;
    const QModelIndex at = categoryIndex(category);
    if (!itemFromIndex(at))
        return;
    // No forget callback is needed: the maps refer to category rows only, and those stay.
    removeChildren(item);
}

void StreamingFilterModel::clearAll()
{
    for (const auto& [category, row] : m_rows)
        clearCategory(category);
}

bool StreamingFilterModel::lessThan(const QVector<QVariant>& left, const QVector<QVariant>& right) const
{
    // An empty value list sorts before a filled one, and two empty ones are equal, which keeps the
    // ordering strict.
    if (left.isEmpty() || right.isEmpty())
        return left.size() < right.size();
    return left.first().toString().compare(right.first().toString(), Qt::CaseInsensitive) < 0;
}

StreamingTreeModel::Roles StreamingFilterModel::playlistRow(const Streaming::Playlist& playlist, int category)
{
    return {{IdRole, text(playlist.id)},
            {DisplayRole, text(playlist.title)},
            {ExtraDataRole, subtextJson(text(playlist.subtext))},
            {SearchCategoryTypeRole, category}};
}

StreamingTreeModel::Roles StreamingFilterModel::albumRow(const Streaming::Album& album, int category)
{
    // Albums show their artists' names as the second line, where playlists and artists show the
    // subtext sent by the service.
    return {{IdRole, text(album.id)},
            {DisplayRole, text(album.title)},
            {ExtraDataRole, subtextJson(artistNames(album.artists))},
            {SearchCategoryTypeRole, category}};
}

StreamingTreeModel::Roles StreamingFilterModel::artistRow(const Streaming::Artist& artist, int category)
{
    return {{IdRole, text(artist.id)},
            {DisplayRole, text(artist.name)},
            {ExtraDataRole, subtextJson(text(artist.subtext))},
            {SearchCategoryTypeRole, category}};
}
