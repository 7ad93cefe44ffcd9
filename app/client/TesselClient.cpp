/*
 * Owns the client's subsystems and ties them to one state map: library, file layer, engine,
 * assignments and network controllers. initialize() must run before createEngine(), which uses the
 * locations, the timer and the track data factory made there; setUpAssignments() joins MIDI sync
 * to the engine if one exists by then. While running, stateChanged() stores the chosen outputs in
 * atomics, processAudio() reads them to route the device's buffers, and idle() publishes
 * statistics at intervals. The destructor drains the thread pools, saves the client's state and
 * then takes the parts down in a fixed order.
 */
#include "app/client/TesselClient.h"
#include "library/controllers/AutoPlayTrackList.h"
#include "engine/root/AutoPlayControl.h"

#include "app/firmware/MidiDeviceControl.h"

#include "network/remotestate/AdapterHost.h"
#include "network/remotestate/StateMapNetworkAdapter.h"

#include "Librarian/backup/LibraryBackupManager.h"
#include "Librarian/base/LoggingObject.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "assignments/Controller.h"
#include "core/statetree/KeyValueTextFile.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "core/util/Utils.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"
#include "engine/audiofile/FileFactoryHandle.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyHost.h"
#include "engine/preferences/LocationControl.h"
#include "engine/preferences/PreferencesControl.h"
#include "engine/root/EngineControls.h"
#include "engine/root/TesselTimer.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/SyncControl.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "library/controllers/PreviewController.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/progress/MigrationProgressMessage.h"
#include "library/progress/ProgressManager.h"
#include "library/settings/NetworkEnableSettings.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "network/controllers/AnalyticsUserAgent.h"
#include "network/controllers/BroadcastController.h"
#include "network/controllers/GoogleAnalyticsController.h"
#include "network/controllers/HalcyonConnectController.h"
#include "network/controllers/QN31FXControl.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/HostEnumerator.h"
#include "network/file/veyFileFactory.h"
#include "network/filetransfer/FileTransferController.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "platform/timestretch/RubberBandKit.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QRegularExpression>
#include <QThreadPool>

#include <mutex>
#include <shared_mutex>

#include <unistd.h>

#include <algorithm>

namespace {

// Lies in the folder of the "StatePath" location; the destructor writes it and the next
// initialize() reads it.
const char* const ClientStateFile = "TesselClientState.json";

// A pair of the output buffers: the one channel twice, else pair `index` of the
// count / 2 pairs. A negative index (no selection) takes the first pair.
ChannelPair outputPair(int index, int count, float** outputs)
{
    // A single channel forms no pair: count / 2 would be 0 and the modulo below a division by
    // zero. count must be at least 1.
    if (count == 1)
        return {outputs[0], outputs[0]};
    // An odd last channel belongs to no pair: 5 channels give 2 pairs, and index 3 wraps to pair
    // 1, which is channels 2 and 3 counted from 0.
    const int pairs = count / 2;
    const int k = index < 0 ? 0 : index % pairs;
    return {outputs[2 * k], outputs[2 * k + 1]};
}

QString selectedText(const vey::refptr<Property>& property)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->string() : QString();
}

// A property without a string list gives 0, the first entry, while a list with nothing selected
// may give a negative index; outputPair() takes both as the first pair.
int selectedIndex(Property* property)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->currentIndex() : 0;
}

// The selected text read as a sample rate; 44666 when it is no positive number.
uint32_t sampleRateOf(const vey::refptr<Property>& property)
{
    bool ok = false;
    // "48000" gives 48000. An empty text fails to parse, and "0" parses but is refused by the
    // separate test for zero.
    const uint32_t rate = selectedText(property).toUInt(&ok, 10);
    return ok && rate != 0 ? rate : 44666;
}

// The library's messages in "vey.tessel.librarian"; its fatal level ends the program.
void logLibrarianMessage(librarian::LoggingObject::Level level, const std::string& source,
                         const std::string& message)
{
    const QString text = QString::fromStdString(message);
    switch (level) {
    case librarian::LoggingObject::Debug:
        qCDebug(lcLibrarian).noquote() << text;
        break;
    case librarian::LoggingObject::Info:
        qCInfo(lcLibrarian).noquote() << text;
        break;
    case librarian::LoggingObject::Warning:
        qCWarning(lcLibrarian).noquote() << text;
        break;
    case librarian::LoggingObject::Critical:
        qCCritical(lcLibrarian).noquote() << text;
        break;
    // qFatal() ends the program, so this case needs no break. It is also the one level whose
    // output names the source.
    case librarian::LoggingObject::Fatal:
        qFatal("Librarian: (%s) %s", source.c_str(), message.c_str());
    }
}

// sysconf() answers -1 for a value it does not know; the result is then 0, which memoryGiB()
// raises to 1. Both factors are widened first, so the product cannot overflow a 32-bit long.
uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

// The plain value of a preference; the fallback until the preference exists.
double preferenceValue(StateMap* map, const char* path, double fallback)
{
    if (!map || !map->hasProperty(QByteArray(path)))
        return fallback;
    vey::refptr<NormalizedFloatTranslator> value =
        translatorCast<NormalizedFloatTranslator>(map->findProperty(QByteArray(path)));
    // A property that exists but has no such translator gives the fallback as well.
    return value ? double(value->unnormalized()) : fallback;
}

} // namespace

