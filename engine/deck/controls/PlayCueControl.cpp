/*
 * Connects a deck's transport properties and events to a play, pause, cue and stutter state
 * machine. A property write arrives in stateChanged and is submitted as a machine event; the
 * machine calls back into the action methods, which post playback, cue and jump events to the deck
 * and set the lights. Deck events then update the playing and cue flags, kept in atomics because
 * one handler runs on the audio thread. Signals from the track data place the main cue and report
 * the end of analysis. The sync control must be set before starting, stopping or cueing has an
 * effect.
 */
#include "engine/deck/controls/PlayCueControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/sync/DeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;

// Lets a NextTrack or PreviousTrack press through only while the deck has auto play that is not
// running on this deck; releases always pass.
class TrackSkipFilter : public Property::Filter
{
public:
    static constexpr int32_t EditableCommand = 1027;

    TrackSkipFilter(int deckIndex, const vey::refptr<AutoPlayControl>& autoPlay) : m_deckIndex(deckIndex)
    {
        m_autoPlay = autoPlay;
    }

    bool accept(int mode, const State& value) override { return checkStateOperation(mode, value); }

    bool checkStateOperation(int mode, const State& value)
    {
        // Attribute commands: only the editable one is refused, so the skip buttons keep
        // their state of play.
        if (mode == Command)
            return value.type != EditableCommand;
        if (value.type != StateTag::TwoState && value.type != StateTag::ActionTrigger) {
            qCCritical(lcEnginePlaycue) << "unexpected state type" << value.type << "in"
                                        << "virtual bool TrackSkipFilter::checkStateOperation(StateChannel::"
                                           "MessageType, const State&)";
            return false;
        }
        // A zero value is a release. nextTrack and previousTrack also write their own trigger back
        // to off, and that write has to pass whatever auto play is doing. A value that cannot be
        // read counts as zero.
        if (value.readOr<uint8_t>(TwoStateLayout::Value, 0) == 0)
            return true;
        const vey::refptr<AutoPlayControl> autoPlay = m_autoPlay.lock();
        return autoPlay && !autoPlay->isDeckActive(m_deckIndex);
    }

private:
    int m_deckIndex;
    // Weak, so the filter does not keep auto play alive. Once it is gone, presses are refused.
    vey::WeakRef<AutoPlayControl> m_autoPlay;
};

