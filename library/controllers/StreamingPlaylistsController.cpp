/*
 * Fills the browse tree with what the provider reports and turns a selected row into a browse
 * request. The answer comes back to one of the onGot slots, which finds its row by the item id in
 * the action and puts the new rows below it. The three content slots share takeContent, which
 * leaves the tree alone when a first page repeats what the row shows already. A cancelled request
 * ends the lazy loading of the row that waited for it.
 */
#include "library/controllers/StreamingPlaylistsController.h"

#include "library/models/StreamingPlaylistsModel.h"
#include "streaming/providers/StreamingProvider.h"

StreamingPlaylistsController::StreamingPlaylistsController(vey::INode* parent,
                                                           const vey::refptr<StateMap>& stateMap)
    : StreamingTreeController(parent, "Playlists", stateMap, std::make_shared<StreamingPlaylistsModel>())
{
}

StreamingPlaylistsController::~StreamingPlaylistsController() = default;

StreamingPlaylistsModel* StreamingPlaylistsController::playlistsModel() const
{
    // The cast is unchecked and rests on the constructor, which hands the base class a
    // StreamingPlaylistsModel as its tree.
    return static_cast<StreamingPlaylistsModel*>(m_tree.get());
}

void StreamingPlaylistsController::select(const QVariant& modelIndex, int selectedRow)
{
    emit aboutToSelect();
    if (!m_provider || !modelIndex.isValid() || !modelIndex.canConvert<QModelIndex>())
        return;
    // Row -1 sends the reset each time, but only the first such call goes on to open the row.
    // Later ones end here until depthChanged reports a greater depth and clears m_reset.
    if (selectedRow == -1) {
        Streaming::APIQuery reset;
        reset.kind = Streaming::ActionResetSearch;
        m_provider->performAction(Streaming::APIAction(reset));
        if (m_reset)
            return;
        m_reset = true;
    }
    const QModelIndex index = modelIndex.value<QModelIndex>();
    if (!index.isValid() || index.model() != m_tree.get())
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
    const QStringList path = playlistsModel()->listPath(index, AbstractDatabaseModel::IdRole);
    setSelectedPath(path.join(QLatin1Char('/')), index.data(AbstractDatabaseModel::DisplayRole).toString());
}

void StreamingPlaylistsController::depthChanged(int depth)
{
    const int previous = m_depth;
    m_depth = depth;
    // Going from depth 1 to 2 clears the flag, going back to 1 leaves it. The start value of -1
    // lets a first report of 0 count as deeper.
    if (depth > previous)
        m_reset = false;
}

void StreamingPlaylistsController::onGotCategories(const Streaming::APIAction& action,
                                                   const std::vector<Streaming::Category>& results)
{
    if (!isActive())
        return;
    ModelItem* parent = playlistsModel()->itemForId(action.itemId.toStdString());
    if (!parent)
        return;
    // The old children go first, so a repeated answer replaces the rows instead of doubling them.
    playlistsModel()->removeAllChildren(parent);
    parent->setLastLazyLoadAction(Streaming::APIAction());
    playlistsModel()->addCategories(parent, results);
}

// Two ids are in play: containerId names the row that a first page empties, the action's item id
// names the row that is filled. Pages with an offset above 0 are appended to what is there.
template <typename Record, typename MakeRow, typename Shown>
void StreamingPlaylistsController::takeContent(const QString& containerId,
                                               const Streaming::Paging<Record>& page, MakeRow makeRow,
                                               Shown shownText)
{
    if (!isActive())
        return;
    const std::string id = page.action.itemId.toStdString();
    if (page.action.offset == 0) {
        // Sent before the comparison below, whose early return would otherwise drop the follow-up.
        if (page.action.followUp && m_provider)
            m_provider->performAction(Streaming::APIAction(page.action.second));
        const ModelItem* shown = playlistsModel()->itemForId(id);
        // A page of 20 records counts as a repeat if the row has exactly 20 children with the same
        // text and id in the same order. An empty page is no repeat, so it goes on to clear the
        // row.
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
        if (ModelItem* named = playlistsModel()->itemForId(containerId.toStdString())) {
            playlistsModel()->removeAllChildren(named);
            named->setLastLazyLoadAction(Streaming::APIAction());
        }
    }
    // Looked up again because emptying the named row may have removed this one.
    ModelItem* container = playlistsModel()->itemForId(id);
    if (!container)
        return;
    playlistsModel()->setFetchStatus(container, 0);
    std::vector<StreamingTreeModel::Roles> rows;
    for (const Record& record : page.items)
        rows.push_back(makeRow(record));
    playlistsModel()->appendRows(container, rows);
    playlistsModel()->finishPage(container, page.action);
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
    // A late cancellation must not end a newer load of the same row, so the marker of the last
    // action has to match.
    ModelItem* container = playlistsModel()->itemForId(action.itemId.toStdString());
    if (!container || !container->isLazyLoading() ||
        container->lastLazyLoadAction().marker() != action.marker())
        return;
    const QModelIndex index = playlistsModel()->indexOfItem(container);
    if (index.isValid())
        playlistsModel()->setIsLazyLoading(false, index);
    else
        container->setIsLazyLoading(false);
}