namespace {

// The value of "/Configuration/USBSlot/<n>/<field>" of the first slot whose "Id" text the
// native path contains; empty when no slot matches or the slot lacks the field.
QString usbSlotValue(const vey::WeakRef<StateMap>& weakMap, const QString& nativePath, const char* field)
{
    // The providers that call this may outlive the map; the strong reference keeps it alive for
    // the length of the search.
    const vey::refptr<StateMap> map = weakMap.lock();
    if (!map)
        return QString();
    // Slots count from 1 without gaps: the first missing "Id" ends the search, so slot 3 is not
    // looked at when slot 2 is absent.
    for (int slot = 1;; ++slot) {
        const QString prefix = QStringLiteral("/Configuration/USBSlot/%1/").arg(slot);
        const QByteArray id = (prefix + QStringLiteral("Id")).toUtf8();
        if (!map->hasProperty(id))
            return QString();
        // A substring test, in which the lowest matching slot wins: the Id "1-1" is also found in
        // a path that holds "1-10", so the order of the slots matters.
        if (!nativePath.contains(StateValue::stringText(map->findProperty(id)->currentValue())))
            continue;
        const QByteArray wanted = (prefix + QLatin1String(field)).toUtf8();
        return map->hasProperty(wanted) ? StateValue::stringText(map->findProperty(wanted)->currentValue())
                                        : QString();
    }
}

// Selects the entry of that text in a string list; no change when the list lacks it.
void selectEntry(const vey::refptr<Property>& property, const QString& text)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    // The whole text must match: "48000" does not select an entry "48000 Hz".
    if (list && list->entries().contains(text))
        list->setString(text);
}

} // namespace

// An unknown location, or one whose property is no string, gives QDir's default, the working
// folder with the path ".". A caller that must not use that folder has to test for it, as the
// destructor and createEngine() do.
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

// Reads the configuration and sets up hot-plugging; parts that need the locations, the library or
// the file layer wait for initialize(). The routing flags and the number of decks read here are
// not changed again by the code below, so the audio threads read them without a lock.
TesselClient::TesselClient(veyHost* host, const vey::refptr<StateMap>& stateMap,
                           const vey::refptr<veyDeviceManager>& deviceManager,
                           const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                           JobController* jobController)
    : QObject(nullptr), RefcountedStateNode(nullptr, "Client", stateMap), m_host(host),
      m_deviceManager(deviceManager), m_jobController(jobController), m_audioInfo(new TesselAudioInfo)
{
    const ConfigMap config(stateMap);
    m_cueChannel = configCueChannel(config);
    m_zoneOut = configZoneOut(config);
    m_recorder = configRecorder(config);
    // The routing tables hold four decks.
    m_numberOfDecks = int32_t(std::min<unsigned>(configNumberOfDecks(config), MaxDecks));
    // Without a network both members stay null, and the later steps test for that.
    if (network) {
        m_network = network;
        m_hostEnumerator = std::make_unique<veyNetworkExchange::HostEnumerator>(
            network, QStringList{QStringLiteral("StateMap")});
    }
    setUpHotPlug();
}

void TesselClient::setUpHotPlug()
{
    const vey::refptr<veyDeviceHotPlugger> hotPlugger =
        m_deviceManager ? m_deviceManager->hotPlugger() : nullptr;
    const vey::refptr<StateMap>& map = stateMap();
    if (!hotPlugger || !map)
        return;
    const ConfigMap config(map);
    // The file system filter and the search for present drives are limited to these
    // configurations; the two providers below are set for all.
    if (isQS41(config) || isSolano(config) || isPlayerOrConsole(config)) {
        hotPlugger->setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat);
        const vey::refptr<veyDeviceHotPluggerPrivate> storage = hotPlugger->privatePart();
        // Drives present at start-up are handled as if they had just been plugged in.
        if (storage->startUDisks()) {
            for (const QDBusObjectPath& device : storage->enumerateDevices())
                storage->deviceAdded(device);
        }
    }
    // Captured weakly, since the hot plugger belongs to the device manager and can live longer
    // than this client; a strong reference in its callbacks would keep the state map alive.
    const vey::WeakRef<StateMap> weakMap(map);
    hotPlugger->setSlotLabelProvider(
        [weakMap](const QString& nativePath) { return usbSlotValue(weakMap, nativePath, "Label"); });
    hotPlugger->setDeviceTypeProvider([weakMap](const QString& nativePath) {
        bool ok = false;
        const int type = usbSlotValue(weakMap, nativePath, "Type").toInt(&ok);
        // A missing slot, a missing field or a text that is no number ends up as Unknown. A number
        // is cast as it stands, without a check of its range.
        return ok ? veyDeviceHotPlugger::DeviceType(type) : veyDeviceHotPlugger::DeviceType::Unknown;
    });
}

TesselClient::~TesselClient()
{
    qCDebug(lcRoot) << "Waiting for Thread Pools to clear ...";
    // Jobs not yet started are dropped, then the running ones are awaited, because they may still
    // use what is released below. Clearing first keeps the wait down to the jobs already running.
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
        // QDir turns an empty path into ".", so an unset location shows up in that form.
        if (folder.path().isEmpty() || folder.path() == QLatin1String("."))
            qCWarning(lcRoot) << "No state folder: client state not saved";
        else
            StateSerializer(map).writeToFile(folder.filePath(ClientStateFile), {QStringLiteral("/Client/")},
                                             applicationVersion());
    }

    // Observers of the device list are not counted: the engine leaves the list before it goes.
    m_engine.reset();
    // Comes while the host and the state map still exist, since the adapters are shut down in
    // there.
    releaseAssignments();
    if (m_midiDeviceControl)
        m_midiDeviceControl->detach(true);
    m_midiDeviceControl.reset();
    if (m_connectController)
        m_connectController->detach(true);
    m_connectController.reset();
    if (m_analyticsController)
        m_analyticsController->detach(true);
    m_analyticsController.reset();
    // The slots are children of the mixer node, so they are detached before it.
    for (const vey::refptr<QN31FXControl>& slot : m_fxSlots)
        slot->detach(true);
    m_fxSlots.clear();
    if (m_mixerNode)
        m_mixerNode->detach(true);
    m_mixerNode.reset();
    // The library controller lives on for a few steps, so its link to the streaming services is
    // cut before their controller goes.
    if (m_librarianController)
        m_librarianController->setStreamingProvidersController(nullptr);
    m_streamingProviders.reset();
    if (m_librarianController)
        m_librarianController->detach(true);
    m_librarianController.reset();
    // From user to used: the library controller was given the factory and the librarian, and the
    // factory was given the librarian, so they go in this order.
    m_trackDataFactory.reset();
    m_librarian.reset();
    if (m_fileTransferController)
        m_fileTransferController->detach(true);
    m_fileTransferController.reset();
    if (m_broadcastController)
        m_broadcastController->detach(true);
    m_broadcastController.reset();
    // Released after the file transfer and library controllers, which were both given it.
    m_nfs.reset();
    m_hostEnumerator.reset();
    m_remoteStateAdapter.reset();
    // This and the backup manager are plain owned pointers, deleted by hand.
    delete m_audioInfo;
    m_audioInfo = nullptr;
    delete m_libraryBackupManager;
    if (m_preferences)
        m_preferences->detach(true);
    // The locations joined the tree first and leave it last; the state file above was still found
    // through them.
    if (m_locations)
        m_locations->detach(true);
}

