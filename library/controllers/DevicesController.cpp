/*
 * Keeps the list of drives, the current drive and the ejection of drives in step with the state
 * tree. Property changes enter through stateChanged, which moves to the controller's thread and
 * picks the handler. Switching and ejecting run as queued jobs whose done signals return here:
 * switchDevice starts a change, and onCurrentDeviceJobFinished records the new path and refreshes
 * what depends on it. The path being ejected is shared with waiting threads under m_ejectionMutex.
 * Newly found devices are test-opened and then go through a job sequence of their own.
 */
#include "library/controllers/DevicesController.h"
#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"

#include "library/controllers/FilterBoxController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/jobs/ChangeCurrentDeviceJob.h"
#include "library/jobs/CheckForModifiedTracksJob.h"
#include "library/jobs/CreateHistorylistJob.h"
#include "library/jobs/CxCompatibilityJob.h"
#include "library/jobs/DriveRelease.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/MigrateDatabaseJob.h"
#include "library/jobs/SequenceWithProgress.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "library/models/CountObserver.h"
#include "library/models/DeviceFilterModel.h"
#include "network/nfs/NfsPath.h"
#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/ThreadHop.h"
#include "translators/ByteArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <ThreadWeaver/QObjectDecorator>

#include <boost/filesystem/path.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

using namespace DeviceModelRoles;

