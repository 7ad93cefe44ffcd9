#pragma once

#include "library/controllers/SourceChangeInterface.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/jobs/EjectDriveJob.h"
#include "library/models/CountObserver.h"
#include "library/models/DeviceModel.h"
#include "core/statetree/StateNode.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CountObserver;
class DeviceFilterModel;
class JobEndBeacon;
class QAbstractItemModel;
class DeviceModel;
class LibrarianController;
class ListsController;
class ListsModel;
class PreparelistController;
class SimpleFilter;
class TwoStateTranslator;
class veyNfs;
namespace librarian {
class Database;
class Device;
class Librarian;
} // namespace librarian

// The library client's view of the storage devices: the device list and its filtered
// views, the current device and the ejection state under
// "/Client/Librarian/DevicesController/". It starts device switches and ejections and
// knows what holds a drive.
class DevicesController : public QObject,
                          public StateNode,
                          public veyDeviceHotPluggerObserver,
                          public SourceChangeInterface
{
    Q_OBJECT
    Q_PROPERTY(DeviceModel* deviceModel READ deviceModelPtr NOTIFY deviceModelChanged)
    Q_PROPERTY(CountObserver* deviceModelCountObserver READ deviceModelCountObserverPtr NOTIFY
                   deviceModelCountObserverChanged)
    Q_PROPERTY(QAbstractItemModel* localDeviceModel READ localDeviceModelPtr NOTIFY localDeviceModelChanged)
    Q_PROPERTY(CountObserver* localDeviceCountObserver READ localDeviceCountObserverPtr NOTIFY
                   localDeviceCountObserverChanged)
    Q_PROPERTY(
        QAbstractItemModel* deviceModelEjectable READ deviceModelEjectablePtr NOTIFY deviceModelChanged)
    Q_PROPERTY(CountObserver* deviceModelEjectableCountObserver READ deviceModelEjectableCountObserverPtr
                   NOTIFY deviceModelEjectableCountObserverChanged)
    Q_PROPERTY(bool isMigrating READ isMigrating NOTIFY isMigratingChanged)
    Q_PROPERTY(QStringList migratingDrives READ migratingDrives NOTIFY migratingDrivesChanged)
    Q_PROPERTY(bool isQmlReadyForDeviceAutoSelection MEMBER m_isQmlReadyForDeviceAutoSelection)
    // The current device's list trees and files, as the browser's views show them.
    Q_PROPERTY(QModelIndex selectedDeviceCratesRootModelIndex READ selectedDeviceCratesRootModelIndex NOTIFY
                   selectedDeviceCratesRootModelIndexChanged)
    Q_PROPERTY(QModelIndex selectedDevicePlaylistsRootModelIndex READ selectedDevicePlaylistsRootModelIndex
                   NOTIFY selectedDevicePlaylistsRootModelIndexChanged)
    Q_PROPERTY(
        QModelIndex selectedDeviceHistorylistsRootModelIndex READ selectedDeviceHistorylistsRootModelIndex
            NOTIFY selectedDeviceHistorylistsRootModelIndexChanged)
    Q_PROPERTY(QModelIndex selectedDeviceRavudedoRootModelIndex READ selectedDeviceRavudedoRootModelIndex
                   NOTIFY selectedDeviceRavudedoRootModelIndexChanged)
    Q_PROPERTY(QModelIndex selectedDeviceFilesRootModelIndex READ selectedDeviceFilesRootModelIndex NOTIFY
                   selectedDeviceFilesRootModelIndexChanged)
    Q_PROPERTY(
        QModelIndex selectedDevicePreparelistRootModelIndex READ selectedDevicePreparelistRootModelIndex
            NOTIFY selectedDevicePreparelistRootModelIndexChanged)
    Q_PROPERTY(ListsModel* selectedDeviceCratesModel READ selectedDeviceCratesModel NOTIFY
                   selectedDeviceCratesModelChanged)
    Q_PROPERTY(ListsModel* selectedDevicePlaylistsModel READ selectedDevicePlaylistsModel NOTIFY
                   selectedDevicePlaylistsModelChanged)
    Q_PROPERTY(ListsModel* selectedDeviceHistorylistsModel READ selectedDeviceHistorylistsModel NOTIFY
                   selectedDeviceHistorylistsModelChanged)
    Q_PROPERTY(ListsModel* selectedDeviceRavudedoModel READ selectedDeviceRavudedoModel NOTIFY
                   selectedDeviceRavudedoModelChanged)
    Q_PROPERTY(QAbstractItemModel* selectedDeviceFilesModel READ selectedDeviceFilesModel NOTIFY
                   selectedDeviceFilesModelChanged)
    Q_PROPERTY(QAbstractItemModel* selectedDevicePreparelistModel READ selectedDevicePreparelistModel NOTIFY
                   selectedDevicePreparelistModelChanged)

public:
    DevicesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      LibrarianController* librarianController,
                      std::shared_ptr<librarian::Librarian> librarian,
                      const vey::refptr<veyNfs>& remoteFiles);
    ~DevicesController() override;

    DeviceModel& deviceModel() const { return *m_deviceModel; }
    // The first device row with that root path; an invalid index when none has it.
    QModelIndex indexOfDevicePath(const QString& path) const;
    // The library database of the first row with that (non-empty) root path; null when none.
    std::shared_ptr<librarian::Database> databaseForDevicePath(const QString& path) const;
    DeviceFilterModel& ejectableDevices() const { return *m_ejectable; }
    Q_INVOKABLE DeviceModel* deviceModelPtr() const { return m_deviceModel.get(); }
    Q_INVOKABLE CountObserver* deviceModelCountObserverPtr() const { return m_deviceCount.get(); }
    Q_INVOKABLE QAbstractItemModel* readyDevicesModelPtr() const;
    Q_INVOKABLE QAbstractItemModel* localDeviceModelPtr() const;
    // The local drives that are migrated and not migrating, for whoever shares them.
    std::shared_ptr<QAbstractItemModel> localReadyDeviceModel() const;
    Q_INVOKABLE CountObserver* localDeviceCountObserverPtr() const { return m_localCount.get(); }
    Q_INVOKABLE QAbstractItemModel* deviceModelEjectablePtr() const;
    Q_INVOKABLE CountObserver* deviceModelEjectableCountObserverPtr() const { return m_ejectableCount.get(); }

    // The EjectionBlocker bits of a drive: decks and pads playing from it, jobs holding it,
    // the recorder recording to it. Safe to ask from a job thread.
    int ejectionBlockersOf(const QString& drivePath) const;
    // The drive of the ejection under way; empty when none runs.
    QString ejectingDevicePath() const;
    // The current device's path; empty when no device is selected.
    QString currentDevicePath() const { return m_currentDevicePath; }
    bool isMigrating() const { return m_isMigrating; }
    QStringList migratingDrives() const { return m_migratingDrives.keys(); }
    // Marks the drive's row as migrating, or as done (migrated) and no longer migrating.
    void setDeviceMigrating(const QString& path, bool migrating, bool migrated);
    // A drive that went away no longer counts as migrating.
    Q_INVOKABLE void removeDeviceFromMigratingDevices(const QString& path);
    // The waits of the ejection jobs started from now on; tests shorten them.
    void setEjectionTiming(const EjectDriveJob::Timing& timing) { m_ejectionTiming = timing; }

    // Ejects the drive unless its path is empty or an ejection runs already.
    Q_INVOKABLE void ejectDevice(const QString& path);
    // Ejects every mounted drive, the current one last.
    Q_INVOKABLE void ejectAllDevices();
    // Enqueues the ejection (after a switch away from the drive when it is current).
    Q_INVOKABLE bool startDeviceEjectJob(const QString& devicePath, bool fromExternalRequest);
    // Makes the drive the library's current device in the background; the empty path means
    // no device. Paths without a usable, migrated row are refused silently.
    Q_INVOKABLE void switchDevice(const QString& path);
    Q_INVOKABLE bool isDeviceMigrated(const QString& devicePath) const;
    void changeSource(const QString& path) override { switchDevice(path); }
    QString currentSource() const override { return m_currentDevicePath; }

    // Publishes the device rows as "Devices", "DeviceSlots" and "RecordingDevices" and the
    // USB and SD presence flags.
    void updateDeviceListProperty();
    // A current device that no row lists any more is given up, and the GUI asks for a source.
    void refreshSelectedDevice();
    Q_INVOKABLE void checkCurrentDeviceIsReadOnly();

    // Selects the only drive (or, for test runs, the test drive) 3 s from now.
    Q_INVOKABLE void autoSelectDevice();
    Q_INVOKABLE void triggerDeviceAutoSelection();
    QTimer& autoSelectionTimer() { return m_autoSelectionTimer; }
    bool isQmlReadyForDeviceAutoSelection() const { return m_isQmlReadyForDeviceAutoSelection; }
    // The GUI reports the splash screen unlocked: completed switches ask for a profile.
    void setSplashUnlocked(bool unlocked) { m_splashUnlocked = unlocked; }
    bool isSplashUnlocked() const { return m_splashUnlocked; }
    // Command-line option lookups; tests answer them themselves.
    void setOptionLookup(std::function<bool(const QString&)> isSet) { m_isOptionSet = std::move(isSet); }

    // Drive maintenance: the update description as "<drive>/Halcyon Library/version".
    void writeVersionFiles(int first, int last);
    Q_INVOKABLE void checkDeviceForFirmwareUpdate(const QString& devicePath);
    Q_INVOKABLE void checkCurrentDeviceForFirmwareUpdate();
    Q_INVOKABLE void checkAllDevicesForFirmwareUpdate();
    // One upgrade sequence per new device; a device whose database does not open is marked
    // corrupted instead.
    void upgradeDatabasesOfNewDevices(const std::vector<std::shared_ptr<librarian::Device>>& devices);
    // Opens a drive's library database once, throwing when it cannot; tests replace it.
    using DatabaseOpener = std::function<void(const std::shared_ptr<librarian::Device>&, const std::string&)>;
    void setDatabaseOpener(DatabaseOpener opener) { m_openDatabase = std::move(opener); }
    // The legacy controller's compatibility check of the drive's library, when that feature is
    // switched on and configured.
    Q_INVOKABLE void checkCx700Compatibility(const QString& path);
    // Whether the hot-plugger mounts that file-system type (every type when it filters none).
    Q_INVOKABLE bool isFileSystemTypeEmbbededCompatible(int fileSystemType) const;

    // The list trees of the library controller's lists controllers, kept while they live;
    // DevicesControllerListModels.cpp holds the selected-device part.
    void cacheListModels();
    Q_INVOKABLE ListsModel* crateModel();
    Q_INVOKABLE ListsModel* playlistModel();
    Q_INVOKABLE ListsModel* historyListModel();
    Q_INVOKABLE ListsModel* seratoCrateModel();
    Q_INVOKABLE ListsModel* traktorNmlModel();
    Q_INVOKABLE ListsModel* rekordBoxXmlModel();
    Q_INVOKABLE ListsModel* ravudedoModel();
    // The drive's row in each cached tree; invalid while nothing is cached.
    Q_INVOKABLE QModelIndex crateModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex playlistModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex historylistModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex seratoCrateModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex traktorNmlModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex rekordBoxXmlModelRootModelIndex(const QString& devicePath) const;
    Q_INVOKABLE QModelIndex ravudedoModelRootModelIndex(const QString& devicePath) const;
    // A selection in a list view goes to the lists controller that owns the tree.
    Q_INVOKABLE void select(uchar sourceViewIndex, const QVariant& modelIndexAsVariant);
    Q_INVOKABLE bool isDeviceRoot(const QVariant& modelIndexAsVariant) const;
    Q_INVOKABLE bool isPlaylistDeviceRoot(const QVariant& modelIndexAsVariant) const;
    Q_INVOKABLE bool isModelType(const QVariant& modelIndexAsVariant, int listModelSubType) const;
    QModelIndex selectedDeviceCratesRootModelIndex() const { return m_cratesRoot; }
    QModelIndex selectedDevicePlaylistsRootModelIndex() const { return m_playlistsRoot; }
    QModelIndex selectedDeviceHistorylistsRootModelIndex() const { return m_historylistsRoot; }
    QModelIndex selectedDeviceRavudedoRootModelIndex() const { return m_ravudedoRoot; }
    QModelIndex selectedDeviceFilesRootModelIndex() const { return m_filesRoot; }
    QModelIndex selectedDevicePreparelistRootModelIndex() const { return m_preparelistRoot; }
    ListsModel* selectedDeviceCratesModel() const { return m_selectedCrates.lock().get(); }
    ListsModel* selectedDevicePlaylistsModel() const { return m_selectedPlaylists.lock().get(); }
    ListsModel* selectedDeviceHistorylistsModel() const { return m_selectedHistorylists.lock().get(); }
    ListsModel* selectedDeviceRavudedoModel() const { return m_selectedRavudedo.get(); }
    QAbstractItemModel* selectedDeviceFilesModel() const { return m_selectedFiles.data(); }
    QAbstractItemModel* selectedDevicePreparelistModel() const { return m_selectedPreparelist.data(); }

    void attachHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    // Also stops observing: a replaced controller that something still holds would otherwise
    // take the triggers (a cancel among them) that its successor must act on.
    void detach(bool recursive) override;
    void stateChanged(Property* property) override;
    void notifyDeviceChanged(NotificationType, const QString&) override {}
    // Another component wants the drive: it is released (not unmounted) on its behalf.
    bool notifyDeviceEjectionRequested(const QString& path) override;

