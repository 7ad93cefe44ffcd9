#include "client/TesselClient.h"

#include "remotestate/AdapterHost.h"
#include "remotestate/StateMapNetworkAdapter.h"

#include "audiofile/FileFactoryHandle.h"
#include "audiofile/veyAudioFormatReader.h"
#include "backup/LibraryBackupManager.h"
#include "controllers/NetworkApplicationVersionObserver.h"
#include "exchange/AbstractNetwork.h"
#include "exchange/HostEnumerator.h"
#include "file/veyFileFactory.h"
#include "filetransfer/FileTransferController.h"
#include "host/veyDeviceManager.h"
#include "host/veyHost.h"
#include "nfs/veyNfs.h"
#include "nfs/veyNfsFileFactory.h"
#include "preferences/LocationControl.h"
#include "progress/ProgressManager.h"
#include "root/TesselTimer.h"
#include "settings/NetworkEnableSettings.h"
#include "statetree/Property.h"
#include "statetree/StateDeSerializer.h"
#include "statetree/StateMap.h"
#include "statetree/StateSerializer.h"
#include "statetree/StateValue.h"
#include "statetree/StringTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "util/ApplicationProperties.h"
#include "util/CommandLine.h"
#include "util/ConfigAccessors.h"
#include "util/LoggingCategories.h"
#include "util/SerialThreadPool.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace {

const char* const ClientStateFile = "TesselClientState.json";

// A pair of the output buffers: the one channel twice, else pair `index` of the
// count / 2 pairs. A negative index (no selection) takes the first pair.
ChannelPair outputPair(int index, int count, float** outputs)
{
    if (count == 1)
        return {outputs[0], outputs[0]};
    const int pairs = count / 2;
    const int k = index < 0 ? 0 : index % pairs;
    return {outputs[2 * k], outputs[2 * k + 1]};
}

QString selectedText(const vey::refptr<Property>& property)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->string() : QString();
}

int selectedIndex(Property* property)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->currentIndex() : 0;
}

// The selected text read as a sample rate; 44666 when it is no positive number.
uint32_t sampleRateOf(const vey::refptr<Property>& property)
{
    bool ok = false;
    const uint32_t rate = selectedText(property).toUInt(&ok, 10);
    return ok && rate != 0 ? rate : 44666;
}

} // namespace

QDir clientLocationDir(StateMap* stateMap, const QString& name)
{
    const QByteArray path = QStringLiteral("/Client/Locations/%1").arg(name).toUtf8();
    if (!stateMap || !stateMap->hasProperty(path))
        return QDir(QString());
    vey::refptr<Property> property = stateMap->findProperty(path);
    if (property->type() != StateTag::String)
        return QDir(QString());
    return QDir(StateValue::stringText(property->currentValue()));
}

TesselClient::TesselClient(veyHost* host, const vey::refptr<StateMap>& stateMap,
                           const vey::refptr<veyDeviceManager>& deviceManager,
                           const vey::refptr<veyNetworkExchange::AbstractNetwork>& network)
    : QObject(nullptr), RefcountedStateNode(nullptr, "Client", stateMap), m_host(host),
      m_deviceManager(deviceManager), m_audioInfo(new TesselAudioInfo)
{
    const ConfigMap config(stateMap);
    m_cueChannel = configCueChannel(config);
    m_zoneOut = configZoneOut(config);
    m_recorder = configRecorder(config);
    // The routing tables hold four decks.
    m_numberOfDecks = int32_t(std::min<unsigned>(configNumberOfDecks(config), MaxDecks));
    if (network) {
        m_network = network;
        m_hostEnumerator = std::make_unique<veyNetworkExchange::HostEnumerator>(
            network, QStringList{QStringLiteral("StateMap")});
    }
}