DevicesController::DevicesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     LibrarianController* librarianController,
                                     std::shared_ptr<librarian::Librarian> librarian,
                                     const vey::refptr<veyNfs>& remoteFiles)
    : QObject(nullptr), StateNode(parent, "DevicesController", stateMap, AddToParent),
      m_librarian(std::move(librarian)), m_librarianController(librarianController),
      m_deviceModel(std::make_unique<DeviceModel>(m_librarian, librarianController, stateMap, remoteFiles)),
      m_ready(std::make_unique<DeviceFilterModel>(
          m_deviceModel.get(),
          DeviceFilterModel::Criteria{{IsMigrated, true}, {IsMigrating, false}, {IsCorrupted, false}})),
      m_local(std::make_unique<DeviceFilterModel>(m_deviceModel.get(),
                                                  DeviceFilterModel::Criteria{{IsLocal, true}})),
      m_localReady(std::make_shared<DeviceFilterModel>(
          m_deviceModel.get(),
          DeviceFilterModel::Criteria{{IsLocal, true}, {IsMigrated, true}, {IsMigrating, false}})),
      m_ejectable(std::make_unique<DeviceFilterModel>(m_deviceModel.get(),
                                                      DeviceFilterModel::Criteria{{IsEjectable, true}})),
      m_deviceCount(std::make_unique<CountObserver>(m_deviceModel.get(), QModelIndex())),
      m_localCount(std::make_unique<CountObserver>(m_local.get(), QModelIndex())),
      m_ejectableCount(std::make_unique<CountObserver>(m_ejectable.get(), QModelIndex())),
      m_deviceTypeFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_connectionFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_selectingFilter(vey::makeRefcounted<SimpleFilter>(false)), m_isOptionSet(&isCommandLineOptionSet)
{
    // Files a property under the last part of its path, the name that property() and setOn() are
    // given later: ".../SelectDevice" becomes "SelectDevice". A null property is stored in
    // m_properties but gets no name, which is why detach tests for null.
    const auto keep = [this](const vey::refptr<Property>& property) {
        m_properties.push_back(property);
        if (property)
            m_byName.insert(property->pathUtf8().mid(property->pathUtf8().lastIndexOf('/') + 1), property);
        return property;
    };
    // For properties that report a state and are not meant to be set from outside. The filters
    // start out refusing, and writeGuarded opens one for the length of the controller's own write.
    const auto guarded = [&keep](const vey::refptr<Property>& property,
                                 const vey::refptr<SimpleFilter>& filter) {
        if (property)
            property->addFilter(filter.get());
        return keep(property);
    };
    keep(createProperty("EjectionInProgress", StateValue::makeTwoStateValue("No", "Yes", false)));
    keep(createProperty("EjectionBlocker", StateValue::makeIntegerWithDefault(0, 0, 65535)));
    keep(createProperty("NameOfDeviceBeingEjected", StateValue::makeEmptyString()));
    keep(createProperty("CancelEjection", StateValue::makeActionTriggerValue("-", "+"), Observe));
    keep(createProperty("ForceEjection", StateValue::makeTwoStateValue("Off", "On", false)));
    keep(createProperty("EjectionFailed", StateValue::makeTwoStateValue("No", "Yes", false), Observe));
    keep(createProperty("EjectionRollbackInProgress", StateValue::makeTwoStateValue("No", "Yes", false)));
    keep(createProperty("InitiallySelectCollectionDrives", StateValue::makeTwoStateValueOn("No", "Yes"),
                        Keep));
    keep(createProperty("DeviceSlots", StateValue::fromQStringList(QStringList())));
    keep(createProperty("Devices", StateValue::fromQStringList(QStringList())));
    keep(createProperty("RecordingDevices", StateValue::fromQStringList(QStringList())));
    keep(createProperty("CurrentDevice", StateValue::makeEmptyString(), Observe));
    keep(createProperty("CurrentDeviceNetworkPath", StateValue::makeEmptyString(), Observe));
    keep(createProperty("CurrentDeviceName", StateValue::makeEmptyString()));
    keep(createProperty("CurrentDeviceArtwork", StateValue::makeEmpty(StateTag::ByteArray)));
    guarded(createProperty("CurrentDeviceType", StateValue::makeEmptyString()), m_deviceTypeFilter);
    guarded(createProperty("HasUsbDeviceConnected", StateValue::makeTwoStateValue("", "", false)),
            m_connectionFilter);
    guarded(createProperty("HasSDCardConnected", StateValue::makeTwoStateValue("", "", false)),
            m_connectionFilter);
    keep(createProperty("SelectDevice", StateValue::makeActionTriggerValue("", ""), Observe));
    guarded(createProperty("IsSelectingDevice", StateValue::makeTwoStateValue("", "", false)),
            m_selectingFilter);
    followCount(m_ejectable.get(), keep(createProperty("DeviceEjectSelectionIndex",
                                                       StateValue::makeIntegerWithDefault(0, 0, 0))));
    keep(createProperty("EjectDevice", StateValue::makeActionTriggerValue("", ""), Observe));
    followCount(m_deviceModel.get(), keep(createProperty("DeviceSourceSelectionIndex",
                                                         StateValue::makeIntegerWithDefault(0, 0, 0))));
    // The remote deck picker's properties stay in the map for the GUI only.
    createProperty("RemoteDeckPickerContext", StateValue::makeIntegerWithDefault(0, 0, 2));
    createProperty("RemoteDeckPickerSelectionIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("RemoteDeckPickerSelected", StateValue::makeActionTriggerValue("", ""));
    createProperty("RemoteDeckPickerInformation", StateValue::makeEmptyString());

    // Settings and update properties of other parts; the observed ones report to stateChanged.
    if (stateMap) {
        // The order matters, since these are used by position: 0 is the prompt that
        // refreshSelectedDevice turns on, 1 receives the file path in
        // checkDeviceForFirmwareUpdate.
        for (const char* path : {"/GUI/SelectDatabaseSource", "/GUI/AutoUpdate/CheckFileForUpdates"})
            m_outsideProperties.push_back(stateMap->findProperty(path));
        // Used by position as well: 0 is the update description for the version files, 1 the
        // player name, 2 the compatibility switch. Each is stored before it is observed, so that a
        // report arriving at once already finds its place in the list.
        for (const char* path : {"/GUI/AutoUpdate/UpdatesXML", "/Client/Preferences/Player",
                                 "/Client/Preferences/CX700Compatibility"}) {
            m_observedProperties.push_back(stateMap->findProperty(path));
            m_observedProperties.back()->addObserver(this);
        }
    }

    // QML must never delete the model the controller owns.
    QQmlEngine::setObjectOwnership(m_deviceModel.get(), QQmlEngine::CppOwnership);
    // Handed to QML through invokables too, which would otherwise give QML parentless objects.
    for (QObject* owned :
         std::initializer_list<QObject*>{m_ready.get(), m_local.get(), m_ejectable.get(), m_deviceCount.get(),
                                         m_localCount.get(), m_ejectableCount.get()})
        QQmlEngine::setObjectOwnership(owned, QQmlEngine::CppOwnership);
    // Connected before syncLocalDevices runs further down, so the rows it inserts pass through the
    // same handler as drives plugged in later.
    connect(m_deviceModel.get(), &QAbstractItemModel::rowsInserted, this,
            &DevicesController::onDeviceModelRowsInserted);
    connect(m_deviceModel.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &DevicesController::onDeviceModelRowsAboutToBeRemoved);
    if (stateMap && isPlayerOrConsole(stateMap))
        connect(m_deviceModel.get(), &DeviceModel::networkDrivesChanged, this,
                &DevicesController::onNetworkDrivesChanged);

    m_autoSelectionTimer.setSingleShot(true);
    m_autoSelectionTimer.setTimerType(Qt::CoarseTimer);
    m_autoSelectionTimer.setInterval(3000);
    connect(&m_autoSelectionTimer, &QTimer::timeout, this, &DevicesController::onAutoSelectionTimeout);
    // A failure leaves here as an exception; upgradeDatabasesOfNewDevices catches it and marks the
    // drive corrupted.
    m_openDatabase = [this](const std::shared_ptr<librarian::Device>&, const std::string& libraryPath) {
        // Opening checks the folder and the schema; the handle goes again at once.
        librarian::Database::create(nullptr, libraryPath, m_librarian, false, 1);
    };

    cacheListModels();
    if (m_librarianController)
        attachHotPlugger(m_librarianController->hotPlugger());
    // The drives mounted now.
    m_deviceModel->syncLocalDevices();
    if (const std::shared_ptr<librarian::Device> current =
            m_librarian ? m_librarian->currentDevice() : std::shared_ptr<librarian::Device>())
        checkCx700Compatibility(QString::fromStdString(current->path()));
}

DevicesController::~DevicesController()
{
    // An empty pointer removes this object from the hot plugger's observers. After a detach this
    // and the loop below have nothing left to do, because detach has already cleared both.
    attachHotPlugger({});
    for (const vey::refptr<Property>& property : m_observedProperties)
        property->removeObserver(this);
    for (const auto& filter : {m_deviceTypeFilter, m_connectionFilter, m_selectingFilter})
        filter->detach();
}

// Ends all observation before the node leaves the tree. Clearing m_observedProperties keeps the
// destructor from removing the observer a second time, and the size checks elsewhere then treat
// those properties as absent. A second call returns at once.
void DevicesController::detach(bool recursive)
{
    if (isDetached())
        return;
    for (const vey::refptr<Property>& property : m_properties)
        if (property)
            property->removeObserver(this);
    for (const vey::refptr<Property>& property : m_observedProperties)
        property->removeObserver(this);
    m_observedProperties.clear();
    attachHotPlugger({});
    StateNode::detach(recursive);
}

QAbstractItemModel* DevicesController::readyDevicesModelPtr() const
{
    return m_ready.get();
}

std::shared_ptr<QAbstractItemModel> DevicesController::localReadyDeviceModel() const
{
    return m_localReady;
}

QAbstractItemModel* DevicesController::localDeviceModelPtr() const
{
    return m_local.get();
}

QAbstractItemModel* DevicesController::deviceModelEjectablePtr() const
{
    return m_ejectable.get();
}

void DevicesController::followCount(QAbstractItemModel* model, const vey::refptr<Property>& index)
{
    // Keeps a selection index within the model's rows: three rows allow 0 to 2. No rows and one
    // row both give 0 to 0, so a handler still has to check the index against the model. The
    // lambda holds its own reference to the property for as long as the connections last.
    const auto update = [model, index] {
        if (vey::refptr<IntegerTranslator> range = translatorCast<IntegerTranslator>(index))
            range->setRange(0, std::max(0, model->rowCount() - 1));
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, update);
    connect(model, &QAbstractItemModel::modelReset, this, update);
    connect(model, &QAbstractItemModel::layoutChanged, this, update);
}

namespace {

QString asNetworkUrl(QString path)
{
    return path.replace(QLatin1String("/net:/"), QLatin1String("net://"));
}

QString textOf(StateMap& map, const QString& path)
{
    // Looking up a missing path would create an empty property, so existence is tested first.
    // Missing properties and those without a translator both read as an empty string.
    if (!map.hasProperty(path.toUtf8()))
        return QString();
    vey::refptr<Translator> translator = translatorOf(map.findProperty(path).get());
    return translator ? translator->string() : QString();
}

} // namespace

// Collects the reasons against ejecting a drive as bits in one number. The search through decks
// and pads stops at its first hit, since one loaded track is enough for that bit; the checks after
// it run regardless, so a loaded track and a running job are reported together. An empty path or a
// missing state map gives NOT_BLOCKED.
int DevicesController::ejectionBlockersOf(const QString& drivePath) const
{
    int blockers = EjectionBlocker::NOT_BLOCKED;
    const vey::refptr<StateMap> map = stateMap();
    if (!map || drivePath.isEmpty())
        return blockers;
    DriveRelease drive;
    drive.drivePath = asNetworkUrl(drivePath);
    const int decks = m_librarianController ? m_librarianController->numberOfDecks() : 4;
    // Both the drive and the loaded path go through asNetworkUrl, because the same network drive
    // can be written in two ways and would otherwise not match.
    const auto loaded = [&](const QString& path) {
        return drive.isOnDrive(asNetworkUrl(textOf(*map, path)));
    };
    for (int deck = 1; deck <= decks && !blockers; ++deck) {
        if (loaded(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck)))
            blockers |= EjectionBlocker::BLOCKED_BY_LOADED;
        // Both pad kinds share one loop: pads 1 to 8 are looked up under Sampler and BPC, pads 9
        // to 16 under Sampler alone. If the deck's own track already blocks, no pad is read.
        for (int pad = 1; pad <= 16 && !blockers; ++pad) {
            if (loaded(QStringLiteral("/Engine/Deck%1/Sampler/Pad%2/SamplePath").arg(deck).arg(pad)) ||
                (pad <= 8 &&
                 loaded(QStringLiteral("/Engine/Deck%1/BPC/Pad%2/SamplePath").arg(deck).arg(pad))))
                blockers |= EjectionBlocker::BLOCKED_BY_LOADED;
        }
    }
    if (const ZonePlayerController* zone =
            m_librarianController ? m_librarianController->zoneOutController() : nullptr) {
        if (drive.isOnDrive(asNetworkUrl(zone->currentTrackPath())))
            blockers |= EjectionBlocker::BLOCKED_BY_LOADED;
    }
    if (const AnalysisController* analysis =
            m_librarianController ? m_librarianController->analysisController().get() : nullptr) {
        // Analysis paths may use the platform's own separators, so they are brought to forward
        // slashes before the comparison. Tracks still queued and tracks already started are kept
        // in different places, and both count.
        const auto onDrive = [&drive](const QString& path) {
            return drive.isOnDrive(asNetworkUrl(QDir::fromNativeSeparators(path)));
        };
        const QStringList started = analysis->tracksInAnalysis();
        if ((analysis->queue() && analysis->queue()->hasTrackWhere(onDrive)) ||
            std::any_of(started.begin(), started.end(), onDrive))
            blockers |= EjectionBlocker::BLOCKED_BY_ANALYZATION;
    }
    if (JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr) {
        if (jobs->isDriveInUse(drivePath))
            blockers |= EjectionBlocker::BLOCKED_BY_RUNNING_JOBS;
    }
    const QByteArray recorder("/Engine/Mixer/Recorder/Active");
    if (map->hasProperty(recorder)) {
        vey::refptr<TwoStateTranslator> active =
            translatorCast<TwoStateTranslator>(map->findProperty(recorder));
        // The text of this list is its selected entry. A recording blocks the drive only when the
        // recorder is active and that entry is exactly this drive; "NO DEVICE" matches none.
        vey::refptr<Translator> target = translatorOf(property("RecordingDevices").get());
        if (active && active->state() && target && target->string() == drivePath)
            blockers |= EjectionBlocker::BLOCKED_BY_RECORDING;
    }
    return blockers;
}

