/*
 * Builds the library side of the application as a tree of controllers around one librarian, and
 * takes it down again in a fixed order. The constructor opens the library, attaches the drives,
 * then makes the controllers so that each finds the ones it is handed already there. Notices from
 * the librarian end up in this object's own slots, and the search for new drives runs on a worker
 * thread. Which integrations, players and sidebar exist depends on the configuration, so several
 * getters can return null. The destructor releases users before what they use and stops the thread
 * last.
 */
#include "library/controllers/LibrarianController.h"

#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"
#include "network/controllers/BroadcastController.h"
#include "library/controllers/BrowserSourceController.h"
#include "library/controllers/Cx700Controller.h"
#include "library/controllers/DeviceSearchWorker.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/DriveMigrationQuestion.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/ITunesController.h"
#include "library/controllers/IndexRestorer.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/PackingController.h"
#include "library/controllers/PreparelistController.h"
#include "library/controllers/PreviewController.h"
#include "library/controllers/RekordBoxController.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/controllers/RemoteLibrarianNotifier.h"
#include "library/controllers/RemoteLibrarianObserver.h"
#include "library/controllers/SeratoController.h"
#include "library/controllers/SidebarController.h"
#include "library/controllers/StreamingAccountsController.h"
#include "library/controllers/TraktorController.h"
#include "library/controllers/ZonePlayerController.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "library/jobs/JobController.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"
#include "network/nfs/veyNfs.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "library/tasks/LibraryTasks.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QQmlEngine>
#include <QSettings>

namespace {

// Turns the listener callback into a Qt signal of the controller, so that receivers need only a
// connection and no knowledge of the listener interface.
class HistoryListSignal : public HistoryListListener
{
public:
    explicit HistoryListSignal(LibrarianController* controller) : m_controller(controller) {}
    void historyListCreated() override { emit m_controller->historyListCreated(); }

private:
    // Not owned. The controller holds this listener through m_historyListListener and drops it in
    // its destructor; any other holder of the shared pointer has to let go before the controller
    // ends.
    LibrarianController* m_controller;
};

} // namespace

