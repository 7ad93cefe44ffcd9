#pragma once

#include <dsp/patch/X7File.h>
#include <dsp/patch/X7Instance.h>
#include <engine/nodes/SideChainDsp.h>
#include <engine/sync/SyncInfo.h>
#include <engine/sync/SyncInfowzStreamInfoConnector.h>
#include <engine/sync/Syncable.h>

#include <core/refcount/Refcounted.h>
#include <core/statetree/Property.h>
#include <core/statetree/StateMap.h>

#include <atomic>
#include <memory>
#include <vector>

// Asks the control that owns an instance whether its patch plays.
class X7TesselInstanceCallback
{
public:
    virtual ~X7TesselInstanceCallback() = default;
    virtual bool isPlaying() const = 0;
};

// Where patch content of the engine's instances lives: "$ImportedAudio/" and
// "$SampleMetaData/" name the client locations "ImportedAudioPath" and "SampleMetaDataPath"
// ("/Client/Locations/<name>"); "$RenderedDrumLoops" expands to "RenderedDrumLoopsPath".
// A variable's path stays inside its location; every other path opens as it is.
class X7TesselPathHandler : public X7PathHandler
{
public:
    explicit X7TesselPathHandler(const vey::refptr<StateMap>& stateMap = {});

    X7File* openRead(const char* path) override;
    X7File* openWrite(const char* path) override;
    char* expandVariable(const char* path) override;

    // The absolute folder of a client location; empty without the map or the location.
    QString location(const char* name) const;

private:
    // The path for a variable's path, empty when it cannot be opened so.
    std::string mapped(const char* path, bool forWriting) const;
    std::string underLocation(const char* name, const char* rest) const;

    vey::refptr<StateMap> m_stateMap;
};

// The patch instance the engine builds for the deck's DJ sampler, the drum deck and the
// riser: a node of a DSP chain whose patches follow the beat of a sync group, and which can
// lead that group. It renders six channels: the first pair goes out through the chain, the
// second into the side-chain target the mixer channel names (the post-fader point), the third
// (the cue mix) through its own side-chain sender into the cue.
class X7TesselInstance : public X7Instance, public vey::SideChainSenderDsp, public vey::Syncable
{
public:
    static constexpr int Channels = 6;

    // The instance renders into the stream given (kept by the caller) or, without one, into a
    // six-channel stream of its own.
    explicit X7TesselInstance(wzStreamInfo* streamInfo = nullptr, const vey::refptr<StateMap>& stateMap = {});
    ~X7TesselInstance() override;

    using X7Instance::streamInfo;

    // Points the content cache at the device's storage locations of the state map.
    void setupPathHandler();
    const vey::refptr<StateMap>& stateMap() const { return m_stateMap; }

    // Takes the group's state: a pending beat first, then the beat (and, unless beatOnly, the
    // tempo) into the own clock, and the stream in line with it. Returns the tempo followed.
    double readSyncInfo(const vey::refptr<vey::SyncInfo>& info, bool beatOnly, double value);
    // Moves the own clock on by frames at its tempo.
    void advanceSync(int frames);
    // Publishes the instance's tempo and the own beat; a tempo within 1e-5 (relative) of the
    // own one is not taken, so that rounding does not move the clock.
    double writeSyncInfo(const vey::refptr<vey::SyncInfo>& info);

    // A beat to apply at the next read.
    void setPendingBeat(double beat);
    void setInstanceTempo(double bpm) { m_tempo = bpm; }
    double instanceTempo() const { return m_tempo; }
    // The set's own tempo: the clock runs at it while no group leads the instance.
    void setBaseTempo(double bpm);
    double baseTempo() const { return m_baseTempo.load(); }
    double currentTempo() const { return m_connector->syncInfo()->tempo; }
    const vey::refptr<vey::SyncInfowzStreamInfoConnector>& connector() const { return m_connector; }
    // The set's key for the patch; the flag tells a change not yet taken. Written by the
    // control side and read by the audio thread: the fields are published by the flag.
    void setKeyInfo(const vey::SyncInfo::KeyInfo& key);
    vey::SyncInfo::KeyInfo keyInfo() const;
    bool keyChanged() const { return m_keyChanged.load(std::memory_order_acquire); }

    void setCallback(X7TesselInstanceCallback* callback) { m_callback = callback; }
    X7TesselInstanceCallback* callback() const { return m_callback; }
    // The post-fader point of the mixer channel that hears the second pair; null: not heard
    // (a deck's instance then adds it to its output).
    void setSideChainTarget(vey::SideChainDsp* target);
    // A second destination, for the third pair (the riser's second send); null: none.
    void setSecondSideChainTarget(vey::SideChainDsp* target);

