#pragma once

#include "engine/sync/DeckSyncControl.h"
#include "engine/sync/SyncInfo.h"

#include <atomic>

class DeckControl;
class MixerChannelControl;
class SyncControl;
class TrackDeck;
namespace vey {
class Syncable;
class SyncUpdater;
} // namespace vey

// A deck's sync switch and mode: whether it is synced and master, which sync group its track
// deck runs in, and what its position modifiers are told. Main thread, except the audio-side
// requests, which only raise flags for the sync control's idle step.
class TrackDeckSyncControl : public DeckSyncControl
{
public:
    TrackDeckSyncControl(int syncSource, vey::INode* parent, int deckIndex,
                         const vey::refptr<vey::SyncUpdater>& updater,
                         const vey::refptr<SyncControl>& syncControl,
                         const vey::refptr<DeckControl>& deckControl,
                         const vey::refptr<MixerChannelControl>& mixerChannel);
    ~TrackDeckSyncControl() override;

    void stateChanged(Property* property) override;

    // DeckSyncControlInjection (audio side: flags only)
    void requestTempoSync() override { m_tempoSyncRequested.store(true); }
    void requestTempoSyncUnlessMaster() override
    {
        if (!isMaster())
            requestTempoSync();
    }
    void requestMasterRelease(bool early) override { (early ? m_releaseEarly : m_releaseLate).store(true); }
    void requestMasterReleaseAndTempoSync() override { m_releaseAndTempo.store(true); }
    bool isSynced() override { return syncState() != 0; }
    bool isMaster() override { return m_master.load(std::memory_order_relaxed); }
    // Jog and platter touches reach sync through the scratch-input properties.
    void scratchStarted(bool) override {}
    void refreshSyncState() override;

    // DeckSyncControl
    int syncState() const override { return m_syncState.load(std::memory_order_relaxed); }
    int effectiveMode() const override { return m_reverse ? 2 : m_preferredMode; }
    bool canBecomeMaster() override;
    void takeGlobalPhase() override;
    void releaseMasterAndReelect() override;
    void fallBackToTempoSync() override;
    bool hasSyncReference() override;
    bool masterIsGlobal() override;
    void postToAllDecks() override;
    void updateSpeedEditable() override;

    bool canSync();
    bool canSyncInMode(int mode);
    bool canBeMaster();
    bool becomeMaster();
    void releaseMaster();
    void setSyncMode(int mode);
    void setSyncState(int state);
    void updateSyncState(int mode, bool forcePhase);
    void resetSyncState();
    // The deck's mixer channel switched its input (0 the track deck, 1 the clip deck, 2 the
    // drum deck): the new source's clock takes the deck's place in the sync groups.
    void onMixerChannelSourceChanged(int source);
    int source() const { return m_source.load(std::memory_order_relaxed); }
    // The deck leads the engine's sync from now on.
    bool takeMaster();
    // The deck's source stopped: a synced master hands its role on.
    void onPlaybackStopped();
    int syncModeIndex() const;
    int syncSource() const { return m_syncSource; }
    vey::refptr<vey::Syncable> syncable() const;
    vey::refptr<TrackDeck> trackDeck() const;
    vey::refptr<DeckControl> deckControl() const;
    // The deck's musical key for key-following instruments; no key without a track.
    vey::SyncInfo::KeyInfo keyInfo() const;
    // The engine's sync coordinator; null once it is gone.
    vey::refptr<SyncControl> syncControl() const;
    void setQuitting(bool quitting) { m_quitting = quitting; }

    // The track deck control's names.
    bool isSyncOn() { return isSynced(); }
    int storedMode() const { return effectiveMode(); }
    void updateSyncState(int mode) { updateSyncState(mode, false); }
    void setDirection(bool reversed) { m_reverse = reversed; }
    bool reversed() const { return m_reverse; }

    // Audio-side requests, read and cleared by the sync control's idle step.
    std::atomic<bool>& tempoSyncRequested() { return m_tempoSyncRequested; }
    std::atomic<bool>& releaseEarlyRequested() { return m_releaseEarly; }
    std::atomic<bool>& releaseLateRequested() { return m_releaseLate; }
    std::atomic<bool>& releaseAndTempoRequested() { return m_releaseAndTempo; }
    int lastReference() const { return m_anyOtherPlaying; }
    void setLastReference(int value) { m_anyOtherPlaying = value; }

private:
    enum Prop
    {
        DeckIsMaster,
        Sync,
        SyncLEDState,
        SyncMode,
        ScratchWheelTouch,
        PlatterScratch,
        SlipMode,
        PreferredMode,
        PropCount
    };

    void joinGlobalGroup();
    // Tells the deck whether it may lead other decks; the updater that moves it, or null when
    // the updater or the deck is gone (then nothing was told).
    vey::refptr<vey::SyncUpdater> tellDeckItMayLead(bool mayLead);
    void leaveGlobalMaster();
    void becomeGlobalGroupMaster();
    void runStandalone();
    bool channelShowsDeck() const;
    void publishTempoToMaster();
    void refreshSyncControl();
    void onScratchInputChanged();
    void onSyncPressed();
    double syncBeatPosition() const;
    bool anyOtherSynced();
    vey::refptr<SyncControl> sync() const;

    bool sourceIsTrack() const { return source() == 0; }

    int m_syncSource;
    std::atomic<int> m_source{0};
    vey::WeakRef<DeckControl> m_deckControl;
    vey::WeakRef<TrackDeck> m_trackDeck;
    vey::WeakRef<vey::SyncUpdater> m_updater;
    vey::WeakRef<SyncControl> m_syncControl;
    vey::WeakRef<MixerChannelControl> m_mixerChannel;
    vey::refptr<Property> m_props[PropCount];
    int m_preferredMode = 0;
    std::atomic<int> m_syncState{0};
    std::atomic<bool> m_master{false};
    bool m_slipMode = false;
    std::atomic<bool> m_tempoSyncRequested{false};
    std::atomic<bool> m_releaseEarly{false};
    std::atomic<bool> m_releaseLate{false};
    std::atomic<bool> m_releaseAndTempo{false};
    int m_anyOtherPlaying = -1;
    bool m_quitting = false;
    bool m_reverse = false;
    int m_deckCount = 0;
};