namespace {

enum : int
{
    O = StateNode::Observe,
    R = StateNode::ForceDefault,
    L = StateNode::Keep,
};

State twoState(const char* label0, const char* label1)
{
    return StateValue::makeTwoStateValue(label0, label1, false);
}

State hold(const char* label0, const char* label1)
{
    return StateValue::makeActionHold(label0, label1, false);
}

State fraction()
{
    return StateValue::makeNormalizedFloat("%.2f %%", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f);
}

// Equal within 2^-52, or within a relative 1e-5 of the larger magnitude.
bool fuzzyEqual(double a, double b)
{
    // Positions 1,000,000 and 1,000,005 differ by a relative 5e-6 and count as equal; 1,000,000
    // and 1,000,020 differ by 2e-5 and do not.
    const double d = std::fabs(a - b);
    if (d < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return larger != 0.0 ? d / larger <= 1e-5 : a == b;
}

// Conversions need a segment: two anchors at least.
bool usable(const vey::refptr<BeatGrid>& grid)
{
    return grid && grid->anchors.anchors.size() >= 2;
}

QByteArray deckPath(int deckIndex)
{
    // The index counts from zero, the path from one: index 0 gives "/Engine/Deck1".
    return "/Engine/Deck" + QByteArray::number(deckIndex + 1);
}

} // namespace

PlayCueControl::PlayCueControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                               EventManager* events, const vey::refptr<AutoPlayControl>& autoPlay)
    : RefcountedStateNode(parent, std::string(), stateMap), m_deckIndex(deckIndex), m_events(events)
{
    m_autoPlay = autoPlay;
    m_machine = std::make_unique<M::Machine>();
    // Release order lets a thread that loads the pointer with acquire order see the machine fully
    // built.
    m_current.store(m_machine.get(), std::memory_order_release);

    make(PlayPause, "PlayPause", hold("Down", "Up"), O | L | R);
    make(PlayPauseLEDState, "PlayPauseLEDState", twoState("On", "Off"), L | R);
    make(PlayStutter, "PlayStutter", hold("Up", "Down"), O | L | R);
    make(PlayStutterLEDState, "PlayStutterLEDState", twoState("Up", "Down"), O | L | R);
    make(Pause, "Pause", hold("Down", "Up"), O | L | R);
    make(PauseLEDState, "PauseLEDState", twoState("Down", "Up"), O | L | R);
    make(CueAction, "CueAction", hold("Button Released", "Button Pressed"), O | R);
    make(CueLEDState, "CueLEDState", twoState("Off", "On"), O | R);
    make(SetCuePoint, "SetCuePoint", hold("Off", "On"), O | R);
    const QByteArray deck = deckPath(deckIndex);
    lookUp(DeckSync, deck + "/Sync", false);
    lookUp(DeckSyncLEDState, deck + "/SyncLEDState", false);
    make(CuePosition, "CuePosition", StateValue::makeDouble(), R);
    make(PlayPauseImmediately, "PlayPauseImmediately", StateValue::makeActionTriggerValue("On", "Off"),
         O | R);
    make(SetSongPosition, "SetSongPosition", fraction(), O | R);
    make(PlayPosition, "PlayPosition", fraction(), R);
    make(TrackWasPlayed, "TrackWasPlayed", twoState("No", "Yes"), R);
    make(NextTrack, "NextTrack", StateValue::makeActionTriggerValue("Off", "On"), O | R);
    make(PreviousTrack, "PreviousTrack", StateValue::makeActionTriggerValue("Off", "On"), O | R);
    make(TrackEndReached, "TrackEndReached", twoState("No", "Yes"), R);

    m_skipFilter = vey::makeRefcounted<TrackSkipFilter>(deckIndex, autoPlay);
    for (Prop p : {NextTrack, PreviousTrack})
        if (Property* trigger = property(p))
            trigger->addFilter(m_skipFilter.get());

    const QByteArray node = propertyPath(std::string());
    lookUp(ControlMode, node + "/ControlMode", true);
    lookUp(KeyLock, node + "/KeyLock", false);
    lookUp(SlipModeActive, node + "/SlipModeActive", true);
    lookUp(SlipModePosition, node + "/SlipModePosition", false);
    lookUp(Direction, node + "/Direction", false);
    lookUp(SongLoading, deck + "/Track/SongLoading", false);
    lookUp(LoadButtonPressed, deck + "/Track/LoadButtonPressed", false);
    lookUp(LockPlayingDeck, "/Client/Preferences/Profile/Application/LockPlayingDeck", false);
    lookUp(PausedHotCueBehaviour, "/Client/Preferences/Profile/Application/PausedHotCueBehaviour", true);
    lookUp(SlipMode, node + "/SlipMode", true);
    lookUp(DeckPlay, deck + "/Play", false);
    lookUp(DefaultPlayBackPosition, "/Client/Preferences/Profile/Application/DefaultPlayBackPosition", false);
    lookUp(PadsView, deck + "/Pads/View", false);

    // The machine acts through this control, so it gets its access before it starts, and only
    // after the properties its actions write have been set up.
    m_machine->setAccess(this);
    m_machine->start();
    m_stateMirror.store(m_machine->activeState(), std::memory_order_relaxed);
    // Until this is set, stateChanged does no more than copy two settings, so property traffic
    // during construction cannot reach the machine.
    m_ready = true;

    if (m_events) {
        m_events->subscribe(this, &PlayCueControl::onRequestCue);
        m_events->subscribe(this, &PlayCueControl::onTriggerQuickCue);
        m_events->subscribe(this, &PlayCueControl::onPlay);
        m_events->subscribe(this, &PlayCueControl::onStop);
        m_events->subscribe(this, &PlayCueControl::onStopImmediately);
        m_events->subscribe(this, &PlayCueControl::onUnLoad);
        m_events->subscribe(this, &PlayCueControl::onLoad);
        // This handler is subscribed on the audio side, apart from the others, and must not read
        // properties.
        m_events->subscribeAudioSide(this, &PlayCueControl::onCueStateChanged);
    }
    m_playedTimer.setInterval(PlayedTimeMs);
    // Single shot: each start in onPlay counts the full interval anew.
    m_playedTimer.setSingleShot(true);
    connect(&m_playedTimer, &QTimer::timeout, this, &PlayCueControl::onPlayedTimerTimeout);
}

PlayCueControl::~PlayCueControl()
{
    detachDeck();
    for (Prop p : {NextTrack, PreviousTrack})
        if (Property* trigger = property(p))
            trigger->removeFilter(m_skipFilter.get());
    m_playedTimer.stop();
}

void PlayCueControl::detachDeck()
{
    // Safe to repeat: m_events is null after the first call, so the destructor's own call then
    // does nothing more. The list below must match the subscriptions made in the constructor.
    // Afterwards post() discards its events.
    m_deck = nullptr;
    if (m_events) {
        m_events->unsubscribe(this, &PlayCueControl::onRequestCue);
        m_events->unsubscribe(this, &PlayCueControl::onTriggerQuickCue);
        m_events->unsubscribe(this, &PlayCueControl::onPlay);
        m_events->unsubscribe(this, &PlayCueControl::onStop);
        m_events->unsubscribe(this, &PlayCueControl::onStopImmediately);
        m_events->unsubscribe(this, &PlayCueControl::onUnLoad);
        m_events->unsubscribe(this, &PlayCueControl::onLoad);
        m_events->unsubscribeAudioSide(this, &PlayCueControl::onCueStateChanged);
    }
    m_events = nullptr;
}

vey::refptr<Property> PlayCueControl::make(Prop which, const char* name, const State& value, int flags)
{
    m_props[size_t(which)] = createProperty(name, value, flags);
    return m_props[size_t(which)];
}

