#include "library/controllers/StreamingPlaylistsController.h"

#include "core/statetree/StateValue.h"
#include "library/models/StreamingPlaylistsModel.h"
#include "streaming/providers/StreamingProvider.h"

StreamingPlaylistsController::StreamingPlaylistsController(vey::INode* parent,
                                                           const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Playlists", stateMap), m_model(std::make_shared<StreamingPlaylistsModel>())
{
    createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("Off", "On"));
}

StreamingPlaylistsController::~StreamingPlaylistsController() = default;

QAbstractItemModel* StreamingPlaylistsController::model() const
{
    return m_model.get();
}

QObject* StreamingPlaylistsController::modelPtr() const
{
    return m_model.get();
}

void StreamingPlaylistsController::select(const QVariant& modelIndex, int selectedRow)
{
    emit aboutToSelect();
    if (!m_provider || !modelIndex.isValid() || !modelIndex.canConvert<QModelIndex>())
        return;
    if (selectedRow == -1) {
        Streaming::APIQuery reset;
        reset.kind = Streaming::ActionResetSearch;
        m_provider->performAction(Streaming::APIAction(reset));
        if (m_reset)
            return;
        m_reset = true;
    }
    const QModelIndex index = modelIndex.value<QModelIndex>();
    if (!index.isValid() || index.model() != m_model.get())
        return;
    const QString filterId = index.data(StreamingPlaylistsModel::FilterIdRole).toString();
    if (!filterId.isEmpty()) {
        Streaming::APIQuery open;
        open.kind = Streaming::ActionBrowse;
        open.itemId = filterId;
        open.containerKind = index.data(StreamingPlaylistsModel::CategoryClassRole).toInt();
        open.subtype = index.data(StreamingPlaylistsModel::CategoryTypeRole).toInt();
        open.parentId = index.data(StreamingPlaylistsModel::UserDataRole).toString();
        m_provider->performAction(Streaming::APIAction(open));
    }
    const QStringList path = m_model->listPath(index, AbstractDatabaseModel::IdRole);
    setSelectedPath(path.join(QLatin1Char('/')), index.data(AbstractDatabaseModel::DisplayRole).toString());
}

void StreamingPlaylistsController::depthChanged(int depth)
{
    const int previous = m_depth;
    m_depth = depth;
    if (depth > previous)
        m_reset = false;
}

void StreamingPlaylistsController::onGotCategories(const Streaming::APIAction& action,
                                                   const std::vector<Streaming::Category>& results)
{
    if (!isActive())
        return;
    ModelItem* parent = m_model->itemForId(action.itemId.toStdString());
    if (!parent)
        return;
    m_model->removeAllChildren(parent);
    parent->setLastLazyLoadAction(Streaming::APIAction());
    m_model->addCategories(parent, results);
}

template <typename Record, typename MakeRow, typename Shown>
void StreamingPlaylistsController::takeContent(const QString& containerId,
                                               const Streaming::Paging<Record>& page, MakeRow makeRow,
                                               Shown shownText)
{
    if (!isActive())
        return;
    const std::string id = page.action.itemId.toStdString();
    if (page.action.offset == 0) {
        if (page.action.followUp && m_provider)
            m_provider->performAction(Streaming::APIAction(page.action.second));
        const ModelItem* shown = m_model->itemForId(id);
        if (!page.items.empty() && shown && shown->childCount() == int(page.items.size())) {
            bool same = true;
            for (std::size_t i = 0; same && i < page.items.size(); ++i) {
                const ModelItem* child = shown->childIfExists(int(i));
                same =
                    child->data(AbstractDatabaseModel::DisplayRole).toString() == shownText(page.items[i]) &&
                    child->id() == QString::fromStdString(page.items[i].id);
            }
            if (same)
                return;
        }
        if (ModelItem* named = m_model->itemForId(containerId.toStdString())) {
            m_model->removeAllChildren(named);
            named->setLastLazyLoadAction(Streaming::APIAction());
        }
    }
    ModelItem* container = m_model->itemForId(id);
    if (!container)
        return;
    m_model->setFetchStatus(container, 0);
    std::vector<StreamingTreeModel::Roles> rows;
    for (const Record& record : page.items)
        rows.push_back(makeRow(record));
    m_model->appendRows(container, rows);
    m_model->finishPage(container, page.action);
}

void StreamingPlaylistsController::onGotPlaylistContainerContent(
    const QString& containerId, const Streaming::Paging<Streaming::Playlist>& playlists)
{
    takeContent(containerId, playlists, &StreamingPlaylistsModel::playlistRow,
                [](const Streaming::Playlist& each) { return QString::fromStdString(each.title); });
}

void StreamingPlaylistsController::onGotAlbumContainerContent(
    const QString& containerId, const Streaming::Paging<Streaming::Album>& albums)
{
    takeContent(containerId, albums, &StreamingPlaylistsModel::albumRow,
                [](const Streaming::Album& each) { return QString::fromStdString(each.title); });
}

void StreamingPlaylistsController::onGotArtistContainerContent(
    const QString& containerId, const Streaming::Paging<Streaming::Artist>& artists)
{
    takeContent(containerId, artists, &StreamingPlaylistsModel::artistRow,
                [](const Streaming::Artist& each) { return QString::fromStdString(each.name); });
}

void StreamingPlaylistsController::onActionCancelled(const Streaming::APIAction& action)
{
    ModelItem* container = m_model->itemForId(action.itemId.toStdString());
    if (!container || !container->isLazyLoading() ||
        container->lastLazyLoadAction().marker() != action.marker())
        return;
    const QModelIndex index = m_model->indexOfItem(container);
    if (index.isValid())
        m_model->setIsLazyLoading(false, index);
    else
        container->setIsLazyLoading(false);
}