// The order of the steps matters: many controllers receive others as constructor arguments, so
// moving a step up can hand them a null pointer. The librarian, the state map, the device manager
// and the broadcast controller are each tested for null here or in the helpers.
LibrarianController::LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                         const vey::refptr<TesselTimer>& timer,
                                         std::shared_ptr<librarian::Librarian> librarian,
                                         JobController* jobController, const QString& libraryFolder,
                                         int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
                                         const vey::refptr<veyNfs>& remoteFiles,
                                         const vey::refptr<BroadcastController>& broadcast)
    : QObject(nullptr), RefcountedStateNode(parent, "Librarian", stateMap),
      m_trackDataFactory(trackDataFactory), m_librarian(std::move(librarian)), m_jobController(jobController),
      m_libraryFolder(libraryFolder), m_memoryGiB(memoryGiB), m_deviceManager(deviceManager),
      m_remoteFiles(remoteFiles), m_broadcast(broadcast)
{
    m_thread.setObjectName(QStringLiteral("Librarian device search worker"));
    m_historyListListener = std::make_shared<HistoryListSignal>(this);
    // A count of 0 or a missing state map leaves m_numberOfDecks at its initial value; a count of
    // 4 sets it to 4.
    if (stateMap) {
        if (const unsigned decks = configNumberOfDecks(stateMap))
            m_numberOfDecks = int(decks);
    }

    if (m_librarian) {
        // The librarian's callbacks share this small target instead of the bare controller
        // pointer. A callback that outlives the controller still finds a valid object, whose
        // controller field the destructor has set to null.
        m_callbackTarget = std::make_shared<CallbackTarget>();
        m_callbackTarget->controller = this;
        // Builds a callback for one member function. It does no work on the calling thread: it
        // queues the call, so the method runs in the controller's thread, with the device kept
        // alive by the captured shared pointer.
        const auto forward = [target = m_callbackTarget](void (LibrarianController::*method)(
                                 const std::shared_ptr<librarian::Device>&)) {
            return [target, method](const std::shared_ptr<librarian::Device>& device) {
                // Held until the call is queued, so the destructor cannot clear the pointer
                // between the test and the use.
                std::lock_guard<std::mutex> lock(target->mutex);
                if (LibrarianController* controller = target->controller)
                    QMetaObject::invokeMethod(
                        controller, [controller, method, device] { (controller->*method)(device); },
                        Qt::QueuedConnection);
            };
        };
        // The two oldest steps convert the tracks' old analysis data; they sit with the client.
        m_librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_0_0_to_1_1_0>());
        // The two steps form a chain, 1.0.0 to 1.1.0 and then 1.1.0 to 1.2.0, so a library at
        // 1.0.0 needs both. They are added, and the question is made, before openLibrary() runs.
        m_librarian->addMigration(std::make_shared<librarian::DatabaseMigration1_1_0_to_1_2_0>());
        createMigrationQuestion(stateMap);
        openLibrary();
        m_librarian->addCorruptionListener(forward(&LibrarianController::onDatabaseCorruption));
        m_librarian->addIncompatibleDatabaseListener(forward(&LibrarianController::onDatabaseIncompatible));
        if (const std::shared_ptr<vey::Notifier> notifier = m_librarian->notifier()) {
            // These subscriptions name this object as the receiver; unsubscribeAll() in the
            // destructor ends them.
            notifier->subscribe<librarian::DeviceNotification::Added>(this,
                                                                      &LibrarianController::onDeviceAdded);
            notifier->subscribe<librarian::DeviceNotification::Removed>(
                this, &LibrarianController::onDeviceRemoved);
            notifier->subscribe<librarian::DeviceNotification::AboutToMigrate>(
                this, &LibrarianController::onAboutToMigrate);
            notifier->subscribe<librarian::DeviceNotification::Migrated>(this,
                                                                         &LibrarianController::onMigrated);
            notifier->subscribe<librarian::TrackNotification::MovedToLibrarian>(
                this, &LibrarianController::onTrackMovedToLibrarian);
        }
    }

    // The drives mounted now, then every later plug and unplug; the internal storage is one
    // of them.
    if (deviceManager)
        attachHotPlugger(deviceManager->hotPlugger());
    else
        refreshStorageDevices();

    // A memory size of 0 or less means none was given and the controller's own default applies; a
    // value of 8 is passed on as 8. The collection, the preparelist and the zone player are all
    // handed this controller, so it comes before them.
    m_analysisController = vey::makeRefcounted<AnalysisController>(
        this, stateMap, m_trackDataFactory, m_librarian, timer,
        m_memoryGiB > 0 ? m_memoryGiB : AnalysisController::defaultMaxTracksInProgress(),
        QPointer<JobController>(m_jobController));
    // The shut-down's stop reaches the queue on its own thread.
    connect(this, &LibrarianController::stopAnalysis, m_analysisController->queue().get(),
            &AnalysisQueue::stopAnalysis);
    // Runs before the devices and collection controllers exist, so the helper may use only the
    // librarian, the job controller and the state map.
    createPackingAndImportControllers(stateMap);

    // Made counted: the state tree reaches its observers through weak references.
    m_devicesController =
        vey::makeRefcounted<DevicesController>(this, stateMap, this, m_librarian, m_remoteFiles);
    // Has to follow both the analysis and the devices controller: the zone player is handed the
    // first and connected to the second.
    createZoneOutAndPreviewControllers(stateMap, timer);

    // Players remember the current row of every list.
    if (isPlayerOrConsole(stateMap)) {
        // Rows remembered for one device mean nothing on another, so a change of the current
        // device clears them. The restorer starts watching the lists only near the end of the
        // constructor, when they have been made.
        m_indexRestorer = std::make_unique<IndexRestorer>(this);
        connect(m_devicesController.get(), &DevicesController::currentDeviceChanged, m_indexRestorer.get(),
                &IndexRestorer::clear);
    }
    for (std::atomic<qint64>& id : m_loadedTrackIds)
        id.store(-1);
    // A queued connection copies its arguments and needs the type registered under the name used
    // in the signal's signature; without this, delivery across threads fails at run time with only
    // a warning.
    qRegisterMetaType<QList<MetaDataUpdateJob::Track>>("QList<MetaDataUpdateJob::Track>");
    createLibraryProperties(stateMap);
    m_collectionController = vey::makeRefcounted<LibrarianCollectionController>(
        this, "Collection", stateMap, QStringLiteral("/GUI/ShowBrowseView"), m_analysisController,
        m_librarian, this, m_jobController.data());
    // The object is reference counted and has no QObject parent. Without this call the QML engine
    // could claim it when a method returns it to a script, and its garbage collector would delete
    // it while references remain. The same holds for the other controllers marked this way.
    QQmlEngine::setObjectOwnership(m_collectionController.get(), QQmlEngine::CppOwnership);
    m_preparelistController = vey::makeRefcounted<PreparelistController>(
        this, "Preparelist", stateMap, QStringLiteral("/GUI/ShowPrepareArea"), m_analysisController,
        m_librarian, this, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_preparelistController.get(), QQmlEngine::CppOwnership);
    // The library names keys in the notation the browser shows.
    if (m_librarian && stateMap &&
        stateMap->hasProperty(QByteArrayLiteral("/Client/Preferences/Profile/Application/KeyDisplayMode")))
        m_librarian->setKeyNotationCallback(m_collectionController->keyDisplayModeFunction());
    // The search list's cursor and focus live in the state tree only.
    m_searchController = vey::makeRefcounted<RefcountedStateNode>(this, "SearchController", stateMap);
    m_searchController->createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    m_searchController->createProperty("CurrentContentOffset", StateValue::makeDouble());
    m_searchController->createProperty("FocusAreaControlAction", StateValue::makeActionTriggerValue("", ""));
    createListsControllers(stateMap);
    // The collections the browser opens; a player's list is the local library's.
    if (isPlayerOrConsole(stateMap)) {
        // Made only for players and consoles. Elsewhere m_sidebarController stays null, and that
        // null is what later selects the desktop sidebar.
        auto sidebar = vey::makeRefcounted<EmbeddedSidebarController>(this, stateMap);
        QQmlEngine::setObjectOwnership(sidebar.get(), QQmlEngine::CppOwnership);
        connect(sidebar.get(), &EmbeddedSidebarController::isCurrentCollectionHotListChanged, this,
                &LibrarianController::updateCurrentCollectionController);
        connect(sidebar.get(), &EmbeddedSidebarController::collectionCategoriesChanged, this,
                &LibrarianController::updateCurrentCollectionController);
        m_sidebarController = sidebar;
    }
    // The filter box and the collection refer to each other. The collection exists first and goes
    // in as an argument; the way back is set afterwards through setFilterBoxController().
    m_filterBoxController =
        vey::makeRefcounted<FilterBoxController>(this, stateMap, m_librarian, m_collectionController);
    QQmlEngine::setObjectOwnership(m_filterBoxController.get(), QQmlEngine::CppOwnership);
    if (m_collectionController)
        m_collectionController->setFilterBoxController(m_filterBoxController);
    m_streamingAccountsController = vey::makeRefcounted<StreamingAccountsController>(this, stateMap);
    QQmlEngine::setObjectOwnership(m_streamingAccountsController.get(), QQmlEngine::CppOwnership);
    applySearchConstraints();
    m_trackChangeObserver =
        std::make_shared<LibrarianControllerTrackChangeObserver>(m_librarian, this, stateMap);
    if (m_librarian && m_librarian->notifier())
        m_librarian->notifier()->subscribe<librarian::TrackNotification::Removed>(
            m_trackChangeObserver.get(), &LibrarianControllerTrackChangeObserver::onTracksRemoved);
    createRemoteLibrarianObservers(stateMap, broadcast);

    // Needs the collection controller made above, and has to come before the desktop sidebar,
    // which takes the four integration pointers at construction and would otherwise list none.
    createIntegrationControllers(stateMap);
    // A desktop's sidebar lists the programs whose integration is made.
    if (!m_sidebarController) {
        // The guarded pointer becomes null when the crates controller is destroyed, or is null
        // from the start if none was made. The callback then does nothing instead of calling into
        // a dead object.
        const QPointer<ListsController> crates(m_cratesController.get());
        m_sidebarController = vey::makeRefcounted<DesktopSidebarController>(
            this, stateMap,
            [crates] {
                if (crates)
                    crates->selectRoot();
            },
            m_iTunesController.get(), m_seratoController.get(), m_traktorController.get(),
            m_rekordBoxController.get());
        QQmlEngine::setObjectOwnership(m_sidebarController.get(), QQmlEngine::CppOwnership);
    }

    // This session's history list, in the current device's library.
    if (configCX700Support(stateMap)) {
        // Takes the devices controller as a bare pointer, so the destructor has to release this
        // one first.
        m_cx700Controller = vey::makeRefcounted<Cx700Controller>(
            this, stateMap, m_librarian, this, m_devicesController.get(), m_jobController.data());
        QQmlEngine::setObjectOwnership(m_cx700Controller.get(), QQmlEngine::CppOwnership);
    }

    // The title comes from the current time in seconds. A result other than 0 is an error code; it
    // is only logged, and start-up goes on without a session list.
    if (m_librarian) {
        const QString title = sessionHistoryListTitle(QDateTime::currentSecsSinceEpoch());
        if (const int code = m_librarian->createListInCurrentDevice(title.toStdString()))
            qCWarning(lcDatabase) << "Failed to create history list for current session. Error code:" << code;
    }
    // The sidebar and the list controllers have to exist by now, since the choice of the current
    // collection depends on them.
    updateCurrentCollectionController();
    setupBrowserSources(stateMap);
    if (m_indexRestorer)
        m_indexRestorer->watchListControllers();

    // New drives are registered off the GUI thread; the search runs once the thread is started.
    m_deviceSearchWorker = new DeviceSearchWorker(m_librarian, vey::WeakRef<IDeviceListSource>(this));
    // Waits in steps of 20 ms and tests for interruption before each one. The pause is rounded up
    // to whole steps: 50 ms takes three steps, about 60 ms. Zero or a negative value returns at
    // once.
    m_deviceSearchWorker->setSleep([](int milliseconds) {
        // In short steps, so that the end of the thread is not held up by a search's pauses.
        QThread* thread = QThread::currentThread();
        for (int slept = 0; slept < milliseconds && !thread->isInterruptionRequested(); slept += 20)
            QThread::msleep(20);
    });
    // The worker was made without a parent because moveToThread() refuses an object that has one.
    // Nothing else deletes it, so the destructor does so by hand.
    m_deviceSearchWorker->moveToThread(&m_thread);
    // Sender and receiver now live in different threads, so both connections are delivered as
    // queued events: the search runs in the worker's thread and its result comes back in the
    // controller's.
    connect(this, &LibrarianController::searchForNewDevices, m_deviceSearchWorker,
            &DeviceSearchWorker::searchForNewDevices);
    connect(m_deviceSearchWorker, &DeviceSearchWorker::searchForNewDevicesFinished, this,
            &LibrarianController::onSearchForNewDevicesFinished);
    // The library is open and every controller made: the integrations may import.
    for (IntegrationController* integration :
         {static_cast<IntegrationController*>(m_iTunesController.get()),
          static_cast<IntegrationController*>(m_seratoController.get()),
          static_cast<IntegrationController*>(m_traktorController.get()),
          static_cast<IntegrationController*>(m_rekordBoxController.get())})
        if (integration)
            integration->setReady(true);
}

