#include "core/statetree/StateMap.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/StreamingCollectionController.h"
#include "library/controllers/StreamingFilterController.h"
#include "library/controllers/StreamingPlaylistsController.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/models/StreamingCollectionModel.h"
#include "library/models/StreamingFilterModel.h"
#include "library/models/StreamingPlaylistsModel.h"
#include "streaming/providers/StreamingProvider.h"

#include <QDebug>
#include <QItemSelectionModel>

QObject* StreamingProvidersController::collectionControllerObject() const
{
    return m_collection.get();
}

QObject* StreamingProvidersController::playlistsControllerObject() const
{
    return m_playlists.get();
}

QObject* StreamingProvidersController::filterControllerObject() const
{
    return m_filter.get();
}

void StreamingProvidersController::createBrowsing()
{
    const vey::refptr<StateMap> stateMap(m_stateMap);
    m_playlists = vey::makeRefcounted<StreamingPlaylistsController>(this, stateMap);
    m_filter = vey::makeRefcounted<StreamingFilterController>(this, stateMap);
    std::shared_ptr<librarian::Librarian> library = m_librarian ? m_librarian->librarian() : nullptr;
    m_collection = vey::makeRefcounted<StreamingCollectionController>(
        this, stateMap, new StreamingCollectionModel(std::move(library)), m_filter.get(), m_playlists.get());
    // Until the screen picks the search, the browse tree is what fills the track list.
    m_playlists->setActive(true);
    // Auto play and a row's load walk the list the screen shows.
    StreamingCollectionController* shown = m_collection.get();
    setCollectionView({[shown] {
                           std::vector<Streaming::Track> tracks;
                           const StreamingCollectionModel* model = shown->streamingModel();
                           for (int row = 0; row < model->rowCount(); ++row)
                               if (const Streaming::Track* track = model->trackAt(row))
                                   tracks.push_back(*track);
                           return tracks;
                       },
                       [shown] { return shown->collectionSelectionModel()->currentIndex().row(); },
                       {}});
    for (StreamingProvider* each : m_providers) {
        connect(each, &StreamingProvider::categoryLoadingStatus, this,
                &StreamingProvidersController::onCategoryLoadingStatus, Qt::QueuedConnection);
        connect(each, &StreamingProvider::trackListLoadingStatus, this,
                &StreamingProvidersController::onTrackListLoadingStatus, Qt::QueuedConnection);
        connect(each, &StreamingProvider::searchLoadingStatus, this,
                &StreamingProvidersController::onSearchLoadingStatus, Qt::QueuedConnection);
    }
}

