#include "library/controllers/StreamingFilterController.h"

#include "core/statetree/StateValue.h"
#include "library/models/StreamingFilterModel.h"
#include "streaming/providers/StreamingProvider.h"

StreamingFilterController::StreamingFilterController(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "SearchResult", stateMap), m_model(std::make_shared<StreamingFilterModel>())
{
    createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("Off", "On"));
}

StreamingFilterController::~StreamingFilterController() = default;

QAbstractItemModel* StreamingFilterController::model() const
{
    return m_model.get();
}

QObject* StreamingFilterController::modelPtr() const
{
    return m_model.get();
}

void StreamingFilterController::setProvider(StreamingProvider* provider)
{
    m_provider = provider;
    m_model->setCategories(provider ? provider->getSearchCategories()
                                    : std::vector<std::pair<std::int32_t, std::string>>());
}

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
    const std::shared_ptr<StreamingFilterModel> held = m_model;
    if (results.action.offset == 0)
        m_model->clearCategory(type);
    Streaming::APIAction action = results.action;
    action.searchCategory = type;
    ModelItem* category = m_model->categoryItem(type);
    if (!category)
        return;
    std::vector<StreamingTreeModel::Roles> rows;
    for (const Record& record : results.items)
        rows.push_back(makeRow(record, type));
    m_model->appendRows(category, rows);
    m_model->finishPage(category, action);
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
    const std::shared_ptr<StreamingFilterModel> held = m_model;
    m_model->clearAll();
}

void StreamingFilterController::onActionCancelled(const Streaming::APIAction& action)
{
    const std::shared_ptr<StreamingFilterModel> held = m_model;
    for (const auto& [category, row] : m_model->categoryRows()) {
        ModelItem* item = m_model->categoryItem(category);
        if (item && item->isLazyLoading() && item->lastLazyLoadAction().marker() == action.marker())
            m_model->setIsLazyLoading(false, m_model->categoryIndex(category));
    }
}

void StreamingFilterController::select(const QVariant& modelIndex)
{
    emit aboutToSelect();
    if (!m_provider || !modelIndex.isValid() || !modelIndex.canConvert<QModelIndex>())
        return;
    const QModelIndex index = modelIndex.value<QModelIndex>();
    const bool ours = index.isValid() && index.model() == m_model.get();
    const QStringList path = ours ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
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
    again.allCategories = true;
    again.firstPosition = 0;
    again.offset = 0;
    m_provider->performAction(Streaming::APIAction(again));
}