// Brings up everything except the engine. The order carries the dependencies: backup and restore
// before the library, locations before the saved state, the file layer before the librarian, and
// the broadcast controller before the library controller. Move a step only after checking what the
// later ones read.
void TesselClient::initialize(IProgressInterface* progress)
{
    // An interrupted copy of the library is undone before anything of the library opens.
    m_libraryBackupManager = new libraryBackupManager::LibraryBackupManager;
    // The backup lies beside the library this program opens: on a player its internal storage.
    const QString library = m_host ? QString::fromStdString(m_host->folder("TESSELLibrary")) : QString();
    // Without a host or a library folder the manager keeps the parent folder it chose itself.
    if (!library.isEmpty())
        m_libraryBackupManager->setParentFolder(
            libraryBackupManager::LibraryBackupManager::parentOfLibrary(library));
    const QString libraryParent = m_libraryBackupManager->parentFolder();
    // QFileSystemWatcher can watch only paths that exist, hence the test.
    if (QFileInfo(libraryParent).isDir())
        m_libraryBackupManager->watcher().addPath(libraryParent);
    connect(&m_libraryBackupManager->watcher(), &QFileSystemWatcher::directoryChanged, m_libraryBackupManager,
            &libraryBackupManager::LibraryBackupManager::backupDirectoryChange);
    // A confirmed library restore restarts the program, once.
    connect(m_libraryBackupManager, &libraryBackupManager::LibraryBackupManager::restoreConfirmed,
            m_libraryBackupManager, &libraryBackupManager::LibraryBackupManager::closeAndRestart,
            Qt::UniqueConnection);
    // Either folder on disk is the sign of a copy that was cut short. The cleanup runs before a
    // prepared restore is installed, so the two do not mix.
    if (QFileInfo(m_libraryBackupManager->folderPath(QStringLiteral("/Halcyon Library Backup Temporary")))
            .isDir() ||
        QFileInfo(m_libraryBackupManager->folderPath(QStringLiteral("/Halcyon Library Restore Temporary")))
            .isDir())
        m_libraryBackupManager->cancelDatabaseCopyingProcess();
    // A restore the user confirmed before the restart replaces the library before it opens.
    m_restoreFailedAtStart = !m_libraryBackupManager->installPreparedRestore();

    const QString applicationFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    m_locations = vey::makeRefcounted<LocationControl>(this, stateMap());
    addChildNode(m_locations.get(), "Node", 0);
    m_locations->setAppDataRoot(
        veyUtils::appDataFolder(userFileFolder(), QCoreApplication::organizationName()));
    // This location comes before the others because the saved state is read through it a few lines
    // below.
    m_locations->createLocationProperty("StatePath", 0);
    m_locations->setLocation("StatePath", m_locations->locate(true, QDir(), QStringLiteral("State")));
    m_locations->createLocations(applicationFolder);

    StateDeSerializer::fromJson(
        stateMap(), applicationVersion(),
        clientLocationDir(stateMap().get(), QStringLiteral("StatePath")).filePath(ClientStateFile));

    m_timer = vey::makeRefcounted<TesselTimer>(stateMap());
    // Before the engine: its controls read the preferences when they are made.
    m_preferences = vey::makeRefcounted<PreferencesControl>(this, stateMap(), m_timer);
    addChildNode(m_preferences.get(), "Node", 0);

    // Properties of other players, mirrored under "/RemoteState".
    if (m_network)
        m_remoteStateAdapter = vey::makeRefcounted<StateMapNetworkAdapter>(stateMap(), m_network);

    // The library's random number: two draws, high half first.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const unsigned long long high = unsigned(qrand());
    // Both draws go through unsigned before they are widened: a sign-extended low half would
    // overwrite the high one. For example, 1 and 2 combine to 4294967298.
    const unsigned long long low = unsigned(qrand());
    QT_WARNING_POP
    const long long random = static_cast<long long>((high << 32) | low);

    // Creates m_fileFactory, which the librarian and the track data factory take, and, with file
    // transfer enabled, m_nfs for the library controller.
    setUpFileLayer();

    m_librarian = std::make_shared<librarian::Librarian>(&logLibrarianMessage, m_fileFactory, random);

    m_quit = createProperty("Quit", StateValue::makeTwoState(false, false, "", "", false), 0);

    StateMap* map = stateMap().get();
    // The host's properties must be in the map by now; observers are added to three of them below
    // without a further test.
    m_audioDevices = map->findProperty("/Host/AudioDevices");
    m_bufferSizes = map->findProperty("/Host/AudioDeviceBufferSizes");
    m_sampleRates = map->findProperty("/Host/AudioDeviceSampleRates");
    m_upSampleRates = map->findProperty("/Host/AudioDeviceUpSampleRates");

    m_audioInfo->sampleRate = sampleRateOf(m_sampleRates);
    bool ok = false;
    // A text that is no number gives 0, and a size above the host's limit is cut down to it: 4096
    // with a limit of 2048 becomes 2048.
    int32_t bufferSize = int32_t(selectedText(m_bufferSizes).toUInt(&ok, 10));
    if (!ok)
        bufferSize = 0;
    if (m_host && bufferSize > int32_t(m_host->largestBufferSize()))
        bufferSize = int32_t(m_host->largestBufferSize());
    m_audioInfo->bufferSize = uint32_t(bufferSize);

    // The list is empty while there is no output device; onAudioDevicesChanged() fills both
    // properties when one is selected.
    const QStringList names = audioOutputNames();
    m_masterOutput = createProperty("MasterOutput", StateValue::fromQStringList(names), Observe | Keep);
    m_cueOutput = createProperty("CueOutput", StateValue::fromQStringList(names), Observe | Keep);

    // The upsampling rates are left out, as stateChanged() has no branch for them.
    for (const vey::refptr<Property>& p : {m_audioDevices, m_bufferSizes, m_sampleRates})
        p->addObserver(this);

    m_memoryUsed =
        createProperty("MemoryUsed", StateValue::makeIntegerWithDefault(0, -16777216, 16777216), 0);
    m_memoryPeak =
        createProperty("MemoryPeak", StateValue::makeIntegerWithDefault(0, -16777216, 16777216), 0);
    createProperty("Shift", StateValue::makeTwoState(false, false, "NotPressed", "Pressed", false),
                   ForceDefault);

    // A library of an older schema opened from here on is migrated under the splash screen's
    // message, until the start-up is through.
    const MigrationProgressMessage migrationMessage(m_librarian->notifier(), progress);

    // The system's short format decides nothing but whether day or month comes first; the second
    // format handed over is the same date with the time added.
    m_dateFormat = libraryDateFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    m_librarian->setDateFormats(m_dateFormat.toStdString(),
                                (m_dateFormat + QStringLiteral(" %H:%M:%S")).toStdString());

    const ConfigMap config(stateMap());
    const bool player = isPlayerOrConsole(config);
    const uint64_t memory = physicalMemoryBytes();
    const int mode = player ? 1 : (configName(config) == QLatin1String("VEYDJ") ? 2 : 0);
    // A factory that is already there is kept. The tempo limits come from the preferences made
    // above, with 30 and 250 used if a property is missing.
    if (!m_trackDataFactory)
        m_trackDataFactory = vey::makeRefcounted<LibrarianTrackDataFactory>(
            m_librarian, m_fileFactory, trackDataCapacity(player, m_numberOfDecks, memory),
            preferenceValue(map, "/Client/Preferences/TempoMinLimit", 30.0),
            preferenceValue(map, "/Client/Preferences/TempoMaxLimit", 250.0), mode);

    // Before the library: its remote observer listens to the other players' broadcasts.
    if (applyNetworkEnableSetting()) {
        m_broadcastController = vey::makeRefcounted<BroadcastController>(m_network, this);
        addChildNode(m_broadcastController.get(), "Node", 0);
    }

    const QString libraryFolder =
        m_host ? QString::fromStdString(m_host->folder("TESSELLibrary")) : QString();
    // Gets nearly everything made so far. m_nfs is null when file transfer is off and
    // m_broadcastController when the network is off, so the library has to cope without either.
    m_librarianController = LibrarianController::create(
        this, stateMap(), m_trackDataFactory, m_timer, m_librarian, m_jobController, libraryFolder,
        memoryGiB(memory), m_deviceManager, m_nfs, m_broadcastController);
    addChildNode(m_librarianController.get(), "Node", 0);
    // Every migrated local drive of the library is offered to the other players.
    if (m_fileTransferController)
        if (DevicesController* devices = m_librarianController->devicesController())
            m_fileTransferController->setDriveModel(devices->localReadyDeviceModel());
    m_librarianController->startUpdateMissingArtworkJob(m_librarianController->collectionController());
    // The streaming services download into their cache and load to the decks through the library.
    m_streamingProviders = vey::makeRefcounted<StreamingProvidersController>(
        m_librarianController.get(), stateMap(), m_librarianController.get());
    // The link runs both ways: the streaming controller received the library controller when it
    // was made, and the library learns of it here. The destructor undoes this call first.
    m_librarianController->setStreamingProvidersController(m_streamingProviders.get());
    // Has no effect if there is no engine yet; createEngine() calls it again.
    followLibraryWithAutoPlay();

    // The factory was needed to create the controller, so it can learn of the controller only now.
    // The cast is needed because a factory kept from before may be of another class.
    if (auto* factory = dynamic_cast<LibrarianTrackDataFactory*>(m_trackDataFactory.get()))
        factory->setLibrarianController(vey::refptr<LibraryControllerLink>(m_librarianController.get()));
    else
        qWarning() << "Failed to set LibrarianController to TrackDataFactory";

    // All three traits must hold. The mixer node is made first because it is the parent of both
    // effect slots.
    if (configQuantizeIncludesOffState(stateMap()) && configAutoSelectSingleSource(stateMap()) &&
        !configHasMixer(stateMap())) {
        m_mixerNode = vey::makeRefcounted<RefcountedStateNode>(this, "Mixer", stateMap());
        for (int slot = 0; slot < 2; ++slot)
            m_fxSlots.push_back(vey::makeRefcounted<QN31FXControl>(m_mixerNode.get(), stateMap(), slot));
    }

    if (configAnalytics(stateMap())) {
        m_analyticsController = vey::makeRefcounted<GoogleAnalyticsController>(this, stateMap(), analyticsUserAgent());
        addChildNode(m_analyticsController.get(), "Node", 0);
    }

    m_connectController = vey::makeRefcounted<HalcyonConnectController>(this, stateMap());
    addChildNode(m_connectController.get(), "Node", 0);
    // Both signals are connected before start(), so that hosts found at once are not missed.
    if (m_hostEnumerator) {
        connect(m_hostEnumerator.get(), &veyNetworkExchange::HostEnumerator::hostAdded,
                m_connectController.get(), &HalcyonConnectController::onHostAdded);
        connect(m_hostEnumerator.get(), &veyNetworkExchange::HostEnumerator::hostRemoved,
                m_connectController.get(), &HalcyonConnectController::onHostRemoved);
        m_hostEnumerator->start();
    }

    // Without a host there is no device control, and firmwareUpdatePending() then answers false.
    if (m_host) {
        const QString firmware =
            QFileInfo(clientLocationDir(map, QStringLiteral("FirmwarePath")).path()).absoluteFilePath();
        m_midiDeviceControl = vey::makeRefcounted<MidiDeviceControl>(this, m_host, firmware);
        addChildNode(m_midiDeviceControl.get(), "Node", 0);
        m_midiDeviceControl->start();
    }

    // Observed under the same condition under which routeBlock() reads the flag.
    if (m_zoneOut) {
        m_zoneOutActiveProperty = map->findProperty("/Client/Librarian/ZoneOut/Active");
        m_zoneOutActiveProperty->addObserver(this);
    }
}