signals:
    void cratesModelUpdated();
    void playlistsModelUpdated();
    void historylistsModelUpdated();
    void ravudedoModelUpdated();
    void selectedDeviceCratesRootModelIndexChanged();
    void selectedDeviceCratesModelChanged();
    void selectedDevicePlaylistsRootModelIndexChanged();
    void selectedDevicePlaylistsModelChanged();
    void selectedDeviceHistorylistsRootModelIndexChanged();
    void selectedDeviceHistorylistsModelChanged();
    void selectedDeviceRavudedoRootModelIndexChanged();
    void selectedDeviceRavudedoModelChanged();
    void selectedDeviceFilesRootModelIndexChanged();
    void selectedDeviceFilesModelChanged();
    void selectedDevicePreparelistRootModelIndexChanged();
    void selectedDevicePreparelistModelChanged();
    // The models are built with the controller and never replaced: these stay quiet.
    void deviceModelChanged();
    void deviceModelCountObserverChanged();
    void localDeviceModelChanged();
    void localDeviceCountObserverChanged();
    void deviceModelEjectableCountObserverChanged();
    // Meant for QML's views of the ejection; nothing here sends them yet.
    void deviceEjectTimeChanged();
    void deviceToEjectIsStillInUse();
    void deviceToEjectIsStillMounted();
    void deviceToEjectIsVeryMuchInUse();
    void deviceAboutToBeEjected(const QString& devicePath);
    void allEjected();
    void currentDeviceIsReadOnly(const QString& deviceName);
    void deviceAdded(const QString& path);
    void deviceRemoved(const QString& path);
    void currentDeviceChanged(const QString& path);
    void isMigratingChanged(bool migrating);
    void migratingDrivesChanged(const QStringList& drives);
    void internalDeviceMissing(const QString& name, const QString& databaseUuid);