QString DevicesController::ejectingDevicePath() const
{
    std::lock_guard<std::mutex> lock(m_ejectionMutex);
    return m_ejectingPath;
}

void DevicesController::setOn(const QByteArray& name, bool on)
{
    if (vey::refptr<TwoStateTranslator> translator = translatorCast<TwoStateTranslator>(property(name)))
        translator->toggle(on);
}

void DevicesController::setDeviceMigrating(const QString& path, bool migrating, bool migrated)
{
    using namespace DeviceModelRoles;
    // Network drives and paths without a row keep their data untouched, but the end of a migration
    // is still handled below. So a drive pulled out halfway, whose row is gone, does not stay
    // listed as migrating.
    const QModelIndex row = m_deviceModel->indexOfDevicePath(path);
    if (row.isValid() && m_deviceModel->data(row, Type).toInt() != NetworkDriveType) {
        m_deviceModel->setData(row, migrating, IsMigrating);
        m_deviceModel->setData(row, migrated, IsMigrated);
        // A repeated start for the same path adds nothing and sends no second signal. The short
        // name is saved with the path because the row may be gone by the time the migration ends.
        if (migrating && !m_migratingDrives.contains(path)) {
            m_migratingDrives.insert(path, m_deviceModel->data(row, ShortName).toString());
            emit migratingDrivesChanged(migratingDrives());
        }
    }
    if (!migrating)
        removeDeviceFromMigratingDevices(path);
    updateMigratingState();
}

void DevicesController::removeDeviceFromMigratingDevices(const QString& path)
{
    if (hopToThreadOf(this, [this, path] { removeDeviceFromMigratingDevices(path); }))
        return;
    // remove returns how many entries went, so a path that was not listed sends no signal.
    if (m_migratingDrives.remove(path))
        emit migratingDrivesChanged(migratingDrives());
    updateMigratingState();
}

void DevicesController::updateMigratingState()
{
    // Signals the change between none and some, not each drive: with two drives migrating, true is
    // sent when the first starts and false when the last one ends.
    const bool migrating = !m_migratingDrives.isEmpty();
    if (migrating == m_isMigrating)
        return;
    m_isMigrating = migrating;
    emit isMigratingChanged(migrating);
}

void DevicesController::ejectDevice(const QString& path)
{
    // One ejection at a time: while m_runningEjection is set, a further request is dropped, not
    // queued.
    if (!path.isEmpty() && !m_runningEjection)
        startDeviceEjectJob(path, false);
}

void DevicesController::ejectAllDevices()
{
    // m_ejectAll keeps the chain going: forceEjectNext starts one drive, onEjectDriveJobDone calls
    // it again, and the empty list ends it with allEjected. A reported EjectionFailed clears the
    // flag and so stops the chain after the drive in progress.
    m_ejectAll = true;
    forceEjectNext();
}

void DevicesController::forceEjectNext()
{
    // The list is read afresh for every drive, so drives that have left or joined meanwhile are
    // taken into account. With A current and the list A, B, C the order is B, C, A: A is passed
    // over while it is first and another drive remains.
    QStringList drives = m_librarianController ? m_librarianController->storageDevices() : QStringList();
    // The internal storage stays: it holds the player's own library and is never ejected.
    if (m_librarianController)
        drives.removeAll(m_librarianController->internalStorageRoot());
    if (drives.isEmpty()) {
        setOn("ForceEjection", false);
        m_ejectAll = false;
        emit allEjected();
        return;
    }
    // The current device goes last.
    const QString next =
        drives.size() > 1 && drives.first() == currentDevicePath() ? drives.at(1) : drives.first();
    setOn("ForceEjection", true);
    startDeviceEjectJob(next, false);
}