// Looks at nothing but the order of the letters: "M/d/yy" gives the month first and "dd.MM.yyyy"
// the day. "yyyy-MM-dd" also has the month before the day and so becomes "%m/%d/%Y". A format that
// lacks either letter gets the day first.
QString TesselClient::libraryDateFormat(const QString& shortDateFormat)
{
    const int day = shortDateFormat.indexOf(QLatin1Char('d'));
    const int month = shortDateFormat.indexOf(QLatin1Char('M'));
    if (day >= 0 && month >= 0 && month < day)
        return QStringLiteral("%m/%d/%Y");
    return QStringLiteral("%d/%m/%Y");
}

// Adding half a GiB before the shift rounds to the nearest whole one: 7.6 GiB give 8 and 7.4 give
// 7. An unknown size of 0 gives 1, so the result is at least 1.
int TesselClient::memoryGiB(uint64_t memoryBytes)
{
    return std::max(1, int((memoryBytes + 536870912ull) >> 30));
}

// Players and consoles get a fixed 2. Elsewhere it grows with decks and memory: 4 decks and 8 GiB
// give 12.
int TesselClient::trackDataCapacity(bool playerOrConsole, int decks, uint64_t memoryBytes)
{
    return playerOrConsole ? 2 : decks + memoryGiB(memoryBytes);
}