// Goes roughly backwards through the constructor. The members are reset by hand because their
// declaration order would not guarantee that users go before the controllers they were given.
LibrarianController::~LibrarianController()
{
    {
        // The roles are written one after another as 32-bit integers with no count in front, so
        // three roles make 12 bytes and no roles an empty array. A reader has to read until the
        // end of the data, and changing the integer width would break settings already stored.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const int role : m_searchRestraintRoles)
            out << qint32(role);
        QSettings().setValue(QStringLiteral("SearchRestraintRoles"), bytes);
    }
    // Done while the librarian's subscriptions and the list controllers are still in place.
    removeEmptyHistoryLists();
    // A job still waiting for an upgrade answer is declined.
    if (m_migrationQuestion)
        m_migrationQuestion->close();
    // Its handlers follow the device model, which goes with the devices controller.
    m_browserSourceController.reset();
    for (const vey::refptr<Property>& observed : m_observed)
        observed->removeObserver(this);
    m_trackChangeObserver.reset();
    m_indexRestorer.reset();
    // Detaches the node from the state tree before giving up the reference, because another holder
    // may keep the object alive after the reset. A null member is skipped, so controllers that the
    // configuration left out need no test of their own.
    const auto release = [](auto& node) {
        if (node)
            node->detach(true);
        node.reset();
    };
    release(m_zoneOutController);
    release(m_previewController);
    release(m_packingController);
    release(m_rekordBoxImportJobController);
    // The notifier was built on the observer, so it goes first.
    m_remoteLibrarianNotifier.reset();
    m_remoteLibrarianObserver.reset();
    release(m_iTunesController);
    release(m_seratoController);
    release(m_traktorController);
    release(m_rekordBoxController);
    if (m_cx700Controller)
        m_cx700Controller->detach(true);
    m_cx700Controller.reset();
    if (m_searchController)
        m_searchController->detach(true);
    m_searchController.reset();
    if (m_streamingAccountsController)
        m_streamingAccountsController->detach(true);
    m_streamingAccountsController.reset();
    if (m_filterBoxController)
        m_filterBoxController->detach(true);
    m_filterBoxController.reset();
    // The list holds pointers to the members themselves, not copies of the references, so reset()
    // really empties each member.
    for (vey::refptr<ListsController>* lists : listsControllers()) {
        if (*lists)
            (*lists)->detach(true);
        lists->reset();
    }
    if (m_fileBrowserController)
        m_fileBrowserController->detach(true);
    m_fileBrowserController.reset();
    if (m_sidebarController)
        m_sidebarController->detach(true);
    m_sidebarController.reset();
    // Cleared before the collection controllers are released, so it never points at one that has
    // gone.
    m_currentCollectionController = nullptr;
    if (m_preparelistController)
        m_preparelistController->detach(true);
    m_preparelistController.reset();
    if (m_collectionController)
        m_collectionController->detach(true);
    m_collectionController.reset();
    m_historyListListener.reset();
    // No delivery reaches a controller that is going.
    unsubscribeAll();
    // Taking the lock waits for a callback that is just queuing its call; later callbacks find
    // null and do nothing. Calls already queued have this object as their context, and Qt drops
    // them when it is destroyed.
    if (m_callbackTarget) {
        std::lock_guard<std::mutex> lock(m_callbackTarget->mutex);
        m_callbackTarget->controller = nullptr;
    }
    if (m_devicesController)
        m_devicesController->detach(true);
    m_devicesController.reset();
    // An empty hot plugger replaces the one attached in the constructor, so later plugs and
    // unplugs no longer come here.
    attachHotPlugger({});
    // Released after the collection, the preparelist and the zone player, which were all handed
    // this controller.
    if (m_analysisController)
        m_analysisController->detach(true);
    m_analysisController.reset();
    // Interruption is requested first so that a search in one of its pauses wakes within a step of
    // about 20 ms. quit() then ends the event loop once the running slot returns, and wait()
    // blocks until the thread has finished. Only after that may the worker be deleted from this
    // thread.
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
    delete m_deviceSearchWorker;
}

