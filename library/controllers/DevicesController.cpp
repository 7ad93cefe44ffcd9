#include "controllers/DevicesController.h"

#include "controllers/LibrarianController.h"
#include "jobs/ChangeCurrentDeviceJob.h"
#include "jobs/DriveRelease.h"
#include "jobs/JobController.h"
#include "jobs/SequenceWithProgress.h"
#include "library/Librarian.h"
#include "models/DeviceFilterModel.h"
#include "models/DeviceModel.h"
#include "statetree/SimpleFilter.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/StringTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <ThreadWeaver/QObjectDecorator>

#include <QQmlEngine>
#include <QThread>

#include <algorithm>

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
      m_deviceTypeFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_connectionFilter(vey::makeRefcounted<SimpleFilter>(false)),
      m_selectingFilter(vey::makeRefcounted<SimpleFilter>(false))
{
    const auto keep = [this](const vey::refptr<Property>& property) {
        m_properties.push_back(property);
        if (property)
            m_byName.insert(property->pathUtf8().mid(property->pathUtf8().lastIndexOf('/') + 1), property);
        return property;
    };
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
        for (const char* path : {"/GUI/SelectDatabaseSource", "/GUI/AutoUpdate/CheckFileForUpdates"})
            m_outsideProperties.push_back(stateMap->findProperty(path));
        for (const char* path : {"/GUI/AutoUpdate/UpdatesXML", "/Client/Preferences/Player",
                                 "/Client/Preferences/CX700Compatibility"}) {
            m_observedProperties.push_back(stateMap->findProperty(path));
            m_observedProperties.back()->addObserver(this);
        }
    }

    // QML must never delete the model the controller owns.
    QQmlEngine::setObjectOwnership(m_deviceModel.get(), QQmlEngine::CppOwnership);

    if (m_librarianController)
        attachHotPlugger(m_librarianController->hotPlugger());
    // The drives mounted now.
    m_deviceModel->syncLocalDevices();
}

DevicesController::~DevicesController()
{
    attachHotPlugger({});
    for (const vey::refptr<Property>& property : m_observedProperties)
        property->removeObserver(this);
    for (const auto& filter : {m_deviceTypeFilter, m_connectionFilter, m_selectingFilter})
        filter->detach();
}

QObject* DevicesController::deviceModelObject() const
{
    return m_deviceModel.get();
}

QObject* DevicesController::localDeviceModelObject() const
{
    return m_local.get();
}

QObject* DevicesController::ejectableDeviceModelObject() const
{
    return m_ejectable.get();
}

void DevicesController::followCount(QAbstractItemModel* model, const vey::refptr<Property>& index)
{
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
    if (!map.hasProperty(path.toUtf8()))
        return QString();
    vey::refptr<Translator> translator = translatorOf(map.findProperty(path).get());
    return translator ? translator->string() : QString();
}

} // namespace

int DevicesController::ejectionBlockersOf(const QString& drivePath) const
{
    int blockers = EjectionBlocker::NOT_BLOCKED;
    const vey::refptr<StateMap> map = stateMap();
    if (!map || drivePath.isEmpty())
        return blockers;
    DriveRelease drive;
    drive.drivePath = asNetworkUrl(drivePath);
    const int decks = m_librarianController ? m_librarianController->numberOfDecks() : 4;
    const auto loaded = [&](const QString& path) {
        return drive.isOnDrive(asNetworkUrl(textOf(*map, path)));
    };
    for (int deck = 1; deck <= decks && !blockers; ++deck) {
        if (loaded(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck)))
            blockers |= EjectionBlocker::BLOCKED_BY_LOADED;
        for (int pad = 1; pad <= 16 && !blockers; ++pad) {
            if (loaded(QStringLiteral("/Engine/Deck%1/Sampler/Pad%2/SamplePath").arg(deck).arg(pad)) ||
                (pad <= 8 &&
                 loaded(QStringLiteral("/Engine/Deck%1/BPC/Pad%2/SamplePath").arg(deck).arg(pad))))
                blockers |= EjectionBlocker::BLOCKED_BY_LOADED;
        }
    }
    if (JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr) {
        if (jobs->isDriveInUse(drivePath))
            blockers |= EjectionBlocker::BLOCKED_BY_RUNNING_JOBS;
    }
    const QByteArray recorder("/Engine/Mixer/Recorder/Active");
    if (map->hasProperty(recorder)) {
        vey::refptr<TwoStateTranslator> active =
            translatorCast<TwoStateTranslator>(map->findProperty(recorder));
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

QString DevicesController::currentDevicePath() const
{
    vey::refptr<StringTranslator> current = translatorCast<StringTranslator>(property("CurrentDevice"));
    return current ? current->string() : QString();
}

void DevicesController::setOn(const QByteArray& name, bool on)
{
    if (vey::refptr<TwoStateTranslator> translator = translatorCast<TwoStateTranslator>(property(name)))
        translator->toggle(on);
}

void DevicesController::setDeviceMigrating(const QString& path, bool migrating, bool migrated)
{
    using namespace DeviceModelRoles;
    const QModelIndex row = m_deviceModel->indexOfDevicePath(path);
    if (row.isValid() && m_deviceModel->data(row, Type).toInt() != NetworkDriveType) {
        m_deviceModel->setData(row, migrating, IsMigrating);
        m_deviceModel->setData(row, migrated, IsMigrated);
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
    if (m_migratingDrives.remove(path))
        emit migratingDrivesChanged(migratingDrives());
    updateMigratingState();
}

void DevicesController::updateMigratingState()
{
    const bool migrating = !m_migratingDrives.isEmpty();
    if (migrating == m_isMigrating)
        return;
    m_isMigrating = migrating;
    emit isMigratingChanged(migrating);
}

void DevicesController::ejectDevice(const QString& path)
{
    if (!path.isEmpty() && !m_runningEjection)
        startDeviceEjectJob(path, false);
}

void DevicesController::ejectAllDevices()
{
    m_ejectAll = true;
    forceEjectNext();
}

void DevicesController::forceEjectNext()
{
    const QStringList drives =
        m_librarianController ? m_librarianController->storageDevices() : QStringList();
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
                [this] { onCurrentDeviceJobFinished(QString()); });
        sequence->addJob(ThreadWeaver::JobPointer(change));
    }
    auto* job = new EjectDriveJob(controller, stateMap(), devicePath, fromExternalRequest, wasCurrent);
    job->setTiming(m_ejectionTiming);
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this, &DevicesController::onEjectDriveJobDone);
    sequence->addJob(ThreadWeaver::JobPointer(decorated));
    m_runningEjection = job;
    {
        std::lock_guard<std::mutex> lock(m_ejectionMutex);
        m_ejectingPath = devicePath;
    }
    jobs->enqueueJob(sequence, QStringLiteral("Eject"), QStringLiteral("Default"), true, true);
    return true;
}

