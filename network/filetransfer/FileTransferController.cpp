/*
 * Connects the drive model, the state tree and the network file service. Row and reset signals of
 * the model become mount and unmount calls, a one-second timer copies the service's transfer state
 * into two properties, and stateChanged passes on a new player name or lists the debug folder. The
 * service may be null: the properties and the timer are still made, and calls to it are skipped.
 * Withdrawals hang on the "about to" signals, because the path to unmount is read from rows that
 * must still exist.
 */
#include "network/filetransfer/FileTransferController.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsQtAdapter.h"
#include "translators/TwoStateTranslator.h"
#include "translators/UrlTranslator.h"

#include <QAbstractItemModel>
#include <QDirIterator>
#include <QHostInfo>

namespace {

// The drive roles of the device model.
enum DriveRole : int
{
    // The numbers must equal the roles the drive model answers to. Qt leaves roles from
    // Qt::UserRole (256) upwards to applications, so ShortName is 256 + 1.
    ShortName = 257,
    Path = 258,
    IsMigrated = 267,
    FileSizeLimit = 269,
};

// Written only on change, so that an unchanged state notifies no one.
void setTwoState(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> state = translatorCast<TwoStateTranslator>(property))
        if (state->state() != on)
            state->toggle(on);
}

} // namespace

FileTransferController::FileTransferController(const vey::refptr<veyNfs>& service,
                                               std::shared_ptr<veyFileFactory> fileFactory,
                                               StateNode* parentNode)
    : QObject(nullptr), RefcountedStateNode(parentNode, "FileTransfer",
                                            parentNode ? parentNode->stateMap() : vey::refptr<StateMap>()),
      m_service(service), m_fileFactory(std::move(fileFactory))
{
    // Takes the member, since the parameter was already moved from in the initializer list.
    if (m_service)
        m_qtAdapter = std::make_unique<veyNfsQtAdapter>(m_service, m_fileFactory);
    m_debugPrintFolder =
        createProperty("DebugPrintFolder", StateValue::makeUrlState(QUrl(), true, false), Observe);
    // The machine's name is announced first. A later change of the player name replaces it, except
    // by an empty name, which setHostName ignores.
    if (m_service)
        m_service->setHostName(QHostInfo::localHostName());
    m_transmitting =
        createProperty("Transmitting", StateValue::makeTwoState(false, false, "InActive", "Active", false));
    m_receiving =
        createProperty("Receiving", StateValue::makeTwoState(false, false, "InActive", "Active", false));
    // Without a state map m_polling keeps its default of false and no player name is followed.
    if (const vey::refptr<StateMap>& map = stateMap()) {
        m_playerName = map->findProperty(QByteArray("/Client/Preferences/Player"));
        if (m_playerName)
            m_playerName->addObserver(this);
        const ConfigMap config(map);
        // Players and consoles show no transfer state: nothing is polled there.
        m_polling = !configPlayer(config) && !configConsole(config);
    }
    // The timer below runs in either case; this connection alone decides whether a tick does
    // anything.
    if (m_polling)
        connect(&m_timer, &QTimer::timeout, this, &FileTransferController::updateNetworkState);
    m_timer.setInterval(1000);
    m_timer.setSingleShot(false);
    m_timer.start();
}

FileTransferController::~FileTransferController()
{
    m_timer.stop();
    if (m_playerName)
        m_playerName->removeObserver(this);
    if (m_debugPrintFolder)
        m_debugPrintFolder->removeObserver(this);
    // The model can outlive this object, as it is held only weakly. If the lock gives null, the
    // model's connections have gone with it.
    if (const std::shared_ptr<QAbstractItemModel> model = m_driveModel.lock())
        disconnect(model.get(), nullptr, this, nullptr);
}

// The order matters: onDrivesAboutToReset reads m_driveModel and so must run while the old model
// is stored, onDrivesReset only once the new one is. Null withdraws the old drives and follows
// nothing. Setting the same model again withdraws and offers its drives anew but does not double
// the connections, since the old ones are cut first.
void FileTransferController::setDriveModel(const std::shared_ptr<QAbstractItemModel>& model)
{
    if (const std::shared_ptr<QAbstractItemModel> old = m_driveModel.lock())
        disconnect(old.get(), nullptr, this, nullptr);
    onDrivesAboutToReset();
    m_driveModel = model;
    onDrivesReset();
    if (!model)
        return;
    connect(model.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            &FileTransferController::onDrivesAboutToReset);
    connect(model.get(), &QAbstractItemModel::modelReset, this, &FileTransferController::onDrivesReset);
    connect(model.get(), &QAbstractItemModel::rowsInserted, this, &FileTransferController::onDrivesAdded);
    connect(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &FileTransferController::onDrivesAboutToBeRemoved);
}