void StreamingProvidersController::switchBrowsing(StreamingProvider* to)
{
    for (const QMetaObject::Connection& connection : m_browsing)
        disconnect(connection);
    m_browsing.clear();

    m_collection->setProvider(nullptr);
    StreamingPlaylistsModel* tree = m_playlists->playlistsModel();
    tree->clear();
    m_playlists->setProvider(to);
    m_filter->setProvider(to);
    if (!to)
        return;
    // The services answer from their workers' threads.
    StreamingCollectionController* collection = m_collection.get();
    StreamingPlaylistsController* playlists = m_playlists.get();
    StreamingFilterController* filter = m_filter.get();
    m_browsing = {
        connect(to, &StreamingProvider::gotTracks, collection, &StreamingCollectionController::onGotTracks,
                Qt::QueuedConnection),
        connect(to, &StreamingProvider::trackSearchResult, collection,
                &StreamingCollectionController::onTrackSearchResult, Qt::QueuedConnection),
        connect(to, &StreamingProvider::clearAllSearchResults, collection,
                &StreamingCollectionController::onClearAllSearchResults, Qt::QueuedConnection),
        connect(to, &StreamingProvider::actionCancelled, collection,
                &StreamingCollectionController::onActionCancelled, Qt::QueuedConnection),
        connect(to, &StreamingProvider::gotPlaylistContainerContent, playlists,
                &StreamingPlaylistsController::onGotPlaylistContainerContent, Qt::QueuedConnection),
        connect(to, &StreamingProvider::gotArtistContainerContent, playlists,
                &StreamingPlaylistsController::onGotArtistContainerContent, Qt::QueuedConnection),
        connect(to, &StreamingProvider::gotAlbumContainerContent, playlists,
                &StreamingPlaylistsController::onGotAlbumContainerContent, Qt::QueuedConnection),
        connect(to, &StreamingProvider::gotCategories, playlists,
                &StreamingPlaylistsController::onGotCategories, Qt::QueuedConnection),
        connect(to, &StreamingProvider::actionCancelled, playlists,
                &StreamingPlaylistsController::onActionCancelled, Qt::QueuedConnection),
        connect(to, &StreamingProvider::artistSearchResult, filter,
                &StreamingFilterController::onArtistSearchResult, Qt::QueuedConnection),
        connect(to, &StreamingProvider::albumSearchResult, filter,
                &StreamingFilterController::onAlbumSearchResult, Qt::QueuedConnection),
        connect(to, &StreamingProvider::playlistSearchResult, filter,
                &StreamingFilterController::onPlaylistSearchResult, Qt::QueuedConnection),
        connect(to, &StreamingProvider::clearAllSearchResults, filter,
                &StreamingFilterController::onClearAllSearchResults, Qt::QueuedConnection),
        connect(to, &StreamingProvider::actionCancelled, filter,
                &StreamingFilterController::onActionCancelled, Qt::QueuedConnection),
    };
    emit m_playlists->modelChanged();
    emit m_filter->modelChanged();
    // The root's categories come from the service itself, with no request.
    const bool wasActive = m_playlists->isActive();
    m_playlists->setActive(true);
    Streaming::APIAction root;
    root.itemId = QString::fromStdString(StreamingPlaylistsModel::rootId);
    m_playlists->onGotCategories(root, to->getRootCategories());
    m_playlists->setActive(wasActive);
    m_collection->setProvider(to);
    m_playlists->depthChanged(0);
    m_playlists->select(QVariant::fromValue(QModelIndex()), 0);
}

void StreamingProvidersController::fetchMore(const Streaming::APIAction& action, int displayedCount,
                                             const QModelIndex& index)
{
    StreamingProvider* active = provider(m_active);
    if (displayedCount == 0 || !active)
        return;
    if (action.kind == Streaming::ActionSearch && active->currentSearchAction().searchText.isEmpty())
        return;
    StreamingTreeModel* tree = action.kind == Streaming::ActionBrowse
                                   ? static_cast<StreamingTreeModel*>(m_playlists->playlistsModel())
                                   : static_cast<StreamingTreeModel*>(m_filter->filterModel());
    const bool ofTree = index.row() >= 0 && index.column() >= 0 && index.model();
    const bool busy = ofTree ? tree->isLazyLoading(index) : m_collection->streamingModel()->isLazyLoading();
    if (busy)
        return;
    Streaming::APIQuery next = action.first();
    next.total = 0;
    next.firstPosition = displayedCount;
    next.offset = action.offset + action.limit;
    if (next.kind == Streaming::ActionBrowse && next.containerKind == Streaming::ContentListing)
        return;
    if (index.row() != -1 || index.column() != -1 || index.internalPointer() || index.model())
        tree->setIsLazyLoading(true, index);
    else
        m_collection->streamingModel()->setIsLazyLoading(true);
    active->performAction(Streaming::APIAction(next));
}

void StreamingProvidersController::onCategoryLoadingStatus(const QString& providerName,
                                                           const QString& categoryId, int state)
{
    if (providerName != m_active)
        return;
    StreamingPlaylistsModel* tree = m_playlists->playlistsModel();
    if (ModelItem* category = tree->itemForId(categoryId.toStdString()))
        tree->setFetchStatus(category, state);
    emit categoryLoadingStatus(providerName, categoryId, state);
}

void StreamingProvidersController::onTrackListLoadingStatus(const QString& providerName, int state)
{
    if (providerName == m_active)
        emit trackListLoadingStatus(providerName, state);
}

void StreamingProvidersController::onSearchLoadingStatus(const QString& providerName, int state)
{
    if (providerName == m_active)
        emit searchLoadingStatus(providerName, state);
}
