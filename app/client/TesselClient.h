#pragma once

#include "engine/deck/track/ITrackData.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/freeze/veyFreezeDetector.h"
#include "engine/host/veyClient.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselEngine.h"
#include "core/statetree/StateNode.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class BroadcastController;
class FileFactoryHandle;
class FileTransferController;
class GoogleAnalyticsController;
class HalcyonConnectController;
class QN31FXControl;
class ITrackDataFactory;
class JobController;
class LibrarianController;
class StreamingProvidersController;
class MidiDeviceControl;
class IProgressInterface;
class LocationControl;
class NetworkApplicationVersionObserver;
class PreferencesControl;
class StateMapNetworkAdapter;
class TesselTimer;
class veyAudioDevice;
class veyDeviceManager;
class veyFileFactory;
class veyHost;
class veyNfs;

namespace librarian {
class Librarian;
}
namespace libraryBackupManager {
class LibraryBackupManager;
}
namespace veyAssignments {
class Controller;
}
namespace veyNetworkExchange {
class AbstractNetwork;
class HostEnumerator;
} // namespace veyNetworkExchange

// The object between the audio host and everything above it: owns the "/Client" node, the
// engine and the file layer, routes each audio block to the engine, and keeps the client
// state file "TesselClientState.json".
class TesselClient : public QObject, public veyClient, public RefcountedStateNode
{
    Q_OBJECT
public:
    // Decks whose outputs the routing tables hold.
    static constexpr int MaxDecks = 4;

    // The network may be empty: the client then has no peers.
    TesselClient(veyHost* host, const vey::refptr<StateMap>& stateMap,
                 const vey::refptr<veyDeviceManager>& deviceManager,
                 const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {},
                 JobController* jobController = nullptr);
    // Drains the thread pools, then saves the "/Client/" subtree.
    ~TesselClient() override;

    // The client's set-up with the start-up's progress sink: locations, the client state file,
    // the timer, the file layer, the library and the client's controllers. May throw a
    // librarian::exception or a std::error_code.
    virtual void initialize(IProgressInterface* progress);
    void setUpFileLayer();
    // Builds the engine over the client's timer and state map, with its controls; the host's
    // audio callback reaches it once the start-up hands the client to the host.
    void createEngine(IProgressInterface* progress);
    // The controller-assignment controller "/Client/Assignments".
    void setUpAssignments();
    // Whether an attached controller waits for a firmware update (no preset assignments then).
    bool firmwareUpdatePending() const;
    // "MemoryUsed" and "MemoryPeak" from the process status, with a warning per new 100 MB.
    void updateMemoryMetrics();
    // Drops the dead entries of every library database's row caches; skipped while the
    // library's device list is busy.
    void purgeObjectIdMaps();
    // The source of the process status (the program's own "/proc/self/status").
    void setProcessStatusPath(const QString& path) { m_processStatusPath = path; }
    int memoryWarningThresholdMb() const { return m_memoryWarningThresholdMb; }

    // The library's date format for the locale's short date format.
    static QString libraryDateFormat(const QString& shortDateFormat);
    // Track data kept in memory: 2 on players, else the decks plus the memory in GiB.
    static int trackDataCapacity(bool playerOrConsole, int decks, uint64_t memoryBytes);
    static int memoryGiB(uint64_t memoryBytes);
    // Megabytes of "VmSize:" in a process status text file; 0 when unreadable or unmatched.
    static int virtualMemoryMegabytes(const QString& statusPath);