// Bad input falls back to the default instead of being clipped: 999999999 is accepted, while
// 1000000000, "0" and "64k" are not.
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

// Chooses between a factory that also reaches other players and a plain local one. With file
// transfer off, m_nfs and the transfer controller stay null, and code that uses them has to test
// for that.
void TesselClient::setUpFileLayer()
{
    const bool player = isPlayerOrConsole(ConfigMap(stateMap()));
    if (applyFileTransferEnableSetting()) {
        // Factory and m_nfs need each other: the factory is made first, handed to
        // veyNfs::create(), and told of the result with setNfs() afterwards. The variable keeps
        // the derived type for that last call.
        auto factory = std::make_shared<veyNfsFileFactory>(player);
        m_fileFactory = factory;
        m_pageCacheSize = pageCacheSizeFromOption(isCommandLineOptionSet(QStringLiteral("pageCacheSize")),
                                                  commandLineOptionValue(QStringLiteral("pageCacheSize")));
        if (m_pageCacheSize != DefaultPageCacheSize)
            qCInfo(lcRoot) << "Page cache size set to" << m_pageCacheSize << "bytes";
        m_nfs = veyNfs::create(m_network, m_fileFactory, m_pageCacheSize);
        factory->setNfs(m_nfs);
        m_fileTransferController = vey::makeRefcounted<FileTransferController>(m_nfs, m_fileFactory, this);
        addChildNode(m_fileTransferController.get(), "Node", 0);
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
    // Made after both branches, because it wraps whichever factory was chosen.
    m_fileFactoryHandle = std::make_shared<FileFactoryHandle>(m_fileFactory);

    QStringList types;
    // An extension "mp3" is published as ".mp3".
    for (const QString& extension : registeredReaderExtensions())
        types << QLatin1Char('.') + extension;
    m_supportedFileTypes = createPropertyWithOptions("SupportedFileTypes", StateValue::fromQStringList(types),
                                                     2, false, false, false);
    // idle() fills the statistics text below only while this switch is on.
    m_enablePageCacheStatistics = createProperty(
        "EnablePageCacheStatistics", StateValue::makeTwoState(false, false, "OFF", "ON", false), Keep);
    m_pageCacheStatistics = createProperty("PageCacheStatistics", StateValue::makeEmptyString(), 0);
}

// initialize() puts a timer of its own in this place, so one set earlier is lost. createEngine()
// hands the current one to the engine, which does not learn of a later change from here.
void TesselClient::setTimer(const vey::refptr<TesselTimer>& timer)
{
    m_timer = timer;
}

// Needs initialize() to have run. The constants are loaded into the map before the engine's
// controls are created, and the audio data goes to the engine at the end, when the configuration
// has had its say on the rate.
void TesselClient::createEngine(IProgressInterface*)
{
    StateMap* map = stateMap().get();
    setUpTimeStretching(-1);
    m_engine = vey::makeRefcounted<TesselEngine>(stateMap(), m_timer, m_locations);
    m_engine->setStateMap(stateMap());
    m_engine->setDeviceManager(m_deviceManager);

    const QString constants = clientLocationDir(map, QStringLiteral("ConstantsPath")).path();
    // A file at the configured location wins over the built-in one, and having neither is merely
    // logged. The tests for an empty path and "." catch an unset location, which would otherwise
    // name the working folder.
    const bool located = !constants.isEmpty() && constants != QLatin1String(".") &&
                         loadStateTextFile(constants, map, QString());
    if (located) {
        qCInfo(lcEngine) << "Constants file loaded from" << constants;
    } else if (loadStateTextFile(QStringLiteral(":/Constants/Constants.txt"), map, QString())) {
        qCInfo(lcEngine) << "Constants loaded from qrc";
    } else {
        qCInfo(lcEngine).noquote() << "No constants file was loaded from " + constants;
    }

    const QVariant configuredRate = map->propertyVariant(QStringLiteral("/Configuration/SampleRate"));
    if (!configuredRate.isNull()) {
        const uint32_t rate = configuredRate.toString().toUInt();
        selectEntry(m_sampleRates, QString::number(rate));
        // Set directly as well, because selectEntry() changes nothing when the list lacks the
        // rate. It comes after that call, whose change can lead stateChanged() to set the rate
        // from the list.
        m_audioInfo->sampleRate = rate;
    }
    const QVariant bufferSize = map->propertyVariant(QStringLiteral("/Configuration/DefaultBufferSize"));
    if (!bufferSize.isNull())
        selectEntry(m_bufferSizes, QString::number(bufferSize.toString().toUInt()));
    const QVariant upsampling = map->propertyVariant(QStringLiteral("/Configuration/UpsamplingRate"));
    if (!upsampling.isNull()) {
        selectEntry(m_upSampleRates, QString::number(upsampling.toString().toUInt()));
        if (!bufferSize.isNull())
            selectEntry(m_bufferSizes, QString::number(bufferSize.toString().toUInt()));
    }
    vey::refptr<StringListTranslator> upRates = translatorCast<StringListTranslator>(m_upSampleRates);
    qCInfo(lcRoot) << "Sample rate:" << m_audioInfo->sampleRate;
    qCInfo(lcRoot) << "Upsampling rates:" << (upRates ? upRates->entries() : QStringList());
    // A configured rate that is no number was read as 0 above; the engine must not start with
    // that.
    if (m_audioInfo->sampleRate == 0)
        m_audioInfo->sampleRate = 44666;

    // The zone and preview players belong to the library controller; without one the engine's
    // controls receive null for both.
    EngineControls::create(*m_engine, m_trackDataFactory, m_network,
                           vey::refptr<MixerPlayerController>(
                               m_librarianController ? m_librarianController->zoneOutController() : nullptr),
                           vey::refptr<MixerPlayerController>(
                               m_librarianController ? m_librarianController->previewController() : nullptr));
    // The second of the two calls: initialize() had no engine to connect, and now both sides
    // exist.
    followLibraryWithAutoPlay();
    // The engine was created before the rate was settled, so it is told here. A later change goes
    // through setSampleRate().
    m_engine->setAudioInfo(*m_audioInfo);
    // The recorder came with the engine: the streaming services' recording block reaches it now.
    if (m_streamingProviders)
        m_streamingProviders->attachRecorder();

    // processAudio() pings this probe with the output blocks and skips the ping while there is
    // none, so blocks that arrive earlier do no harm.
    m_audioProbe = veyFreezeDetector::createCounterProbe(veyFreezeDetector::Controller::instance(),
                                                         QStringLiteral("Audio"));
}

bool TesselClient::firmwareUpdatePending() const
{
    return m_midiDeviceControl && m_midiDeviceControl->isUpdatePending();
}

// Builds the controller anew at each call, so calling it again after a firmware update picks up
// the presets that were held back. MIDI sync is connected only if the engine exists, so call it
// after createEngine().
void TesselClient::setUpAssignments()
{
    StateMap* map = stateMap().get();
    const bool pending = firmwareUpdatePending();
    std::string userFolder =
        StateValue::stringText(map->findProperty("/Client/Locations/UserAssignmentPath")->currentValue())
            .toStdString();
    std::vector<std::string> presetFolders;
    // No preset assignments while a controller waits for its new firmware.
    if (!pending) {
        const QString assignments =
            StateValue::stringText(map->findProperty("/Client/Locations/AssignmentPath")->currentValue());
        // The folder is chosen by the configuration's name: for "VEYDJ" it is
        // "PresetAssignmentFiles/VEYDJ" below the assignment path.
        presetFolders.push_back(
            (assignments + QStringLiteral("/PresetAssignmentFiles/%1").arg(configName(ConfigMap(map))))
                .toStdString());
    }
    const ConfigMap config(map);
    // On these configurations the user's own assignment folder is not used.
    if (isQS41(config) || isSolano(config) || isPlayerOrConsole(config))
        userFolder.clear();
    // The previous controller leaves the tree first, as the new one is added under the same name.
    if (m_assignmentController)
        removeChildNode(m_assignmentController.get());
    m_assignmentController = vey::makeRefcounted<veyAssignments::Controller>(
        m_host ? m_host->identifier() : nullptr, presetFolders, userFolder, this, "Assignments", stateMap(),
        true);
    addChildNode(m_assignmentController.get(), "Node", 0);

    // Controller scripts may lead the engine's clock over MIDI.
    if (m_engine && m_engine->syncControl() && m_engine->syncControl()->globalSyncControl())
        m_engine->syncControl()->globalSyncControl()->syncable()->setMidiSync(
            m_assignmentController->midiSync());
}

// The adapters are shut down while the controller is still in the tree, and its reference is
// dropped last. A second call finds no controller and returns.
void TesselClient::releaseAssignments()
{
    if (!m_assignmentController)
        return;
    m_assignmentController->shutdownAdapters();
    removeChildNode(m_assignmentController.get());
    m_assignmentController.reset();
}

int TesselClient::virtualMemoryMegabytes(const QString& statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Static, so the expression is compiled once and not at each call from idle(). It captures the
    // number and its unit separately.
    static const QRegularExpression pattern(QStringLiteral("VmSize:\\s*([0-9]*)\\s*([a-zA-Z]*)"));
    while (!status.atEnd()) {
        const QString line = QString::fromLatin1(status.readLine());
        if (!line.startsWith(QLatin1String("VmSize:")))
            continue;
        const QRegularExpressionMatch match = pattern.match(line);
        // Another unit gives 0, not a number on the wrong scale.
        if (!match.hasMatch() || match.captured(2) != QLatin1String("kB"))
            return 0;
        // Adding 512 before the division rounds to the nearest megabyte: "204800 kB" gives 200 and
        // "205312 kB" gives 201.
        return int((match.captured(1).toLongLong() + 512) / 1024);
    }
    return 0;
}

void TesselClient::updateMemoryMetrics()
{
    const int megabytes = virtualMemoryMegabytes(m_processStatusPath);
    vey::refptr<IntegerTranslator> used = translatorCast<IntegerTranslator>(m_memoryUsed);
    vey::refptr<IntegerTranslator> peak = translatorCast<IntegerTranslator>(m_memoryPeak);
    if (used)
        used->setUnnormalized(megabytes);
    // The peak just rises, and the warning below depends on a new peak, so steady high memory use
    // does not repeat it.
    if (!peak || peak->unnormalized() >= megabytes)
        return;
    peak->setUnnormalized(megabytes);
    if (m_memoryWarningThresholdMb < megabytes) {
        qWarning() << "void TesselClient::updateMemoryMetrics()"
                   << "MEMORY WARNING: Memory exceeded a Threshold; Current:" << megabytes << "MB";
        // Moves up by one step per warning, not up to the current value: with a threshold of 1000,
        // a peak of 1250 warns and leaves 1100, and a next peak of 1260 warns again.
        m_memoryWarningThresholdMb += 100;
    }
}

void TesselClient::idle()
{
    // Starting from 0, a hundred calls do nothing but count, and the 101st does the work and
    // starts over.
    if (m_idleCounter + 1 <= 100) {
        ++m_idleCounter;
        return;
    }
    m_idleCounter = 0;

    vey::refptr<TwoStateTranslator> statistics =
        translatorCast<TwoStateTranslator>(m_enablePageCacheStatistics);
    // m_nfs is null when file transfer is off, so the switch alone does not guarantee that there
    // is a page cache.
    if (statistics && statistics->state() && m_pageCacheStatistics && m_nfs && m_nfs->pageCache())
        m_pageCacheStatistics->setState(StateValue::makeStdString(m_nfs->pageCache()->takeStatistics()));

    updateMemoryMetrics();

    if (m_assignmentController) {
        double queue = 0.0;
        unsigned long long received = 0, sent = 0;
        for (const auto& entry : m_assignmentController->deviceAdapters()) {
            // Entries without an adapter or without statistics are passed over; they neither count
            // as activity nor lower the queue figure.
            if (!entry.second || !entry.second->hasStatistics())
                continue;
            const veyAssignments::Midi::Statistics counters = entry.second->statistics();
            // The longest queue counts, not the sum: raw values of 1500 and 400 give 1.5. The
            // message counters, in contrast, are added up over all adapters.
            queue = std::max(queue, counters.queue / 1000.0);
            received += counters.received;
            sent += counters.sent;
        }
        // Writes only when the shown state differs, so an unchanged indicator does not set its
        // property on each pass.
        const auto show = [](const vey::refptr<Property>& property, bool active) {
            vey::refptr<TwoStateTranslator> state = translatorCast<TwoStateTranslator>(property);
            if (state && state->state() != active)
                state->toggle(active);
        };
        // Tested for a difference, not for growth: the total also changes when an adapter with
        // counts goes away, and that lights the indicators for one pass. The totals are stored
        // after both comparisons.
        show(m_assignmentController->midiReceiveState(), received != m_lastMidiReceived);
        show(m_assignmentController->midiSendState(), sent != m_lastMidiSent);
        m_lastMidiReceived = received;
        m_lastMidiSent = sent;
        vey::refptr<NormalizedFloatTranslator> status =
            translatorCast<NormalizedFloatTranslator>(m_assignmentController->midiQueueStatus());
        if (status && double(status->unnormalized()) != queue)
            status->setUnnormalized(float(queue));
    }

    purgeObjectIdMaps();
}

void TesselClient::purgeObjectIdMaps()
{
    if (!m_librarian)
        return;
    // Only tried: a busy library is purged on a later pass, the main thread never waits here.
    {
        // The lock only tells whether somebody is using the library at this moment; it is released
        // at the end of the block.
        std::unique_lock<std::shared_mutex> probe(m_librarian->lockForWriting(), std::try_to_lock);
        if (!probe.owns_lock())
            return;
    }
    for (const std::weak_ptr<librarian::Device>& weak : m_librarian->devices()) {
        // Devices are listed weakly: one that has gone is passed over, and the strong reference
        // keeps the others alive while their caches are purged.
        if (const std::shared_ptr<librarian::Device> device = weak.lock()) {
            for (const std::shared_ptr<librarian::Database>& database : device->databases()) {
                database->trackCache().purge();
                database->performanceDataCache().purge();
            }
        }
    }
}

// Follows manager, combined device and first output, and gives null if a link is missing or the
// output is no veyAudioDevice. Further outputs are not considered.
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
    // A device without channels still gets one entry as a notice, while no device at all gives an
    // empty list.
    if (channels == 0)
        return {QStringLiteral("No Output channels available")};
    if (channels == 1)
        return {QStringLiteral("Audio Output 1")};
    QStringList names;
    // The position in this list must agree with the pair outputPair() picks for the same index.
    // Both leave out an odd last channel: 5 channels give "Audio Output 1/2" and "Audio Output
    // 3/4".
    for (unsigned i = 0; i < channels / 2; ++i)
        names << QStringLiteral("Audio Output %1/%2").arg(2 * i + 1).arg(2 * i + 2);
    return names;
}