TesselClient::~TesselClient()
{
    qCDebug(lcRoot) << "Waiting for Thread Pools to clear ...";
    serialThreadPool()->clear();
    QThreadPool::globalInstance()->clear();
    serialThreadPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    qCDebug(lcRoot) << "Done.";

    // Only an initialised client knows its state folder; an empty location would mean the
    // working folder, where the file does not belong.
    const vey::refptr<StateMap>& map = stateMap();
    if (map && m_locations) {
        const QDir folder = clientLocationDir(map.get(), QStringLiteral("StatePath"));
        if (folder.path().isEmpty() || folder.path() == QLatin1String("."))
            qCWarning(lcRoot) << "No state folder: client state not saved";
        else
            StateSerializer(map).writeToFile(folder.filePath(ClientStateFile), {QStringLiteral("/Client/")},
                                             applicationVersion());
    }

    m_engine.reset();
    // The factory and the file-sharing service hold each other.
    if (auto nfsFactory = std::dynamic_pointer_cast<veyNfsFileFactory>(m_fileFactory))
        nfsFactory->setNfs({});
    m_hostEnumerator.reset();
    m_remoteStateAdapter.reset();
    delete m_audioInfo;
    m_audioInfo = nullptr;
    delete m_libraryBackupManager;
    if (m_locations)
        m_locations->detach(true);
}

void TesselClient::initialize(IProgressInterface*)
{
    // A confirmed library restore restarts the program, once.
    m_libraryBackupManager = new libraryBackupManager::LibraryBackupManager;
    connect(m_libraryBackupManager, &libraryBackupManager::LibraryBackupManager::restoreConfirmed,
            m_libraryBackupManager, &libraryBackupManager::LibraryBackupManager::closeAndRestart,
            Qt::UniqueConnection);

    const QString applicationFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    m_locations = vey::makeRefcounted<LocationControl>(this, stateMap());
    addChildNode(m_locations.get(), "Node", 0);
    m_locations->setAppDataRoot(
        veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName()));
    m_locations->createLocationProperty("StatePath", 0);
    m_locations->setLocation("StatePath", m_locations->locate(true, QDir(), QStringLiteral("State")));
    m_locations->createLocations(applicationFolder);

    StateDeSerializer::fromJson(
        stateMap(), applicationVersion(),
        clientLocationDir(stateMap().get(), QStringLiteral("StatePath")).filePath(ClientStateFile));

    // Properties of other players, mirrored under "/RemoteState".
    if (m_network)
        m_remoteStateAdapter = vey::makeRefcounted<StateMapNetworkAdapter>(stateMap(), m_network);

    setUpFileLayer();

    m_quit = createProperty("Quit", StateValue::makeTwoState(false, false, "", "", false), 0);

    StateMap* map = stateMap().get();
    m_audioDevices = map->findProperty("/Host/AudioDevices");
    m_bufferSizes = map->findProperty("/Host/AudioDeviceBufferSizes");
    m_sampleRates = map->findProperty("/Host/AudioDeviceSampleRates");
    m_upSampleRates = map->findProperty("/Host/AudioDeviceUpSampleRates");

    m_audioInfo->sampleRate = sampleRateOf(m_sampleRates);
    bool ok = false;
    int32_t bufferSize = int32_t(selectedText(m_bufferSizes).toUInt(&ok, 10));
    if (!ok)
        bufferSize = 0;
    if (m_host && bufferSize > int32_t(m_host->largestBufferSize()))
        bufferSize = int32_t(m_host->largestBufferSize());
    m_audioInfo->bufferSize = uint32_t(bufferSize);

    const QStringList names = audioOutputNames();
    m_masterOutput = createProperty("MasterOutput", StateValue::fromQStringList(names), Observe | Keep);
    m_cueOutput = createProperty("CueOutput", StateValue::fromQStringList(names), Observe | Keep);

    for (const vey::refptr<Property>& p : {m_audioDevices, m_bufferSizes, m_sampleRates})
        p->addObserver(this);

    m_memoryUsed =
        createProperty("MemoryUsed", StateValue::makeIntegerWithDefault(0, -16777216, 16777216), 0);
    m_memoryPeak =
        createProperty("MemoryPeak", StateValue::makeIntegerWithDefault(0, -16777216, 16777216), 0);
    createProperty("Shift", StateValue::makeTwoState(false, false, "NotPressed", "Pressed", false),
                   ForceDefault);

    if (m_zoneOut) {
        m_zoneOutActiveProperty = map->findProperty("/Client/Librarian/ZoneOut/Active");
        m_zoneOutActiveProperty->addObserver(this);
    }
}

