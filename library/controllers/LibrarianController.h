#pragma once

#include "core/notifier/Notifier.h"
#include "core/statetree/StateNode.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "library/models/DeviceListSource.h"
#include "library/trackdata/LibraryControllerLink.h"
#include "network/controllers/BroadcastController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class AnalysisController;
class Cx700Controller;
class DeviceSearchWorker;
class SidebarController;
class FileBrowserController;
class FilterBoxController;
class DevicesController;
class ImportUniversalTrackIdsToListJob;
class IndexRestorer;
class DriveMigrationQuestion;
class ITunesController;
class ITunesControllerXml;
class LibrarianCollectionController;
class LibrarianControllerTrackChangeObserver;
class ListsController;
class PreparelistController;
class PackingController;
class PreviewController;
class RekordBoxController;
class RekordBoxImportJobController;
class RemoteLibrarianNotifier;
class RemoteLibrarianObserver;
class SeratoController;
class TraktorController;
class ZonePlayerController;
class StreamingAccountsController;
class ITrackDataFactory;
class JobController;
class JobEndBeacon;
class TesselTimer;
class veyDeviceManager;
class veyNfs;
namespace ThreadWeaver {
class QueuePolicy;
}
namespace BrowserSource {
class Controller;
class ControllerInterface;
} // namespace BrowserSource
namespace librarian {
class Device;
class Librarian;
class List;
namespace TrackNotification {
struct MovedToLibrarian;
}
namespace DeviceNotification {
struct Added;
struct Removed;
struct AboutToMigrate;
struct Migrated;
} // namespace DeviceNotification
} // namespace librarian

// The mount roots of the mounted storage devices, sorted; empty without a hot-plugger.
QStringList listStorageDevices(veyDeviceHotPlugger* hotPlugger);