// Queues the ejection and returns whether it could be queued, not whether the drive went. If the
// drive is the current one, the sequence first switches to no device, so that the library has let
// go of it before EjectDriveJob starts. wasCurrent is passed on so that onEjectDriveJobDone knows
// whether there is a selection to restore.
bool DevicesController::startDeviceEjectJob(const QString& devicePath, bool fromExternalRequest)
{
    JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr;
    if (!jobs)
        return false;
    const vey::refptr<LibrarianController> controller(m_librarianController);
    auto* sequence = new SequenceWithProgress;
    const QString current = currentDevicePath();
    const bool wasCurrent = current == devicePath;
    if (wasCurrent) {
        auto* change = new ThreadWeaver::QObjectDecorator(
            new ChangeCurrentDeviceJob(current, QString(), controller), true);
        connect(change, &ThreadWeaver::QObjectDecorator::done, this,
                &DevicesController::onCurrentDeviceJobFinished);
        sequence->addJob(ThreadWeaver::JobPointer(change));
    }
    auto* job = new EjectDriveJob(controller, stateMap(), devicePath, fromExternalRequest, wasCurrent);
    job->setTiming(m_ejectionTiming);
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this, &DevicesController::onEjectDriveJobDone);
    sequence->addJob(ThreadWeaver::JobPointer(decorated));
    // Job and path are recorded before enqueueJob, because the job may end soon after it is queued
    // and its done handler clears both. m_runningEjection is a means to abort; the decorator owns
    // the job.
    m_runningEjection = job;
    {
        std::lock_guard<std::mutex> lock(m_ejectionMutex);
        m_ejectingPath = devicePath;
    }
    jobs->enqueueJob(sequence, QStringLiteral("Eject"), QStringLiteral("Default"), true, true);
    return true;
}

int DevicesController::triggeredRow(const QByteArray& triggerName, const QByteArray& indexName,
                                    vey::refptr<TwoStateTranslator>& trigger) const
{
    trigger = translatorCast<TwoStateTranslator>(property(triggerName));
    // A trigger that is off comes back as null. That is how the second report, caused by a
    // handler's own toggleOff, ends without starting anything. With the trigger on, -1 means that
    // no selection property could be read.
    if (!trigger || !trigger->state()) {
        trigger.reset();
        return -1;
    }
    vey::refptr<IntegerTranslator> selection = translatorCast<IntegerTranslator>(property(indexName));
    return selection ? selection->getUnnormalized() : -1;
}

void DevicesController::onEjectDeviceChanged()
{
    if (hopToThreadOf(this, [this] { onEjectDeviceChanged(); }))
        return;
    vey::refptr<TwoStateTranslator> trigger;
    const int row = triggeredRow("EjectDevice", "DeviceEjectSelectionIndex", trigger);
    // A selection past the rows leaves the trigger on.
    if (!trigger || row < 0 || row >= m_ejectable->rowCount())
        return;
    // The index counts the rows of the ejectable filter model, which leaves drives out, so it must
    // not be used on m_deviceModel.
    const QString path = m_ejectable->data(m_ejectable->index(row, 0), DeviceModelRoles::Path).toString();
    if (!path.isEmpty() && !m_runningEjection)
        startDeviceEjectJob(path, false);
    trigger->toggleOff();
}

void DevicesController::onEjectDriveJobDone(const ThreadWeaver::JobPointer& done)
{
    // The signal's pointer keeps the job alive for this call.
    auto* job = dynamic_cast<EjectDriveJob*>(unwrapDecoratedJob(done.data()));
    // The sequence had already switched to no device before this job gave up, so the drive is
    // selected again. The rollback flag goes on first; onCurrentDeviceJobFinished turns it off
    // when the switch back is done.
    if (job && job->wasCurrentDevice() && job->isAbandoned()) {
        setOn("EjectionRollbackInProgress", true);
        switchDevice(job->devicePath());
    }
    // Cleared before forceEjectNext, which sets job and path anew for the next drive. Emptying the
    // path also releases a thread waiting in notifyDeviceEjectionRequested.
    m_runningEjection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ejectionMutex);
        m_ejectingPath.clear();
    }
    if (m_ejectAll)
        forceEjectNext();
}

void DevicesController::switchDevice(const QString& path)
{
    // An empty path stands for "no device" and skips these checks. A drive must have a row, be
    // mountable and be migrated to become current.
    if (!path.isEmpty()) {
        const QModelIndex row = m_deviceModel->indexOfDevicePath(path);
        if (!row.isValid() || !row.data(IsMountable).toBool() || !isDeviceMigrated(path))
            return;
    }
    if (path == m_currentDevicePath) {
        askToLoadProfile();
        return;
    }
    // A second switch during a running one is dropped, so two jobs do not compete over the current
    // device.
    if (!m_librarianController || m_librarianController->isChangingDevices())
        return;
    JobController* jobs = m_librarianController->jobController();
    if (!jobs)
        return;
    // Stays on until onCurrentDeviceJobFinished turns it off, so the flag covers the time in the
    // queue as well as the switch itself.
    setSelecting(true);
    auto* decorated = new ThreadWeaver::QObjectDecorator(
        new ChangeCurrentDeviceJob(m_currentDevicePath, path,
                                   vey::refptr<LibrarianController>(m_librarianController)),
        true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this,
            &DevicesController::onCurrentDeviceJobFinished);
    jobs->enqueueJob(decorated, QStringLiteral("Device Switch"), QStringLiteral("Default"), false, true);
}

bool DevicesController::isDeviceMigrated(const QString& devicePath) const
{
    const QModelIndex row = m_deviceModel->indexOfDevicePath(devicePath);
    return row.isValid() && row.data(IsMigrated).toBool();
}