    // The audio side.
    vey::refptr<veyAudioDevice> currentOutputDevice() const;
    QStringList audioOutputNames() const;
    void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount, float** outputs,
                      unsigned frames) override;
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
    bool setSampleRate(uint32_t rate) override;
    void stateChanged(Property* property) override;

    void setEngine(const vey::refptr<TesselEngine>& engine) { m_engine = engine; }
    const vey::refptr<TesselTimer>& timer() const { return m_timer; }
    const std::shared_ptr<librarian::Librarian>& librarian() const { return m_librarian; }
    const vey::refptr<ITrackDataFactory>& trackDataFactory() const { return m_trackDataFactory; }
    // Swaps the decks' track-data source (before createEngine).
    void setTrackDataFactory(const vey::refptr<ITrackDataFactory>& factory) { m_trackDataFactory = factory; }
    const vey::refptr<LibrarianController>& librarianController() const { return m_librarianController; }
    const vey::refptr<MidiDeviceControl>& midiDeviceControl() const { return m_midiDeviceControl; }
    const vey::refptr<HalcyonConnectController>& connectController() const { return m_connectController; }
    // Made only where the configuration asks for usage analytics.
    const vey::refptr<GoogleAnalyticsController>& analyticsController() const { return m_analyticsController; }
    const vey::refptr<veyAssignments::Controller>& assignmentController() const
    {
        return m_assignmentController;
    }
    // Closes the controllers' MIDI devices and drops the assignment controller (shut-down).
    void releaseAssignments();
    void releaseDeviceManager() { m_deviceManager.reset(); }
    const vey::refptr<veyDeviceManager>& deviceManager() const { return m_deviceManager; }
    const QString& libraryDateFormat() const { return m_dateFormat; }
    const vey::refptr<TesselEngine>& engine() const { return m_engine; }
    void setTimer(const vey::refptr<TesselTimer>& timer);
    void setAudioProbe(veyFreezeDetector::ProbePtr probe) { m_audioProbe = std::move(probe); }
    const veyFreezeDetector::ProbePtr& audioProbe() const { return m_audioProbe; }
    const TesselAudioInfo& audioInfo() const { return *m_audioInfo; }
    int masterOutputIndex() const { return m_masterOutputIndex.load(std::memory_order_relaxed); }
    int cueOutputIndex() const { return m_cueOutputIndex.load(std::memory_order_relaxed); }
    int numberOfDecks() const { return m_numberOfDecks; }
    // Set by every audio block, engine or not; the client's idle side reads and clears it.
    bool blockProcessed() const { return m_blockProcessed.load(std::memory_order_relaxed); }
    void clearBlockProcessed() { m_blockProcessed.store(false, std::memory_order_relaxed); }

    const std::shared_ptr<veyFileFactory>& fileFactory() const { return m_fileFactory; }
    const std::shared_ptr<FileFactoryHandle>& fileFactoryHandle() const { return m_fileFactoryHandle; }
    const vey::refptr<veyNfs>& nfs() const { return m_nfs; }
    const vey::refptr<FileTransferController>& fileTransferController() const
    {
        return m_fileTransferController;
    }
    // Null when the network is off.
    const vey::refptr<BroadcastController>& broadcastController() const { return m_broadcastController; }
    const vey::refptr<NetworkApplicationVersionObserver>& networkVersionObserver() const
    {
        return m_networkVersionObserver;
    }
    uint64_t pageCacheSize() const { return m_pageCacheSize; }
    libraryBackupManager::LibraryBackupManager* libraryBackupManager() const
    {
        return m_libraryBackupManager;
    }
    // A prepared restore was there at the start and could not be installed: the library is
    // the one before the restore.
    bool restoreFailedAtStart() const { return m_restoreFailedAtStart; }
    const vey::refptr<LocationControl>& locations() const { return m_locations; }
    // Peers offering "StateMap"; null without a network.
    veyNetworkExchange::HostEnumerator* hostEnumerator() const { return m_hostEnumerator.get(); }
    // Null without a network.
    const vey::refptr<StateMapNetworkAdapter>& remoteStateAdapter() const { return m_remoteStateAdapter; }

    // The default page cache, also taken for values outside 1 to 999,999,999.
    static constexpr uint64_t DefaultPageCacheSize = 524288000;
    // The "pageCacheSize" option read as a byte count.
    static uint64_t pageCacheSizeFromOption(bool given, const QString& value);

