#pragma once

#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControlLoadWorker.h"
#include "engine/root/Deck.h"
#include "engine/scratch/ScratchReceiver.h"

#include "core/refcount/WeakHandle.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <unordered_map>
#include <vector>

class AutoPlayControl;
class BeatGridControl;
class BeatJumpControl;
class ChannelDspTypeWatcher;
class InstantDoubleControl;
class LockFreeRingBuffer;
class LoopControl;
class LoopRollControl;
class MixerChannelControl;
class PlayCueControl;
class PlayCueControlInjection;
class QuickCueControl;
class ScratchControlAudioInterface;
class SlicerControl;
class SpeedSliderControl;
class TesselTimer;
class TimeDisplayControl;
class TrackDeckSyncControl;
class veyDeviceHotPlugger;

// What the engine builder injects into a track deck control after building every deck.
class TrackDeckControlInjection : public virtual vey::Irefcounted
{
public:
    virtual vey::refptr<PlayCueControl> playCueInterface() const = 0;
};

// The control side of the track on one deck, the node "/Engine/Deck%1/Track": owns the deck's
// track deck, its transport sub-controls and its load thread, publishes the loaded track's state
// and reacts to the deck's properties, the track data's signals and the deck's events.
class TrackDeckControl : public QObject,
                         public Deck,
                         public TrackDeckControlInjection,
                         public ScratchReceiver,
                         public PlayCueDeckAccess
{
    Q_OBJECT

public:
    using PreparationError = TrackDeckControlLoadWorker::PreparationError;

    // The deck's own properties, in creation order.
    enum Prop
    {
        SlipMode,
        SlipModeActive,
        SlipModePosition,
        ButtonFlashState,
        ShowFileLoadError,
        TrackBytes,
        TrackLength,
        TrackLengthFormatted,
        TrackName,
        Source,
        TrackLoadSource,
        TrackNetworkPath,
        ArtistName,
        SongName,
        Genre,
        AlbumArtPath,
        FileName,
        LumaCueGuid,
        SampleRate,
        MetaDataBPM,
        LoadTrackToDeck,
        Unload,
        ShowMultiChannelMixer,
        TimeViewMode,
        BarViewMode,
        NudgeForward,
        NudgeBackward,
        ShowClock,
        ClockAngle,
        TrackPosition,
        KeyLock,
        IgnoreNextKeyLockEvent,
        TrackHasAnchors,
        AddAnchorAtNowLine,
        Tune,
        IncrementKey,
        IncrementKeyByCent,
        DecrementKey,
        DecrementKeyByCent,
        KeyIsPitchedUp,
        KeyIsPitchedDown,
        KeyReset,
        KeyResetDecimal,
        CurrentKey,
        OriginalKey,
        SetOriginalKey,
        NextKey,
        PrevKey,
        KeyOffset,
        CurrentKeyIndex,
        CurrentKeyCents,
        Rating,
        Direction,
        Bleep,
        SeekForward,
        SeekBackward,
        WaveformStaticViewStart,
        WaveformStaticViewLength,
        WaveformStaticViewActive,
        TrackData,
        SongLoaded,
        SongLoading,
        LoadButtonPressed,
        SongLoadingComplete,
        SongLoadingFailed,
        SongAnalyzed,
        AnalysisState,
        SongImportedBPM,
        SongImportedKey,
        NeedleAngle,
        SlipModeAngle,
        Scratching,
        PropCount
    };

    // Properties of other nodes that the control keeps.
    enum Outside
    {
        Quit,
        TrackWasPlayed,
        AlbumArt,
        SendMidiBeatFlash,
        ManualKeyMasterDeck,
        TransportMode,
        RampDownTime,
        PlatterMotorOn,
        PlatterLayerActive,
        PlatterSpeedOutOfRange,
        AnalysisMinTempo,
        AnalysisMaxTempo,
        AnalysisKeyDetection,
        ImportKeys,
        ResetPlayedTracks,
        RejectedContentFlash,
        PlayPosition,
        KeyDisplayMode,
        SamplePosition,
        MidiSamplePosition,
        SupportedFileTypes,
        TimestretchMode,
        QuantizeToGrid,
        QuantizeEnabled,
        OutsideCount
    };

    TrackDeckControl(const vey::refptr<ITrackDataFactory>& factory, vey::INode* parent, int deckIndex,
                     const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& engineTimer,
                     const vey::refptr<SpeedSliderControl>& speedSlider,
                     const vey::refptr<MixerChannelControl>& mixerChannel,
                     const vey::refptr<AutoPlayControl>& autoPlay,
                     const vey::refptr<vey::refcounted>& engineHost);
    ~TrackDeckControl() override;

    // The path of the ramp-down time preference that a deck observes.
    static QString rampDownTimePath(StateMap* stateMap, int deckIndex);

    // Property::Observer
    void stateChanged(Property* property) override;

    // Deck
    void setDeckActive(bool active) override;
    bool hasTrackData() const override { return bool(m_trackData); }
    bool isPlaying() const override;
    bool playCueStateQuery() const override;
    void applyTempo(double tempo) override;
    bool isSlipPaused() const override { return m_slipPaused; }

    // TrackDeckControlInjection
    vey::refptr<PlayCueControl> playCueInterface() const override;

    // PlayCueDeckAccess
    vey::refptr<BeatGrid> deckBeatGrid() const override;
    void preBufferAt(int purpose, double beat) override;
    void setDeckPlayState(int state) override;
    void setPhaseReference(double beat) override;

    // ScratchReceiver
    void scratchStart() override;
    int setScratchSamples(const double* increments, int count) override;
    void scratchStop() override;
    void rampUpStart() override;
    void rampUpStop() override;
    void rampDownStart() override;
    void rampDownStop() override;
    void nudgeStart() override;
    void nudgeStop() override;
    void nudge(double value) override;
    void movePausedStop() override;
    void movePausedStart() override;
    void addFirstDelta(double value) override { m_deltas[0] += value; }
    void addSecondDelta(double value) override { m_deltas[1] += value; }
    void addThirdDelta(double value) override { m_deltas[2] += value; }
    void forwardToAudioInterface(double value) override;
    void setAudioInterface(ScratchControlAudioInterface* audioInterface) override;

    // Engine builder injections.
    void setDecks(const std::vector<vey::refptr<TrackDeckControl>>& decks);
    // At quit: stops following the other decks' buses and leaves any loop, so that no deck
    // reaches into one already going.
    void prepareQuit();
    void setTrackDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control);
    const vey::refptr<TrackDeckSyncControl>& trackDeckSyncControl() const { return m_syncControl; }
    void setInstantDoubleControl(const vey::refptr<InstantDoubleControl>& control);
    const vey::refptr<InstantDoubleControl>& instantDoubleControl() const { return m_instantDouble; }
    void setAutoPlayControl(const vey::refptr<AutoPlayControl>& control);
    // Names the devices in the network path of local files.
    void setDeviceHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    const vey::refptr<veyDeviceHotPlugger>& deviceHotPlugger() const { return m_hotPlugger; }

    vey::refptr<TrackDeck> trackDeck() const { return m_trackDeck; }
    vey::refptr<ITrackData> trackData() const { return m_trackData; }
    // The loaded track's key position (1 to 12, 0 without a key) and its mode (1, 2; 0 without).
    void trackKey(int& position, int& mode) const;
    static void keyPositionAndMode(int keyIndex, int& position, int& mode);
    // The pitch ratio the deck plays its key at.
    double pitchRatio() const { return m_pitchRatio; }
    int deckIndex() const { return m_deckIndex; }
    int deckCount() const { return m_deckCount; }
    Property* property(Prop which) const { return m_props[which].get(); }
    Property* outside(Outside which) const { return m_outside[which].get(); }
    TrackDeckControlLoadWorker& loadWorker() { return m_worker; }
    QTimer& readerTimeoutTimer() { return m_readerTimeout; }
    const vey::refptr<ScratchControlAudioInterface>& currentScratchInterface() const
    {
        return m_currentScratch;
    }
    const vey::refptr<ScratchControlAudioInterface>& defaultScratchInterface() const
    {
        return m_defaultScratch;
    }
    BeatGridControl& beatGridControl() const { return *m_beatGrid; }
    LoopControl& loopControl() const { return *m_loop; }
    PlayCueControl& playCueControl() const { return *m_playCue; }
    QuickCueControl& quickCueControl() const { return *m_quickCue; }
    LoopRollControl& loopRoll() const { return *m_loopRoll; }
    SlicerControl& slicer() const { return *m_slicer; }
    BeatJumpControl& beatJump() const { return *m_beatJump; }
    TimeDisplayControl& timeDisplayControl() const { return *m_timeDisplay; }
    double trackBpm() const { return m_trackBpm; }
    double nudgeFactor() const { return m_nudgeFactor; }
    double accumulatedDelta(int which) const { return m_deltas[size_t(which)]; }
    // The jog accumulators, in the order beat-grid shift, loop-in move, loop-out move (degrees
    // of jog rotation): the value, which is then cleared.
    enum Delta
    {
        GridShiftDelta,
        LoopInDelta,
        LoopOutDelta
    };
    double takeDelta(int which);
    // The next idle step switches the two-state target on, unless it is on by then.
    void switchOnLater(const vey::refptr<Property>& target);
    // Idle step: carries out a pending switchOnLater.
    void applyDeferredSwitchOn();
    // Idle step, the deck's own update last: the track deck's idle pass (the control-side
    // handlers of its bus).
    void idleUpdate();
    // Idle step: follows the channel's player kind; a return to the track hands the manual key
    // master back.
    void checkChannelDspType();
    double trackSampleRate() const { return m_trackSampleRate; }
    // The deck's speed slider ratio (1 at the track's own tempo).
    double speedRatio() const;
    qint64 trackLengthInSamples() const { return m_trackLength; }
    // The beat of the loaded track's reference point, its main cue; 0 without a track.
    double referenceBeat() const;
    bool isSlipModeOn() const override;
    // A loaded, analysed track can be synced.
    bool canSync() const { return m_trackData && !m_analysing; }
    int slipModePosition() const;
    bool canBeDoubled() const;

    // Key arithmetic: a pitch ratio against the reference, in the track's key mode.
    int keyIndexForPitch(double ratio, double* cents) const;
    QString keyTextForPitch(double ratio) const;
    void updateKeyTexts();
    void setSongAnalyzed(bool analysed);
    // A track whose analysis failed still loops, on the grid it has.
    void enableLoopsWithoutAnalysis();
    // The index of "AnalysisState".
    enum AnalysisStateIndex
    {
        AnalysisNoTrack = 0,
        AnalysisAnalyzing = 1,
        AnalysisDone = 2,
        AnalysisNoAnalyzer = 3,
        AnalysisFailed = 4,
        AnalysisNotDone = 5,
        // Analysed, and the analysis found no beat: the track has no tempo of its own.
        AnalysisNoBeat = 6,
    };
    void setAnalysisState(int state);
    // Done, or done without a beat, as the track's grid says.
    int analysedState(const ITrackData& trackData) const;
    void applyKeyLock(bool on);
    // The grid a loaded track plays on: its own, or for a track not analysed yet a placeholder
    // at its tagged tempo.
    vey::refptr<BeatGrid> gridOfKnownTempo(const vey::refptr<BeatGrid>& grid,
                                           const ITrackData& trackData) const;
    void unloadTrack();

    void onReachedEnd(const StackEvents::ReachedEndEvent& event);
    void onBeatChanged(const StackEvents::BeatChanged& event);
    void onSlipInAction(const SlipModeEvents::InActionChanged& event);
    void onSlipBeatChanged(const SlipModeEvents::BeatChanged& event);
    void onSlipActiveChange(const SlipModeEvents::ActiveChangeEvent& event);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onScratchStart(const ScratchEvents::Start& event);
    void onScratchStop(const ScratchEvents::Stop& event);
    void onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event);
    void onLoad(const TrackDeckEvents::Load& event);
    void onUnLoad(const TrackDeckEvents::UnLoad& event);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onDeferredSyncEnable(const SyncEvents::DeferredSyncEnable& event);