// Makes the controller reference counted from the start, which the constructor relies on when it
// hands out a weak reference to itself. The job controller is not taken over; the caller keeps
// ownership.
vey::refptr<LibrarianController> LibrarianController::create(
    vey::INode* parent, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<ITrackDataFactory>& trackDataFactory, const vey::refptr<TesselTimer>& timer,
    std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
    const QString& libraryFolder, int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
    const vey::refptr<veyNfs>& remoteFiles, const vey::refptr<BroadcastController>& broadcast)
{
    return vey::makeRefcounted<LibrarianController>(parent, stateMap, trackDataFactory, timer,
                                                    std::move(librarian), jobController, libraryFolder,
                                                    memoryGiB, deviceManager, remoteFiles, broadcast);
}

// Like the getters below, lends a pointer without adding a reference, so callers must not delete
// it or keep it beyond the controller's life. Returning QObject* spares callers the concrete type.
QObject* LibrarianController::devicesControllerObject() const
{
    return m_devicesController.get();
}

// The job controller belongs to someone else and is held by a guarded pointer, so the result
// becomes null once it has been destroyed.
JobController* LibrarianController::jobController()
{
    return m_jobController.data();
}

QObject* LibrarianController::jobControllerObject() const
{
    return m_jobController.data();
}

vey::refptr<ITrackDataFactory> LibrarianController::trackDataFactory() const
{
    return m_trackDataFactory;
}