void DevicesController::onEjectDeviceChanged()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onEjectDeviceChanged", Qt::QueuedConnection);
        return;
    }
    vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property("EjectDevice"));
    if (!trigger || !trigger->state())
        return;
    vey::refptr<IntegerTranslator> selection =
        translatorCast<IntegerTranslator>(property("DeviceEjectSelectionIndex"));
    const int row = selection ? selection->getUnnormalized() : -1;
    // A selection past the rows leaves the trigger on.
    if (row < 0 || row >= m_ejectable->rowCount())
        return;
    const QString path = m_ejectable->data(m_ejectable->index(row, 0), DeviceModelRoles::Path).toString();
    if (!path.isEmpty() && !m_runningEjection)
        startDeviceEjectJob(path, false);
    trigger->toggleOff();
}

void DevicesController::onEjectDriveJobDone(const ThreadWeaver::JobPointer& done)
{
    // The signal's pointer keeps the job alive for this call.
    auto* job = dynamic_cast<EjectDriveJob*>(unwrapDecoratedJob(done.data()));
    if (job && job->wasCurrentDevice() && job->isAbandoned()) {
        setOn("EjectionRollbackInProgress", true);
        switchDevice(job->devicePath());
    }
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
    JobController* jobs = m_librarianController ? m_librarianController->jobController() : nullptr;
    if (!jobs)
        return;
    auto* decorated = new ThreadWeaver::QObjectDecorator(
        new ChangeCurrentDeviceJob(currentDevicePath(), path,
                                   vey::refptr<LibrarianController>(m_librarianController)),
        true);
    connect(decorated, &ThreadWeaver::QObjectDecorator::done, this,
            [this, path] { onCurrentDeviceJobFinished(path); });
    jobs->enqueueJob(decorated, QStringLiteral("Device Switch"), QStringLiteral("Default"), false, true);
}

void DevicesController::onCurrentDeviceJobFinished(const QString& path)
{
    if (vey::refptr<StringTranslator> current = translatorCast<StringTranslator>(property("CurrentDevice")))
        current->setString(path);
    setOn("EjectionRollbackInProgress", false);
    emit currentDeviceChanged(path);
}

void DevicesController::stateChanged(Property* changed)
{
    if (!changed)
        return;
    if (changed == property("EjectDevice").get()) {
        onEjectDeviceChanged();
    } else if (changed == property("CancelEjection").get()) {
        vey::refptr<TwoStateTranslator> cancel =
            translatorCast<TwoStateTranslator>(property("CancelEjection"));
        if (!cancel || !cancel->state())
            return;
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
    if (!ejectingDevicePath().isEmpty())
        return true;
    // The controller's own thread would wait on itself.
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, "startDeviceEjectJob", Qt::BlockingQueuedConnection, Q_ARG(QString, path),
                              Q_ARG(bool, true));
    while (!ejectingDevicePath().isEmpty())
        QThread::msleep(100);
    return m_librarianController && !m_librarianController->isDeviceRegistered(path);
}

void DevicesController::attachHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
{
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
    if (!m_deviceModel->indexOfDevicePath(path).isValid())
        return nullptr;
    return m_librarian->databaseForFilePath(path.toUtf8().toStdString());
}