// Mounts one row's drive under its short name. An unmigrated drive is logged and left out, and a
// row without a size limit passes 0, the value of an empty QVariant.
void FileTransferController::offerDrive(const QAbstractItemModel& model, const QModelIndex& index)
{
    const QString path = model.data(index, Path).toString();
    if (!model.data(index, IsMigrated).toBool()) {
        qCWarning(lcControllerFiletransfer) << "Attempt to register unmigrated device:" << path;
        return;
    }
    const QString name = model.data(index, ShortName).toString();
    const qint64 fileSizeLimit = model.data(index, FileSizeLimit).toLongLong();
    if (m_service)
        m_service->mountDirectory(QUrl::fromLocalFile(path), name, fileSizeLimit);
    qCDebug(lcControllerFiletransfer) << "Registering:" << path << "as" << name;
}

// The path alone names the mount, turned into a URL the same way as in offerDrive so that both
// match. The migrated flag is not asked, so a drive whose flag has changed since it was offered is
// still withdrawn.
void FileTransferController::withdrawDrive(const QAbstractItemModel& model, const QModelIndex& index)
{
    const QString path = model.data(index, Path).toString();
    qCDebug(lcControllerFiletransfer) << "Unregistering:" << path;
    if (m_service)
        m_service->unmountDirectory(QUrl::fromLocalFile(path));
}

void FileTransferController::onDrivesAboutToReset()
{
    const std::shared_ptr<QAbstractItemModel> model = m_driveModel.lock();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row)
        withdrawDrive(*model, model->index(row, 0));
}

void FileTransferController::onDrivesReset()
{
    const std::shared_ptr<QAbstractItemModel> model = m_driveModel.lock();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row)
        offerDrive(*model, model->index(row, 0));
}

void FileTransferController::onDrivesAdded(QModelIndex parent, int first, int last)
{
    const std::shared_ptr<QAbstractItemModel> model = m_driveModel.lock();
    if (!model)
        return;
    // Both ends are included: first 2 and last 4 offer the rows 2, 3 and 4.
    for (int row = first; row <= last; ++row)
        offerDrive(*model, model->index(row, 0, parent));
}

void FileTransferController::onDrivesAboutToBeRemoved(QModelIndex parent, int first, int last)
{
    const std::shared_ptr<QAbstractItemModel> model = m_driveModel.lock();
    if (!model)
        return;
    for (int row = first; row <= last; ++row)
        withdrawDrive(*model, model->index(row, 0, parent));
}

// Without a service both states read as false, so the two properties fall back to inactive.
void FileTransferController::updateNetworkState()
{
    const bool transmitting = m_service && m_service->isTransmitting();
    const bool receiving = m_service && m_service->isReceiving();
    setTwoState(m_transmitting, transmitting);
    setTwoState(m_receiving, receiving);
}

void FileTransferController::directoryChanged()
{
    if (!m_debugDirectory)
        return;
    qCDebug(lcControllerFiletransfer) << "Directory content for:" << m_debugDirectory->url();
    for (const QString& entry : m_debugDirectory->entryList(QDir::AllEntries | QDir::NoDotAndDotDot, nullptr))
        qCDebug(lcControllerFiletransfer) << "*" << entry;
}

// Properties are told apart by identity, not by name. Notifications from properties other than
// these two are ignored.
void FileTransferController::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_debugPrintFolder.get()) {
        printFolder(UrlTranslator::urlOf(property->currentValue()));
    } else if (property == m_playerName.get()) {
        // The translator's text comes first; the raw value's text stands in when the property has
        // no translator.
        const vey::refptr<Translator> translator = property->translator();
        const QString name =
            translator ? translator->string() : StateValue::stringText(property->currentValue());
        if (m_service)
            m_service->setHostName(name);
    }
}

void FileTransferController::printFolder(const QUrl& url)
{
    if (url.isEmpty())
        return;
    QString path = url.toString();
    if (path.startsWith(QLatin1String("net://")))
        path.replace(0, 6, QStringLiteral("/net:/"));
    qCDebug(lcControllerFiletransfer) << "PATH:" << path;
    // The walk is recursive and synchronous: the call returns after the last entry has been
    // logged.
    QDirIterator entries(path, QDir::Dirs | QDir::Files | QDir::Drives, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        qCDebug(lcControllerFiletransfer) << "entry: " << entries.filePath();
    }
}
