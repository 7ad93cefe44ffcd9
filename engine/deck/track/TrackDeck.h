#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/DirectAccessSource.h"
#include "engine/nodes/Dsp.h"
#include "engine/sync/Syncable.h"

#include "core/refcount/WeakHandle.h"
#include "core/statetree/Property.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class BeatAudioReaderBase;
class ITrackData;
class DeckSyncControlInjection;
class LockFreeRingBuffer;
class PositionModifierStack;
class ScratchControlAudioInterface;
class StateMap;
class TesselTimer;

// The audio side of one deck: steps the deck's modifier stack once per output frame, reads one
// frame at the resulting beat (a quiet run of frames at once) and publishes the play position
// for the GUI through two lock-free rings. Its idle pass drains the deck's event bus on the
// main thread.
class TrackDeck : public vey::Dsp, public vey::Syncable, public Property::Observer
{
public:
    static constexpr int SamplePositionRecordSize = 72;
    static constexpr int MidiSamplePositionRecordSize = 48;

    TrackDeck(int32_t deckIndex, void* ownerContext, const vey::refptr<StateMap>& stateMap,
              TesselTimer* engineTimer, int32_t deckCount);
    ~TrackDeck() override;

    // vey::Dsp
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override;
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    // vey::Syncable
    double tempo() override;
    void applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void provideSync(vey::refptr<vey::SyncInfo>& groupInfo) override;
    void resetPhaseTo(const double& beat) override;
    // A phase reset asked for while rendering, made now.
    void pendingPhaseReset();

    PositionModifierStack& stack() const { return *m_stack; }
    EventManager& events() const;
    DeckDirectAccessSource& source() const { return *m_source; }
    const std::shared_ptr<BeatAudioReaderBase>& reader() const { return m_reader; }
    int32_t deckIndex() const { return m_deckIndex; }
    void* ownerContext() const { return m_ownerContext; }
    bool hasTrackData() const { return bool(m_trackData); }

    // Off the audio thread (the deck control's load worker): the track's reader becomes the
    // source, a beat reader is built over it and posted to the audio side with the track and
    // its grid (taken by the caller on the main thread). Throws what the track data throws when
    // it holds no decoder.
    bool loadTrack(const vey::refptr<ITrackData>& trackData, vey::refptr<BeatGrid> grid, bool timeStretching);
    // Main thread: the source gives up the track and the audio side gets the placeholder reader.
    void unloadTrack();
    // Set and cleared by the deck control's scratch receiver.
    void setMovePaused(bool paused) { m_movePaused.store(paused, std::memory_order_relaxed); }
    bool isMovePaused() const { return m_movePaused.load(std::memory_order_relaxed); }
    const vey::refptr<DeckSyncControlInjection>& syncControl() const { return m_syncControl; }
    // The time-stretching quality preference, read when a stretcher is made.
    void setTimeStretchMode(int mode) { m_timeStretchMode.store(mode, std::memory_order_relaxed); }
    int timeStretchMode() const { return m_timeStretchMode.load(std::memory_order_relaxed); }
    double outputSampleRate() const { return m_outputRate.load(std::memory_order_relaxed); }

    // Null falls back to the deck's own placeholder, so the block step never meets a null hub.
    void setScratchInterface(const vey::refptr<ScratchControlAudioInterface>& hub);
    ScratchControlAudioInterface& scratchInterface() const
    {
        return *m_scratch.load(std::memory_order_acquire);
    }
    void setSyncControl(const vey::refptr<DeckSyncControlInjection>& control, bool isMaster);
    void setSyncMaster(bool isMaster) { m_isSyncMaster.store(isMaster, std::memory_order_relaxed); }
    // The transport's play state: 4 playing, 3 cue preview, 1 stopping at once, 2 slip, 0 else.
    void setDeckPlayState(int state)
    {
        // A stop at once may be over before the next block: it is counted so that it is told.
        if (state == 1)
            m_stopsAtOnce.fetch_add(1, std::memory_order_relaxed);
        m_deckPlayState.store(state, std::memory_order_relaxed);
    }
    int deckPlayState() const { return m_deckPlayState.load(std::memory_order_relaxed); }
    // Set by the deck control, consumed by the idle pass.
    void requestScratchStart() { m_scratchStartFlag.store(1); }
    void requestScratchStop() { m_scratchStopFlag.store(1); }