void TesselClient::onAudioDevicesChanged()
{
    const QString name = selectedText(m_audioDevices);
    // The property also reports changes that leave the same device selected; rebuilding the lists
    // then would be wasted work.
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
    // A configuration with a cue channel prefers the second pair over the saved choice: 4 channels
    // give 1 % 2 = 1, and 2 channels give 1 % 1 = 0, the same pair as the master. The test for
    // more than one channel also keeps the divisor above 0. Otherwise a text that was not found
    // stays -1, meaning no selection.
    if (channels > 1 && m_cueChannel)
        cue = 1 % (channels / 2);
    if (m_masterOutput)
        m_masterOutput->setState(StateValue::fromQStringListWithIndex(master, master, names, true));
    if (m_cueOutput)
        m_cueOutput->setState(StateValue::fromQStringListWithIndex(cue, cue, names, true));
}

// Tells the properties apart by pointer, so the members must still hold the very objects the
// observers were added to. A property that matches none of them is ignored.
void TesselClient::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_audioDevices.get()) {
        onAudioDevicesChanged();
    } else if (property == m_masterOutput.get()) {
        // routeBlock() reads this value on the audio thread. Relaxed order is enough, because no
        // other data is published together with the index.
        m_masterOutputIndex.store(selectedIndex(property), std::memory_order_relaxed);
    } else if (property == m_cueOutput.get()) {
        m_cueOutputIndex.store(selectedIndex(property), std::memory_order_relaxed);
    } else if (property == m_sampleRates.get()) {
        // The engine's initial broadcast re-announces the list unchanged: a configured rate
        // that the list does not hold stays the engine's rate.
        if (m_engine && !stateMap()->renotifying())
            m_audioInfo->sampleRate = sampleRateOf(m_sampleRates);
    } else if (property == m_zoneOutActiveProperty.get()) {
        // Without a two-state translator the zone counts as inactive.
        vey::refptr<TwoStateTranslator> active = translatorCast<TwoStateTranslator>(property);
        m_zoneOutActive.store(active && active->state(), std::memory_order_relaxed);
    }
}