public slots:
    void idle();

private:
    // Hands the library's browser list to the engine's auto play once both exist.
    void followLibraryWithAutoPlay();
    void routeBlock(int inputCount, float** inputs, int outputCount, float** outputs, unsigned frames);
    // Starts drive mounting on the configurations that have drive slots and installs the
    // slot-label and device-type answers of "/Configuration/USBSlot/<n>".
    void setUpHotPlug();
    void onAudioDevicesChanged();

    veyHost* m_host;
    vey::refptr<TesselEngine> m_engine;
    vey::refptr<veyDeviceManager> m_deviceManager;
    vey::refptr<Property> m_quit, m_memoryUsed, m_memoryPeak, m_enablePageCacheStatistics,
        m_pageCacheStatistics;
    vey::refptr<TesselTimer> m_timer;
    JobController* m_jobController = nullptr;
    std::shared_ptr<librarian::Librarian> m_librarian;
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    vey::refptr<LibrarianController> m_librarianController;
    vey::refptr<StreamingProvidersController> m_streamingProviders;
    vey::refptr<MidiDeviceControl> m_midiDeviceControl;
    vey::refptr<GoogleAnalyticsController> m_analyticsController;
    vey::refptr<HalcyonConnectController> m_connectController;
    // The outboard mixer's two effect slots, on a player without a mixer of its own.
    vey::refptr<RefcountedStateNode> m_mixerNode;
    std::vector<vey::refptr<QN31FXControl>> m_fxSlots;
    vey::refptr<veyAssignments::Controller> m_assignmentController;
    QString m_dateFormat;
    QString m_processStatusPath = QStringLiteral("/proc/self/status");
    unsigned long long m_lastMidiReceived = 0;
    unsigned long long m_lastMidiSent = 0;
    int32_t m_idleCounter = 0;
    int32_t m_memoryWarningThresholdMb = 1500;
    vey::refptr<Property> m_audioDevices, m_masterOutput, m_cueOutput, m_sampleRates, m_upSampleRates,
        m_bufferSizes, m_supportedFileTypes, m_zoneOutActiveProperty;
    TesselAudioInfo* m_audioInfo;
    QString m_currentAudioDeviceName;
    std::atomic<int32_t> m_masterOutputIndex{0};
    std::atomic<int32_t> m_cueOutputIndex{0};
    vey::refptr<veyNfs> m_nfs;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    std::shared_ptr<FileFactoryHandle> m_fileFactoryHandle;
    vey::refptr<FileTransferController> m_fileTransferController;
    vey::refptr<BroadcastController> m_broadcastController;
    vey::refptr<LocationControl> m_locations;
    vey::refptr<PreferencesControl> m_preferences;
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_network;
    std::unique_ptr<veyNetworkExchange::HostEnumerator> m_hostEnumerator;
    vey::refptr<StateMapNetworkAdapter> m_remoteStateAdapter;
    vey::refptr<NetworkApplicationVersionObserver> m_networkVersionObserver;
    uint64_t m_pageCacheSize = DefaultPageCacheSize;
    bool m_cueChannel = false;
    bool m_zoneOut = false;
    std::atomic<bool> m_zoneOutActive{false};
    bool m_recorder = false;
    int32_t m_numberOfDecks = 0;
    veyFreezeDetector::ProbePtr m_audioProbe;
    std::atomic<bool> m_blockProcessed{false};
    libraryBackupManager::LibraryBackupManager* m_libraryBackupManager = nullptr;
    bool m_restoreFailedAtStart = false;

    // Routing tables, written only on the audio thread.
    float* m_deckOutputs[2 * MaxDecks] = {};
    float* m_deckTableB[2 * MaxDecks] = {};
    float* m_deckTableC[2 * MaxDecks] = {};
};

// The folder of the client location "/Client/Locations/<name>"; the empty path when the
// property is missing or no string.
QDir clientLocationDir(StateMap* stateMap, const QString& name);