void DevicesController::onCurrentDeviceJobFinished(const ThreadWeaver::JobPointer& done)
{
    const auto* job = dynamic_cast<const ChangeCurrentDeviceJob*>(unwrapDecoratedJob(done.data()));
    if (!job) {
        setOn("EjectionRollbackInProgress", false);
        return;
    }
    const bool unchanged = job->oldPath() == job->newPath();
    // Set before everything below, because the helpers called from here on read
    // m_currentDevicePath rather than the job.
    m_currentDevicePath = job->newPath();
    // The library's device list follows the drives it now holds.
    if (m_librarianController)
        m_librarianController->handleDeviceChange();
    // The filter values chosen belonged to the lists of the drive before.
    if (FilterBoxController* filters =
            m_librarianController ? m_librarianController->filterBoxController() : nullptr)
        filters->resetFilters();
    if (!unchanged) {
        checkCurrentDeviceIsReadOnly();
        if (vey::refptr<StringTranslator> current =
                translatorCast<StringTranslator>(property("CurrentDevice")))
            current->setString(m_currentDevicePath);
        if (vey::refptr<StringTranslator> network =
                translatorCast<StringTranslator>(property("CurrentDeviceNetworkPath")))
            network->setString(networkPathOf(m_currentDevicePath));
    }
    // A drive pulled out while the switch ran: give it up. Network drives are no local files.
    if (!m_currentDevicePath.isEmpty() && !isNfsPath(m_currentDevicePath) &&
        !QFileInfo::exists(m_currentDevicePath)) {
        // The steps below are left to the switch started here. When that one finishes its path is
        // empty, so it passes this check and goes on to clear IsSelectingDevice.
        m_deviceModel->syncLocalDevices();
        switchDevice(QString());
        return;
    }
    vey::refptr<StringListTranslator> devices = translatorCast<StringListTranslator>(property("Devices"));
    if (devices) {
        if (vey::refptr<StringTranslator> name =
                translatorCast<StringTranslator>(property("CurrentDeviceName")))
            name->setString(shortNameOf(m_currentDevicePath));
    }
    const int row =
        m_currentDevicePath.isEmpty() || !devices ? -1 : devices->entries().indexOf(m_currentDevicePath);
    // A known drive selected again needs no refresh and skips this block. A new drive gets its
    // type, list models, artwork and device lists. With no row, the type and the models are
    // emptied, and currentDeviceChanged is sent only if the path really changed.
    if (row < 0 || !unchanged) {
        QString type;
        if (row >= 0) {
            const QModelIndex index = m_deviceModel->indexOfDevicePath(m_currentDevicePath);
            // The property holds the enumerator's name as text, so a USB drive shows as "USB". A
            // value outside the enumeration gives an empty string.
            const QMetaEnum types = QMetaEnum::fromType<veyDeviceHotPlugger::DeviceType>();
            type = QString::fromLatin1(types.valueToKey(index.data(Type).toInt()));
        }
        writeGuarded(*m_deviceTypeFilter, [this, &type] {
            if (vey::refptr<StringTranslator> translator =
                    translatorCast<StringTranslator>(property("CurrentDeviceType")))
                translator->setString(type);
        });
        if (row >= 0) {
            onCratesModelUpdated();
            onPlaylistsModelUpdated();
            onHistorylistsModelUpdated();
            updateFileSystemModel();
            updatePrepareListModel();
        } else {
            updateFileSystemModel();
            updatePrepareListModel();
            resetSelectedDeviceModels();
        }
        if (row >= 0 && m_librarian)
            createHistoryList(m_librarian->databaseForRootPath(m_currentDevicePath.toStdString()));
        if (row >= 0 || !unchanged) {
            // The signal comes last, so that whoever reacts to it finds the artwork and the device
            // lists already renewed.
            updateArtwork();
            updateDeviceListProperty();
            refreshSelectedDevice();
            emit currentDeviceChanged(m_currentDevicePath);
        }
    }
    setSelecting(false);
    if (m_splashUnlocked)
        askToLoadProfile();
    setOn("EjectionRollbackInProgress", false);
}

QString DevicesController::shortNameOf(const QString& devicePath) const
{
    const QModelIndex row = m_deviceModel->indexOfDevicePath(devicePath);
    return row.isValid() ? row.data(ShortName).toString() : QString();
}

QString DevicesController::networkPathOf(const QString& devicePath) const
{
    // Gives the path under which other players reach a drive of this one. A drive that is itself
    // on the network already has such a path and keeps it.
    if (devicePath.startsWith(QLatin1String("net://")))
        return devicePath;
    const vey::refptr<StateMap> map = stateMap();
    const QString id = map ? textOf(*map, QStringLiteral("/Network/NetworkId")) : QString();
    // Without a network identity or a device there is no path other players could use.
    if (devicePath.isEmpty() || id.size() < 3)
        return QString();
    return QStringLiteral("net://") + id.mid(1, id.size() - 2) + QLatin1Char('/') + shortNameOf(devicePath);
}

namespace {

// "<drive>/Halcyon Library/<name>" in normal form.
QString libraryFile(const QString& drive, const char* name)
{
    // Works on the text alone and does not touch the disk, so the result need not exist.
    // "/media/usb1" with "version" gives "/media/usb1/Halcyon Library/version"; a null name gives
    // the folder itself.
    boost::filesystem::path path(drive.toStdString());
    path /= "Halcyon Library";
    if (name)
        path /= name;
    return QString::fromStdString(path.lexically_normal().string());
}

// Artwork beyond this is no logo: it is left out rather than loaded into the state tree.
constexpr qint64 kMaximumArtworkSize = 16 * 1024 * 1024;

} // namespace

void DevicesController::updateArtwork()
{
    QByteArray artwork;
    const std::shared_ptr<librarian::Device> device =
        m_librarian && !m_currentDevicePath.isEmpty()
            ? m_librarian->databaseForRootPath(m_currentDevicePath.toStdString())
            : std::shared_ptr<librarian::Device>();
    if (device) {
        QFile logo(libraryFile(QString::fromStdString(device->path()), "logo.png"));
        // A missing file has size 0, fails to open and is passed over silently; a file that exists
        // but is too large or unreadable is logged. In each of these cases the artwork stays empty
        // and replaces the picture of the drive before.
        if (logo.size() <= kMaximumArtworkSize && logo.open(QIODevice::ReadOnly))
            artwork = logo.readAll();
        else if (logo.exists())
            qWarning() << "Device artwork left out:" << logo.fileName();
    }
    if (auto target = translatorCast<ByteArrayTranslator>(property("CurrentDeviceArtwork")))
        target->setByteArray(artwork);
}

void DevicesController::updateDeviceListProperty()
{
    vey::refptr<StringListTranslator> recordingList =
        translatorCast<StringListTranslator>(property("RecordingDevices"));
    // Read before the list is rewritten, so that the chosen recording drive survives a change of
    // rows.
    const QString previous = recordingList ? recordingList->string() : QString();
    QStringList recording{QStringLiteral("NO DEVICE")};
    QStringList paths;
    QStringList slotLabels;
    int currentIndex = -1;
    int recordingIndex = 0;
    bool hasUsb = false;
    bool hasSd = false;
    const int rows = m_deviceModel->rowCount();
    // Paths and slot labels get one entry per model row, in row order; the recording list takes
    // only writable local drives after "NO DEVICE". With rows USB1, a network drive and SD1,
    // Devices has three entries and RecordingDevices is "NO DEVICE", USB1, SD1. If SD1 was chosen
    // before, its index is 3 - 1 = 2; if the chosen drive is gone, the index falls back to 0.
    for (int i = 0; i < rows; ++i) {
        const QModelIndex row = m_deviceModel->index(i, 0);
        const QString path = row.data(Path).toString();
        paths << path;
        slotLabels << row.data(DeviceSlot).toString();
        if (!m_currentDevicePath.isEmpty() && path == m_currentDevicePath)
            currentIndex = i;
        if (row.data(IsLocal).toBool() && !row.data(ReadOnly).toBool()) {
            recording << path;
            if (path == previous)
                recordingIndex = recording.size() - 1;
        }
        const int type = row.data(Type).toInt();
        hasUsb = hasUsb || type == int(veyDeviceHotPlugger::DeviceType::USB);
        hasSd = hasSd || type == int(veyDeviceHotPlugger::DeviceType::SD);
    }
    if (recordingList)
        recordingList->setQStringListWithIndex(recording, recordingIndex, 0);
    if (auto devices = translatorCast<StringListTranslator>(property("Devices")))
        devices->setQStringListWithIndex(paths, currentIndex, currentIndex);
    if (auto deviceSlots = translatorCast<StringListTranslator>(property("DeviceSlots")))
        deviceSlots->setQStringListWithIndex(slotLabels, currentIndex, currentIndex);
    writeGuarded(*m_connectionFilter, [this, hasUsb, hasSd] {
        setOn("HasUsbDeviceConnected", hasUsb);
        setOn("HasSDCardConnected", hasSd);
    });
}

