#pragma once

#include "engine/deck/controls/PlayPauseCueStutterMachine.h"
#include "engine/deck/events/DeckEvents.h"
#include "core/refcount/Refcounted.h"
#include "engine/root/AutoPlayControl.h"
#include "core/statetree/StateNode.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <typeinfo>

class BeatGrid;
class CueData;
class DeckSyncControl;
class ITrackData;
class TrackSkipFilter;

// What the transport asks of the deck it sits on; the track deck control answers.
class PlayCueDeckAccess
{
public:
    virtual ~PlayCueDeckAccess() = default;
    // The beat grid in use on the deck; null without one.
    virtual vey::refptr<BeatGrid> deckBeatGrid() const = 0;
    // Asks the deck's beat reader to pre-buffer (and so prepare reading) at the beat.
    virtual void preBufferAt(int purpose, double beat) = 0;
    virtual bool isSlipModeOn() const = 0;
    // The deck play state: 4 playing, 3 cue preview, 1 stopping at once, 2 slip, 0 otherwise.
    virtual void setDeckPlayState(int state) = 0;
    // Stores the beat as the pending phase reference of the deck's sync group.
    virtual void setPhaseReference(double beat) = 0;
};

// The engine root's periodic pass takes pause requests through this.
class PlayCueControlInjection : public virtual vey::Irefcounted
{
public:
    virtual void requestPause() = 0;
};

// The deck's transport node (its properties sit directly under "/Engine/Deck%1/Track"): turns
// presses of play, pause, cue and stutter into events of the deck's play/cue machine, carries
// out what the machine decides on the deck's event bus and lights, keeps the main cue in step
// with the track's cue data and counts a track as played after 30 s of playback.
class PlayCueControl : public QObject,
                       public RefcountedStateNode,
                       public PlayCueControlFSMAccess,
                       public PlayCueControlInjection
{
    Q_OBJECT

public:
    enum Prop
    {
        PlayPause,
        PlayPauseLEDState,
        PlayStutter,
        PlayStutterLEDState,
        Pause,
        PauseLEDState,
        CueAction,
        CueLEDState,
        SetCuePoint,
        CuePosition,
        PlayPauseImmediately,
        DeckSync,
        DeckSyncLEDState,
        SetSongPosition,
        ControlMode,
        KeyLock,
        SlipModeActive,
        SlipModePosition,
        PlayPosition,
        TrackWasPlayed,
        NextTrack,
        PreviousTrack,
        TrackEndReached,
        Direction,
        SongLoading,
        LoadButtonPressed,
        LockPlayingDeck,
        PausedHotCueBehaviour,
        DeckPlay,
        DefaultPlayBackPosition,
        PadsView,
        SlipMode,
        PropCount
    };

    static constexpr int PlayedTimeMs = 30000;
    // Pre-buffer purposes.
    static constexpr int MainCuePurpose = 3;
    static constexpr int TrackPositionPurpose = 47;

    // parent: the deck's track node; events: the deck's bus (null in no deck).
    PlayCueControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                   EventManager* events, const vey::refptr<AutoPlayControl>& autoPlay);
    ~PlayCueControl() override;

    // Hand-ins after construction.
    void setDeckAccess(PlayCueDeckAccess* deck) { m_deck = deck; }
    // The deck goes away first: handlers off its bus, no more deck calls.
    void detachDeck();
    void setDeckSyncControl(const vey::refptr<DeckSyncControl>& control);

    // Property::Observer
    void stateChanged(Property* property) override;

    // The only road into the machine; a submission while another runs is dropped.
    template <class EventType> void processEventOnStateMachine(const EventType& event);

    // Main thread.
    PlayPauseCueStutterMachine::Machine& machine() const { return *m_machine; }
    // Any thread: the deck counts as active while its transport starts, and not while it stops.
    bool isStartingPlayback() const
    {
        return m_current.load(std::memory_order_acquire)->isStartingPlayback();
    }
    bool isStoppingPlayback() const
    {
        return m_current.load(std::memory_order_acquire)->isStoppingPlayback();
    }
    Property* property(Prop which) const { return m_props[size_t(which)].get(); }
    int deckIndex() const { return m_deckIndex; }

    // Main cue.
    void setCuePosition(bool byUser, double position);
    void refreshCuePoint();
    double mainCueBeat() const;
    void checkPadsViewMode();
    void reportDeckPlayState();
    // A stopped deck's beat position: moving away from the cue or back onto it changes the
    // machine's state (Paused or PausedOnCuePoint).
    void checkCuePosition(double beat, double trackBpm);
    void onTrackLoaded(ITrackData* track);

    // Deck state copy.
    std::string saveMachineState() const;
    // False with a log line when the text is not a saved machine; the deck keeps its state.
    bool restoreMachineState(const std::string& text);

    // Flags the track deck control reads and writes.
    bool isPlaying() const { return m_playing.load(std::memory_order_relaxed); }
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_relaxed); }
    bool isPlayingOrCueActive() const { return m_playingOrCueActive.load(std::memory_order_relaxed); }
    bool stateQuery() const { return m_machine->isPlayingOrCueing(); }
    bool playAfterLoad() const { return m_machine->isPrimed(); }
    void setScratching(bool scratching) { m_scratching = scratching; }
    void setQuickCueWhilePlaying(bool on) { m_quickCueWhilePlaying = on; }
    bool pauseRequested() const { return m_pauseRequest; }
    // The engine root's pass: a pending pause request becomes a Pause.
    void servicePauseRequest();
    vey::refptr<AutoPlayControl> autoPlay() const { return m_autoPlay.lock(); }
    ITrackData* track() const { return m_track.get(); }
    QTimer& playedTimer() { return m_playedTimer; }
    int lastReportedPlayState() const { return m_lastPlayState; }

    // The track deck control's hooks.
    void trackLoaded(ITrackData* track) { onTrackLoaded(track); }
    void setTrackNameSet(bool) {}
    // Positions back to 0, track dropped, UnloadTrack fired on the machine.
    void unloadTrack();
    int unloads() const { return m_unloads; }

    // PlayCueControlInjection
    void requestPause() override { m_pauseRequest = true; }

    // PlayCueControlFSMAccess
    int deckIdentity() override { return m_deckIndex; }
    void startPlayback(bool alreadyStarted) override;
    void startPlaybackAligned(bool alreadyStarted) override;
    void stopPlayback(bool immediately) override;
    void jumpToTrackStart() override;
    void triggerCue(bool stutter) override;
    void stutterWhilePlaying() override;
    void returnToCue() override;
    void stutterFromPause() override;
    void stopAndReleaseQuickCue(double beat) override;
    void triggerQuickCue(double beat) override;
    void releaseQuickCue(double beat) override;
    void requestCue() override;
    void setTransportEditable(bool editable) override;
    void clearTransportLeds() override;
    void setPlayStutterLed(bool on) override;
    void setPauseLed(bool on) override;
    void setPlayLeds(bool on) override;
    void setCueLed(bool on) override;
    void setCueLedFlashing(bool on) override;
    void prepareSyncForPlay() override;
    bool startsAtCuePoint() override;
    bool isPlayingOrCueing() override { return m_machine->isPlayingOrCueing(); }
    bool isLoadPending() override;
    void startQuickCuePreview(double beat) override { triggerQuickCue(beat); }
    void releaseQuickCueFromPads(double beat) override;
    bool isScratching() override { return m_scratching; }
    bool quickCueWhilePlaying() override { return m_quickCueWhilePlaying; }
    bool isAtTrackEnd() override;

    // Deck-event handlers.
    void onRequestCue(const CueEvents::RequestCue& event);
    void onTriggerQuickCue(const CueEvents::TriggerQuickCue& event);
    void onPlay(const PlaybackEvents::Play& event);
    void onStop(const PlaybackEvents::Stop& event);
    void onStopImmediately(const PlaybackEvents::StopImmediately& event);
    void onUnLoad(const TrackDeckEvents::UnLoad& event);
    void onLoad(const TrackDeckEvents::Load& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);