void PlayCueControl::lookUp(Prop which, const QByteArray& path, bool observe)
{
    // Takes a property that another node created. When the path is not found the slot is null, and
    // only a property looked up with observe reports its changes to stateChanged.
    StateMap* map = stateMap().get();
    if (!map)
        return;
    m_props[size_t(which)] = map->findProperty(path);
    if (observe && m_props[size_t(which)])
        m_props[size_t(which)]->addObserver(this);
}

void PlayCueControl::setDeckSyncControl(const vey::refptr<DeckSyncControl>& control)
{
    m_deckSync = control;
}

vey::refptr<DeckSyncControl> PlayCueControl::deckSync() const
{
    // Null before a control has been set and after it has gone. Starting, stopping and cueing
    // return early in that case.
    return m_deckSync.lock();
}

void PlayCueControl::post(Event* event)
{
    // Takes ownership of the event: without an event manager it is deleted here, so callers must
    // not touch it after the call.
    if (m_events)
        m_events->post(event);
    else
        delete event;
}

void PlayCueControl::afterEvent()
{
    // The mirror gives the audio thread the machine's state without touching the machine. It has
    // to be refreshed after an event, as does the rest that is derived from the state here.
    m_stateMirror.store(m_machine->activeState(), std::memory_order_relaxed);
    reportDeckPlayState();
    if (const vey::refptr<DeckSyncControl> sync = deckSync())
        sync->updateSpeedEditable();
}

// ---------------------------------------------------------------------------------------------
// Property writes

void PlayCueControl::stateChanged(Property* p)
{
    // This copy and the next are taken ahead of the checks below, so they are current even during
    // construction. onCueStateChanged needs them because it cannot read properties on the audio
    // thread.
    if (p && p == property(PausedHotCueBehaviour))
        m_hotCueTrigger.store(isOn(p), std::memory_order_relaxed);
    if (p && p == property(SlipMode))
        m_slipOn.store(isOn(p), std::memory_order_relaxed);
    if (!m_ready || !p || isBookkeepingChange(p))
        return;
    const auto is = [&](Prop which) { return p == property(which); };
    if (is(PlayPause)) {
        if (isOn(p))
            processEventOnStateMachine(M::PlayPause{});
    } else if (is(PlayPauseImmediately)) {
        if (isOn(p))
            processEventOnStateMachine(M::PlayPauseImmediately{});
    } else if (is(CueAction)) {
        // The flag is tested before the button's value: while a cue is active, a change of the
        // button asks for a new cue point, and neither CueDown nor CueUp is sent.
        if (m_cueActive.load(std::memory_order_relaxed))
            processEventOnStateMachine(M::SetCuePoint{});
        else if (isOn(p))
            processEventOnStateMachine(M::CueDown{});
        else
            processEventOnStateMachine(M::CueUp{});
    } else if (is(SetCuePoint)) {
        if (isOn(p))
            processEventOnStateMachine(M::SetCuePoint{});
    } else if (is(PlayStutter)) {
        if (isOn(p)) {
            processEventOnStateMachine(M::PlayStutter{});
            // Asked after the machine has handled the press. A stutter that leaves the deck
            // playing or cueing marks the track as played at once, where ordinary playback waits
            // for the timer.
            if (isPlayingOrCueing())
                setOnIfChanged(property(TrackWasPlayed), true);
        }
    } else if (is(Pause)) {
        if (isOn(p))
            processEventOnStateMachine(M::Pause{});
    } else if (is(SetSongPosition)) {
        songPosition();
    } else if (is(NextTrack)) {
        if (isOn(p))
            nextTrack();
    } else if (is(PreviousTrack)) {
        if (isOn(p))
            previousTrack();
    } else if (is(SlipModeActive)) {
        // The play state reported for a paused deck depends on slip mode, so it can change without
        // a machine event.
        reportDeckPlayState();
    }
}

void PlayCueControl::songPosition()
{
    if (!m_deck)
        return;
    const vey::refptr<BeatGrid> grid = m_deck->deckBeatGrid();
    if (!usable(grid))
        return;
    const double v = double(unnormalized(property(SetSongPosition)));
    // The fraction covers the track's length and is shifted by the grid offset: 0.5 of 10,000,000
    // samples with an offset of 1,000 gives sample 5,001,000.
    const double target = v * double(m_trackLength) + double(m_gridOffset);
    checkPadsViewMode();
    try {
        const double beat = grid->anchors.beatAtSamplePosition(target);
        // The pre-buffer is requested ahead of the jump, so the target is known before the deck is
        // told to go there. If the conversion above throws, neither happens and the position
        // stays.
        m_deck->preBufferAt(TrackPositionPurpose, beat);
        post(new JumpEvents::Jump(beat));
    } catch (const std::exception& e) {
        qCWarning(lcEnginePlaycue) << "Song position jump refused:" << e.what();
    }
}

bool PlayCueControl::cancelReversePlay()
{
    // Returns whether the deck was set to play backwards. A running deck gets its PlayPause press
    // while Direction is still on; the callers that jump to the track start use the result to
    // press play again afterwards.
    Property* direction = property(Direction);
    if (!isOn(direction))
        return false;
    if (isPlayingOrCueing())
        setOn(property(PlayPause), true);
    setOn(direction, false);
    return true;
}

