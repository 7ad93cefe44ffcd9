#include "app/shell/TesselApp.h"

#include "app/client/TesselClient.h"
#include "app/shell/DebugController.h"

#include "gui/application/TesselGUI.h"
#include "gui/application/WifiController.h"
#include "Librarian/backup/LibraryBackupManager.h"
#include "Librarian/base/Errors.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "network/discovery/Discoverer.h"
#include "network/exchange/HostModel.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceFilteredHostModel.h"
#include "network/exchange/ServiceServer.h"
#include "engine/host/veyCombinedDevice.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyHost.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"
#include "library/jobs/JobController.h"
#include "library/analysis/AnalysisManager.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "network/mixer/MixerSimulator.h"
#include "library/progress/ProgressManager.h"
#include "engine/sampler/DJPadDeckSaveAndRestore.h"
#include "library/settings/NetworkEnableSettings.h"
#include "gui/splash/TesselSplashScreen.h"
#include "core/statetree/KeyValueTextFile.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"
#include "network/vfs/veyVfs.h"
#include "network/vfs/veyVfsFileEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <memory>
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
    // Every player mirrors state properties for its peers (remote state, instant double) and
    // takes their library broadcasts, whatever the switches say.
    QList<veyNetworkExchange::ServiceEntry> services{{QStringLiteral("StateMap"), true},
                                                     {QStringLiteral("Broadcast"), true}};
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
    m_jobController.reset();
    if (m_client) {
        m_client->releaseAssignments();
        if (const vey::refptr<veyDeviceManager>& devices = m_client->deviceManager()) {
            if (vey::refptr<veyCombinedDevice> combined = devices->combinedDevice())
                combined->stop();
        }
        if (const vey::refptr<LibrarianController>& library = m_client->librarianController())
            emit library->stopAnalysis();
        m_client->releaseDeviceManager();
    }
    m_idleTimer.stop();
    vey::refptr<veyDeviceHotPlugger> hotPlugger;
    if (m_host) {
        if (m_host->deviceManager())
            hotPlugger = m_host->deviceManager()->hotPlugger();
        m_host->setClient(nullptr);
    }
    m_host.reset();
    if (m_gui) {
        m_gui->hide();
        // Its destructor saves the GUI state file.
        m_gui.reset();
    }
    if (m_wifiController)
        m_wifiController->detach(true);
    m_wifiController.reset();
    m_wifiNetworks.reset();
    // No new "vfs:" file can be opened once the handler is gone.
    m_vfsHandler.reset();
    m_vfs.reset();
    if (m_discoverer) {
        m_discoverer->stop();
        m_discoverer.reset();
    }
    // The client drains the thread pools and writes its state file.
    m_client.reset();
    // Writes the logging switches for the next start.
    m_debugController.reset();
    m_stateMap.reset();
    m_mixerSimulator.reset();
    // Holders on the exchange's own threads may keep it a little longer.
    vey::WeakRef<veyNetworkExchange::Network> network(m_network);
    m_network.reset();
    for (int round = 0; round < 10 && network.lock(); ++round) {
        qCDebug(lcVeyNetwork) << "Waiting for end of network operations ...";
        QThread::msleep(500);
    }
    network = vey::WeakRef<veyNetworkExchange::Network>();
    hotPlugger.reset();
}

std::map<std::string, std::string> TesselApp::folderMap(bool playerOrConsole,
                                                        const QString& configurationName)
{
    veyHost::FolderMap folders;
    const QString userData = veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName());
    folders["UserDataDir"] = userData.toStdString();
    folders["StateDirectory"] = veyUtils::ensureSubfolder(userData, QStringLiteral("State")).toStdString();
    if (playerOrConsole) {
        folders["TESSELLibrary"] =
            veyUtils::ensureSubfolder(userData, QStringLiteral("/Halcyon Library")).toStdString();
    } else {
        QString library;
        const QString music =
            QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath();
        if (!veyUtils::createWritableFolder(music, QString(), library))
            return {};
        folders["TESSELLibrary"] = library.toStdString();
    }
    // The first known-devices file that opens; the first candidate when none does.
    const QStringList candidates{QStringLiteral("vfs:/Devices/%1/KnownDevices.xml").arg(configurationName),
                                 QStringLiteral("vfs:/Devices/KnownDevices.xml")};
    folders["KnownDeviceList"] = candidates.first().toStdString();
    for (const QString& candidate : candidates) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly)) {
            folders["KnownDeviceList"] = candidate.toStdString();
            break;
        }
    }
    return folders;
}