QObject* LibrarianController::preparelistControllerObject() const
{
    return m_preparelistController.get();
}

QObject* LibrarianController::fileBrowserControllerObject() const
{
    return m_fileBrowserController.get();
}

// The object is the embedded sidebar on players and consoles and the desktop sidebar elsewhere, so
// callers cannot count on one concrete class.
QObject* LibrarianController::sidebarControllerObject() const
{
    return m_sidebarController.get();
}

QObject* LibrarianController::cratesControllerObject() const
{
    return m_cratesController.get();
}

QObject* LibrarianController::playlistsControllerObject() const
{
    return m_playlistsController.get();
}

QObject* LibrarianController::ravudedoControllerObject() const
{
    return m_ravudedoController.get();
}

QObject* LibrarianController::historylistsControllerObject() const
{
    return m_historylistsController.get();
}

QObject* LibrarianController::iTunesPlaylistsControllerObject() const
{
    return m_iTunesPlaylistsController.get();
}

QObject* LibrarianController::seratoCratesControllerObject() const
{
    return m_seratoCratesController.get();
}

QObject* LibrarianController::traktorNmlControllerObject() const
{
    return m_traktorNmlController.get();
}

QObject* LibrarianController::rekordBoxXmlControllerObject() const
{
    return m_rekordBoxXmlController.get();
}