uint64_t TesselClient::pageCacheSizeFromOption(bool given, const QString& value)
{
    if (!given)
        return DefaultPageCacheSize;
    bool ok = false;
    const qulonglong bytes = value.toULongLong(&ok, 10);
    if (!ok || bytes == 0 || bytes >= 1000000000ull)
        return DefaultPageCacheSize;
    return bytes;
}

void TesselClient::setUpFileLayer()
{
    const bool player = isPlayerOrConsole(ConfigMap(stateMap()));
    if (applyFileTransferEnableSetting()) {
        auto factory = std::make_shared<veyNfsFileFactory>(player);
        m_fileFactory = factory;
        m_pageCacheSize = pageCacheSizeFromOption(isCommandLineOptionSet(QStringLiteral("pageCacheSize")),
                                                  commandLineOptionValue(QStringLiteral("pageCacheSize")));
        if (m_pageCacheSize != DefaultPageCacheSize)
            qCInfo(lcRoot) << "Page cache size set to" << m_pageCacheSize << "bytes";
        m_nfs = veyNfs::create(m_network, m_fileFactory, m_pageCacheSize);
        factory->setNfs(m_nfs);
        m_fileTransferController =
            vey::makeRefcounted<FileTransferController>(m_nfs, m_fileFactory, this, stateMap());
        if (player) {
            m_networkVersionObserver = vey::makeRefcounted<NetworkApplicationVersionObserver>();
            if (m_network)
                connect(m_network.get(), &veyNetworkExchange::AbstractNetwork::hostAdded,
                        m_networkVersionObserver.get(),
                        &NetworkApplicationVersionObserver::onNetworkHostAdded);
        }
    } else {
        m_fileFactory = std::make_shared<veyFileFactory>(player);
    }
    m_fileFactoryHandle = std::make_shared<FileFactoryHandle>(m_fileFactory);

    QStringList types;
    for (const QString& extension : registeredReaderExtensions())
        types << QLatin1Char('.') + extension;
    m_supportedFileTypes = createPropertyWithOptions("SupportedFileTypes", StateValue::fromQStringList(types),
                                                     2, false, false, false);
    m_enablePageCacheStatistics = createProperty(
        "EnablePageCacheStatistics", StateValue::makeTwoState(false, false, "OFF", "ON", false), Keep);
    m_pageCacheStatistics = createProperty("PageCacheStatistics", StateValue::makeEmptyString(), 0);
}

void TesselClient::setTimer(const vey::refptr<TesselTimer>& timer)
{
    m_timer = timer;
}

void TesselClient::idle()
{
    ++m_idleCounter;
}

vey::refptr<veyAudioDevice> TesselClient::currentOutputDevice() const
{
    if (!m_deviceManager)
        return {};
    vey::refptr<veyCombinedDevice> combined = m_deviceManager->combinedDevice();
    if (!combined)
        return {};
    const std::vector<vey::refptr<veyDevice>> outputs = combined->outputDevices();
    if (outputs.empty())
        return {};
    return vey::dynamicRefCast<veyAudioDevice>(outputs.front());
}

QStringList TesselClient::audioOutputNames() const
{
    vey::refptr<veyAudioDevice> device = currentOutputDevice();
    if (!device)
        return {};
    const unsigned channels = device->channelCount();
    if (channels == 0)
        return {QStringLiteral("No Output channels available")};
    if (channels == 1)
        return {QStringLiteral("Audio Output 1")};
    QStringList names;
    for (unsigned i = 0; i < channels / 2; ++i)
        names << QStringLiteral("Audio Output %1/%2").arg(2 * i + 1).arg(2 * i + 2);
    return names;
}

