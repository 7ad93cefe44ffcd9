#include "shell/TesselApp.h"

#include "client/TesselClient.h"
#include "discovery/Discoverer.h"
#include "exchange/HostModel.h"
#include "exchange/Network.h"
#include "exchange/ServiceFilteredHostModel.h"
#include "exchange/ServiceServer.h"
#include "host/veyHost.h"
#include "mixer/MixerSimulator.h"
#include "progress/ProgressManager.h"
#include "settings/NetworkEnableSettings.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/TranslatorFactory.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"
#include "util/ApplicationProperties.h"
#include "util/CommandLine.h"
#include "util/LoggingCategories.h"
#include "util/Utils.h"
#include "vfs/veyVfs.h"
#include "vfs/veyVfsFileEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <system_error>

namespace {

// Whether the preference asks to end the program on a freeze; off until it exists.
bool crashOnFreeze(const vey::WeakRef<TesselStateMap>& weak)
{
    const vey::refptr<TesselStateMap> map = weak.lock();
    const QByteArray path("/Client/Preferences/CrashOnFreeze");
    if (!map || !map->hasProperty(path))
        return false;
    vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
    return flag && flag->state();
}

// The highest count of directory sockets seen; touched on the main thread only.
int g_highestDirectorySockets = 0;

// The application folder with exactly one separator at the end.
QString applicationFolder()
{
    return QDir::cleanPath(
               QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'))) +
           QLatin1Char('/');
}

} // namespace

TesselApp::TesselApp() : QObject(nullptr) {}

QList<veyNetworkExchange::ServiceEntry> TesselApp::localServices()
{
    QList<veyNetworkExchange::ServiceEntry> services;
    if (applySyncingOverNetworkSetting()) {
        qCInfo(lcRoot) << "Syncing Over Network enabled!";
        services.append({QStringLiteral("Syncing"), true});
    }
    services.append({QStringLiteral("TimeSynchronization"), true});
    services.append({QStringLiteral("BeatInfo"), true});
    if (applyFileTransferEnableSetting()) {
        qCInfo(lcRoot) << "Network File Transfer enabled!";
        services.append({QStringLiteral("FileTransfer"), true});
    }
    return services;
}

QStringList TesselApp::contentFolders(const std::map<std::string, std::string>& folders)
{
    const auto content = folders.find("TesselContent");
    const QString appDir = applicationFolder();
    const QString defaultLocation = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                    QLatin1Char('/') + userFileFolder() + QStringLiteral("/User Content");
    QString location = QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName())
                           .value(QStringLiteral("Content Location"), defaultLocation)
                           .toString();
    if (QDir::isRelativePath(location))
        location = appDir + QLatin1Char('/') + location;
    return {content == folders.end() ? QString() : QString::fromStdString(content->second),
            appDir + QStringLiteral("/Content"), appDir + QStringLiteral("/../Content"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/Content"), location};
}

void TesselApp::createNetwork()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QUuid stored = QSettings(organization, application)
                             .value(QStringLiteral("NetworkUuid"), QUuid::createUuid())
                             .toUuid();
    m_discoverer =
        vey::makeRefcounted<veyDiscoverer::Discoverer>(stored.isNull() ? QUuid::createUuid() : stored);
    if (isCommandLineOptionSet(QStringLiteral("discoPort")))
        m_discoverer->setPort(commandLineOptionValue(QStringLiteral("discoPort")).toUShort());
    m_network = veyNetworkExchange::makeNetwork(m_discoverer, localServices());
}

void TesselApp::startNetwork()
{
    m_numberOfDirectorySockets =
        m_stateMap->createProperty(QByteArray("/Network/NumberOfDirectorySockets"),
                                   StateValue::makeIntegerWithDefault(0, -16777216, 16777216), false);
    connect(m_network.get(), &veyNetworkExchange::AbstractNetwork::numberOfDirectorySocketsChanged, this,
            &TesselApp::onNumberOfDirectorySocketsChanged);
    m_network->start();
    const QString uuid = m_discoverer->uuid().toString();
    m_networkId =
        m_stateMap->createProperty(QByteArray("/Network/NetworkId"), StateValue::makeString(uuid), false);
    qInfo() << "Local UUID:" << uuid;
}

void TesselApp::initFileSystem(const std::map<std::string, std::string>& folders)
{
    m_vfs = vey::makeRefcounted<veyVfs>();
    m_vfsHandler = std::make_unique<veyVfsFileEngineHandler>(m_vfs);
    for (const QString& folder : contentFolders(folders))
        m_vfs->watchPath(folder.toUtf8().constData());
}

void TesselApp::onNumberOfDirectorySocketsChanged(int numberOfDirectorySockets)
{
    if (numberOfDirectorySockets > g_highestDirectorySockets) {
        g_highestDirectorySockets = numberOfDirectorySockets;
        qCInfo(lcNetwork) << "Number of directory sockets changed:" << g_highestDirectorySockets;
    }
    if (vey::refptr<IntegerTranslator> count = translatorCast<IntegerTranslator>(m_numberOfDirectorySockets))
        count->setUnnormalized(numberOfDirectorySockets);
}

TesselApp::~TesselApp()
{
    m_idleTimer.stop();
    if (m_host)
        m_host->setClient(nullptr);
    m_host.reset();
    // No new "vfs:" file can be opened once the handler is gone.
    m_vfsHandler.reset();
    m_vfs.reset();
    if (m_discoverer) {
        m_discoverer->stop();
        m_discoverer.reset();
    }
    // The client drains the thread pools and writes its state file.
    m_client.reset();
    m_stateMap.reset();
    m_mixerSimulator.reset();
    // Holders on the exchange's own threads may keep it a little longer.
    const vey::WeakRef<veyNetworkExchange::Network> network(m_network);
    m_network.reset();
    for (int round = 0; round < 10 && network.lock(); ++round) {
        qCDebug(lcNetwork) << "Waiting for end of network operations ...";
        QThread::msleep(500);
    }
}

bool TesselApp::startUp()
{
    registerMappingTranslators();
    m_stateMap = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    if (applyNetworkEnableSetting())
        createNetwork();
    veyNetworkExchange::registerNetworkExchangeTypes();
    veyNetworkExchange::registerHostModelQmlType();

    // The progress sink lives only while the start-up runs.
    ProgressManager* progress = new ProgressManager;
    m_progress = progress;
    struct ProgressCleanup
    {
        TesselApp* app;
        ~ProgressCleanup()
        {
            delete app->m_progress;
            app->m_progress = nullptr;
        }
    } cleanup{this};
    if (m_network)
        startNetwork();

    veyHost::FolderMap folders;
    const QString userData = veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName());
    folders["UserDataDir"] = userData.toStdString();
    folders["StateDirectory"] = veyUtils::ensureSubfolder(userData, QStringLiteral("State")).toStdString();
    progress->setProgressAndMessage(0.1f, tr("Initializing File System", "Splash screen progress message"));
    initFileSystem(folders);
    progress->setProgressAndMessage(0.2f, tr("Creating Host", "Splash screen progress message"));
    m_host = vey::makeRefcounted<veyHost>(folders, m_stateMap);
    m_host->initialize(applicationVersion());