public slots:
    // The current device's row in each tree, after a rebuild of the tree or a device switch.
    void onCratesModelUpdated();
    void onPlaylistsModelUpdated();
    void onHistorylistsModelUpdated();
    void onRavudedoModelUpdated();
    // The file browser shows the current drive; the prepare list is the current drive's.
    void updateFileSystemModel();
    void updatePrepareListModel();
    // A drive's history list was made: the history tree is read again.
    void onHistoryListForDeviceCreated(const ThreadWeaver::JobPointer& job);
    void onEjectDeviceChanged();
    void onEjectDriveJobDone(const ThreadWeaver::JobPointer& job);
    void onCurrentDeviceJobFinished(const ThreadWeaver::JobPointer& job);
    void forceEjectNext();
    void onNetworkDrivesChanged();
    void onSelectDeviceChanged();

private slots:
    void onDeviceModelRowsInserted(const QModelIndex& parent, int first, int last);
    void onDeviceModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);

private:
    vey::refptr<Property> property(const QByteArray& name) const { return m_byName.value(name); }
    void setOn(const QByteArray& name, bool on);
    // The row named by the index property while the trigger is on; no trigger when it is off.
    int triggeredRow(const QByteArray& triggerName, const QByteArray& indexName,
                     vey::refptr<TwoStateTranslator>& trigger) const;
    // Writes a guarded property: the guard is open only for this write.
    void writeGuarded(SimpleFilter& guard, const std::function<void()>& write);
    void setSelecting(bool on);
    void askToLoadProfile();
    QString networkPathOf(const QString& devicePath) const;
    void updateArtwork();
    QString shortNameOf(const QString& devicePath) const;
    void onAutoSelectionTimeout();
    void updateMigratingState();
    // The drive's empty history lists go and, on a player, it gets its current history list.
    void createHistoryList(const std::shared_ptr<librarian::Device>& device);
    void stopCompatibilityChecks();

    // The path of the current device's row; empty when it has none.
    QString currentDeviceRowPath() const;
    // The row's publication shared by crates, playlists and history lists.
    void publishRoot(const std::weak_ptr<ListsModel>& cached, QPersistentModelIndex& root,
                     std::weak_ptr<ListsModel>& selected, void (DevicesController::*rootChanged)(),
                     void (DevicesController::*modelChanged)());
    // A switch to no device leaves the views nothing to show.
    void resetSelectedDeviceModels();
    ListsModel* cachedModel(std::weak_ptr<ListsModel>& cache,
                            ListsController* (LibrarianController::*owner)() const);

    // Keeps an index property's range at 0 to the count of the model's rows less one.
    void followCount(QAbstractItemModel* model, const vey::refptr<Property>& index);

    std::shared_ptr<librarian::Librarian> m_librarian;
    LibrarianController* m_librarianController;
    std::unique_ptr<DeviceModel> m_deviceModel;
    std::unique_ptr<DeviceFilterModel> m_ready;
    std::unique_ptr<DeviceFilterModel> m_local;
    std::shared_ptr<DeviceFilterModel> m_localReady;
    std::unique_ptr<DeviceFilterModel> m_ejectable;
    std::unique_ptr<CountObserver> m_deviceCount;
    std::unique_ptr<CountObserver> m_localCount;
    std::unique_ptr<CountObserver> m_ejectableCount;
    vey::refptr<SimpleFilter> m_deviceTypeFilter;
    vey::refptr<SimpleFilter> m_connectionFilter;
    vey::refptr<SimpleFilter> m_selectingFilter;
    std::vector<vey::refptr<Property>> m_properties;
    QHash<QByteArray, vey::refptr<Property>> m_byName;
    std::vector<vey::refptr<Property>> m_outsideProperties;
    std::vector<vey::refptr<Property>> m_observedProperties;
    // Written on the main thread only.
    EjectDriveJob* m_runningEjection = nullptr;
    mutable std::mutex m_ejectionMutex;
    QString m_ejectingPath;
    bool m_ejectAll = false;
    EjectDriveJob::Timing m_ejectionTiming;
    QMap<QString, QString> m_migratingDrives;
    bool m_isMigrating = false;
    vey::refptr<veyDeviceHotPlugger> m_hotPlugger;
    QString m_currentDevicePath;
    QTimer m_autoSelectionTimer;
    bool m_isQmlReadyForDeviceAutoSelection = false;
    bool m_splashUnlocked = false;
    std::function<bool(const QString&)> m_isOptionSet;
    DatabaseOpener m_openDatabase;
    // The trees of the lists controllers and the views' current-device parts of them.
    std::weak_ptr<ListsModel> m_crates;
    std::weak_ptr<ListsModel> m_playlists;
    std::weak_ptr<ListsModel> m_historylists;
    std::weak_ptr<ListsModel> m_seratoCrates;
    std::weak_ptr<ListsModel> m_traktorNml;
    std::weak_ptr<ListsModel> m_rekordBoxXml;
    std::shared_ptr<ListsModel> m_ravudedo;
    QPointer<PreparelistController> m_preparelist;
    QPersistentModelIndex m_cratesRoot;
    QPersistentModelIndex m_playlistsRoot;
    QPersistentModelIndex m_historylistsRoot;
    QPersistentModelIndex m_ravudedoRoot;
    QPersistentModelIndex m_filesRoot;
    QPersistentModelIndex m_preparelistRoot;
    std::weak_ptr<ListsModel> m_selectedCrates;
    std::weak_ptr<ListsModel> m_selectedPlaylists;
    std::weak_ptr<ListsModel> m_selectedHistorylists;
    std::shared_ptr<ListsModel> m_selectedRavudedo;
    QPointer<QAbstractItemModel> m_selectedFiles;
    QPointer<QAbstractItemModel> m_selectedPreparelist;
    // The compatibility checks enqueued here, so that switching the feature off stops them.
    QList<QSharedPointer<JobEndBeacon>> m_compatibilityChecks;
};
