#pragma once

#include "engine/host/veyObservable.h"
#include "core/refcount/Refcounted.h"
#include "engine/root/TesselAudioInfo.h"
#include "engine/root/TesselTimer.h"
#include "core/statetree/StateNode.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AutoPlayControl;
class BeatInfoSenderControl;
class BeatKeeperControl;
class DeckControl;
class DeckDoubleControl;
class GigTimerControl;
class DeckAudibleTimeCalculator;
class InstantDoubleControl;
class MasterControl;
class SyncControl;
class Mixer;
class MixerControl;
class LegacyControl;
class LocationControl;
namespace vey {
class SyncUpdater;
}
namespace networkService {
class BeatInfoSender;
class NetworkTimeController;
} // namespace networkService
class QTimer;
class SilenceControl;
class StateMap;
class TrackDeck;
class TrackDeckControl;
class veyDeviceManager;

// Two channel buffers, left and right; a null entry is not routed.
using ChannelPair = std::array<float*, 2>;

// The engine object, the state node "/Engine": the per-block step the client calls on the audio
// thread, the idle step on the main thread, the audio information it adopts and the engine's
// own state file. Decks and the mixer come with the control tree; until then the block step
// keeps the engine clock and the decks' buses.
class TesselEngine : public RefcountedStateNode,
                     public TesselTimer::TimeReceiver,
                     public veyDeviceListObserver
{
public:
    static constexpr const char* StateFileName = "TesselEngineState.json";
    // The smoothed dispatch interval from which MIDI output counts as stalled.
    static constexpr double MidiPanicInterval = 5.0;

    // An engine outside any state tree (the client's audio path alone).
    TesselEngine();
    // The engine node under the map's root: reads its state file (from the folder of
    // "/Client/Locations/StatePath"), attaches itself to the timer and becomes its receiver. The
    // client's locations go on to the decks.
    TesselEngine(const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer,
                 const vey::refptr<LocationControl>& locations);
    TesselEngine(const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer);
    ~TesselEngine() override;

    static constexpr int IdleInterval = 35; // ms

    // What the control-tree builder hands over.
    void setControlStates(const vey::refptr<RefcountedStateNode>& states,
                          const vey::refptr<RefcountedStateNode>& faderStates);
    void setAutoPlayControl(const vey::refptr<AutoPlayControl>& autoPlay);
    const vey::refptr<AutoPlayControl>& autoPlayControl() const { return m_autoPlay; }
    void setMasterControl(const vey::refptr<MasterControl>& master);
    const vey::refptr<MasterControl>& masterControl() const { return m_master; }
    // The mixer node: its idle step runs first in every idle step.
    void setMixerControl(const vey::refptr<MixerControl>& mixer);
    // The engine follows the device list of the manager until it goes.
    void setDeviceManager(const vey::refptr<veyDeviceManager>& manager);
    void notify(veyDeviceListObserverEventType event,
                veyObservable<veyDeviceListObserverEventType>* source) override;
    // Set while a device-list change is being taken up on the thread pool.
    bool deviceChangePending() const { return m_guard->deviceChange.load() != 0; }
    const vey::refptr<MixerControl>& mixerControl() const { return m_mixerControl; }
    void setGigTimerControl(const vey::refptr<GigTimerControl>& gigTimer);
    void setDeckDoubleControl(const vey::refptr<DeckDoubleControl>& deckDouble);
    // The tree's last node, kept until the engine goes.
    void setLegacyControl(const vey::refptr<LegacyControl>& legacy);
    // The sync coordinator; its idle step runs in the engine's.
    void setSyncControl(const vey::refptr<SyncControl>& sync);
    const vey::refptr<SyncControl>& syncControl() const { return m_sync; }
    void setDecks(const std::vector<vey::refptr<DeckControl>>& decks);
    // Before ready: the block step feeds it the beats, the idle step lets it show them.
    void setBeatKeeperControl(const vey::refptr<BeatKeeperControl>& beatKeeper);
    const vey::refptr<BeatKeeperControl>& beatKeeperControl() const { return m_beatKeeper; }
    // Before ready: with a time controller the block step publishes the decks' beat records
    // into the sender, and the idle step sends them to the peers that asked for them.
    void setNetworkBeatInfo(const vey::refptr<networkService::NetworkTimeController>& timeController,
                            const vey::refptr<networkService::BeatInfoSender>& sender);
    const vey::refptr<networkService::BeatInfoSender>& beatInfoSender() const { return m_beatInfoSender; }
    const vey::refptr<networkService::NetworkTimeController>& networkTimeController() const
    {
        return m_timeController;
    }
    // The peers' beat information in the tree.
    void setBeatInfoSenderControl(const vey::refptr<BeatInfoSenderControl>& control);
    const vey::refptr<BeatInfoSenderControl>& beatInfoSenderControl() const
    {
        return m_beatInfoSenderControl;
    }
    // Before ready: one per deck; the block step counts each deck's audible time.
    void setAudibleTimeCalculators(const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& calculators);
    const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& audibleTimeCalculators() const
    {
        return m_calculators;
    }
    const std::vector<vey::refptr<DeckControl>>& decks() const { return m_decks; }
    void keep(const vey::refptr<Property>& property);
    // The audio-side mixer the block step renders; set before the engine is ready.
    void setMixer(const vey::refptr<Mixer>& mixer);
    const vey::refptr<Mixer>& mixer() const { return m_mixerRef; }
    // The engine's sixteen sync groups, stepped before and after the mix of every block.
    vey::SyncUpdater& syncUpdater() const { return *m_syncUpdater; }
    // Blocks in which something threw (caught on the audio thread, reported by the idle step).
    int failedBlocks() const { return m_failedBlocks.load(std::memory_order_relaxed); }
    // Made before the engine is ready: the block step writes into it.
    void setSilenceControl(const vey::refptr<SilenceControl>& silence);
    // The idle step every `milliseconds` on the main thread.
    void startIdleTimer(int milliseconds);
    int idleInterval() const;
    bool idleTimerActive() const;

    // Ends the window in which created properties take their stored values (the tree builder
    // calls it when the tree is complete).
    void finishRestore();
    // Writes the /Engine subtree into the state file; false when it could not be written.
    bool saveState();
    QString stateFilePath() const;

    void stateChanged(Property* property) override;
    // "/Client/Quit": the decks let go of each other, their loops and their instant-double
    // sources; sync stops following them.
    void prepareQuit();
    void onTime(TesselTimer* timer, double now, double delta) override;
    double smoothedInterval() const { return m_smoothedInterval; }

    virtual void setAudioInfo(const TesselAudioInfo& info);
    // The deck tables hold two channel pointers per deck. Does nothing until the engine is
    // ready; the audio thread never waits here.
    virtual void processBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                              const ChannelPair& zone, const ChannelPair& input, float* const* deckTableB,
                              float* const* deckTableC, uint32_t frames);
    // Main thread, every 35 ms: flash states, deferred notifications, the timer's service and the
    // decks' idle passes.
    virtual void idle();
    // A platter turn is 1.8 s of playback: the needle's angle in [0, 1) of a turn for a beat
    // position, measured from the reference beat (plus a fixed 30 degrees).
    static double platterAngle(double beat, double referenceBeat, double bpm);

    // Main thread, before ready: the engine holds the timer and attaches itself to it.
    void attachTimer(const vey::refptr<TesselTimer>& timer);
    void setStateMap(const vey::refptr<StateMap>& stateMap);
    // Main thread, before ready: the decks whose buses the block step drains.
    void addTrackDeck(const vey::refptr<TrackDeck>& deck,
                      const vey::refptr<InstantDoubleControl>& instantDouble = {});
    void setReady(bool ready) { m_ready.store(ready, std::memory_order_release); }
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }
    bool blockStarted() const { return m_blockStarted.load(std::memory_order_relaxed); }

    const vey::refptr<LocationControl>& locationControl() const { return m_locations; }
    double sampleRate() const { return m_sampleRate; }
    uint32_t largestBlock() const { return m_largestBlock; }
    const vey::refptr<TesselTimer>& timer() const { return m_timer; }