void DevicesController::refreshSelectedDevice()
{
    // Acts when the current drive has vanished from the model: it switches to no device and turns
    // the source prompt on, unless the prompt is on already.
    if (m_currentDevicePath.isEmpty() || m_deviceModel->containsPath(m_currentDevicePath))
        return;
    switchDevice(QString());
    if (!m_outsideProperties.empty()) {
        vey::refptr<TwoStateTranslator> prompt =
            translatorCast<TwoStateTranslator>(m_outsideProperties.front());
        if (prompt && !prompt->state())
            prompt->toggle(true);
    }
}

void DevicesController::checkCurrentDeviceIsReadOnly()
{
    vey::refptr<StringListTranslator> devices = translatorCast<StringListTranslator>(property("Devices"));
    const int row =
        devices && !m_currentDevicePath.isEmpty() ? devices->entries().indexOf(m_currentDevicePath) : -1;
    if (row < 0)
        return;
    // The row found in the Devices list is used as a model row. This holds because
    // updateDeviceListProperty writes that list in model order, so the two must not be sorted
    // apart.
    const QModelIndex index = m_deviceModel->index(row, 0);
    if (index.data(ReadOnly).toBool())
        emit currentDeviceIsReadOnly(index.data(ShortName).toString());
}

void DevicesController::onNetworkDrivesChanged()
{
    // The lists are written first, so that they no longer show a lost drive when
    // refreshSelectedDevice opens the prompt.
    updateDeviceListProperty();
    refreshSelectedDevice();
}

void DevicesController::onSelectDeviceChanged()
{
    if (hopToThreadOf(this, [this] { onSelectDeviceChanged(); }))
        return;
    vey::refptr<TwoStateTranslator> trigger;
    const int row = triggeredRow("SelectDevice", "DeviceSourceSelectionIndex", trigger);
    if (!trigger)
        return;
    const QModelIndex index = m_deviceModel->index(row, 0);
    // A selection without a row becomes an empty path and so selects no device, unlike ejecting,
    // where such an index is ignored. The trigger is turned off afterwards to be ready for the
    // next press.
    switchDevice(index.isValid() ? index.data(Path).toString() : QString());
    trigger->toggleOff();
}

void DevicesController::onDeviceModelRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // The version files are written before deviceAdded, so a listener that looks for one finds the
    // attempt already made.
    writeVersionFiles(first, last);
    for (int row = first; row <= last; ++row)
        emit deviceAdded(m_deviceModel->index(row, 0).data(Path).toString());
}

void DevicesController::onDeviceModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Done while the rows still exist, because after the removal their paths could no longer be
    // read from the model.
    for (int row = first; row <= last; ++row) {
        const QString path = m_deviceModel->index(row, 0).data(Path).toString();
        if (!path.isEmpty())
            emit deviceRemoved(path);
    }
}

void DevicesController::autoSelectDevice()
{
    // Starting a running timer restarts it, so repeated calls put the selection off: calls at 0 s
    // and 2 s lead to one timeout at about 5 s.
    m_autoSelectionTimer.start();
}

void DevicesController::onAutoSelectionTimeout()
{
    // From now on triggerDeviceAutoSelection may act as well; before the first timeout it does
    // nothing.
    m_isQmlReadyForDeviceAutoSelection = true;
    const vey::refptr<StateMap> map = stateMap();
    const bool single = (map && configAutoSelectSingleSource(map)) ||
                        (m_isOptionSet && m_isOptionSet(QStringLiteral("enableAutoSelectSingleSource")));
    // Exactly one drive is required, since with several there is no obvious choice. If this does
    // not apply, the search by name below is reached only with the runTests option.
    if (single && m_deviceModel->rowCount() == 1) {
        switchDevice(m_deviceModel->index(0, 0).data(Path).toString());
        return;
    }
    if (!m_isOptionSet || !m_isOptionSet(QStringLiteral("runTests")))
        return;
    for (int row = 0; row < m_deviceModel->rowCount(); ++row) {
        const QModelIndex index = m_deviceModel->index(row, 0);
        if (index.data(ShortName).toString() == QLatin1String("TSSLQMLTEST")) {
            switchDevice(index.data(Path).toString());
            return;
        }
    }
}

void DevicesController::triggerDeviceAutoSelection()
{
    const vey::refptr<StateMap> map = stateMap();
    // The same rule as at the timeout, except that the command line option is not consulted here,
    // only the configuration.
    if (map && configAutoSelectSingleSource(map) && m_deviceModel->rowCount() == 1 &&
        m_isQmlReadyForDeviceAutoSelection)
        switchDevice(m_deviceModel->index(0, 0).data(Path).toString());
}

void DevicesController::writeGuarded(SimpleFilter& guard, const std::function<void()>& write)
{
    // The filter lets changes through only while write runs. The callback therefore has to set its
    // properties before it returns; a write it merely queued would meet the closed filter.
    guard.setAccepting(true);
    write();
    guard.setAccepting(false);
}

void DevicesController::setSelecting(bool on)
{
    writeGuarded(*m_selectingFilter, [this, on] { setOn("IsSelectingDevice", on); });
}

void DevicesController::askToLoadProfile()
{
    const vey::refptr<StateMap> map = stateMap();
    const QByteArray prompt("/GUI/AskToLoadProfile");
    // Nothing is asked without a current device, and a missing prompt property is not created by
    // the lookup.
    if (m_currentDevicePath.isEmpty() || !map || !map->hasProperty(prompt))
        return;
    if (vey::refptr<TwoStateTranslator> trigger =
            translatorCast<TwoStateTranslator>(map->findProperty(prompt)))
        trigger->toggle(true);
}