// Null unless the configuration enables this support.
QObject* LibrarianController::cx700ControllerObject() const
{
    return m_cx700Controller.get();
}

QObject* LibrarianController::packingControllerObject() const
{
    return m_packingController.get();
}

// Null when the configuration has no zone output, so callers have to test it.
QObject* LibrarianController::zoneOutControllerObject() const
{
    return m_zoneOutController.get();
}

QObject* LibrarianController::rekordBoxImportJobControllerObject() const
{
    return m_rekordBoxImportJobController.get();
}

// The typed form for C++ callers; the next getter returns the same object as a QObject. Both are
// null when the integration is switched off, as with the other three integrations.
ITunesController* LibrarianController::iTunesController() const
{
    return m_iTunesController.get();
}

QObject* LibrarianController::iTunesControllerObject() const
{
    return m_iTunesController.get();
}

QObject* LibrarianController::seratoControllerObject() const
{
    return m_seratoController.get();
}

QObject* LibrarianController::traktorControllerObject() const
{
    return m_traktorController.get();
}

QObject* LibrarianController::rekordBoxControllerObject() const
{
    return m_rekordBoxController.get();
}

// Without a broadcast controller neither object is made and both members stay null. The observer
// comes first because the notifier takes it as an argument.
void LibrarianController::createRemoteLibrarianObservers(const vey::refptr<StateMap>& stateMap,
                                                         const vey::refptr<BroadcastController>& broadcast)
{
    if (!broadcast)
        return;
    m_remoteLibrarianObserver = std::make_shared<RemoteLibrarianObserver>(m_librarian, this, stateMap,
                                                                          broadcast, m_jobController.data());
    m_remoteLibrarianNotifier =
        std::make_shared<RemoteLibrarianNotifier>(m_remoteLibrarianObserver, m_librarian, stateMap);
}