void PlayCueControl::pressPlayIfStopped()
{
    if (!isPlayingOrCueing())
        setOn(property(PlayPause), true);
}

void PlayCueControl::nextTrack()
{
    // The trigger resets itself. This write comes back through stateChanged, which acts only on
    // the on state, so it does not skip again.
    setOn(property(NextTrack), false);
    const vey::refptr<AutoPlayControl> autoPlay = m_autoPlay.lock();
    if (!autoPlay)
        return;
    const bool wasReversed = cancelReversePlay();
    autoPlay->refreshCurrentIndex();
    // With a single track in the list there is none to go on to, so the skip restarts this one,
    // unless auto play is running on this deck.
    if (autoPlay->trackCount() == 1 && !autoPlay->isDeckActive(m_deckIndex)) {
        jumpToTrackStart();
        if (wasReversed)
            pressPlayIfStopped();
        return;
    }
    autoPlay->advance(m_deckIndex, true, false);
}

void PlayCueControl::previousTrack()
{
    setOn(property(PreviousTrack), false);
    const vey::refptr<AutoPlayControl> autoPlay = m_autoPlay.lock();
    if (!autoPlay || autoPlay->isDeckActive(m_deckIndex))
        return;
    const float rate = float(m_sampleRate);
    // Seconds played, from the fraction, the length and the rate. For 8,820,000 samples at 44,100
    // Hz, a position of 0.01 is 88,200 samples or 2 s, so the press returns to the start; 0.001 is
    // about 0.2 s, so it goes to the previous track.
    const float elapsed = float(quint64(unnormalized(property(PlayPosition)) * float(m_trackLength))) / rate;
    // The second test makes a track of half a second or less go to the previous track from any
    // position.
    if (elapsed > 0.5f && float(m_trackLength) / rate > 0.5f) {
        const bool wasReversed = cancelReversePlay();
        jumpToTrackStart();
        if (wasReversed)
            pressPlayIfStopped();
        return;
    }
    cancelReversePlay();
    autoPlay->advance(m_deckIndex, false, false);
}

// ---------------------------------------------------------------------------------------------
// Machine actions

void PlayCueControl::startPlayback(bool alreadyStarted)
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    if (!sync)
        return;
    // With alreadyStarted the deck needs no Play event, but the other decks still have to be told
    // through the sync control.
    if (!alreadyStarted)
        post(new PlaybackEvents::Play);
    sync->postToAllDecks();
}

void PlayCueControl::startPlaybackAligned(bool alreadyStarted)
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    if (!sync)
        return;
    // A deck that starts against another synced deck only follows its tempo.
    if (sync->hasSyncReference())
        sync->fallBackToTempoSync();
    startPlayback(alreadyStarted);
}

void PlayCueControl::stopPlayback(bool immediately)
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    if (!sync)
        return;
    // The mark stays up while the stop is posted and passed on to the decks, so both steps run
    // with the machine marked as stopping. There must be no return between setting and clearing
    // it.
    m_machine->setStopping(true);
    if (immediately) {
        post(new PlaybackEvents::StopImmediately);
        // State 1 is given directly here; reportDeckPlayState yields only 0, 2, 3 or 4.
        if (m_deck)
            m_deck->setDeckPlayState(1);
    } else {
        post(new PlaybackEvents::Stop);
    }
    sync->postToAllDecks();
    m_machine->setStopping(false);
}

void PlayCueControl::jumpToTrackStart()
{
    if (!m_deck)
        return;
    const vey::refptr<BeatGrid> grid = m_deck->deckBeatGrid();
    if (!usable(grid))
        return;
    // The start is sample 0, which need not be beat 0; the automatic cue in refreshCuePoint uses
    // beat 0 instead.
    const double beat = grid->anchors.beatAtSamplePosition(0.0);
    m_deck->preBufferAt(TrackPositionPurpose, beat);
    post(new JumpEvents::Jump(beat));
}

void PlayCueControl::triggerCue(bool stutter)
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    if (!sync)
        return;
    const double beat = mainCueBeat();
    // A deck in sync state 2 with no other deck to refer to takes its phase from the cue. The
    // reference is moved before the cue event is posted.
    if (sync->syncState() == 2 && !sync->hasSyncReference() && m_deck)
        m_deck->setPhaseReference(beat);
    checkPadsViewMode();
    if (stutter)
        post(new CueEvents::PlayStutter(beat));
    else
        post(new CueEvents::TriggerCue(beat));
}

void PlayCueControl::syncOnPlayStart()
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    if (!sync)
        return;
    const bool other = sync->hasSyncReference();
    // With neither a reference deck nor a global master there is nothing to line up with.
    if (!other && !sync->masterIsGlobal())
        return;
    if (!sync->isSynced())
        return;
    // A synced deck that can lead takes over the global phase. One that cannot, while a reference
    // deck exists, gives up the master role and follows tempo only. With just a global master it
    // is left as it is.
    if (sync->canBecomeMaster()) {
        sync->takeGlobalPhase();
    } else if (other) {
        sync->releaseMasterAndReelect();
        sync->fallBackToTempoSync();
    }
}