// The library side of the client, the node "/Client/Librarian", with its own thread that the
// start-up runs at low priority. It creates the analysis and devices controllers, follows the
// library's device notifications and the storage hot-plug, and releases or re-adds drives for
// an ejection.
class LibrarianController : public QObject,
                            public RefcountedStateNode,
                            public LibraryControllerLink,
                            public veyDeviceHotPluggerObserver,
                            public vey::Notifier::Observer,
                            public IDeviceListSource
{
    Q_OBJECT
    Q_PROPERTY(QObject* devicesController READ devicesControllerObject CONSTANT)
    Q_PROPERTY(QObject* collectionController READ collectionControllerObject CONSTANT)
    Q_PROPERTY(QObject* streamingAccountsController READ streamingAccountsControllerObject CONSTANT)
    Q_PROPERTY(QObject* streamingProvidersController READ streamingProvidersController NOTIFY
                   streamingProvidersControllerChanged)
    Q_PROPERTY(QObject* filterBoxController READ filterBoxControllerObject CONSTANT)
    Q_PROPERTY(QObject* jobController READ jobControllerObject)
    Q_PROPERTY(QObject* cx700Controller READ cx700ControllerObject CONSTANT)
    Q_PROPERTY(QObject* preparelistController READ preparelistControllerObject CONSTANT)
    Q_PROPERTY(QObject* fileBrowserController READ fileBrowserControllerObject CONSTANT)
    Q_PROPERTY(QObject* sidebarController READ sidebarControllerObject CONSTANT)
    Q_PROPERTY(QObject* cratesController READ cratesControllerObject CONSTANT)
    Q_PROPERTY(QObject* playlistsController READ playlistsControllerObject CONSTANT)
    Q_PROPERTY(QObject* ravudedoController READ ravudedoControllerObject CONSTANT)
    Q_PROPERTY(QObject* historylistsController READ historylistsControllerObject CONSTANT)
    Q_PROPERTY(QObject* iTunesPlaylistsController READ iTunesPlaylistsControllerObject CONSTANT)
    Q_PROPERTY(QObject* seratoCratesController READ seratoCratesControllerObject CONSTANT)
    Q_PROPERTY(QObject* traktorNmlController READ traktorNmlControllerObject CONSTANT)
    Q_PROPERTY(QObject* rekordBoxXmlController READ rekordBoxXmlControllerObject CONSTANT)
    Q_PROPERTY(QObject* packingController READ packingControllerObject CONSTANT)
    Q_PROPERTY(QObject* zoneOutController READ zoneOutControllerObject CONSTANT)
    Q_PROPERTY(QObject* rekordBoxImportJobController READ rekordBoxImportJobControllerObject CONSTANT)
    Q_PROPERTY(QObject* iTunesController READ iTunesControllerObject CONSTANT)
    Q_PROPERTY(QObject* seratoController READ seratoControllerObject CONSTANT)
    Q_PROPERTY(QObject* traktorController READ traktorControllerObject CONSTANT)
    Q_PROPERTY(QObject* rekordBoxController READ rekordBoxControllerObject CONSTANT)
    Q_PROPERTY(QObject* currentCollectionController READ currentCollectionController NOTIFY
                   currentCollectionControllerChanged)
    Q_PROPERTY(
        int sourceViewIndex READ sourceViewIndex WRITE setSourceViewIndex NOTIFY sourceViewIndexChanged)
    Q_PROPERTY(bool reimportMetaDataOnTrackMoved READ reimportMetaDataOnTrackMoved WRITE
                   setReimportMetaDataOnTrackMoved NOTIFY reimportMetaDataOnTrackMovedChanged)
    Q_PROPERTY(bool isChangingDevices READ isChangingDevices NOTIFY isDeviceChangingChanged)
    Q_PROPERTY(bool isCleanupDatabasesInProgress READ isCleanupDatabasesInProgress NOTIFY
                   isCleanupDatabasesInProgressChanged)
    Q_PROPERTY(bool deviceEjectedImproperly READ deviceEjectedImproperly WRITE setDeviceEjectedImproperlyFlag
                   NOTIFY deviceEjectedImproperlyChanged)

public:
    LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        const vey::refptr<ITrackDataFactory>& trackDataFactory,
                        const vey::refptr<TesselTimer>& timer,
                        std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
                        const QString& libraryFolder, int memoryGiB,
                        const vey::refptr<veyDeviceManager>& deviceManager = {},
                        const vey::refptr<veyNfs>& remoteFiles = {},
                        const vey::refptr<BroadcastController>& broadcast = {});
    // Keeps the search columns in the settings, releases the collection and analysis
    // controllers (the queue thread ends), then ends the library thread.
    ~LibrarianController() override;

    // The one way the client makes the controller: a half-built one is never handed out.
    static vey::refptr<LibrarianController>
    create(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
           const vey::refptr<ITrackDataFactory>& trackDataFactory, const vey::refptr<TesselTimer>& timer,
           std::shared_ptr<librarian::Librarian> librarian, JobController* jobController,
           const QString& libraryFolder, int memoryGiB, const vey::refptr<veyDeviceManager>& deviceManager,
           const vey::refptr<veyNfs>& remoteFiles, const vey::refptr<BroadcastController>& broadcast = {});

    // Starts the device search thread (the start-up does so once the GUI is loaded); the
    // searches asked for until then run on it.
    void startThread(QThread::Priority priority);
    QThread* libraryThread() { return &m_thread; }
    const QString& libraryFolder() const { return m_libraryFolder; }
    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    int memoryGiB() const { return m_memoryGiB; }
    int numberOfDecks() const { return m_numberOfDecks; }
    const vey::refptr<AnalysisController>& analysisController() const { return m_analysisController; }
    DevicesController* devicesController() const { return m_devicesController.get(); }
    QObject* devicesControllerObject() const;
    LibrarianCollectionController* collectionController() const { return m_collectionController.get(); }
    QObject* collectionControllerObject() const;
    PreparelistController* preparelistController() const { return m_preparelistController.get(); }
    QObject* preparelistControllerObject() const;
    StreamingAccountsController* streamingAccountsController() const
    {
        return m_streamingAccountsController.get();
    }
    QObject* streamingAccountsControllerObject() const;
    // Made only on configurations with legacy-controller support; null otherwise.
    Cx700Controller* cx700Controller() const { return m_cx700Controller.get(); }
    QObject* cx700ControllerObject() const;
    // The list trees of the drives; those of other DJ programs exist only where their
    // integration is configured.
    ListsController* cratesController() const { return m_cratesController.get(); }
    ListsController* playlistsController() const { return m_playlistsController.get(); }
    ListsController* ravudedoController() const { return m_ravudedoController.get(); }
    ListsController* historylistsController() const { return m_historylistsController.get(); }
    ListsController* iTunesPlaylistsController() const { return m_iTunesPlaylistsController.get(); }
    ListsController* seratoCratesController() const { return m_seratoCratesController.get(); }
    ListsController* traktorNmlController() const { return m_traktorNmlController.get(); }
    ListsController* rekordBoxXmlController() const { return m_rekordBoxXmlController.get(); }
    FileBrowserController* fileBrowserController() const { return m_fileBrowserController.get(); }
    QObject* fileBrowserControllerObject() const;
    // The collections the browser opens: the embedded sidebar on a player or console, the
    // desktop one elsewhere.
    SidebarController* sidebarController() const { return m_sidebarController.get(); }
    QObject* sidebarControllerObject() const;
    // The places the browser can show, made on a player or console only; null otherwise.
    Q_INVOKABLE BrowserSource::ControllerInterface* browserSourceControllerPtr() const;
    // Asks the user whether the drive's database may be upgraded (the drive path in UTF-8);
    // the Librarian calls it on the thread that opens the database. Off the GUI thread it
    // waits for the answer; on the GUI thread it never waits: it declines for now and an
    // "upgrade" answer upgrades the drive in the background.
    bool confirmDriveMigration(const std::string& drivePath);
    // What the Librarian is handed to confirm upgrades: a player or console upgrades without
    // asking. Safe to keep beyond the controller: it then declines.
    std::function<bool(const std::string&)> migrationAcceptance() const;
    QObject* cratesControllerObject() const;
    QObject* playlistsControllerObject() const;
    QObject* ravudedoControllerObject() const;
    QObject* historylistsControllerObject() const;
    QObject* iTunesPlaylistsControllerObject() const;
    QObject* seratoCratesControllerObject() const;
    QObject* traktorNmlControllerObject() const;
    QObject* rekordBoxXmlControllerObject() const;
    PackingController* packingController() const { return m_packingController.get(); }
    QObject* packingControllerObject() const;
    // The import of another DJ program's device export on a drive.
    RekordBoxImportJobController* rekordBoxImportJobController() const
    {
        return m_rekordBoxImportJobController.get();
    }
    QObject* rekordBoxImportJobControllerObject() const;
    // The imports of other DJ programs' libraries, each made only when the configuration
    // integrates that program; null otherwise.
    ITunesController* iTunesController() const;
    SeratoController* seratoController() const { return m_seratoController.get(); }
    TraktorController* traktorController() const { return m_traktorController.get(); }
    RekordBoxController* rekordBoxController() const { return m_rekordBoxController.get(); }
    QObject* iTunesControllerObject() const;
    QObject* seratoControllerObject() const;
    QObject* traktorControllerObject() const;
    QObject* rekordBoxControllerObject() const;
    // An import of another DJ program's library ended: the shown list is read again, missing
    // album art is looked for and, where the legacy controller's compatibility is kept, the
    // imported tracks are checked (source: the program's bit).
    void onIntegrationImportFinished(int source);
    // Looks for the album art of the tracks that have none; the list refreshes at the end.
    void startUpdateMissingArtworkJob(LibrarianCollectionController* collectionController);
    // The other players' library broadcasts as heard here; null without a broadcast service.
    // The drives of the other players; none without a network.
    const vey::refptr<veyNfs>& remoteFiles() const { return m_remoteFiles; }
    const std::shared_ptr<RemoteLibrarianObserver>& remoteLibrarianObserver() const
    {
        return m_remoteLibrarianObserver;
    }
    // Made only on configurations with a zone output; null otherwise.
    ZonePlayerController* zoneOutController() const { return m_zoneOutController.get(); }
    QObject* zoneOutControllerObject() const;
    // Made only on configurations with a track preview; null otherwise.
    PreviewController* previewController() const { return m_previewController.get(); }
    // The node "SearchController" (no Qt object: QML reaches it through the state tree).
    const vey::refptr<RefcountedStateNode>& searchController() const { return m_searchController; }
    FilterBoxController* filterBoxController() const { return m_filterBoxController.get(); }
    QObject* filterBoxControllerObject() const;
    const std::shared_ptr<LibrarianControllerTrackChangeObserver>& trackChangeObserver() const
    {
        return m_trackChangeObserver;
    }
    // The list whose selection the deck loads and the selection commands use; null when the
    // focus is elsewhere (desktop).
    QObject* currentCollectionController() const { return m_currentCollectionController; }
    Q_INVOKABLE void updateCurrentCollectionController();
    // The browser's source view (QML's choice; stored and announced when it changes).
    int sourceViewIndex() const { return m_sourceViewIndex; }
    void setSourceViewIndex(int index);
    // Tracks moved into the library have their tags read again (unless already read).
    bool reimportMetaDataOnTrackMoved() const { return m_reimportMetaDataOnTrackMoved.load(); }
    void onTrackMovedToLibrarian(const librarian::TrackNotification::MovedToLibrarian& moved);
    // The list shown, as the sidebar's collection name, "/" and the list's path; the key of the
    // rows a player remembers.
    QString selectedListPath() const { return m_selectedListPath; }
    IndexRestorer* indexRestorer() const { return m_indexRestorer.get(); }
    // The streaming side: an object with the invokables getAndLoadTrack(int row, int deck, bool),
    // cancelDownload(int deck), the signal downloadRejected(), the property
    // streamingCollectionController and the invokable downloadedTrackFiles() -> QStringList;
    // for a player's sidebar also the property currentService and the invokable
    // activeCollections(QString service) -> QVariantList.
    void setStreamingProvidersController(QObject* controller);
    QObject* streamingProvidersController() const { return m_streamingProviders.data(); }
    // Tells the streaming side whether a drive serves as source (its property hasSourceDrive);
    // when none is left, its checkSourceDriveAvailability() may warn. Any thread.
    void updateStreamingSourceDrive(bool hasSourceDrive);
    // The library id of the track a deck (1 to 4) loaded; -1 for none or a lookup not done.
    qint64 loadedTrackId(int deck) const;

    // Property changes of the observed properties (any thread).
    void stateChanged(Property* property) override;

    // The roles a text search looks in (by name), and the switch that searches every role.
    Q_INVOKABLE void setSearchConstraint(const QStringList& roles);
    Q_INVOKABLE void changeSearchConstraint(const QString& role, bool search);
    Q_INVOKABLE QStringList searchConstraintRolesList() const;
    const QList<int>& searchRestraintRoles() const { return m_searchRestraintRoles; }

    // Loads files into the library, optionally into a list at a position; the collection
    // controller that asked reloads when it shows that list.
    // Without a list, one folder given alone (createListForFolder) goes into a new crate named
    // after the folder.
    // The returned beacon tells the end of the job (null when none was started).
    QSharedPointer<JobEndBeacon> startAddTracksJob(const QList<QUrl>& urls,
                                                   const std::shared_ptr<librarian::List>& list,
                                                   int insertIndex, LibrarianCollectionController* requester,
                                                   bool createListForFolder = false);
    // Imports dropped files into the library; each batch of new tracks goes to addToRavudedo with
    // its node: the loose files' to looseFilesNode, each folder's own files' to the folder's node.
    QSharedPointer<JobEndBeacon>
    startAddTracksToRavudedoJob(const QList<QUrl>& looseFiles, long long looseFilesNode,
                                std::vector<std::pair<long long, QUrl>> folderNodes,
                                std::function<void(const std::vector<long long>&, long long)> addToRavudedo);
    // The absolute path of a folder under "/Client/Locations/"; empty when not set.
    QString clientLocationDir(const char* name) const;
    // The file endings the library takes ("LibrarianFileTypes").
    const QStringList& supportedFileTypes() const { return m_supportedFileTypeList; }
    // The job that copies tracks (library-wide ids), files included, into a list of another
    // drive; databaseType is the destination database's type bit.
    static ImportUniversalTrackIdsToListJob* makeImportTrackIdsToListJob(
        const std::shared_ptr<librarian::Librarian>& librarian, LibrarianController* controller, int listType,
        int databaseType, const QString& destinationDevice, const QVector<qint64>& ids,
        const std::vector<std::string>& listPath, const vey::refptr<StateMap>& stateMap);
    // Files dropped onto a list of another writable drive are packed onto it and listed there;
    // only the file types the library takes are packed. Queued as "Packing files to <drive>".
    void packFilesToList(const QList<QUrl>& urls, int listType, const QString& destinationDevice,
                         const std::vector<std::string>& listPath);
    // The crate name for a folder dropped alone: its last path part, or for a volume's root the
    // volume's name; empty when the URL names no folder.
    static QString folderCrateBaseName(const QUrl& url);
    // The base name, else the base name with " (1)", " (2)", ... : the first that is not taken.
    static QString freeCrateName(const QString& baseName, const std::function<bool(const QString&)>& taken);
    // The device manager's hot-plugger taken at construction; null without one.
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override;
    // Follows another hot-plugger (with the devices controller): the device manager's at
    // construction, a test double in tests.
    void attachHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    // The mounted drives as last read from the hot-plugger.
    QStringList storageDevices() const;

    QObject* signalSource() override { return this; }
    // Read through the weak reference: null once the job controller is gone.
    JobController* jobController() override;
    QObject* jobControllerObject() const;
    QString ejectingDevicePath() const override;
    // Metadata edits and re-reads run as jobs ("Metadata update"; one re-import at a time).
    void updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value) override;
    void updateMetaDataByPath(const QString& path, int field, const QVariant& value) override;
    // The keys read from the tags are kept when "ImportKeys" of the analyser is on.
    void reimportTracksMetadata(const QVector<qint64>& trackIds, bool silent) override;
    std::weak_ptr<HistoryListListener> historyListListener() override { return m_historyListListener; }
    vey::refptr<ITrackDataFactory> trackDataFactory() const override;

    bool isChangingDevices() const { return m_isChangingDevices; }
    bool isCleanupDatabasesInProgress() const { return m_isCleanupDatabasesInProgress; }
    bool deviceEjectedImproperly() const { return m_deviceEjectedImproperly; }
    void setDeviceEjectedImproperlyFlag(bool value) { setDeviceEjectedImproperly(value, QString()); }
    // Stores the flag; with a drive path the jobs using that drive are asked to stop.
    void setDeviceEjectedImproperly(bool value, const QString& devicePath);

    // The current device path the device switches keep; empty means the internal storage.
    QString currentDevicePath() const;
    void setCurrentDevicePath(const QString& path);
    // Serialises the device switch against the GUI thread's reads of the current device.
    std::mutex& deviceSwitchMutex() { return m_switchMutex; }

    // "%%%TITLE_NOT_EDITED%%%" and the seconds since 1970 (UTC).
    static QString sessionHistoryListTitle(qint64 secondsSinceEpoch);

    // The library found a device's database corrupt or of another version: its row is marked
    // and the views told. Corruption reports wait until the notifications are started.
    void onDatabaseCorruption(const std::shared_ptr<librarian::Device>& device);
    void onDatabaseIncompatible(const std::shared_ptr<librarian::Device>& device);
    void startCorruptedDatabaseNotifications();
    // What the device list reads (any thread).
    QStringList mountedDevicePaths() const override { return storageDevices(); }
    // The root of the internal storage, which holds the library opened at start-up; empty when
    // none was opened.
    const QString& internalStorageRoot() const { return m_internalStorageRoot; }
    static QString internalStorageName();
    QStringList corruptedDevicePaths() const override;
    QString deviceNameForPath(const QString& path) const override;
    bool isPathReadOnly(const QString& path) const override;
    // No drive is checked for the legacy controller yet: every drive passes.
    bool isDeviceCX700Compatible(const QString&) const override { return true; }
    // The name of the device model's row of the path; empty without one.
    QString deviceName(const QString& path) const;

    // Registers the drive with the library again (after a failed ejection).
    Q_INVOKABLE void addDevice(const QString& path);
    // Whether the library holds a device for the drive.
    bool isDeviceRegistered(const QString& path) const;

    // Hot-plug notifications; they arrive on the hot-plugger's threads and are handled on the
    // controller's own thread.
    void notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type,
                             const QString& path) override;
    void notifyDeviceEjectionFailed(const QString& path) override;

    // The library's device notifications, delivered on the posting thread.
    void onDeviceAdded(const librarian::DeviceNotification::Added& notification);
    void onDeviceRemoved(const librarian::DeviceNotification::Removed& notification);
    void onAboutToMigrate(const librarian::DeviceNotification::AboutToMigrate& notification);
    void onMigrated(const librarian::DeviceNotification::Migrated& notification);