vey::refptr<TesselClient> TesselApp::createClient()
{
    return vey::makeRefcounted<TesselClient>(m_host.get(), m_stateMap, m_host->deviceManager(), m_network,
                                             m_jobController.get());
}

void TesselApp::showStartUpError(const QString& text)
{
    // Nobody could close a box that is never drawn: without a screen the log line is all.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QMessageBox box;
    box.setText(text);
    box.exec();
}

bool TesselApp::startUp()
{
    registerMappingTranslators();
    // A set saved over an existing one asks the DJ first; without a screen to ask on, or off
    // the GUI thread, the existing set stays.
    DJPadDeckSaveAndRestore::setOverwriteQuestion([](const QString& text, const QString& informative) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread() ||
            QGuiApplication::platformName() == QLatin1String("offscreen"))
            return false;
        QMessageBox box;
        box.setText(text);
        box.setInformativeText(informative);
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        return box.exec() == QMessageBox::Save;
    });
    m_stateMap = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    if (!loadStateTextFile(QStringLiteral(":/Configuration.txt"), m_stateMap.get(), QString()))
        qFatal("Configuration file could not be loaded");
    // Logging switches under "/Debug" only for the Access-All-Areas mode; otherwise the rules
    // file alone decides.
    if (isCommandLineOptionSet(QStringLiteral("aaa")))
        m_debugController = vey::makeRefcounted<DebugController>(m_stateMap);

    if (isCommandLineOptionSet(QStringLiteral("dumpBigLog"))) {
        qCritical("Dumping big 16 MB log file");
        const QString text = QStringLiteral("tutae").repeated(1024);
        for (int round = 0; round < 16; ++round) {
            for (int line = 0; line < 1048576 / 5120; ++line)
                qCritical().noquote() << text;
        }
    }

    if (applyNetworkEnableSetting())
        createNetwork();
    m_jobController = vey::makeRefcounted<JobController>(m_stateMap);

    // The splash window, unless "/Configuration/SplashScreen" is off or "-noSplashScreen" is
    // given; then the progress goes to a silent sink.
    const bool showSplash =
        m_stateMap->propertyVariant(QStringLiteral("/Configuration/SplashScreen")).toBool() &&
        !isCommandLineOptionSet(QStringLiteral("noSplashScreen"));
    TesselSplashScreen* splash = showSplash ? new TesselSplashScreen : nullptr;
    ProgressManager* progress = splash ? splash : new ProgressManager;
    m_progress = progress;
    if (splash)
        splash->showSplash();
    struct ProgressCleanup
    {
        TesselApp* app;
        ~ProgressCleanup()
        {
            delete app->m_progress;
            app->m_progress = nullptr;
        }
    } cleanup{this};
    const auto step = [progress](float fraction, const char* message) {
        progress->setProgressAndMessage(fraction, tr(message, "Splash screen progress message"));
    };
    if (m_network)
        startNetwork();

    const ConfigMap config(m_stateMap);
    const veyHost::FolderMap folders = folderMap(isPlayerOrConsole(config), configName(config));
    if (folders.empty()) {
        if (splash) {
            // Nothing can start without the library: the splash tells the user, whose way out
            // is its quit button.
            splash->setFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
            emit splash->libraryDirectoryNotReadable();
            step(1.0f, "Can't read your Music folder");
            for (;;)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        step(1.0f, "Can't read your Music folder");
        // The splash screen's quit is the way out on the player; without it the start ends here.
        qCCritical(lcRoot) << "The music folder cannot be used for the library";
        return false;
    }
    step(0.1f, "Initializing File System");
    initFileSystem(folders);

    step(0.2f, "Creating Host");
    m_host = vey::makeRefcounted<veyHost>(folders, m_stateMap);
    step(0.3f, "Initializing Host");
    m_host->initialize(applicationVersion());

    step(0.4f, "Creating Client");
    vey::refptr<TesselClient> client = createClient();
    step(0.5f, "Initializing Client");
    QString error;
    try {
        client->initialize(progress);
    } catch (const std::error_code& code) {
        error = QStringLiteral("Halcyon Zenith failed to start:\n") + QString::fromStdString(code.message());
    } catch (const librarian::exception& exception) {
        error = QStringLiteral("Halcyon Zenith failed to start. Code: %1").arg(exception.code());
    }
    if (!error.isEmpty()) {
        if (lcRoot().isCriticalEnabled())
            qCCritical(lcRoot).noquote() << error << "\n";
        showStartUpError(error);
        return false;
    }

    step(0.6f, "Initializing Engine");
    client->createEngine(progress);

    step(0.7f, "Creating Graphical User Interface");
    // The networks of the connection manager on the system bus; without one the list stays
    // empty and the view offers no adapter.
    m_wifiNetworks = std::make_unique<TechnologyModel>();
    m_wifiController = vey::makeRefcounted<WifiController>(client.get(), m_stateMap, m_wifiNetworks.get());
    TesselGUIServices services;
    services.wifiController = m_wifiController.get();
    services.librarianController = client->librarianController();
    services.jobController = m_jobController.get();
    services.versionObserver = client->networkVersionObserver().get();
    services.trackDataFactory = client->trackDataFactory();
    services.engine = client->engine();
    services.librarian = client->librarian();
    services.libraryBackupManager = client->libraryBackupManager();
    m_gui = vey::makeRefcounted<TesselGUI>(m_stateMap, m_network, services);
    // Properties made from here on take no value from the state files read so far.
    m_stateMap->endRestore();
    m_gui->setQuitProperty(m_stateMap->findProperty("/Client/Quit"));
    // The one-screen player's skin finds its models before it loads.
    m_gui->createSolanoModel();

    step(0.8f, "Initializing Graphical User Interface");
    m_gui->loadTesselUI();
    // A restore that could not be installed failed before any screen listened: said again now,
    // the DJ learns that the library is the one before the restore.
    if (client->restoreFailedAtStart() && client->libraryBackupManager())
        emit client->libraryBackupManager()->backupProgressFailed(QStringLiteral("Library Restore"),
                                                                  QStringLiteral("Unable to complete restore process"));
    // With the first UI load the user hears of drives whose file system the player cannot read.
    if (m_host && m_host->deviceManager() && m_host->deviceManager()->hotPlugger())
        m_host->deviceManager()->hotPlugger()->privatePart()->startUnsupportedDeviceScan();
    QCoreApplication::processEvents();
    step(1.0f, "Complete");
    m_gui->show();
    m_gui->raise();
    m_gui->onToggleFullScreen(m_gui->fullScreenWanted());

    if (const vey::refptr<LibrarianController>& library = client->librarianController())
        library->startThread(QThread::LowPriority);
    // The analysers' processes start once the first screen is drawn: starting a process copies
    // the player's own mappings on the GUI thread, and the analysers' start-up takes the CPU
    // the first frame needs (a track queued for analysis before then starts them itself). A
    // screen that never draws (no display) gets them after a moment all the same.
    if (auto* factory = dynamic_cast<LibrarianTrackDataFactory*>(client->trackDataFactory().get())) {
        if (AnalysisManager* analysis = factory->analysisManager()) {
            auto firstFrame = std::make_shared<QMetaObject::Connection>();
            const auto start = [analysis, firstFrame] {
                QObject::disconnect(*firstFrame);
                analysis->startAnalyzers();
            };
            *firstFrame =
                connect(m_gui.get(), &QQuickWindow::frameSwapped, analysis, start, Qt::QueuedConnection);
            QTimer::singleShot(2000, analysis, start);
        }
    }

    client->setUpAssignments();
    // From here on the host calls the client every audio period.
    m_client = client;
    m_host->setClient(m_client.get());

    m_idleTimer.setInterval(40);
    connect(&m_idleTimer, &QTimer::timeout, this, &TesselApp::idle, Qt::UniqueConnection);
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
    if (m_gui)
        m_gui->idle();
}