void DevicesController::writeVersionFiles(int first, int last)
{
    // Both ends are included. For an empty model stateChanged passes 0 and -1, which this test
    // turns away.
    if (last < first || m_observedProperties.empty())
        return;
    const vey::refptr<ByteArrayTranslator> description =
        translatorCast<ByteArrayTranslator>(m_observedProperties.front());
    // No description yet: nothing to write (an empty one writes an empty file).
    const QByteArray bytes = description ? description->byteArray() : QByteArray();
    if (bytes.isNull())
        return;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_deviceModel->index(row, 0);
        if (!index.isValid() || index.data(Type).toInt() == NetworkDriveType)
            continue;
        const QString path = index.data(Path).toString();
        if (path.isEmpty())
            continue;
        QFile file(libraryFile(path, "version"));
        // Truncating replaces an older description completely. A drive that cannot be opened is
        // logged and skipped, so the others still get their file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning() << "Unable open version file:" << file.fileName() << "reason:" << file.errorString();
            continue;
        }
        // write returns -1 on failure and 0 for empty data, so an empty description is not written
        // at all; otherwise it would be logged as a failure.
        if (!bytes.isEmpty() && file.write(bytes) <= 0)
            qWarning() << "Unable to write version file:" << file.fileName()
                       << "reason:" << file.errorString();
    }
}

void DevicesController::checkDeviceForFirmwareUpdate(const QString& devicePath)
{
    if (devicePath.isEmpty() || m_outsideProperties.size() < 2)
        return;
    // Only hands over the path of the drive's version file; the check itself belongs to whoever
    // watches the property. checkAllDevicesForFirmwareUpdate sets it once per drive, one path
    // after another.
    if (vey::refptr<StringTranslator> target = translatorCast<StringTranslator>(m_outsideProperties[1]))
        target->setString(libraryFile(devicePath, "version"));
}

void DevicesController::checkCurrentDeviceForFirmwareUpdate()
{
    if (!m_librarian || m_currentDevicePath.isEmpty())
        return;
    if (const auto device = m_librarian->databaseForRootPath(m_currentDevicePath.toStdString()))
        checkDeviceForFirmwareUpdate(QString::fromStdString(device->path()));
}

void DevicesController::checkAllDevicesForFirmwareUpdate()
{
    for (int row = 0; row < m_deviceModel->rowCount(); ++row)
        checkDeviceForFirmwareUpdate(m_deviceModel->index(row, 0).data(Path).toString());
}

void DevicesController::upgradeDatabasesOfNewDevices(
    const std::vector<std::shared_ptr<librarian::Device>>& devices)
{
    // A job controller can be had only through m_librarianController, so the uses of that pointer
    // further down need no test of their own.
    JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr;
    if (!jobs)
        return;
    const vey::refptr<StateMap> map = stateMap();
    const bool playerOrConsole = map && isPlayerOrConsole(map);
    const bool checkModified =
        map && map->propertyVariant(QByteArray("/Configuration/CheckForModifiedTracks")).toBool();
    for (const std::shared_ptr<librarian::Device>& device : devices) {
        if (!device)
            continue;
        const QString devicePath = QString::fromStdString(device->path());
        try {
            if (m_openDatabase)
                m_openDatabase(device, libraryFile(devicePath, nullptr).toStdString());
        } catch (const std::exception& error) {
            // The drive is marked and left out: no migration or history job is queued for a
            // library that cannot be opened. The loop goes on with the next device.
            m_deviceModel->setCorrupted(devicePath, true);
            qCWarning(lcDatabase).noquote() << "Failure while opening device: " + devicePath +
                                                   ". Error: " + QString::fromUtf8(error.what());
            continue;
        }
        const QString name = shortNameOf(devicePath);
        QString text = QStringLiteral("Upgrading database");
        if (!name.isEmpty())
            text += QStringLiteral(" of %1").arg(name);
        // Writing takes both a player or console and a drive that is not read-only.
        const bool writable = playerOrConsole && !m_librarianController->isPathReadOnly(devicePath);
        auto* sequence = new SequenceWithProgress;
        // Added in the order in which the steps depend on each other: the migration first, then
        // the history list and the optional check for modified tracks, which work on the migrated
        // database.
        sequence->addJob(ThreadWeaver::JobPointer(new ThreadWeaver::QObjectDecorator(
                             new MigrateDatabaseJob(m_librarian, device, writable,
                                                    m_librarianController->migrationAcceptance()),
                             true)),
                         99);
        sequence->addJob(ThreadWeaver::JobPointer(new ThreadWeaver::QObjectDecorator(
                             new CreateHistorylistJob(m_librarian, device, playerOrConsole), true)),
                         1);
        if (checkModified) {
            auto* check = new CheckForModifiedTracksJob(
                device, m_librarian, vey::WeakRef<IDeviceListSource>(m_librarianController));
            auto* decorated = new ThreadWeaver::QObjectDecorator(check, true);
            // Held weakly, because the observer may be gone when the job ends; the result is then
            // dropped. The queued connection runs the lambda on the thread of
            // m_librarianController, not on the worker's.
            const std::weak_ptr<LibrarianControllerTrackChangeObserver> target =
                m_librarianController->trackChangeObserver();
            // The job lives until its decorator's signal has been delivered.
            connect(
                decorated, &ThreadWeaver::QObjectDecorator::done, m_librarianController,
                [check, device, target](const ThreadWeaver::JobPointer&) {
                    const std::set<long long> modified = check->modifiedTrackIds;
                    if (const auto observer = target.lock())
                        observer->setModifiedTracksOfDevice(device, modified);
                },
                Qt::QueuedConnection);
            sequence->addJob(ThreadWeaver::JobPointer(decorated));
        }
        jobs->enqueueJob(sequence, text, QStringLiteral("Default"), false, false);
    }
}

void DevicesController::stateChanged(Property* changed)
{
    if (!changed)
        return;
    if (hopToThreadOf(this, changed, [this](Property* held) { stateChanged(held); }))
        return;
    // A change queued before the detach belongs to the successor.
    if (isDetached())
        return;
    // The handler is chosen by comparing property pointers. The size checks before the positions
    // matter because a report can arrive while the constructor is still filling the list.
    if (changed == property("SelectDevice").get()) {
        onSelectDeviceChanged();
    } else if (m_observedProperties.size() > 1 && changed == m_observedProperties[1].get()) {
        // A local drive carries this player's name as its identifier, so a change of name is
        // written to every row that is no network drive. An empty name becomes "unknown".
        const QString player = textOf(*stateMap(), QStringLiteral("/Client/Preferences/Player"));
        for (int row = 0; row < m_deviceModel->rowCount(); ++row) {
            const QModelIndex index = m_deviceModel->index(row, 0);
            if (index.data(Type).toInt() != NetworkDriveType)
                m_deviceModel->setData(index, player.isEmpty() ? QStringLiteral("unknown") : player,
                                       Identifier);
        }
    } else if (!m_observedProperties.empty() && changed == m_observedProperties.front().get()) {
        writeVersionFiles(0, m_deviceModel->rowCount() - 1);
    } else if (m_observedProperties.size() > 2 && changed == m_observedProperties[2].get()) {
        vey::refptr<TwoStateTranslator> compatibility =
            translatorCast<TwoStateTranslator>(m_observedProperties[2]);
        if (compatibility && compatibility->state()) {
            for (int row = 0; row < m_deviceModel->rowCount(); ++row)
                checkCx700Compatibility(m_deviceModel->index(row, 0).data(Path).toString());
        } else {
            stopCompatibilityChecks();
        }
    } else if (changed == property("EjectDevice").get()) {
        onEjectDeviceChanged();
    } else if (changed == property("CancelEjection").get()) {
        vey::refptr<TwoStateTranslator> cancel =
            translatorCast<TwoStateTranslator>(property("CancelEjection"));
        if (!cancel || !cancel->state())
            return;
        // Turned off before the abort is requested, so that the next press is a change again and
        // gets reported. The report of this toggleOff ends at the state test above.
        cancel->toggleOff();
        QMetaObject::invokeMethod(this, [this] {
            if (m_runningEjection)
                m_runningEjection->requestAbort();
        });
    } else if (changed == property("EjectionFailed").get()) {
        vey::refptr<TwoStateTranslator> failed =
            translatorCast<TwoStateTranslator>(property("EjectionFailed"));
        if (failed && failed->state())
            QMetaObject::invokeMethod(this, [this] { m_ejectAll = false; });
    }
}