public slots:
    // Puts library tracks (by universal id) into the list at the path (UTF-8 components) of a
    // list type on the drive of the root path, one such import at a time; the list shown
    // follows the insertion.
    void importTracks(QVector<qint64> universalIdsOfTracks, std::vector<std::string> listPath, int listType,
                      QString devicePathOfList);
    // listPath: the destination drive, then the list's path. Tracks of another drive
    // (fileSource) are packed onto it, files included; other ids that are no number are
    // skipped.
    Q_INVOKABLE void addTracksToList(const QStringList& listPath, const QStringList& ids, bool fileSource,
                                     int type);
    // Optimises every database on the serial pool; a second call while one runs only waits
    // for the same end.
    void cleanupDatabases();
    void onCleanupDatabasesInParallelFinished(bool wasSuccessful);
    // Metadata edits of the track list (library entries by id, files by path with the tag
    // field code); the field is passed on as given.
    void updateMetaDataInternal(QList<MetaDataUpdateJob::Track> tracks, int field, const QVariant& value);
    // QML's second try after a refused or failed load ("Streaming" asks the streaming side).
    void retryLoadToDeck(int deck, int collectionIndex, const QString& path, bool isPrepareList);
    // A downloaded streaming track is in the library: it goes to the deck, which plays again
    // when it was told to play after the download.
    void onDownloadedTrackProcessed(const QString& path, int deck, bool play);
    // The decks holding a track of the account are unloaded.
    void onLoggedOut(const QString& accountLabel);
    // Empties the account's part of the streaming database; the streaming side hears of it
    // through its "databaseCleared" signal and "onClearStreamingDatabaseFinished" slot.
    void onClearStreamingDatabase(const QString& accountLabel);
    Q_INVOKABLE bool isStreamingTrackLoaded() const;
    void onSelectedListPathChanged(const QString& path);
    // Makes a row current in the list the deck loading uses.
    void onSetSelectedIndex(int index);
    void setReimportMetaDataOnTrackMoved(bool reimport);
    // Writes the edited tracks of the drive named by "SyncModifiedTracksDevice" back to it.
    void syncModifiedTracks();
    // The five analysis commands can be used, or not (while a drive is written, for example).
    void enableAnalysis() { setAnalysisEnabled(true); }
    void disableAnalysis() { setAnalysisEnabled(false); }
    // Closes the drive's databases and takes it out of the library; blocks a caller on another
    // thread until the controller's thread answered. False when the library would not.
    bool releaseDevice(const QString& path);
    // Lets go of the databases of the drive at the root (network prefixes as "net://"); a
    // local drive is announced to the other players as ejected and no longer shared.
    void stopUsageOfDevice(const QString& path);
    // Network sharing of a local drive, on the controller's thread (remote paths are ignored):
    // withdrawn for good, held back for a while (remembering whether it was shared) and let go
    // again (shared again when it was).
    void removeDeviceFromNfs(const QString& path);
    void blockDeviceForNfs(const QString& path);
    void allowDeviceForNfs(const QString& path);
    // Re-reads the mounted drives and tells the views the devices changed.
    void handleDeviceChange();
    // The drives a device search registered get their databases upgraded.
    void onSearchForNewDevicesFinished(std::vector<std::shared_ptr<librarian::Device>> newDevices);
    // A list tree was read again: the devices controller finds the current device in it.
    void onCratesModelUpdated();
    void onPlaylistsModelUpdated();
    void onHistorylistsModelUpdated();
    void onRavudedoModelUpdated();
    void onSeratoCratesModelUpdated() {}