public slots:
    void onBeatDetectionStarted();
    void onTrackDataDetectionStopped();
    void onTrackDataDetectionFinished(int result);
    void onTrackDataDetectionError();
    void onTrackDataLoaded(const QString& path, vey::refptr<ITrackData> trackData);
    void onTrackDataChanged();
    void onFinishedLoadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> info);
    void onFinishedReaderCreation(vey::refptr<ReaderPreparationInfo> info);

private:
    vey::refptr<Property> createDeckProperty(Prop which, const char* name, const State& value, int flags);
    void lookUp(Outside which, const QString& path, bool observe);
    void onTrackNameChanged(Property* property);
    void handleFailedPreparation(int error);
    void abortLoading();
    void onReaderTimeout();
    void connectTrackData(ITrackData* trackData);
    void disconnectTrackData(ITrackData* trackData);
    void clearSongTexts();
    // Length, size and their texts of a deck without a track.
    void clearTrackFacts();
    void setGuarded(bool& guard, Prop which, const QString& text);
    void sendMotorState();
    void sendRampTime();
    bool motorState() const;
    void updateQuantize();
    void updateNudge();
    void applyHideBrowser(ITrackData* trackData);
    QString networkPathFor(const QString& path) const;
    template <class E> void deliver(E& event);
    void react(Property* property);
    // "TrackHasAnchors" follows the grid the deck's track plays to.
    void updateHasAnchors(const vey::refptr<BeatGrid>& grid);

    int m_deckIndex;
    int m_deckCount = 0;
    vey::refptr<TesselTimer> m_timer;
    vey::refptr<ScratchControlAudioInterface> m_defaultScratch;
    vey::refptr<ScratchControlAudioInterface> m_currentScratch;
    vey::refptr<TrackDeck> m_trackDeck;
    vey::refptr<TimeDisplayControl> m_timeDisplay;
    vey::refptr<BeatGridControl> m_beatGrid;
    vey::refptr<PlayCueControl> m_playCue;
    vey::refptr<QuickCueControl> m_quickCue;
    vey::refptr<LoopControl> m_loop;
    vey::refptr<BeatJumpControl> m_beatJump;
    vey::refptr<LoopRollControl> m_loopRoll;
    vey::refptr<SlicerControl> m_slicer;
    vey::refptr<SpeedSliderControl> m_speedSlider;
    vey::WeakHandle<MixerChannelControl> m_mixerChannel;
    vey::refptr<MixerChannelControl> m_mixerChannelRef;
    vey::refptr<ITrackDataFactory> m_factory;
    vey::refptr<vey::refcounted> m_engineHost;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<SimpleFilter> m_simpleFilter;
    std::array<vey::refptr<Property>, PropCount> m_props;
    std::array<vey::refptr<Property>, OutsideCount> m_outside;
    std::unordered_map<Property*, int> m_propIndex;
    std::unordered_map<Property*, int> m_outsideIndex;
    vey::refptr<LockFreeRingBuffer> m_sampleRing;
    vey::refptr<LockFreeRingBuffer> m_midiSampleRing;
    vey::refptr<ITrackData> m_trackData;
    vey::refptr<ITrackData> m_previousTrackData;
    // The constant grid given to the loaded track because it had none.
    vey::refptr<BeatGrid> m_provisionalGrid;
    // Weak: every deck holds the others and itself.
    std::vector<vey::WeakHandle<TrackDeckControl>> m_decks;
    std::vector<TrackDeckControl*> otherDecks() const;
    vey::refptr<TrackDeckSyncControl> m_syncControl;
    vey::refptr<InstantDoubleControl> m_instantDouble;
    vey::refptr<AutoPlayControl> m_autoPlay;
    vey::refptr<veyDeviceHotPlugger> m_hotPlugger;
    QStringList m_supportedSuffixes;
    QString m_loadedPath;

    double m_trackSampleRate = 44100.0;
    qint64 m_trackLength = 0;
    qint64 m_fileBytes = 0;
    double m_trackBpm = 120.0;
    // The key-lock state last asked for: the audio side's events come back later, each after
    // the request that caused it, and only the last of them tells the state that holds.
    bool m_keyLock = true;
    int m_keyLockRequests = 0;
    // The slider's settings count at the last load or unload request.
    int m_speedSettingsAtRequest = 0;
    double m_lastPitchRatio = -99.0;
    int m_trackKeyIndex = -1;
    int m_keyPosition = 0;
    int m_keyMode = 0;
    int m_lastKeyMode = 0;
    int m_keyDisplayMode = 0;
    double m_pitchRatio = 1.0;
    float m_keyOffset = 0.0f;
    bool m_manualKeyMaster = false;
    bool m_scratching = false;
    bool m_slipActive = false;
    std::atomic<bool> m_slipPaused{false};
    std::array<double, 3> m_deltas{};
    int m_lastDspType = 0;
    vey::refptr<Property> m_switchOnTarget;
    bool m_keyInfoDirty = false;
    bool m_analysing = false;
    bool m_playedMark = false;
    bool m_wasSynced = false;
    bool m_trackLoaded = false;
    bool m_trackNameGuard = false;
    bool m_originalKeyGuard = false;
    bool m_setOriginalKeyGuard = false;
    uint8_t m_transportMode = 0;
    uint8_t m_midiBeatFlash = 0;
    bool m_quantizeIncludesOff = false;
    bool m_nudgeForwardHeld = false;
    bool m_nudgeBackwardHeld = false;
    int m_lastNudge = -1;
    double m_nudgeFactor = 1.0;
    bool m_active = false;

    TrackDeckControlLoadWorker m_worker;
    QTimer m_readerTimeout;
};