void PlayCueControl::stutterWhilePlaying()
{
    syncOnPlayStart();
    triggerCue(true);
}

void PlayCueControl::returnToCue()
{
    // The stop is posted ahead of the cue, so the deck is told to halt before it is told where to
    // go.
    stopPlayback(true);
    triggerCue(false);
    // Without a sync control triggerCue has posted nothing, so there is no cue to release.
    if (deckSync())
        post(new CueEvents::ReleaseCue(0.0));
    // Always refused: the submission that runs this holds the lock. Kept for its log line.
    processEventOnStateMachine(M::CueDown{});
}

void PlayCueControl::stutterFromPause()
{
    // The cue event is posted before Play, so the start is requested from the cue point. Sync is
    // settled last here, whereas stutterWhilePlaying, on a deck that already runs, settles it
    // first.
    triggerCue(true);
    startPlayback(false);
    syncOnPlayStart();
}

void PlayCueControl::stopAndReleaseQuickCue(double beat)
{
    stopPlayback(true);
    post(new CueEvents::ReleaseQuickCue(beat));
}

void PlayCueControl::triggerQuickCue(double beat)
{
    checkPadsViewMode();
    post(new CueEvents::TriggerQuickCue(beat));
}

void PlayCueControl::releaseQuickCue(double beat)
{
    post(new CueEvents::ReleaseQuickCue(beat));
}

void PlayCueControl::releaseQuickCueFromPads(double beat)
{
    checkPadsViewMode();
    post(new CueEvents::ReleaseQuickCue(beat));
}

void PlayCueControl::requestCue()
{
    // Moves no cue by itself: the main cue is set in onRequestCue, from the position its event
    // carries.
    post(new CueEvents::RequestCue);
}

void PlayCueControl::setTransportEditable(bool editable)
{
    for (Prop p : {PlayPause, PlayStutter, Pause, DeckSync, CueAction})
        setEditable(property(p), editable);
}

void PlayCueControl::clearTransportLeds()
{
    for (Prop p : {PlayPauseLEDState, PlayStutterLEDState, PauseLEDState, DeckSyncLEDState, CueLEDState})
        setOnIfChanged(property(p), false);
}

void PlayCueControl::setPlayStutterLed(bool on)
{
    setOnIfChanged(property(PlayStutterLEDState), on);
}

void PlayCueControl::setPauseLed(bool on)
{
    setOnIfChanged(property(PauseLEDState), on);
}

void PlayCueControl::setPlayLeds(bool on)
{
    setOnIfChanged(property(PlayPauseLEDState), on);
    setOnIfChanged(property(PlayStutterLEDState), on);
}

void PlayCueControl::setCueLed(bool on)
{
    setOnIfChanged(property(CueLEDState), on);
}

void PlayCueControl::setCueLedFlashing(bool on)
{
    setFlashing(property(CueLEDState), on);
}

void PlayCueControl::prepareSyncForPlay()
{
    const vey::refptr<DeckSyncControl> sync = deckSync();
    // A synced deck without a reference deck takes the global phase; startPlaybackAligned deals
    // with the case where there is one.
    if (sync && sync->isSynced() && !sync->hasSyncReference())
        sync->takeGlobalPhase();
}

bool PlayCueControl::startsAtCuePoint()
{
    // The preference is compared by its displayed text, so a changed caption would silently turn
    // this off. While the deck is being scratched the answer is no, whatever the preference.
    return !m_scratching && displayText(property(DefaultPlayBackPosition)) == QLatin1String("Cue Position");
}

bool PlayCueControl::isAtTrackEnd()
{
    return isOn(property(TrackEndReached));
}