signals:
    void streamingProvidersControllerChanged();
    void currentCollectionControllerAboutToChange(QObject* from, QObject* to);
    void currentCollectionControllerChanged(QObject* from, QObject* to);
    void selectedListPathChanged(const QString& from, const QString& to);
    void sourceViewIndexChanged();
    void reimportMetaDataOnTrackMovedChanged(bool reimport);
    // The analysis queue stops its work (sent at shut-down).
    void stopAnalysis();
    void isDeviceChangingChanged();
    void isCleanupDatabasesInProgressChanged();
    void failureWhileOptimizingDatabases();
    void deviceEjectedImproperlyChanged(const QString& path);
    void searchForNewDevices();
    void devicesChanged();
    void deviceRemoved(const QString& path);
    void deviceCanNotBeEjected(const QString& name);
    void corruptedDevicePathChanged(const QString& path, const QString& name);
    void incompatibleDevicePathChanged(const QString& path, const QString& name);
    void migrationStarted(const QString& path);
    void migrationFinished(const QString& path, bool migrated);
    // A played track opened a new history list (sent from the library's serial pool).
    void historyListCreated();

private:
    static ThreadWeaver::QueuePolicy* fileImportPolicy();
    // Opens the library at the library folder (on the internal storage) and makes it the
    // current device; a library the librarian holds already is taken as it is.
    void openLibrary();
    void createLibraryProperties(const vey::refptr<StateMap>& stateMap);
    // The list trees of the browser: crates, playlists, ravudedos, history lists, and the lists
    // of the other DJ programs whose integration is configured.
    void createListsControllers(const vey::refptr<StateMap>& stateMap);
    // Every list tree is read again (the drives changed).
    void refreshListsControllers();
    // Every lists controller member, made or not, in the order they are made.
    std::array<vey::refptr<ListsController>*, 8> listsControllers();
    // The packing queue and the device-export import, which start jobs of their own.
    void createPackingAndImportControllers(const vey::refptr<StateMap>& stateMap);
    // With a broadcast service: the observer of the other players' library changes and the
    // notifier of this library's own.
    void createRemoteLibrarianObservers(const vey::refptr<StateMap>& stateMap,
                                        const vey::refptr<BroadcastController>& broadcast);
    // The controllers of the integrated DJ programs' libraries.
    void createIntegrationControllers(const vey::refptr<StateMap>& stateMap);
    // The zone output's and the preview's controllers, on the configurations that have them.
    void createZoneOutAndPreviewControllers(const vey::refptr<StateMap>& stateMap,
                                            const vey::refptr<TesselTimer>& dispatcher);
    void createMigrationQuestion(const vey::refptr<StateMap>& stateMap);
    // A drive the user allowed to be upgraded after a question asked on the GUI thread.
    void upgradeAcceptedDrive(const QString& databasePath);
    // The drives (and streaming services) as one list of sources with a current one.
    void setupBrowserSources(const vey::refptr<StateMap>& stateMap);
    void handleStateChange(Property* property);
    void onLoadToDeckRequest(int deck);
    void loadPathToDeck(int deck, const QString& path, bool fromPreparelist);
    void lookUpLoadedTrack(int position);
    // The deck's analysed tempo is written to its track in the library.
    void updateTrackTempo(int position);
    void setAnalysisEnabled(bool enabled);
    // At exit: the history lists nothing was played into are removed.
    void removeEmptyHistoryLists();
    // A drum deck (or clip deck) saved on a deck is added to the library from its file.
    void saveDeckContentToLibrary(const vey::refptr<Property>& request, const vey::refptr<Property>& fileName,
                                  bool drumDeck);
    void setReReadCommandsEditable(bool editable);
    void applySearchConstraints();
    void updateSupportedFileTypes();
    vey::refptr<Property> deckProperty(int deck, const char* name) const;
    void refreshStorageDevices();
    void handleDeviceRemoval(const QString& path);
    void handleMigrationStart(const QString& path);
    void handleMigrationEnd(const QString& path, bool migrated);
    // An import of a drive's device export ended: the crates tree of that drive, when it is the
    // current one, goes back to its root.
    void onRekordBoxImportFinished(const QString& drivePath);
    // A migrated drive with a device export whose content changed asks for its import instead
    // of the automatic device choice.
    bool requestDeviceExportImport(const QString& path);
    bool onOwnThread() const { return QThread::currentThread() == thread(); }
    // What a local drive is called on the network: its shared name, else the name it is
    // mounted under, else "(Unknown)".
    QString ejectedDeviceName(const QString& path, const QString& mountedName) const;

    // What the library's device callbacks reach: cleared when the controller goes, since the
    // library keeps its callbacks for its whole life.
    struct CallbackTarget
    {
        std::mutex mutex;
        LibrarianController* controller = nullptr;
    };

    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<JobController> m_jobController;
    QString m_libraryFolder;
    QString m_internalStorageRoot;
    int m_memoryGiB;
    int m_numberOfDecks = 4;
    vey::WeakRef<veyDeviceManager> m_deviceManager;
    vey::refptr<veyNfs> m_remoteFiles;
    vey::WeakRef<BroadcastController> m_broadcast;
    vey::refptr<veyDeviceHotPlugger> m_hotPlugger;
    vey::refptr<AnalysisController> m_analysisController;
    vey::refptr<DevicesController> m_devicesController;
    // Taken by the handlers of added and removed devices.
    std::mutex m_deviceMutex;
    mutable std::mutex m_stateMutex;
    std::mutex m_switchMutex;
    std::shared_ptr<CallbackTarget> m_callbackTarget;
    bool m_corruptionNotificationsStarted = false;
    QStringList m_pendingCorruptedPaths;
    QStringList m_corruptedDevicePaths;
    // The drive whose removal this controller is posting to the library right now.
    QString m_removingDevicePath;
    QStringList m_storageDevices;
    QString m_currentDevicePath;
    bool m_deviceEjectedImproperly = false;
    bool m_isChangingDevices = false;
    bool m_isCleanupDatabasesInProgress = false;
    std::shared_ptr<HistoryListListener> m_historyListListener;
    vey::refptr<LibrarianCollectionController> m_collectionController;
    vey::refptr<PreparelistController> m_preparelistController;
    vey::refptr<ListsController> m_cratesController;
    vey::refptr<FileBrowserController> m_fileBrowserController;
    vey::refptr<SidebarController> m_sidebarController;
    vey::refptr<ListsController> m_playlistsController;
    vey::refptr<ListsController> m_ravudedoController;
    vey::refptr<ListsController> m_historylistsController;
    std::unique_ptr<BrowserSource::Controller> m_browserSourceController;
    // Shared with the acceptances handed out; deleted on its own thread.
    std::shared_ptr<DriveMigrationQuestion> m_migrationQuestion;
    bool m_upgradesWithoutAsking = true;
    vey::refptr<ListsController> m_iTunesPlaylistsController;
    vey::refptr<ListsController> m_seratoCratesController;
    vey::refptr<ListsController> m_traktorNmlController;
    vey::refptr<ListsController> m_rekordBoxXmlController;
    vey::refptr<RefcountedStateNode> m_searchController;
    vey::refptr<Cx700Controller> m_cx700Controller;
    vey::refptr<PackingController> m_packingController;
    vey::refptr<RekordBoxImportJobController> m_rekordBoxImportJobController;
    std::shared_ptr<RemoteLibrarianObserver> m_remoteLibrarianObserver;
    std::shared_ptr<RemoteLibrarianNotifier> m_remoteLibrarianNotifier;
    vey::refptr<ITunesControllerXml> m_iTunesController;
    vey::refptr<SeratoController> m_seratoController;
    vey::refptr<TraktorController> m_traktorController;
    vey::refptr<RekordBoxController> m_rekordBoxController;
    vey::refptr<ZonePlayerController> m_zoneOutController;
    vey::refptr<PreviewController> m_previewController;
    vey::refptr<FilterBoxController> m_filterBoxController;
    vey::refptr<StreamingAccountsController> m_streamingAccountsController;
    std::shared_ptr<LibrarianControllerTrackChangeObserver> m_trackChangeObserver;
    QObject* m_currentCollectionController = nullptr;
    int m_sourceViewIndex = 0;
    // Read on the notifier thread.
    std::atomic<bool> m_reimportMetaDataOnTrackMoved{false};
    QString m_selectedListPath;
    std::unique_ptr<IndexRestorer> m_indexRestorer;
    QPointer<QObject> m_streamingProviders;
    // The library's own properties and the outside ones it follows.
    vey::refptr<Property> m_supportedFileTypes;
    vey::refptr<Property> m_librarianFileTypes;
    vey::refptr<Property> m_focusArea;
    vey::refptr<Property> m_searchAll;
    vey::refptr<Property> m_lockPlayingDeck;
    vey::refptr<Property> m_previewPath;
    vey::refptr<Property> m_importKeys;
    vey::refptr<Property> m_importSelectedTracks;
    vey::refptr<Property> m_addToPrepareArea;
    vey::refptr<Property> m_resetPlayedTracks;
    vey::refptr<Property> m_syncModifiedTracks;
    vey::refptr<Property> m_syncModifiedTracksDevice;
    std::vector<vey::refptr<Property>> m_observed;
    // Per deck, position i for deck i + 1.
    std::vector<vey::refptr<Property>> m_loadToDeck;
    std::vector<vey::refptr<Property>> m_addToDatabaseAndLoadToDeck;
    std::vector<vey::refptr<Property>> m_trackNames;
    std::vector<vey::refptr<Property>> m_originalTempos;
    // On the drum-deck configuration: each deck's save requests and the files they save.
    std::vector<vey::refptr<Property>> m_drumDeckSaves;
    std::vector<vey::refptr<Property>> m_drumDeckFiles;
    std::vector<vey::refptr<Property>> m_clipDeckSaves;
    std::vector<vey::refptr<Property>> m_clipDeckFiles;
    // The tracks on decks 1 to 4 (written by lookups on job threads); further decks have none.
    std::array<std::atomic<qint64>, 4> m_loadedTrackIds;
    QStringList m_supportedFileTypeList;
    QList<int> m_searchRestraintRoles;
    bool m_searchAllFlag = false;
    bool m_importKeysFlag = false;
    QThread m_thread;
    // Lives on m_thread; deleted after it ended.
    DeviceSearchWorker* m_deviceSearchWorker = nullptr;
};
