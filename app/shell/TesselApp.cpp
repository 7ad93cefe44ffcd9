#include "shell/TesselApp.h"

#include "client/TesselClient.h"
#include "host/veyHost.h"
#include "mixer/MixerSimulator.h"
#include "progress/ProgressManager.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"
#include "util/ApplicationProperties.h"
#include "util/CommandLine.h"
#include "util/LoggingCategories.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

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

} // namespace

TesselApp::TesselApp() : QObject(nullptr) {}

TesselApp::~TesselApp()
{
    m_idleTimer.stop();
    if (m_host)
        m_host->setClient(nullptr);
    m_host.reset();
    // The client drains the thread pools and writes its state file.
    m_client.reset();
    m_stateMap.reset();
    m_mixerSimulator.reset();
}

bool TesselApp::startUp()
{
    registerMappingTranslators();
    m_stateMap = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());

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

    veyHost::FolderMap folders;
    const QString userData = veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName());
    folders["UserDataDir"] = userData.toStdString();
    folders["StateDirectory"] = veyUtils::ensureSubfolder(userData, QStringLiteral("State")).toStdString();
    progress->setProgressAndMessage(0.2f, tr("Creating Host", "Splash screen progress message"));
    m_host = vey::makeRefcounted<veyHost>(folders, m_stateMap);
    m_host->initialize(applicationVersion());

    progress->setProgressAndMessage(0.4f, tr("Creating Client", "Splash screen progress message"));
    vey::refptr<TesselClient> client =
        vey::makeRefcounted<TesselClient>(m_host.get(), m_stateMap, m_host->deviceManager());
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