    float dcFilterA1() const { return m_a1; }
    bool isSliceLoopActive() const { return m_sliceLoopActive; }

    // The last render's record: the audio side's own, written on every render, so read only
    // between renders (the audio thread, a test that steps the deck); the control side reads the
    // positions the stack publishes.
    struct Snapshot
    {
        double position = 0.0;
        double lastPlayableBeat = 0.0;
        double tempo = 0.0;
        double audibleSamplePosition = 0.0;
    };
    const Snapshot& snapshot() const { return m_snapshot; }
    // Audio thread, between renders: beat, beat length (ms), tempo (BPM) and the audible
    // position in samples, from the last render.
    std::array<double, 4> beatRecord() const;

    void onRequestSwitchToTempoSync(const SyncEvents::RequestSwitchToTempoSync&);
    void onRequestDisableMaster(const SyncEvents::RequestDisableMaster& event);
    void onRequestPhaseReset(const SyncEvents::RequestPhaseReset& event);
    void onLoad(const TrackDeckEvents::Load& event);
    void onUnLoad(const TrackDeckEvents::UnLoad& event);
    void onJump(const StackEvents::Jump&) { m_jumped = true; }
    void onResetMasterPhase(const SyncEvents::ResetMasterPhase&);
    void onTransportRunning(const SyncEvents::TransportRunningChanged& event)
    {
        setTransportStopped(!event.value);
    }
    void onActiveSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event)
    {
        m_sliceLoopActive = event.active;
    }
    void onSlicerDeactivate(const SlicerEvents::Deactivate&) { m_sliceLoopActive = false; }
    void onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event);

private:
    void setDcFilter(double rate);
    void publishPosition(int frames);

    vey::refptr<StateMap> m_stateMap;
    void* m_ownerContext;
    vey::refptr<PositionModifierStack> m_stack;
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    std::unique_ptr<DeckDirectAccessSource> m_source;
    const int32_t m_deckIndex;
    vey::refptr<Property> m_samplePositionProperty;
    vey::refptr<Property> m_midiSamplePositionProperty;
    vey::refptr<LockFreeRingBuffer> m_samplePositionRing;
    vey::refptr<LockFreeRingBuffer> m_midiSamplePositionRing;
    vey::WeakHandle<TesselTimer> m_timer;
    vey::refptr<vey::refcounted> m_trackData;
    vey::refptr<DeckSyncControlInjection> m_syncControl;
    std::atomic<bool> m_isSyncMaster{false};
    // The hub in use, read on the audio thread; the one it replaced is kept until the next change
    // so that a block running on it finishes first.
    vey::refptr<ScratchControlAudioInterface> m_defaultScratch;
    vey::refptr<ScratchControlAudioInterface> m_scratchHeld;
    vey::refptr<ScratchControlAudioInterface> m_scratchRetired;
    std::atomic<ScratchControlAudioInterface*> m_scratch{nullptr};
    uint8_t m_lastRecord[SamplePositionRecordSize] = {};
    float m_frame[8] = {};
    // A run of frames stepped at once: their beats, and where the channels the caller does not
    // give go.
    static constexpr int RunFrames = 256;
    double m_runBeats[RunFrames] = {};
    float m_spare[RunFrames] = {};
    std::atomic<bool> m_ringNotice{false};
    bool m_jumped = false;
    float m_dcState[8] = {};
    float m_a1 = -0.9985762f;
    float m_b0 = 0.99928808f;
    float m_b1 = -0.99928808f;
    std::atomic<int32_t> m_scratchStartFlag{0};
    std::atomic<int32_t> m_deckPlayState{0};
    // Audio thread: what the scratch hub was last told.
    int32_t m_reportedPlayState = -1;
    std::atomic<uint32_t> m_stopsAtOnce{0};
    uint32_t m_reportedStops = 0;
    const ScratchControlAudioInterface* m_reportedPlayStateTo = nullptr;
    std::atomic<int32_t> m_scratchStopFlag{0};
    bool m_pendingPhaseReset = false;
    bool m_inRender = false;
    bool m_inSyncAs = false;
    Snapshot m_snapshot;
    bool m_sliceLoopActive = false;
    std::atomic<bool> m_movePaused{false};
    std::atomic<double> m_outputRate{44100.0};
    std::atomic<int> m_timeStretchMode{0};
    const int32_t m_deckCount;
};
