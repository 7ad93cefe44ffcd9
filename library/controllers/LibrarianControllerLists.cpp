// The browser's list trees, the list that deck loading and the selection commands use,
// and the session's history lists.

#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/PreparelistController.h"
#include "library/controllers/SidebarController.h"
#include "library/models/BrowserConstants.h"
#include "library/jobs/CreateHistorylistJob.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/ListsModel.h"
#include "network/nfs/veyNfs.h"
#include "core/statetree/StateMap.h"
#include "Librarian/tables/List.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QQmlEngine>

using namespace librarianControllerSupport;

// Builds the browser's list trees and keeps their dependants in step with them. Changes in the
// main trees' models are passed to the devices controller, and a changed selection becomes a key
// that joins the sidebar's collection and the list's path. The current collection controller is
// chosen from the sidebar on a player or console and from the focused area elsewhere, and
// listeners are told before and after it changes. createListsControllers hands the collection and
// job controllers to the trees as they are at that moment, so they have to be set up before it is
// called.
QString LibrarianController::sessionHistoryListTitle(qint64 secondsSinceEpoch)
{
    return QString::fromStdString(librarian::Librarian::historyListNamePrefix()) +
           QString::number(secondsSinceEpoch);
}

// The trees for iTunes, Serato, Traktor and RekordBox are made only if the configuration asks for
// them. Code that uses those members has to allow for null.
void LibrarianController::createListsControllers(const vey::refptr<StateMap>& stateMap)
{
    const auto make = [&](const char* node, const char* title, unsigned databaseType, unsigned source,
                          int listType) {
        auto controller = vey::makeRefcounted<ListsController>(
            this, stateMap, m_librarian, databaseType, source, listType, this, m_collectionController.get(),
            m_jobController.data(), node, QString::fromUtf8(title));
        // Keeps the QML engine from deleting a controller it is handed, since its life belongs to
        // the counted reference held here.
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller;
    };
    m_cratesController = make("CratesController", "Collection", 1, 0, 4);
    connect(m_cratesController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    m_fileBrowserController =
        vey::makeRefcounted<FileBrowserController>(this, stateMap, m_librarian, m_collectionController.get(),
                                                   this, m_jobController.data(), m_remoteFiles);
    QQmlEngine::setObjectOwnership(m_fileBrowserController.get(), QQmlEngine::CppOwnership);
    connect(m_fileBrowserController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    m_playlistsController = make("PlaylistsController", "Playlists", 1, 1, 1);
    connect(m_playlistsController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    // The ravudedo tree's selection does not change the selected list path.
    m_ravudedoController = make("RavudedoController", "Ravudedo", 1, 8, 5);
    // Has the same database type and source as the playlists tree; only the list type, 2 instead
    // of 1, tells the two apart.
    m_historylistsController = make("HistorylistsController", "History", 1, 1, 2);
    connect(m_historylistsController.get(), &AbstractListsController::selectedPathChanged, this,
            &LibrarianController::onSelectedListPathChanged);
    // Connects to the tree's model, not to its controller, and passes over a null tree, which the
    // Serato one is when it is not enabled.
    const auto follow = [this](const vey::refptr<ListsController>& lists,
                               void (LibrarianController::*slot)()) {
        if (lists)
            connect(lists->listModel(), &AbstractDatabaseModel::modelStructureUpdated, this, slot);
    };
    follow(m_cratesController, &LibrarianController::onCratesModelUpdated);
    follow(m_playlistsController, &LibrarianController::onPlaylistsModelUpdated);
    follow(m_ravudedoController, &LibrarianController::onRavudedoModelUpdated);
    follow(m_historylistsController, &LibrarianController::onHistorylistsModelUpdated);
    if (configIntegrateITunes(stateMap))
        m_iTunesPlaylistsController = make("ITunesPlaylistsController", "", 4, 2, 1);
    if (configIntegrateSerato(stateMap))
        m_seratoCratesController = make("SeratoCratesController", "Serato DB", 8, 3, 4);
    if (configIntegrateTraktor(stateMap))
        m_traktorNmlController = make("TraktorNmlController", "Traktor DB", 16, 4, 1);
    if (configIntegrateRekordBox(stateMap))
        m_rekordBoxXmlController = make("RekordBoxXmlController", "RekordBox DB", 64, 5, 1);
    follow(m_seratoCratesController, &LibrarianController::onSeratoCratesModelUpdated);
    if (m_devicesController)
        m_devicesController->cacheListModels();
    // Comes after the connections, so that model updates caused by this first refresh reach the
    // handlers.
    refreshListsControllers();
}

// Returns pointers to the members themselves, so a change made through them is a change to the
// controller. An entry is never null, but the reference it points to may be. The file browser is
// not included.
std::array<vey::refptr<ListsController>*, 8> LibrarianController::listsControllers()
{
    return {&m_cratesController,       &m_playlistsController,       &m_ravudedoController,
            &m_historylistsController, &m_iTunesPlaylistsController, &m_seratoCratesController,
            &m_traktorNmlController,   &m_rekordBoxXmlController};
}

void LibrarianController::refreshListsControllers()
{
    for (vey::refptr<ListsController>* lists : listsControllers())
        if (*lists)
            (*lists)->refreshModel();
}

// Tells the devices controller that the crates tree has changed its structure. The three handlers
// below do the same for their own trees.
void LibrarianController::onCratesModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onCratesModelUpdated();
}

void LibrarianController::onPlaylistsModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onPlaylistsModelUpdated();
}

void LibrarianController::onHistorylistsModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onHistorylistsModelUpdated();
}