private:
    void completeInstantDouble(TrackDeck& deck, InstantDoubleControl& request, int64_t blockTime);
    void feedBeatKeeper(BeatKeeperControl& keeper);
    void updatePlatterAngles(TrackDeckControl& control);
    // The idle work of one deck: pending pause, jog edits of grid and loop, the channel's player
    // kind, platter angles, the phase nudge, a deferred switch-on and the time display.
    void idleDeck(TrackDeckControl& control);
    void moveLoopEdge(TrackDeckControl& control, bool loopIn, double beats);
    void renderBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                     const ChannelPair& zone, const ChannelPair& input, uint32_t frames);

    // The engine mutex and the device-change flag: shared with pool tasks, which may run after
    // the engine has gone.
    struct Guard
    {
        QMutex mutex;
        std::atomic<int> deviceChange{0};
    };
    std::shared_ptr<Guard> m_guard = std::make_shared<Guard>();
    // Not counted: the host owns the manager and lets it go first at shut-down.
    vey::WeakRef<veyDeviceManager> m_deviceManager;
    vey::refptr<RefcountedStateNode> m_controlStates;
    vey::refptr<RefcountedStateNode> m_controlStatesForFaders;
    vey::refptr<AutoPlayControl> m_autoPlay;
    vey::refptr<MasterControl> m_master;
    vey::refptr<MixerControl> m_mixerControl;
    vey::refptr<LegacyControl> m_legacy;
    vey::refptr<GigTimerControl> m_gigTimer;
    vey::refptr<DeckDoubleControl> m_deckDouble;
    vey::refptr<SyncControl> m_sync;
    vey::refptr<BeatKeeperControl> m_beatKeeper;
    vey::refptr<networkService::NetworkTimeController> m_timeController;
    vey::refptr<networkService::BeatInfoSender> m_beatInfoSender;
    vey::refptr<BeatInfoSenderControl> m_beatInfoSenderControl;
    std::vector<vey::refptr<DeckControl>> m_decks;
    std::vector<vey::refptr<DeckAudibleTimeCalculator>> m_calculators;
    bool m_useCalculators = false;
    std::vector<vey::refptr<Property>> m_keptProperties;
    QTimer* m_idleTimer = nullptr;
    std::atomic<SilenceControl*> m_silence{nullptr};
    std::atomic<Mixer*> m_mixer{nullptr};
    vey::refptr<vey::SyncUpdater> m_syncUpdater;
    std::atomic<int> m_failedBlocks{0};
    int m_reportedFailures = 0;
    vey::refptr<Mixer> m_mixerRef;
    vey::refptr<SilenceControl> m_silenceRef;
    vey::refptr<Property> m_configuration;
    vey::refptr<Property> m_initialized;
    vey::refptr<Property> m_midiPanic;
    vey::refptr<Property> m_saveState;
    vey::refptr<Property> m_quit;
    vey::refptr<Property> m_restartAudioDevice;
    double m_smoothedInterval = 0.0;
    double m_sampleRate = 44100.0;
    uint32_t m_largestBlock = 0;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_blockStarted{false};
    vey::refptr<TesselTimer> m_timer;
    vey::refptr<LocationControl> m_locations;
    vey::refptr<StateMap> m_stateMap;
    std::vector<vey::refptr<TrackDeck>> m_trackDecks;
    std::vector<vey::refptr<InstantDoubleControl>> m_instantDoubles;
};