    progress->setProgressAndMessage(0.4f, tr("Creating Client", "Splash screen progress message"));
    vey::refptr<TesselClient> client =
        vey::makeRefcounted<TesselClient>(m_host.get(), m_stateMap, m_host->deviceManager(), m_network);
    progress->setProgressAndMessage(0.5f, tr("Initializing Client", "Splash screen progress message"));
    QString error;
    try {
        client->initialize(progress);
    } catch (const std::error_code& code) {
        error = QStringLiteral("Halcyon Zenith failed to start:\n") + QString::fromStdString(code.message());
    }
    if (!error.isEmpty()) {
        qCCritical(lcRoot).noquote() << error << "\n";
        return false;
    }
    m_stateMap->endRestore();
    progress->setProgressAndMessage(1.0f, tr("Complete", "Splash screen progress message"));

    m_client = client;
    m_host->setClient(m_client.get());

    m_idleTimer.setInterval(40);
    connect(&m_idleTimer, &QTimer::timeout, this, &TesselApp::idle);
    m_idleTimer.start();

    if (isCommandLineOptionSet(QStringLiteral("simulateMixer"))) {
        m_mixerSimulator = vey::makeRefcounted<MixerSimulator>(m_stateMap);
        // A value that is no number reads as 0 and ends the program below.
        const int channels = commandLineOptionValue(QStringLiteral("simulateMixer")).toInt();
        qInfo() << "Mixer Simulator started with" << channels << "channels";
        if (channels < 1 || channels > 4) {
            // A mistyped option is no crash: a plain failure status, no abort and no core file.
            qCritical("Wrong number of simulated mixer channels specified ( must be between 1 and 4 )");
            return false;
        }
        m_mixerSimulator->createChannels(channels);
    }

    veyFreezeDetector::Controller* detector = veyFreezeDetector::Controller::instance();
    const vey::WeakRef<TesselStateMap> map(m_stateMap);
    detector->freezeHandler = [map](const std::list<veyFreezeDetector::ProbePtr>& frozen) {
        qCritical() << frozen.size() << "probes have frozen:";
        for (const veyFreezeDetector::ProbePtr& probe : frozen)
            qCritical() << "*" << probe->objectName();
        if (crashOnFreeze(map))
            qFatal("Terminating application due to freeze");
    };
    detector->checkerThread()->start(QThread::InheritPriority);
    if (detector->checker())
        QMetaObject::invokeMethod(detector->checker(), "start", Qt::QueuedConnection);
    return true;
}

void TesselApp::idle()
{
    if (mainProbe)
        mainProbe->ping();
    if (m_stateMap)
        m_stateMap->processPendingNotifications();
    if (m_host)
        m_host->idleStep();
    if (m_client)
        m_client->idle();
}
