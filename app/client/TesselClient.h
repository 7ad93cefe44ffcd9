#pragma once

#include "exchange/AbstractNetwork.h"
#include "freeze/veyFreezeDetector.h"
#include "host/veyClient.h"
#include "root/TesselEngine.h"
#include "statetree/StateNode.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class FileFactoryHandle;
class FileTransferController;
class IProgressInterface;
class LocationControl;
class NetworkApplicationVersionObserver;
class StateMapNetworkAdapter;
class TesselTimer;
class veyAudioDevice;
class veyDeviceManager;
class veyFileFactory;
class veyHost;
class veyNfs;

namespace libraryBackupManager {
class LibraryBackupManager;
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
                 const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {});
    // Drains the thread pools, then saves the "/Client/" subtree.
    ~TesselClient() override;

    // The client's set-up with the start-up's progress sink.
    void initialize(IProgressInterface* progress);
    void setUpFileLayer();

    // The audio side.
    vey::refptr<veyAudioDevice> currentOutputDevice() const;
    QStringList audioOutputNames() const;
    void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount, float** outputs,
                      unsigned frames) override;
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
    bool setSampleRate(uint32_t rate) override;
    void stateChanged(Property* property) override;

    void setEngine(const vey::refptr<TesselEngine>& engine) { m_engine = engine; }
    const vey::refptr<TesselEngine>& engine() const { return m_engine; }
    void setTimer(const vey::refptr<TesselTimer>& timer);
    void setAudioProbe(veyFreezeDetector::ProbePtr probe) { m_audioProbe = std::move(probe); }
    const TesselAudioInfo& audioInfo() const { return *m_audioInfo; }
    int masterOutputIndex() const { return m_masterOutputIndex.load(std::memory_order_relaxed); }
    int cueOutputIndex() const { return m_cueOutputIndex.load(std::memory_order_relaxed); }
    int numberOfDecks() const { return m_numberOfDecks; }

    const std::shared_ptr<veyFileFactory>& fileFactory() const { return m_fileFactory; }
    const std::shared_ptr<FileFactoryHandle>& fileFactoryHandle() const { return m_fileFactoryHandle; }
    const vey::refptr<veyNfs>& nfs() const { return m_nfs; }
    const vey::refptr<FileTransferController>& fileTransferController() const
    {
        return m_fileTransferController;
    }
    const vey::refptr<NetworkApplicationVersionObserver>& networkVersionObserver() const
    {
        return m_networkVersionObserver;
    }
    uint64_t pageCacheSize() const { return m_pageCacheSize; }
    libraryBackupManager::LibraryBackupManager* libraryBackupManager() const
    {
        return m_libraryBackupManager;
    }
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
    void routeBlock(int inputCount, float** inputs, int outputCount, float** outputs, unsigned frames);
    void onAudioDevicesChanged();

    veyHost* m_host;
    vey::refptr<TesselEngine> m_engine;
    vey::refptr<veyDeviceManager> m_deviceManager;
    vey::refptr<Property> m_quit, m_memoryUsed, m_memoryPeak, m_enablePageCacheStatistics,
        m_pageCacheStatistics;
    vey::refptr<TesselTimer> m_timer;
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
    vey::refptr<LocationControl> m_locations;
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
    libraryBackupManager::LibraryBackupManager* m_libraryBackupManager = nullptr;

    // Routing tables, written only on the audio thread.
    float* m_deckOutputs[2 * MaxDecks] = {};
    float* m_deckTableB[2 * MaxDecks] = {};
    float* m_deckTableC[2 * MaxDecks] = {};
};

// The folder of the client location "/Client/Locations/<name>"; the empty path when the
// property is missing or no string.
QDir clientLocationDir(StateMap* stateMap, const QString& name);