void LibrarianController::onRavudedoModelUpdated()
{
    if (m_devicesController)
        m_devicesController->onRavudedoModelUpdated();
}

void LibrarianController::removeEmptyHistoryLists()
{
    if (!m_librarian)
        return;
    // A session that played nothing leaves no history list behind: only the first device that
    // is still there holds the session lists.
    for (const std::weak_ptr<librarian::Device>& weak : m_librarian->devices()) {
        // A device that has gone cannot be locked and is skipped, so the search goes on to the
        // next one.
        const std::shared_ptr<librarian::Device> device = weak.lock();
        if (!device)
            continue;
        if (const int code = removeEmptyHistoryListsOf(*device))
            qCWarning(lcDatabase).noquote()
                << "Failed to remove empty history lists on exit. Error code:" << code;
        // Reached after the first live device whether or not the removal worked, so a failure is
        // logged but not tried again on another device.
        return;
    }
}

void LibrarianController::setSourceViewIndex(int index)
{
    if (index == m_sourceViewIndex)
        return;
    m_sourceViewIndex = index;
    emit sourceViewIndexChanged();
}

// The cast also acts as a filter: if the current controller is null or of another type, the index
// is ignored.
void LibrarianController::onSetSelectedIndex(int index)
{
    if (auto* list = qobject_cast<LibrarianCollectionController*>(m_currentCollectionController))
        list->setCurrentIndex(index);
}

void LibrarianController::updateCurrentCollectionController()
{
    // The starting value is also the fallback: on a player or console, a missing sidebar or a
    // choice not handled below leaves the library's collection chosen.
    QObject* chosen = m_collectionController.get();
    if (isPlayerOrConsole(stateMap())) {
        // The sidebar's choice: the streaming service's list, the hot list or the library.
        const QString category =
            m_sidebarController ? selectedEntry(m_sidebarController->collectionCategories()) : QString();
        const QString collection =
            m_sidebarController ? selectedEntry(m_sidebarController->collections()) : QString();
        // Streaming is tested before the hot list and wins if both match. Without streaming
        // providers the collection decides. If the providers lack the property, the chosen
        // controller is null.
        if (category == browserconstants::collection::Streaming && m_streamingProviders)
            chosen = m_streamingProviders->property("streamingCollectionController").value<QObject*>();
        else if (collection == browserconstants::collection::Hotlist)
            chosen = m_preparelistController.get();
    } else {
        // An area with nothing selected gives an empty text and so the library. A missing focus
        // area gives a question mark instead, which keeps it out of that case.
        const QString focus = m_focusArea ? selectedEntry(m_focusArea) : QStringLiteral("?");
        if (focus.isEmpty() || focus == browserconstants::focusArea::Tracklist ||
            focus == browserconstants::focusArea::Collections)
            chosen = m_collectionController.get();
        else if (focus == browserconstants::focusArea::Prepare)
            chosen = m_preparelistController.get();
        else
            chosen = nullptr;
    }
    if (chosen == m_currentCollectionController)
        return;
    QObject* previous = m_currentCollectionController;
    // Sent while the old controller is still the current one, so that listeners can let go of it.
    // The second signal follows once the member is set. Either pointer may be null in both.
    emit currentCollectionControllerAboutToChange(previous, chosen);
    m_currentCollectionController = chosen;
    emit currentCollectionControllerChanged(previous, chosen);
}

void LibrarianController::onSelectedListPathChanged(const QString& path)
{
    // The key starts with the sidebar's collection, so that the same path of two collections
    // (a crate and a playlist of one name) stays apart.
    const QString previous = m_selectedListPath;
    const QString collection = m_sidebarController ? selectedEntry(m_sidebarController->collections()) : QString();
    // With the collection Playlists and the path House the key is Playlists/House. Without a
    // sidebar the first part is empty and the key becomes /House.
    m_selectedListPath = collection + QLatin1Char('/') + path;
    // Emitted even if the key is the same as before, so listeners that care must compare the two
    // values.
    emit selectedListPathChanged(previous, m_selectedListPath);
}