// Each integration is made only if its own configuration switch is on; the others stay null, which
// the sidebar and the final setReady() loop allow for. None is told to be ready here, since the
// constructor still has controllers to make.
void LibrarianController::createIntegrationControllers(const vey::refptr<StateMap>& stateMap)
{
    LibrarianCollectionController* collection = m_collectionController.get();
    JobController* jobs = m_jobController.data();
    const auto ownedByCpp = [](QObject* object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    };
    if (configIntegrateITunes(stateMap)) {
        m_iTunesController = createITunesController(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_iTunesController.get());
    }
    if (configIntegrateSerato(stateMap)) {
        // The only integration that is handed the hot plugger, so the drives must have been
        // attached before this runs.
        m_seratoController = vey::makeRefcounted<SeratoController>(this, stateMap, m_librarian, hotPlugger(),
                                                                   collection, jobs, this);
        ownedByCpp(m_seratoController.get());
    }
    if (configIntegrateTraktor(stateMap)) {
        m_traktorController =
            vey::makeRefcounted<TraktorController>(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_traktorController.get());
    }
    if (configIntegrateRekordBox(stateMap)) {
        m_rekordBoxController =
            vey::makeRefcounted<RekordBoxController>(this, stateMap, m_librarian, collection, jobs, this);
        ownedByCpp(m_rekordBoxController.get());
    }
}

void LibrarianController::createPackingAndImportControllers(const vey::refptr<StateMap>& stateMap)
{
    m_packingController = vey::makeRefcounted<PackingController>(this, stateMap, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_packingController.get(), QQmlEngine::CppOwnership);
    m_rekordBoxImportJobController = vey::makeRefcounted<RekordBoxImportJobController>(
        this, stateMap, m_librarian, this, m_jobController.data());
    QQmlEngine::setObjectOwnership(m_rekordBoxImportJobController.get(), QQmlEngine::CppOwnership);
    // The import runs as a job, so its end is learned from this signal and not from a return
    // value.
    connect(m_rekordBoxImportJobController.get(), &RekordBoxImportJobController::finished, this,
            &LibrarianController::onRekordBoxImportFinished);
}

// The two parts are switched on independently, so either pointer may stay null. The devices and
// analysis controllers must already exist.
void LibrarianController::createZoneOutAndPreviewControllers(const vey::refptr<StateMap>& stateMap,
                                                             const vey::refptr<TesselTimer>& dispatcher)
{
    if (configZoneOut(stateMap)) {
        m_zoneOutController = vey::makeRefcounted<ZonePlayerController>(
            this, "ZoneOut", stateMap, dispatcher, m_analysisController, m_trackDataFactory, m_librarian,
            this, m_jobController.data());
        QQmlEngine::setObjectOwnership(m_zoneOutController.get(), QQmlEngine::CppOwnership);
        // Passes the removal of a device straight to the zone player, so that it can react without
        // going through this controller. Qt ends the connection when either object is destroyed.
        connect(m_devicesController.get(), &DevicesController::deviceRemoved, m_zoneOutController.get(),
                &ZonePlayerController::deviceRemoved);
    }
    if (configPreview(stateMap)) {
        m_previewController = vey::makeRefcounted<PreviewController>(
            this, "Preview", stateMap, m_trackDataFactory, m_librarian, m_jobController.data());
        QQmlEngine::setObjectOwnership(m_previewController.get(), QQmlEngine::CppOwnership);
    }
}

QObject* LibrarianController::filterBoxControllerObject() const
{
    return m_filterBoxController.get();
}

// Made without any condition in the constructor, so it is non-null from then until the destructor
// releases it.
QObject* LibrarianController::collectionControllerObject() const
{
    return m_collectionController.get();
}

QObject* LibrarianController::streamingAccountsControllerObject() const
{
    return m_streamingAccountsController.get();
}
