/*
 * Fills a tree of the active service's search categories and answers selections in it. Albums,
 * playlists and artists arrive through their own slots, which pass them to takeResults with a
 * function that turns a record into a row. Selecting a row below a category asks the service for
 * its tracks; selecting a category may repeat the last search, depending on m_research, which
 * setActive sets when the tree is left.
 */
#include "library/controllers/StreamingFilterController.h"

#include "library/models/StreamingFilterModel.h"
#include "streaming/providers/StreamingProvider.h"

StreamingFilterController::StreamingFilterController(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap)
    : StreamingTreeController(parent, "SearchResult", stateMap, std::make_shared<StreamingFilterModel>())
{
}

StreamingFilterController::~StreamingFilterController() = default;

StreamingFilterModel* StreamingFilterController::filterModel() const
{
    return static_cast<StreamingFilterModel*>(m_tree.get());
}

void StreamingFilterController::setProvider(StreamingProvider* provider)
{
    m_provider = provider;
    filterModel()->setCategories(provider ? provider->getSearchCategories()
                                          : std::vector<std::pair<std::int32_t, std::string>>());
}

// Leaving the view marks its results as due for renewal, so the next category selected after a
// return repeats the search once.
void StreamingFilterController::setActive(bool active)
{
    AbstractListsController::setActive(active);
    if (!active)
        m_research = true;
}

template <typename Record, typename MakeRow>
void StreamingFilterController::takeResults(const Streaming::Paging<Record>& results, int type,
                                            MakeRow makeRow)
{
    if (!isActive())
        return;
    const std::shared_ptr<StreamingTreeModel> held = m_tree;
    if (results.action.offset == 0)
        filterModel()->clearCategory(type);
    // The search may have covered all categories. The copy carries this branch's type instead, so
    // finishPage gets an action that names this branch alone.
    Streaming::APIAction action = results.action;
    action.searchCategory = type;
    ModelItem* category = filterModel()->categoryItem(type);
    if (!category)
        return;
    std::vector<StreamingTreeModel::Roles> rows;
    for (const Record& record : results.items)
        rows.push_back(makeRow(record, type));
    filterModel()->appendRows(category, rows);
    filterModel()->finishPage(category, action);
}

void StreamingFilterController::onAlbumSearchResult(const Streaming::Paging<Streaming::Album>& results,
                                                    int type)
{
    takeResults(results, type, &StreamingFilterModel::albumRow);
}

void StreamingFilterController::onPlaylistSearchResult(const Streaming::Paging<Streaming::Playlist>& results,
                                                       int type)
{
    takeResults(results, type, &StreamingFilterModel::playlistRow);
}

void StreamingFilterController::onArtistSearchResult(const Streaming::Paging<Streaming::Artist>& results,
                                                     int type)
{
    takeResults(results, type, &StreamingFilterModel::artistRow);
}

void StreamingFilterController::onClearAllSearchResults()
{
    const std::shared_ptr<StreamingTreeModel> held = m_tree;
    filterModel()->clearAll();
}

// Several branches can be loading at once. The marker picks those whose last request is the
// cancelled one, and the others stay loading.
void StreamingFilterController::onActionCancelled(const Streaming::APIAction& action)
{
    const std::shared_ptr<StreamingTreeModel> held = m_tree;
    for (const auto& [category, row] : filterModel()->categoryRows()) {
        ModelItem* item = filterModel()->categoryItem(category);
        if (item && item->isLazyLoading() && item->lastLazyLoadAction().marker() == action.marker())
            filterModel()->setIsLazyLoading(false, filterModel()->categoryIndex(category));
    }
}

void StreamingFilterController::select(const QVariant& modelIndex)
{
    // Emitted before the checks, so listeners hear of a selection even when it leads to no query.
    emit aboutToSelect();
    if (!m_provider || !modelIndex.isValid() || !modelIndex.canConvert<QModelIndex>())
        return;
    const QModelIndex index = modelIndex.value<QModelIndex>();
    const bool ours = index.isValid() && index.model() == m_tree.get();
    const QStringList path =
        ours ? filterModel()->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
    // The path holds ids from the category down, so a category alone has length 1. For the ids 7
    // and 42 the tracks of item 42 are requested and the selected path becomes "7/42".
    if (ours && path.size() > 1) {
        Streaming::APIQuery tracks;
        tracks.kind = Streaming::ActionSearch;
        tracks.allCategories = true;
        tracks.itemId = path.at(1);
        tracks.searchCategory = index.data(StreamingFilterModel::SearchCategoryTypeRole).toInt();
        m_provider->performAction(Streaming::APIAction(tracks));
        setSelectedPath(path.join(QLatin1Char('/')),
                        index.data(AbstractDatabaseModel::DisplayRole).toString());
        return;
    }
    // While m_research is false, selecting a category does nothing. An index that is not from this
    // tree passes this test and goes on regardless.
    if (ours && !m_research)
        return;
    m_research = false;
    Streaming::APIAction current = m_provider->currentSearchAction();
    if (current.kind == Streaming::ActionNone) {
        emit m_provider->clearAllSearchResults();
        return;
    }
    Streaming::APIQuery again = current.second;
    if (again.kind == Streaming::ActionResetSearch)
        again.kind = Streaming::ActionSearch;
    // Starting at offset 0 makes takeResults clear a branch before filling it; a later offset
    // would append to the old rows.
    again.allCategories = true;
    again.firstPosition = 0;
    again.offset = 0;
    m_provider->performAction(Streaming::APIAction(again));
}