    // vey::Syncable
    double tempo() override { return m_tempo; }
    void applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void advance(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void provideSync(vey::refptr<vey::SyncInfo>& groupInfo) override;
    void resetPhaseTo(const double& beat) override { setPendingBeat(beat); }

    // Both bases: a chain's format is copied into the instance's own stream (block size and
    // rate), which the patches keep.
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Instance::setStreamInfo;
    // The chain's render step (audio thread): a changed key first, then the patch rendered in
    // pieces of the buffers' length; adds the first pair into the outputs and the other two
    // into their destinations.
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    using X7Instance::process;
    // A source: it plays out of silence.
    bool isSettled() const override { return false; }
    // "plx7" and "stx7" become the chunks "play" and "stop" (no data) for the transport
    // receiver, a unit of the loaded patch (not owned); both are taken with or without one.
    // Other ids go to the instance.
    bool setChunk(uint32_t id, const void* data, int size) override;
    void setTransportReceiver(wzDSP* unit) { m_transport.store(unit, std::memory_order_release); }
    void processEvents() override {}
    void processTempo(int, double) override {}

    // Rest: an instance allowed to rest leaves blocks unrendered while it is switched off and
    // has been exactly silent, with nothing woken, for RestAfterSeconds of rendered blocks
    // (longer than every fade, smoother and ramp of its patch, so that its state no longer
    // moves). Its clock still runs. Control side: wake() for every change the patch must
    // hear; a switch on wakes it at once.
    static constexpr double RestAfterSeconds = 1.0;
    void setRestAllowed(bool allowed) { m_restAllowed.store(allowed, std::memory_order_release); }
    void setSwitchedOn(bool on);
    void wake() { m_wakes.fetch_add(1, std::memory_order_acq_rel); }
    // The last block was left unrendered.
    bool resting() const { return m_resting.load(std::memory_order_acquire); }

    // Operations the engine's instance does not support: they throw std::runtime_error.
    void setChildParameterValue(veyPlugin::IDSPInterface* child, int index, float value) override;
    void childOperation(veyPlugin::IDSPInterface* child, int value) override;
    using X7Instance::setChildParameterValue;

protected:
    // The render step hands a changed key to the patch here, before the block (audio thread).
    virtual void keyInfoChanged(const vey::SyncInfo::KeyInfo&) {}
    // Without a first destination the second pair joins the output (the decks' dry bus).
    bool m_dryPairFallsBack = true;

private:
    void sizeBuffers(int frames);
    // Audio side, at a block start after its changes were taken: whether it stays unrendered.
    bool restsThisBlock();
    // Audio side, after a rendered block: counts its exact silence towards the rest.
    void noteRendered(int frames);

    std::unique_ptr<wzStreamInfo> m_ownStream;
    vey::refptr<StateMap> m_stateMap;
    vey::refptr<vey::SyncInfowzStreamInfoConnector> m_connector;
    // Written by the control side (the set tempo), read by the audio side each block.
    std::atomic<double> m_tempo{120.0};
    std::atomic<double> m_baseTempo{120.0};
    // Requested from the control side, taken by the audio thread.
    std::atomic<bool> m_pendingBeat{false};
    // Its group's last block had another member lead it.
    std::atomic<bool> m_following{false};
    std::atomic<double> m_beat{0.0};
    std::atomic<int32_t> m_keyIndex{0}, m_keyMode{0};
    std::atomic<double> m_keyTune{1.0};
    std::atomic<bool> m_keyChanged{false};
    X7TesselInstanceCallback* m_callback = nullptr;
    std::atomic<wzDSP*> m_transport{nullptr};
    std::vector<float> m_buffers[Channels];
    float* m_channels[Channels] = {};
    // Read by the audio thread; the channel that names it keeps it alive.
    std::atomic<vey::SideChainDsp*> m_sideChainTarget{nullptr};
    vey::refptr<vey::SideChainDsp> m_sideChainHeld;
    std::atomic<vey::SideChainDsp*> m_secondTarget{nullptr};
    vey::refptr<vey::SideChainDsp> m_secondHeld;
    std::atomic<bool> m_restAllowed{false};
    std::atomic<bool> m_switchedOn{true};
    std::atomic<uint32_t> m_wakes{0};
    std::atomic<bool> m_resting{false};
    // Audio side: the wakes taken, and the frames rendered exactly silent since then.
    uint32_t m_wakesSeen = 0;
    int64_t m_silentFrames = 0;
};