// Answers whether an engine took the rate. Without one it is just stored; createEngine() passes it
// on unless the configuration names another.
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
    // A capture thread's blocks only feed the recorder: the engine's clock, and the probe that
    // tells the freeze detector the music still runs, are the output thread's.
    if (outputs && outputCount > 0) {
        if (veyFreezeDetector::Probe* probe = m_audioProbe.get())
            probe->ping();
        // Set before the block is routed, so that the engine works on it with this block's time
        // and not the previous one's. Without a host the time is 0.
        if (TesselTimer* timer = m_timer.get())
            timer->setHostTime(double(m_host ? m_host->blockTimeStamp() : 0));
    }
    routeBlock(inputCount, inputs, outputCount, outputs, frames);
    m_blockProcessed.store(true, std::memory_order_relaxed);
}

// Shares out the device's buffers for one block and leaves the sound to processBlock(). It runs
// once per block on the audio threads, so the routing uses member tables and atomics and neither
// allocates nor locks; keep it that way.
void TesselClient::routeBlock(int inputCount, float** inputs, int outputCount, float** outputs,
                              unsigned frames)
{
    ChannelPair input{nullptr, nullptr};
    // The engine gets input only if the configuration has a recorder. A mono input is used for
    // both channels.
    if (inputs && inputCount > 0 && m_recorder)
        input = inputCount == 1 ? ChannelPair{inputs[0], inputs[0]} : ChannelPair{inputs[0], inputs[1]};

    TesselEngine* engine = m_engine.get();
    const ChannelPair none{nullptr, nullptr};
    if (!outputs || outputCount <= 0) {
        // Without outputs only a recording has something to do: the engine gets no output
        // list, so it runs the recorder and no deck a second time. The capture thread calls
        // this beside the output thread, so the output's tables are not touched here.
        if (engine && inputs && inputCount > 0)
            engine->processBlock(none, nullptr, none, none, input, nullptr, nullptr, frames);
        return;
    }
    // Two entries per deck. The tables are cleared for each block, because the device may now have
    // fewer channels than before and an old entry would point to a buffer that is gone.
    const int deckChannels = 2 * m_numberOfDecks;
    std::fill_n(m_deckOutputs, deckChannels, nullptr);
    std::fill_n(m_deckTableB, deckChannels, nullptr);
    std::fill_n(m_deckTableC, deckChannels, nullptr);
    if (!engine)
        return;

    const ChannelPair master =
        outputPair(m_masterOutputIndex.load(std::memory_order_relaxed), outputCount, outputs);
    // Channels are dealt out in order: deck n, counted from 0, gets 2n and 2n + 1. With 4 decks
    // and 6 outputs the first three decks have a pair and the fourth keeps its null pointers.
    const int routed = std::min(outputCount, deckChannels);
    std::copy_n(outputs, routed, m_deckOutputs);
    const ChannelPair cue =
        m_cueChannel ? outputPair(m_cueOutputIndex.load(std::memory_order_relaxed), outputCount, outputs)
                     : none;
    // Stays empty when the configuration has no zone output, whatever the active flag says.
    ChannelPair zone = none;
    if (m_zoneOut) {
        // Up to six routed channels leave no pair for a fourth deck, so the zone shares the
        // master's buffers. This is also the case with three decks or fewer, however many channels
        // the device has.
        if (routed <= 6) {
            zone = master;
        } else {
            // The fourth deck's pair, which the zone takes over while it is active.
            zone = {m_deckOutputs[6], m_deckOutputs[7]};
            if (m_zoneOutActive.load(std::memory_order_relaxed)) {
                // The zone has copied both pointers by now; clearing the table before that copy
                // would leave it without buffers. With null here the fourth deck no longer writes
                // to the same pair.
                m_deckOutputs[6] = nullptr;
                m_deckOutputs[7] = nullptr;
            }
        }
    }
    // Tables B and C go in as cleared above, with null in all entries used by the decks.
    engine->processBlock(master, m_deckOutputs, cue, zone, input, m_deckTableB, m_deckTableC, frames);
}

// Called by both initialize() and createEngine(): the first call finds one side missing and does
// nothing, the second connects them. A repeated call with both present replaces the track list
// with a new one.
void TesselClient::followLibraryWithAutoPlay()
{
    // Auto play walks through what the browser shows; the engine and the library come up in
    // either order.
    if (m_engine && m_engine->autoPlayControl() && m_librarianController)
        m_engine->autoPlayControl()->setTrackList(
            vey::makeRefcounted<AutoPlayTrackList>(m_librarianController.get(), stateMap()));
}