bool PlayCueControl::isLoadPending()
{
    if (isOn(property(SongLoading)))
        return true;
    if (!isOn(property(LoadButtonPressed)))
        return false;
    // With the playing deck locked, a pressed load button counts only if this deck is neither
    // playing nor cueing. A song already loading counts in either case, as it was tested first.
    if (displayText(property(LockPlayingDeck)) == QLatin1String("On"))
        return !isPlayingOrCueing();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Supporting operations

double PlayCueControl::mainCueBeat() const
{
    // Works with the track's own grid, not the deck's. Without a track or a usable grid the cue is
    // beat 0; with a grid but no cue data it is the beat at sample 0.
    ITrackData* track = m_track.get();
    if (!track)
        return 0.0;
    const vey::refptr<BeatGrid> grid = track->beatGrid();
    if (!usable(grid))
        return 0.0;
    const CueData* cues = track->cueData();
    return grid->anchors.beatAtSamplePosition(cues ? cues->mainCuePosition : 0.0);
}

void PlayCueControl::checkPadsViewMode()
{
    Property* view = property(PadsView);
    // The view is recognised by its displayed text. Jumps from the song position and cue triggers
    // leave the two named views for the first one.
    const QString mode = displayText(view);
    if (mode == QLatin1String("SLICER") || mode == QLatin1String("FIXED"))
        setSelectedIndex(view, 0);
}

void PlayCueControl::reportDeckPlayState()
{
    int state = 0;
    switch (m_machine->activeState()) {
    case M::PlayingId:
        state = 4;
        break;
    case M::CueingId:
        state = 3;
        break;
    case M::PausedOnCuePointId:
        state = 0;
        break;
    default:
        // Any state not named above counts as paused away from the cue: 2 with slip mode on,
        // otherwise 0. On the cue point it is 0 even in slip mode.
        state = m_deck && m_deck->isSlipModeOn() ? 2 : 0;
        break;
    }
    // This runs after machine events and slip changes, many of which leave the state as it was;
    // the deck hears only of a difference.
    if (state == m_lastPlayState)
        return;
    m_lastPlayState = state;
    if (m_deck)
        m_deck->setDeckPlayState(state);
}

void PlayCueControl::checkCuePosition(double beat, double trackBpm)
{
    if (isPlaying())
        return;
    const int state = m_machine->activeState();
    const double cue = mainCueBeat();
    // The distance is in beats.
    const double distance = std::fabs(beat - cue);
    const double larger = std::max(std::fabs(beat), std::fabs(cue));
    const bool relativelyEqual =
        larger != 0.0 && std::fabs(beat) != std::fabs(cue) ? distance / larger <= 1e-5 : beat == cue;
    // The tolerance in beats shrinks as the tempo rises: 0.03 at 120 BPM, 0.06 at 60. With the cue
    // at beat 16 and 120 BPM, 16.02 is at the cue and 16.05 is not. Without a tempo only the
    // relative comparison counts, which also avoids a division by zero.
    const bool atCue = (trackBpm > 0.0 && 0.03 * 120.0 / trackBpm > distance) || relativelyEqual;
    // Events are sent only from a state that disagrees with the position, so repeated calls at an
    // unchanged place do not send them again once the machine has moved on.
    if (!atCue && (state == M::PausedOnCuePointId || state == M::AnalyzingId))
        processEventOnStateMachine(M::MovePaused{});
    else if (atCue && state == M::PausedId)
        processEventOnStateMachine(M::CloseToCue{});
}

void PlayCueControl::servicePauseRequest()
{
    // Several requests raised before this call amount to one pause.
    if (!m_pauseRequest)
        return;
    processEventOnStateMachine(M::Pause{});
    m_pauseRequest = false;
}

void PlayCueControl::unloadTrack()
{
    ++m_unloads;
    m_trackLength = 0;
    m_gridOffset = 0;
    setUnnormalized(property(PlayPosition), 0.0f);
    setOnIfChanged(property(TrackEndReached), false);
    // The old track's signals are disconnected and its reference dropped before the machine hears
    // of the unload.
    reconnectTrackData(nullptr);
    processEventOnStateMachine(M::UnloadTrack{});
}

// ---------------------------------------------------------------------------------------------
// Track data and cue point

void PlayCueControl::connectCueData()
{
    if (CueData* cues = m_track ? m_track->cueData() : nullptr) {
        // Remembered so that disconnectCueData takes the connections off this very object,
        // whatever the track returns by then.
        m_connectedCues = cues;
        connect(cues, &CueData::mainCueChanged, this, &PlayCueControl::onCueDataChanged);
        connect(cues, &CueData::changedRemotely, this, &PlayCueControl::onCueChangedRemotely);
    }
}

void PlayCueControl::disconnectCueData()
{
    if (CueData* cues = m_connectedCues.data()) {
        disconnect(cues, &CueData::mainCueChanged, this, &PlayCueControl::onCueDataChanged);
        disconnect(cues, &CueData::changedRemotely, this, &PlayCueControl::onCueChangedRemotely);
    }
    m_connectedCues.clear();
}

void PlayCueControl::reconnectTrackData(ITrackData* track)
{
    if (m_track) {
        disconnect(m_track.get(), &ITrackData::detectionFinished, this,
                   &PlayCueControl::onTrackDataDetectionFinished);
        disconnect(m_track.get(), &ITrackData::detectionError, this,
                   &PlayCueControl::onTrackDataDetectionError);
        // Cue data is connected only once the analysis has finished, so an unfinished track has
        // none to disconnect.
        if (m_track->isAnalyzed())
            disconnectCueData();
    }
    m_track = vey::refptr<ITrackData>(track);
    if (!m_track)
        return;
    // A track that is already analysed has no finish to wait for, so the handler is called
    // directly.
    if (m_track->isAnalyzed()) {
        onTrackDataDetectionFinished();
    } else {
        connect(m_track.get(), &ITrackData::detectionFinished, this,
                &PlayCueControl::onTrackDataDetectionFinished);
        connect(m_track.get(), &ITrackData::detectionError, this, &PlayCueControl::onTrackDataDetectionError);
    }
}

void PlayCueControl::onTrackDataDetectionError()
{
    // An analysis that cannot be had leaves the track as it is: the deck stops waiting for it.
    processEventOnStateMachine(M::AnalysisFinished{});
}

void PlayCueControl::onTrackDataDetectionFinished()
{
    if (!m_track || !m_track->beatGrid())
        return;
    connectCueData();
    // The cue is placed before the machine is told, so whatever it does on AnalysisFinished finds
    // the new cue point.
    refreshCuePoint();
    post(new BeatGridEvents::Analyzed);
    processEventOnStateMachine(M::AnalysisFinished{});
}

void PlayCueControl::onTrackLoaded(ITrackData* track)
{
    setDouble(property(CuePosition), 0.0);
    setOnIfChanged(property(TrackEndReached), false);
    processEventOnStateMachine(M::LoadTrack{});
    const vey::refptr<AutoPlayControl> autoPlay = m_autoPlay.lock();
    // The path comes from m_track, not from the argument, so reconnectTrackData must have attached
    // the track before this call.
    if (autoPlay && m_track) {
        const QString path = m_track->path();
        // Queued, so it runs later from the receiver's event loop. The method is found by name at
        // run time: renaming it or changing its parameters would still compile but no longer reach
        // it.
        QMetaObject::invokeMethod(autoPlay.get(), "fileLoaded", Qt::QueuedConnection, Q_ARG(QString, path),
                                  Q_ARG(int, m_deckIndex));
        qCInfo(lcEnginePlaycue).noquote() << "[ Deck" << m_deckIndex + 1 << "] Done loading:" << path;
    } else {
        qCCritical(lcEnginePlaycue) << "A track finished loading but we are missing the track data";
    }
    if (!track)
        return;
    // A negative length becomes 0; converted to unsigned as it stands, it would turn into a huge
    // number.
    m_trackLength = quint64(std::max<qint64>(0, track->lengthInSamples()));
    if (const vey::refptr<BeatGrid> grid = track->beatGrid())
        m_gridOffset = qint64(grid->startOffset);
    // A track without a rate leaves the previous value, because previousTrack divides by it.
    if (track->sampleRate() > 0.0)
        m_sampleRate = track->sampleRate();
    // An analysed track may have reported AnalysisFinished when it was attached, before LoadTrack.
    // Reporting it again puts it after LoadTrack and replaces the CuePosition that was reset to 0
    // above.
    if (track == m_track.get() && track->isAnalyzed())
        onTrackDataDetectionFinished();
}

void PlayCueControl::setCuePosition(bool byUser, double position)
{
    CueData* cues = m_track ? m_track->cueData() : nullptr;
    if (cues) {
        // Stored before the signal goes out. The signal returns to onCueDataChanged with this
        // deck's index, which calls this method again; the positions are equal by then, and the
        // recursion ends. At 1,000,000 a move of 5 samples counts as no change and is not stored.
        if (!fuzzyEqual(cues->mainCuePosition, position)) {
            cues->mainCuePosition = position;
            emit cues->mainCueChanged(m_deckIndex);
        }
        // Protects the cue from refreshCuePoint, which otherwise moves it back to beat 0.
        if (byUser)
            cues->mainCueSetExplicitly = true;
    }
    if (m_deck && m_events) {
        const vey::refptr<BeatGrid> grid = m_deck->deckBeatGrid();
        if (usable(grid)) {
            TimeStretchingEvents::CreatePreBufferAt event;
            event.beatPosition = grid->anchors.beatAtSamplePosition(position);
            event.purpose = MainCuePurpose;
            m_events->send(event);
        }
    }
    // Shows the stored position, which can differ slightly from the requested one when the two
    // counted as equal.
    setDouble(property(CuePosition), cues ? cues->mainCuePosition : 0.0);
}

void PlayCueControl::refreshCuePoint()
{
    if (!m_track)
        return;
    const vey::refptr<BeatGrid> grid = m_track->beatGrid();
    if (!usable(grid))
        return;
    CueData* cues = m_track->cueData();
    if (!cues) {
        // With no cue data there is nothing to store: this only pre-buffers sample 0 and shows 0
        // as the position.
        setCuePosition(false, 0.0);
    } else if (cues->mainCuePosition != -1.0 && cues->mainCueSetExplicitly) {
        setCuePosition(false, cues->mainCuePosition);
    } else {
        const double beatZero = grid->anchors.samplePositionOfBeat(0.0);
        setCuePosition(false, beatZero);
        cues->autoMainCuePosition = beatZero;
        cues->mainCueSetExplicitly = false;
    }
}

void PlayCueControl::onCueDataChanged(int deckIndex)
{
    if (!m_track)
        return;
    const CueData* cues = m_track->cueData();
    const double x = cues ? cues->mainCuePosition : -1.0;
    // A change from this deck, setCuePosition's own signal included, is applied in full. A change
    // from elsewhere is already in the cue data, so the machine is told and the shown position
    // follows.
    if (deckIndex == m_deckIndex) {
        if (x != -1.0)
            setCuePosition(false, x);
        else
            refreshCuePoint();
        return;
    }
    processEventOnStateMachine(M::NewCuePointFromOtherDeck{});
    setDouble(property(CuePosition), x);
}

void PlayCueControl::onCueChangedRemotely()
{
    // No deck has index -1, so a remote change is handled like one from another deck.
    onCueDataChanged(-1);
}

// ---------------------------------------------------------------------------------------------
// Deck-event handlers (inside the deck's processing: nothing may escape)

void PlayCueControl::onRequestCue(const CueEvents::RequestCue& event)
{
    if (!m_deck || !m_track)
        return;
    const vey::refptr<BeatGrid> grid = m_deck->deckBeatGrid();
    if (!m_track->beatGrid() || !m_track->cueData() || !usable(grid))
        return;
    try {
        setCuePosition(true, grid->anchors.samplePositionOfBeat(event.position));
        // A stopped deck that is not being scratched goes to its new cue at once. On a running
        // deck only the cue moves and playback goes on.
        if (!isPlayingOrCueing() && !m_scratching)
            post(new CueEvents::TriggerCue(mainCueBeat()));
    } catch (const std::exception& e) {
        qCWarning(lcEnginePlaycue) << "Cue request kept the previous cue:" << e.what();
    }
}

void PlayCueControl::onTriggerQuickCue(const CueEvents::TriggerQuickCue&)
{
    Property* play = property(DeckPlay);
    // A hot cue presses Play on a stopped deck only with slip mode off and the preference on.
    // onCueStateChanged tests for the same situation through its copies.
    if (!isOn(play) && !(m_deck && m_deck->isSlipModeOn()) && isOn(property(PausedHotCueBehaviour))) {
        setOn(play, true);
        recomputePlayingOrCue();
    }
}

void PlayCueControl::recomputePlayingOrCue()
{
    m_playingOrCueActive.store(isPlaying() || m_cueActive.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
}

void PlayCueControl::onPlay(const PlaybackEvents::Play& event)
{
    // A deck that starts leaves the end; one still there reports it again at once.
    if (event.accepted)
        setOnIfChanged(property(TrackEndReached), false);
    // Restarts from zero, so playing time is not added up over pauses: the track counts as played
    // only after one uninterrupted stretch.
    m_playedTimer.start();
    setPlaying(true);
    recomputePlayingOrCue();
}

void PlayCueControl::stopPlayedTimer()
{
    m_playedTimer.stop();
}

void PlayCueControl::onStop(const PlaybackEvents::Stop&)
{
    stopPlayedTimer();
    setPlaying(false);
    recomputePlayingOrCue();
}

void PlayCueControl::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    stopPlayedTimer();
    setPlaying(false);
    recomputePlayingOrCue();
}

void PlayCueControl::onLoad(const TrackDeckEvents::Load&)
{
    // A timer started for the previous track must not mark the new one as played.
    stopPlayedTimer();
}

void PlayCueControl::onUnLoad(const TrackDeckEvents::UnLoad&)
{
    stopPlayedTimer();
    m_scratching = false;
    m_cueActive.store(false, std::memory_order_relaxed);
}

void PlayCueControl::onCueStateChanged(const CueEvents::StateChanged& event)
{
    // Audio thread: only the copies, no property reads.
    const bool pausedHold = m_stateMirror.load(std::memory_order_relaxed) == M::PausedId &&
                            m_hotCueTrigger.load(std::memory_order_relaxed) &&
                            !m_slipOn.load(std::memory_order_relaxed);
    // A hot cue on a paused deck presses Play in this case instead of being held, so its state is
    // not taken over as an active cue.
    if (!pausedHold)
        m_cueActive.store(event.value, std::memory_order_relaxed);
    recomputePlayingOrCue();
}

void PlayCueControl::onPlayedTimerTimeout()
{
    setOnIfChanged(property(TrackWasPlayed), true);
}

// ---------------------------------------------------------------------------------------------
// Deck state copy

std::string PlayCueControl::saveMachineState() const
{
    return M::save(*m_machine);
}

bool PlayCueControl::restoreMachineState(const std::string& text)
{
    // Held over the whole exchange, so that leaving the old state, swapping the machines and
    // entering the new state count as one step.
    QMutexLocker lock(&m_mutex);
    m_machine->process(M::LeaveCurrentState{});
    std::unique_ptr<M::Machine> restored;
    try {
        restored = M::load(text);
    } catch (const std::exception& e) {
        // The old machine already left its state: bring its lights back.
        m_machine->process(M::ReEnterCurrentState{});
        qCWarning(lcEnginePlaycue).noquote()
            << "[ Deck" << m_deckIndex + 1 << "] Could not copy the transport state:" << e.what();
        return false;
    }
    // The old machine is kept and not destroyed, because a thread that loaded m_current before the
    // swap may still be using it. It lasts until the next restore replaces it.
    m_retired = std::move(m_machine);
    m_machine = std::move(restored);
    // Access is set before the pointer is published and before the state is entered again, because
    // entering it sets the lights through this control.
    m_machine->setAccess(this);
    m_current.store(m_machine.get(), std::memory_order_release);
    m_machine->process(M::ReEnterCurrentState{});
    // The machine was driven directly here, so the mirror has to be brought up to date by hand.
    m_stateMirror.store(m_machine->activeState(), std::memory_order_relaxed);
    return true;
}