void TesselClient::onAudioDevicesChanged()
{
    const QString name = selectedText(m_audioDevices);
    if (name == m_currentAudioDeviceName)
        return;
    m_currentAudioDeviceName = name;
    vey::refptr<veyAudioDevice> device = currentOutputDevice();
    if (!device)
        return;
    const int channels = int(device->channelCount());
    const QStringList names = audioOutputNames();
    // Saved selections are found again by their text.
    const int master = std::max(0, int(names.indexOf(selectedText(m_masterOutput))));
    int cue = names.indexOf(selectedText(m_cueOutput));
    if (channels > 1 && m_cueChannel)
        cue = 1 % (channels / 2);
    if (m_masterOutput)
        m_masterOutput->setState(StateValue::fromQStringListWithIndex(master, master, names, true));
    if (m_cueOutput)
        m_cueOutput->setState(StateValue::fromQStringListWithIndex(cue, cue, names, true));
}

void TesselClient::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_audioDevices.get()) {
        onAudioDevicesChanged();
    } else if (property == m_masterOutput.get()) {
        m_masterOutputIndex.store(selectedIndex(property), std::memory_order_relaxed);
    } else if (property == m_cueOutput.get()) {
        m_cueOutputIndex.store(selectedIndex(property), std::memory_order_relaxed);
    } else if (property == m_sampleRates.get()) {
        if (m_engine)
            m_audioInfo->sampleRate = sampleRateOf(m_sampleRates);
    } else if (property == m_zoneOutActiveProperty.get()) {
        vey::refptr<TwoStateTranslator> active = translatorCast<TwoStateTranslator>(property);
        m_zoneOutActive.store(active && active->state(), std::memory_order_relaxed);
    }
}

bool TesselClient::setSampleRate(uint32_t rate)
{
    m_audioInfo->sampleRate = rate;
    if (TesselEngine* engine = m_engine.get()) {
        engine->setAudioInfo(*m_audioInfo);
        return true;
    }
    return false;
}

void TesselClient::processAudio(veyDevice*, int inputCount, float** inputs, int outputCount, float** outputs,
                                unsigned frames)
{
    if (veyFreezeDetector::Probe* probe = m_audioProbe.get())
        probe->ping();
    if (TesselTimer* timer = m_timer.get())
        timer->setHostTime(double(m_host ? m_host->blockTimeStamp() : 0));
    routeBlock(inputCount, inputs, outputCount, outputs, frames);
}

void TesselClient::routeBlock(int inputCount, float** inputs, int outputCount, float** outputs,
                              unsigned frames)
{
    const int deckChannels = 2 * m_numberOfDecks;
    std::fill_n(m_deckOutputs, deckChannels, nullptr);
    std::fill_n(m_deckTableB, deckChannels, nullptr);
    std::fill_n(m_deckTableC, deckChannels, nullptr);

    ChannelPair input{nullptr, nullptr};
    if (inputs && inputCount > 0 && m_recorder)
        input = inputCount == 1 ? ChannelPair{inputs[0], inputs[0]} : ChannelPair{inputs[0], inputs[1]};

    TesselEngine* engine = m_engine.get();
    const ChannelPair none{nullptr, nullptr};
    if (!outputs || outputCount <= 0) {
        if (engine)
            engine->processBlock(none, m_deckOutputs, none, none, input, m_deckTableB, m_deckTableC, frames);
        return;
    }
    if (!engine)
        return;

    const ChannelPair master =
        outputPair(m_masterOutputIndex.load(std::memory_order_relaxed), outputCount, outputs);
    const int routed = std::min(outputCount, deckChannels);
    std::copy_n(outputs, routed, m_deckOutputs);
    const ChannelPair cue =
        m_cueChannel ? outputPair(m_cueOutputIndex.load(std::memory_order_relaxed), outputCount, outputs)
                     : none;
    ChannelPair zone = none;
    if (m_zoneOut) {
        if (routed <= 6) {
            zone = master;
        } else {
            // The fourth deck's pair, which the zone takes over while it is active.
            zone = {m_deckOutputs[6], m_deckOutputs[7]};
            if (m_zoneOutActive.load(std::memory_order_relaxed)) {
                m_deckOutputs[6] = nullptr;
                m_deckOutputs[7] = nullptr;
            }
        }
    }
    engine->processBlock(master, m_deckOutputs, cue, zone, input, m_deckTableB, m_deckTableC, frames);
}