public slots:
    void reconnectTrackData(ITrackData* track);
    void onPlayedTimerTimeout();
    void onTrackDataDetectionFinished();
    void onTrackDataDetectionError();
    void onCueDataChanged(int deckIndex);
    void onCueChangedRemotely();

private:
    vey::refptr<Property> make(Prop which, const char* name, const State& value, int flags);
    void lookUp(Prop which, const QByteArray& path, bool observe);
    vey::refptr<DeckSyncControl> deckSync() const;
    void post(Event* event);
    void songPosition();
    void nextTrack();
    void previousTrack();
    bool cancelReversePlay();
    void pressPlayIfStopped();
    void syncOnPlayStart();
    void recomputePlayingOrCue();
    void stopPlayedTimer();
    void connectCueData();
    void disconnectCueData();
    template <class E> void logFiring() const;
    // The play-state report and the pitch sliders' editability after every submission.
    void afterEvent();

    int m_deckIndex;
    EventManager* m_events;
    PlayCueDeckAccess* m_deck = nullptr;
    std::array<vey::refptr<Property>, PropCount> m_props;
    vey::refptr<TrackSkipFilter> m_skipFilter;
    vey::WeakRef<DeckSyncControl> m_deckSync;
    vey::WeakRef<AutoPlayControl> m_autoPlay;
    vey::refptr<ITrackData> m_track;
    // The cue data connected to, through a guard: it may end before the track data lets go.
    QPointer<CueData> m_connectedCues;
    std::unique_ptr<PlayPauseCueStutterMachine::Machine> m_machine;
    // The machine the audio thread may be reading; the one a restore replaced lives until the
    // next restore, so that a reader that took it finishes first.
    std::atomic<PlayPauseCueStutterMachine::Machine*> m_current{nullptr};
    std::unique_ptr<PlayPauseCueStutterMachine::Machine> m_retired;
    // Copies the audio-side cue handler reads instead of the properties.
    std::atomic<int> m_stateMirror{0};
    std::atomic<bool> m_hotCueTrigger{false};
    std::atomic<bool> m_slipOn{false};
    QMutex m_mutex;
    double m_sampleRate = 44100.0;
    quint64 m_trackLength = 0;
    qint64 m_gridOffset = 0;
    bool m_ready = false;
    bool m_pauseRequest = false;
    bool m_scratching = false;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_cueActive{false};
    std::atomic<bool> m_playingOrCueActive{false};
    bool m_quickCueWhilePlaying = false;
    QTimer m_playedTimer;
    int m_lastPlayState = 0;
    int m_unloads = 0;
};

template <class E> void PlayCueControl::logFiring() const
{
    if (lcEnginePlaystatemachine().isDebugEnabled())
        qCDebug(lcEnginePlaystatemachine).noquote() << "[ Deck" << m_deckIndex + 1 << "]"
                                                    << "Firing event:" << typeid(E).name();
}

template <class EventType> void PlayCueControl::processEventOnStateMachine(const EventType& event)
{
    if (!m_mutex.tryLock()) {
        if (lcEnginePlaystatemachine().isDebugEnabled())
            qCDebug(lcEnginePlaystatemachine).noquote()
                << Q_FUNC_INFO << "Prevented recursive FSM call! Ignoring event.";
        return;
    }
    logFiring<EventType>();
    m_machine->process(event);
    afterEvent();
    m_mutex.unlock();
}