bool DevicesController::notifyDeviceEjectionRequested(const QString& path)
{
    // Meant for other threads: it has the drive ejected and blocks until that is over. If any
    // ejection is already under way, it returns true without waiting. Otherwise the result tells
    // whether the drive is no longer registered, so an abandoned ejection gives false.
    if (!ejectingDevicePath().isEmpty())
        return true;
    // The controller's own thread would wait on itself.
    if (QThread::currentThread() == thread())
        return false;
    // Called by name, so startDeviceEjectJob has to stay known to Qt's meta-object system with
    // exactly these argument types. The blocking connection returns after the method has run.
    QMetaObject::invokeMethod(this, "startDeviceEjectJob", Qt::BlockingQueuedConnection, Q_ARG(QString, path),
                              Q_ARG(bool, true));
    // The path was set before the call above returned, so the loop cannot miss the ejection. If no
    // job could be queued, the path is still empty and the loop ends at once.
    while (!ejectingDevicePath().isEmpty())
        QThread::msleep(100);
    return m_librarianController && !m_librarianController->isDeviceRegistered(path);
}

void DevicesController::attachHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
{
    // The old hot plugger is left before the new one is taken, so this object observes at most
    // one. An empty pointer just ends the observation.
    if (m_hotPlugger)
        m_hotPlugger->removeObserver(this);
    m_hotPlugger = hotPlugger;
    if (m_hotPlugger)
        m_hotPlugger->addObserver(this);
}

QModelIndex DevicesController::indexOfDevicePath(const QString& path) const
{
    return m_deviceModel->indexOfDevicePath(path);
}

std::shared_ptr<librarian::Database> DevicesController::databaseForDevicePath(const QString& path) const
{
    if (path.isEmpty() || !m_librarian)
        return nullptr;
    // A path must have a row of its own in the device model; a file somewhere on a drive is not
    // accepted, although the library call below could take one.
    if (!m_deviceModel->indexOfDevicePath(path).isValid())
        return nullptr;
    return m_librarian->databaseForFilePath(path.toUtf8().toStdString());
}

void DevicesController::createHistoryList(const std::shared_ptr<librarian::Device>& device)
{
    JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr;
    const vey::refptr<StateMap> map = stateMap();
    if (!device || !jobs || !map)
        return;
    const QString player = textOf(*map, QStringLiteral("/Client/Preferences/Player"));
    auto* decorated = new ThreadWeaver::QObjectDecorator(
        new CreateHistorylistJob(m_librarian, device, isPlayerOrConsole(map)), true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this,
            &DevicesController::onHistoryListForDeviceCreated);
    jobs->enqueueJob(decorated,
                     QStringLiteral("Creating history list for %1")
                         .arg(player.isEmpty() ? QStringLiteral("unknown") : player),
                     QStringLiteral("Default"), false, false);
}

void DevicesController::checkCx700Compatibility(const QString& path)
{
    const vey::refptr<StateMap> map = stateMap();
    vey::refptr<TwoStateTranslator> preference =
        m_observedProperties.size() > 2 ? translatorCast<TwoStateTranslator>(m_observedProperties[2])
                                        : vey::refptr<TwoStateTranslator>();
    // Two switches must agree: the user's preference and the configuration. Callers can therefore
    // pass every drive without checking first.
    if (!preference || !preference->state() || !map || !configCX700Support(map))
        return;
    JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr;
    const std::shared_ptr<librarian::Device> device =
        m_librarian && m_librarianController ? m_librarian->databaseForRootPath(path.toStdString())
                                             : std::shared_ptr<librarian::Device>();
    if (!device || !jobs)
        return;
    const vey::refptr<veyDeviceHotPlugger> hotPlugger = m_librarianController->hotPlugger();
    QString name =
        hotPlugger ? hotPlugger->deviceNameForPath(QString::fromStdString(device->path())) : QString();
    if (name.isEmpty())
        name = QStringLiteral("(Unknown)");
    const QString text = QStringLiteral("Checking CX700 compatibility of %1").arg(name);
    // Ended checks are cleared out whenever a new one is about to be added, which keeps the list
    // from growing with each drive plugged in.
    m_compatibilityChecks.erase(std::remove_if(m_compatibilityChecks.begin(), m_compatibilityChecks.end(),
                                               [](const QSharedPointer<JobEndBeacon>& beacon) {
                                                   return !beacon || !beacon->isPending();
                                               }),
                                m_compatibilityChecks.end());
    if (QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(new CxCompatibilityJob(m_librarian, device),
                                                               text, QStringLiteral("Default"), true, false))
        m_compatibilityChecks.append(beacon);
}

void DevicesController::stopCompatibilityChecks()
{
    // The member is emptied first and the loop runs on the local copy, so the list can be changed
    // during an abort without upsetting the iteration.
    const QList<QSharedPointer<JobEndBeacon>> checks = std::exchange(m_compatibilityChecks, {});
    for (const QSharedPointer<JobEndBeacon>& beacon : checks) {
        if (beacon && beacon->isPending())
            beacon->abortRegisteredJob();
    }
}

bool DevicesController::isFileSystemTypeEmbbededCompatible(int fileSystemType) const
{
    const vey::refptr<veyDeviceHotPlugger> hotPlugger =
        m_librarianController ? m_librarianController->hotPlugger() : vey::refptr<veyDeviceHotPlugger>();
    if (!hotPlugger)
        return true;
    // The mask has one bit per supported file system: with mask 5 (binary 101), type 4 is accepted
    // and type 2 is not. A mask of 0 carries no information and accepts everything, as does a
    // missing hot plugger.
    const int mask = hotPlugger->supportedFileSystems();
    return mask == 0 || (fileSystemType & mask) != 0;
}
