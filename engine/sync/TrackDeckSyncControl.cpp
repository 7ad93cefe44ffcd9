/*
 * Connects one deck's sync buttons and properties to the sync groups and to the choice of master.
 * Property changes arrive in stateChanged, which turns them into state changes here, events to the
 * track deck and group moves through the SyncUpdater. Group 0 is the global group for synced
 * decks; an unsynced deck leads group deckNumber() alone. Mastership is requested from the
 * SyncControl with setMasterSource, while becomeMaster and releaseMaster carry out the change on
 * this deck. The other controls are held weakly and locked for each use, so any of them may be
 * gone.
 */
#include "engine/sync/TrackDeckSyncControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/root/DeckControl.h"
#include "engine/sampler/BPCControl.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/sync/BeatGridControl.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/SyncGroup.h"
#include "engine/sync/SyncUpdater.h"

#include "core/statetree/StateMap.h"

#include <stdexcept>

using namespace deckprops;

namespace {

// Takes the deck as a parameter because it runs in the constructor's initialiser list, before
// m_deckControl is set. Without a deck the map is null.
vey::refptr<StateMap> mapOf(const vey::refptr<DeckControl>& deck)
{
    return deck ? deck->stateMap() : vey::refptr<StateMap>();
}

} // namespace

TrackDeckSyncControl::TrackDeckSyncControl(int syncSource, vey::INode* parent, int deckIndex,
                                           const vey::refptr<vey::SyncUpdater>& updater,
                                           const vey::refptr<SyncControl>& syncControl,
                                           const vey::refptr<DeckControl>& deckControl,
                                           const vey::refptr<MixerChannelControl>& mixerChannel)
    : DeckSyncControl(parent, mapOf(deckControl), deckIndex), m_syncSource(syncSource)
{
    m_deckControl = deckControl;
    m_updater = updater;
    m_syncControl = syncControl;
    m_mixerChannel = mixerChannel;
    if (deckControl && deckControl->trackDeckControl())
        m_trackDeck = deckControl->trackDeckControl()->trackDeck();
    StateMap* map = stateMap().get();
    m_deckCount = int(configNumber(map, "/Configuration/NumberOfDecks", 0.0));
    if (map) {
        // Deck indices count from 0 but property paths from 1, so index 0 uses "/Engine/Deck1/".
        const QByteArray deck = "/Engine/Deck" + QByteArray::number(deckIndex + 1) + "/";
        const std::pair<Prop, QByteArray> lookups[] = {
            {DeckIsMaster, deck + "DeckIsMaster"},
            {Sync, deck + "Sync"},
            {SyncLEDState, deck + "SyncLEDState"},
            {SyncMode, deck + "SyncMode"},
            {ScratchWheelTouch, deck + "Track/ExternalScratchWheelTouch"},
            {PlatterScratch, deck + "Track/MotorizedPlatterScratch"},
            {SlipMode, deck + "Track/SlipMode"},
            {PreferredMode, "/Client/Preferences/Profile/Application/SyncMode"},
        };
        for (const auto& [which, path] : lookups)
            m_props[which] = map->findProperty(path);
    }
    // Both caches need the lookups above, and syncModeIndex also needs m_deckControl; without a
    // deck it would report 3.
    m_preferredMode = syncModeIndex();
    m_slipMode = isOn(m_props[SlipMode].get());
    // DeckIsMaster, SyncMode and SyncLEDState are left out because this class writes them rather
    // than reacting to them.
    for (Prop observed : {Sync, ScratchWheelTouch, PlatterScratch, SlipMode, PreferredMode})
        if (m_props[observed])
            m_props[observed]->addObserver(this);
    if (const vey::refptr<TrackDeck> deck = trackDeck())
        deck->setSyncControl(vey::refptr<DeckSyncControlInjection>(this), false);
}

TrackDeckSyncControl::~TrackDeckSyncControl()
{
    // The list matches the one in the constructor, so that no property is left holding a pointer
    // to a destroyed observer.
    for (Prop observed : {Sync, ScratchWheelTouch, PlatterScratch, SlipMode, PreferredMode})
        if (m_props[observed])
            m_props[observed]->removeObserver(this);
}

vey::refptr<TrackDeck> TrackDeckSyncControl::trackDeck() const
{
    return m_trackDeck.lock();
}

vey::refptr<DeckControl> TrackDeckSyncControl::deckControl() const
{
    return m_deckControl.lock();
}

vey::SyncInfo::KeyInfo TrackDeckSyncControl::keyInfo() const
{
    const vey::refptr<DeckControl> deck = deckControl();
    TrackDeckControl* track = deck ? deck->trackDeckControl().get() : nullptr;
    // Without a loaded track the default record is returned: key 0, which means no key, and a tune
    // of 1.0.
    if (!track || !track->trackData())
        return {};
    int position = 0, mode = 0;
    track->trackKey(position, mode);
    return {position, mode, track->pitchRatio()};
}

vey::refptr<SyncControl> TrackDeckSyncControl::sync() const
{
    return m_syncControl.lock();
}

vey::refptr<SyncControl> TrackDeckSyncControl::syncControl() const
{
    return sync();
}

int TrackDeckSyncControl::syncModeIndex() const
{
    // A missing deck reads as 3, NoSync, while a property without a selection reads as 0, BarSync.
    if (!m_deckControl.lock())
        return 3;
    const int index = selectedIndex(m_props[PreferredMode].get());
    return index < 0 ? 0 : index;
}

vey::refptr<vey::Syncable> TrackDeckSyncControl::syncable() const
{
    // The clip and drum decks keep their own clock in their patch instance.
    if (!sourceIsTrack()) {
        // A source other than 1 or 2, or a deck lacking that player, leaves the instance null, and
        // the returned handle is then null too.
        const vey::refptr<DeckControl> deck = deckControl();
        X7TesselInstance* instance = nullptr;
        if (deck && source() == 1 && deck->sampler())
            instance = deck->sampler()->instance().get();
        else if (deck && source() == 2 && deck->drumDeck())
            instance = deck->drumDeck()->instance().get();
        return vey::refptr<vey::Syncable>(instance);
    }
    return vey::refptr<vey::Syncable>(trackDeck().get());
}

bool TrackDeckSyncControl::canSync()
{
    const vey::refptr<DeckControl> deck = deckControl();
    if (!sourceIsTrack())
        return bool(syncable());
    return deck && deck->trackDeckControl() && deck->trackDeckControl()->canSync();
}

bool TrackDeckSyncControl::canSyncInMode(int mode)
{
    // NoSync is not a mode to ask about here: 3 throws, just as a negative value does.
    if (mode < 0 || mode > 2)
        throw std::runtime_error("Got invalid sync mode!");
    // Tempo sync needs no beat grid, and neither do the clip and drum sources.
    if (mode == 2 || !sourceIsTrack())
        return true;
    const vey::refptr<DeckControl> deck = deckControl();
    if (!deck || !deck->trackDeckControl())
        return true;
    const vey::refptr<BeatGrid> grid = deck->trackDeckControl()->deckBeatGrid();
    // Only a grid that exists and is marked invalid rules the mode out; a missing grid does not.
    return !grid || grid->valid;
}

// Tells whether this deck is able to lead at all. canBecomeMaster asks the different question of
// whether it may take the lead now, given who leads already.
bool TrackDeckSyncControl::canBeMaster()
{
    const vey::refptr<SyncControl> s = sync();
    return canSync() && !(s && s->tempoLocked()) && !m_reverse;
}

bool TrackDeckSyncControl::canBecomeMaster()
{
    const vey::refptr<DeckControl> deck = deckControl();
    const vey::refptr<SyncControl> s = sync();
    if (!deck || !s)
        return false;
    if (!deck->isActive() || s->tempoLocked())
        return false;
    // Sources numbered below the deck count are decks: with 4 decks, source 2 is a deck and source
    // 4 is not. A leading deck is displaced only while no deck is synced, whereas a master that is
    // not a deck can be replaced even then.
    const bool deckLeads = s->masterSource() < SyncControlDefinitions::SyncSource(m_deckCount);
    return !(deckLeads && s->anyDeckSynced());
}

bool TrackDeckSyncControl::hasSyncReference()
{
    const vey::refptr<SyncControl> s = sync();
    return s && s->hasSyncReference(deckIndex());
}

bool TrackDeckSyncControl::masterIsGlobal()
{
    const vey::refptr<SyncControl> s = sync();
    return s && s->masterSource() == SyncControlDefinitions::MasterTempo;
}

void TrackDeckSyncControl::postToAllDecks()
{
    if (const vey::refptr<SyncControl> s = sync())
        s->postToAllDecks();
}

void TrackDeckSyncControl::updateSpeedEditable()
{
    if (const vey::refptr<SyncControl> s = sync())
        s->updateSpeedEditable();
}

double TrackDeckSyncControl::syncBeatPosition() const
{
    if (!sourceIsTrack()) {
        const vey::refptr<vey::Syncable> s = syncable();
        // The cast yields null for a missing instance, and the position then reads as 0.
        auto* instance = dynamic_cast<X7TesselInstance*>(s.get());
        return instance ? double(instance->connector()->syncInfo()->currentBeat) : 0.0;
    }
    // The position the audio side publishes: its block record is its own, written each render.
    const vey::refptr<TrackDeck> deck = trackDeck();
    return deck ? deck->stack().sharedPosition() : 0.0;
}

bool TrackDeckSyncControl::channelShowsDeck() const
{
    // The channel reports no other source yet: while it exists, it plays this deck.
    return bool(m_mixerChannel.lock());
}

// ---------------------------------------------------------------------------------------------
// Group moves

void TrackDeckSyncControl::joinGlobalGroup()
{
    const vey::refptr<vey::SyncUpdater> updater = m_updater.lock();
    const vey::refptr<vey::Syncable> s = syncable();
    if (updater && s)
        updater->replaceMembers(0, s);
}

// Posts the event to the deck and returns the updater for the group move that follows. If either
// the updater or the deck is gone, it posts nothing and returns null, so the callers skip their
// group move as well.
vey::refptr<vey::SyncUpdater> TrackDeckSyncControl::tellDeckItMayLead(bool mayLead)
{
    vey::refptr<vey::SyncUpdater> updater = m_updater.lock();
    const vey::refptr<TrackDeck> deck = trackDeck();
    if (!updater || !deck)
        return {};
    auto* event = new SyncEvents::CanHaveSlaves;
    event->value = mayLead;
    deck->events().post(event);
    return updater;
}

void TrackDeckSyncControl::leaveGlobalMaster()
{
    if (const vey::refptr<vey::SyncUpdater> updater = tellDeckItMayLead(false))
        updater->clearMaster(0, syncable());
}

void TrackDeckSyncControl::becomeGlobalGroupMaster()
{
    if (const vey::refptr<vey::SyncUpdater> updater = tellDeckItMayLead(true))
        updater->makeMaster(0, syncable());
}

void TrackDeckSyncControl::runStandalone()
{
    if (const vey::refptr<vey::SyncUpdater> updater = tellDeckItMayLead(false)) {
        // The join takes the syncable out of its other groups and their master roles. makeMaster
        // then leaves it as master and first member of group deckNumber().
        updater->replaceMembers(deckNumber(), syncable());
        updater->makeMaster(deckNumber(), syncable());
    }
}

void TrackDeckSyncControl::onMixerChannelSourceChanged(int source)
{
    const vey::refptr<vey::SyncUpdater> updater = m_updater.lock();
    if (!updater)
        return;
    // A group lists its master among its members: the master roles go first.
    if (const vey::refptr<vey::Syncable> old = syncable()) {
        // This cleanup has to run before m_source changes, because syncable() picks the object by
        // source and would afterwards return the new one.
        leaveGlobalMaster();
        updater->clearMaster(deckNumber(), old);
        updater->removeMember(deckNumber(), old);
        updater->removeMember(0, old);
    }
    // Only the three decks a channel can play take part; anything else leaves the deck out.
    m_source.store(source >= 0 && source <= 2 ? source : -1, std::memory_order_relaxed);
    if (source < 0 || source > 2 || !syncable())
        return;
    // Each source has a Syncable of its own, so the mode set on the previous one has to be handed
    // over again.
    if (const vey::refptr<vey::Syncable> s = syncable())
        s->setMode(effectiveMode());
    // The deck's sync state outlives the change of source, and the new syncable takes the place
    // that state calls for.
    if (isSynced())
        isMaster() ? becomeGlobalGroupMaster() : joinGlobalGroup();
    else
        runStandalone();
}

bool TrackDeckSyncControl::takeMaster()
{
    const vey::refptr<SyncControl> s = sync();
    return s && s->setMasterSource(SyncControlDefinitions::fromInt(m_syncSource));
}

void TrackDeckSyncControl::onPlaybackStopped()
{
    if (isSynced())
        releaseMasterAndReelect();
}

// ---------------------------------------------------------------------------------------------
// Sync state

void TrackDeckSyncControl::setSyncState(int state)
{
    // An unchanged state returns early, so the network control is refreshed only on a real change.
    if (state == syncState())
        return;
    m_syncState.store(state, std::memory_order_relaxed);
    if (const vey::refptr<SyncControl> s = sync())
        if (const vey::refptr<NetworkSyncControlBase>& network = s->networkSyncControl())
            network->refresh();
}

void TrackDeckSyncControl::setSyncMode(int mode)
{
    if (!deckControl() || !trackDeck())
        return;
    // Modes map to states as follows: TempoSync (2) gives 1, BarSync (0) and BeatSync (1) give 2,
    // and anything else gives 0.
    const int state = mode == 2 ? 1 : (mode == 0 || mode == 1) ? 2 : 0;
    if (const vey::refptr<vey::Syncable> s = syncable())
        s->setMode(mode);
    setSyncState(state);
    setSelectedIndex(m_props[SyncMode].get(), state);
    // The LED is lit for modes 0 to 2 and dark for NoSync.
    setOnIfChanged(m_props[SyncLEDState].get(), mode >= 0 && mode < 3);
}

bool TrackDeckSyncControl::anyOtherSynced()
{
    const vey::refptr<SyncControl> s = sync();
    if (!s)
        return false;
    for (const auto& other : s->deckSyncControls())
        if (other.get() != this && other->isSynced())
            return true;
    return false;
}

// Brings the deck into sync in the given mode. It asks for a phase reset if needed, sets the mode,
// settles whose tempo counts and finally joins the global group. Nothing happens if the deck
// cannot sync or its channel is gone.
void TrackDeckSyncControl::updateSyncState(int mode, bool forcePhase)
{
    const vey::refptr<DeckControl> deck = deckControl();
    if (!canSync() || !channelShowsDeck() || !deck || !trackDeck())
        return;
    if (deck->trackDeckControl())
        deck->trackDeckControl()->beatGridControl().updateGridEditState(false);
    // The request goes to the group the syncable belongs to at this moment, before the joins below
    // can move it to group 0.
    if (forcePhase || hasSyncReference())
        if (const vey::refptr<vey::Syncable> s = syncable())
            s->requestGroupPhase(syncBeatPosition());
    setSyncMode(mode);
    const vey::refptr<SyncControl> s = sync();
    // There are three cases. A deck that may lead claims the master source and publishes its
    // tempo. Otherwise, if another deck is synced or a locked tempo comes from an external clock,
    // it receives the master tempo. Failing both, its own tempo is published.
    if (canBecomeMaster()) {
        if (s && s->setMasterSource(SyncControlDefinitions::fromInt(m_syncSource)) && channelShowsDeck())
            joinGlobalGroup();
        publishTempoToMaster();
    } else if (anyOtherSynced() || (s && s->tempoLocked() && s->globalHasExternalClock())) {
        if (s)
            s->onDeckTempoChanged(deckIndex(), s->masterTempo());
    } else {
        publishTempoToMaster();
    }
    // Joining twice is harmless. A deck already leading group 0 keeps that role, since joinGroup
    // strips master roles only in the other groups.
    joinGlobalGroup();
    refreshSyncControl();
}

void TrackDeckSyncControl::publishTempoToMaster()
{
    const vey::refptr<vey::Syncable> s = syncable();
    const vey::refptr<SyncControl> control = sync();
    if (!s || !control)
        return;
    const double tempo = s->tempo();
    const vey::refptr<GlobalSyncControl>& global = control->globalSyncControl();
    // A negative tempo is not published, and nothing is written while the global control reports
    // that it is pushing a tempo itself.
    if (tempo >= 0.0 && !(global && global->isPushingTempo()) && control->stateMap())
        setUnnormalized(control->stateMap()->findProperty("/Engine/Master/MasterTempo").get(), float(tempo));
}

void TrackDeckSyncControl::refreshSyncControl()
{
    postToAllDecks();
    updateSpeedEditable();
}

// Makes this deck the leader, syncing it first if it was not synced. The properties and flags
// change before the group move, and the other decks are notified last. Returns false without
// changing anything when canBeMaster refuses.
bool TrackDeckSyncControl::becomeMaster()
{
    if (!canBeMaster())
        return false;
    const vey::refptr<DeckControl> deck = deckControl();
    // Read before updateSyncState, which may announce a different tempo for this deck. It is 0
    // without a speed slider, and a clip or drum deck then keeps the tempo it has.
    const double tempo = deck && deck->speedSlider() ? deck->speedSlider()->currentTempo() : 0.0;
    if (!isSynced())
        updateSyncState(effectiveMode(), false);
    setOnIfChanged(m_props[DeckIsMaster].get(), true);
    m_master.store(true);
    setSyncMode(effectiveMode());
    // The track deck is told it leads only when the channel plays the track; for a clip or drum
    // source it gets false.
    if (const vey::refptr<TrackDeck> track = trackDeck())
        track->setSyncMaster(sourceIsTrack());
    // A clip or drum deck leads at its pitch fader's tempo, not at the tempo it last followed.
    if (!sourceIsTrack() && tempo > 0.0)
        if (auto* instance = dynamic_cast<X7TesselInstance*>(syncable().get()))
            instance->setInstanceTempo(tempo);
    // Without a mixer channel the deck still counts as master here, but its place in the groups
    // does not change.
    if (channelShowsDeck())
        becomeGlobalGroupMaster();
    if (const vey::refptr<SyncControl> s = sync()) {
        s->postToAllDecks();
        s->onDeckTempoChanged(deckIndex(), tempo);
    }
    return true;
}

void TrackDeckSyncControl::releaseMaster()
{
    setOnIfChanged(m_props[DeckIsMaster].get(), false);
    if (channelShowsDeck()) {
        // Clearing the master role also clears the syncable's group handle. Joining again restores
        // it, so a synced deck stays an ordinary member of group 0 and can still request phase
        // resets.
        leaveGlobalMaster();
        if (isSynced())
            joinGlobalGroup();
    }
    m_master.store(false);
    if (const vey::refptr<TrackDeck> track = trackDeck())
        track->setSyncMaster(false);
    postToAllDecks();
}

void TrackDeckSyncControl::releaseMasterAndReelect()
{
    // Only a current master triggers a new election, so calling this on a following deck has no
    // effect.
    if (!isMaster())
        return;
    releaseMaster();
    if (const vey::refptr<SyncControl> s = sync())
        s->chooseMaster();
}

void TrackDeckSyncControl::fallBackToTempoSync()
{
    // Remembered now because releaseMaster clears the flag, and the steps below still need to know
    // whether an election is due.
    const bool wasMaster = isMaster();
    if (wasMaster)
        releaseMaster();
    const vey::refptr<SyncControl> s = sync();
    // Only state 2, bar or beat sync, has something to fall back from. States 0 and 1 stay as they
    // are, but a deck that was master still causes an election.
    if (syncState() == 2) {
        setSyncMode(2);
        if (wasMaster && s)
            s->chooseMaster();
        postToAllDecks();
    } else if (wasMaster && s) {
        s->chooseMaster();
    }
    // If the preferred mode is bar or beat sync and no other source of beats remains, neither an
    // active beat-synced deck nor an external clock, the sync control is asked to promote a deck,
    // given this deck's index.
    if (s && !m_reverse && (m_preferredMode == 0 || m_preferredMode == 1) &&
        !s->hasActiveBeatSyncedDeck(deckIndex()) && !s->globalHasExternalClock())
        s->promoteLocalDeck(deckIndex());
}

void TrackDeckSyncControl::takeGlobalPhase()
{
    const vey::refptr<SyncControl> s = sync();
    if (!deckControl() || !trackDeck() || !s)
        return;
    // With no beat-synced deck active and no external clock, the global clock takes this deck's
    // beat, which is done before mastership is requested.
    if (!s->hasActiveBeatSyncedDeck(deckIndex()) && !s->globalHasExternalClock())
        if (const vey::refptr<GlobalSyncControl>& global = s->globalSyncControl())
            global->syncable()->info().setCurrentBeat(syncBeatPosition());
    // The two late-release flags are cleared only when the request succeeds; a refused request
    // leaves them standing.
    if (s->setMasterSource(SyncControlDefinitions::fromInt(m_syncSource))) {
        m_releaseLate.store(false);
        m_releaseAndTempo.store(false);
    }
}

void TrackDeckSyncControl::resetSyncState()
{
    const vey::refptr<DeckControl> deck = deckControl();
    if (!deck || !trackDeck())
        return;
    // The state goes to 0 first, because releaseMaster further down asks isSynced() to decide
    // whether to join the global group again.
    setSyncState(0);
    setSelectedIndex(m_props[SyncMode].get(), 0);
    setOnIfChanged(m_props[SyncLEDState].get(), false);
    if (const vey::refptr<vey::Syncable> s = syncable())
        s->setMode(effectiveMode());
    // Undoes the limits of synced running: the tempo can be edited again, and updateGridEditState
    // gets true where updateSyncState passed false.
    if (deck->speedSlider())
        deck->speedSlider()->setTempoEditable(true);
    if (deck->trackDeckControl())
        deck->trackDeckControl()->beatGridControl().updateGridEditState(true);
    // Moves the syncable out of group 0 and into its own group before mastership is given up and a
    // new master is chosen.
    if (channelShowsDeck())
        runStandalone();
    if (isMaster()) {
        releaseMaster();
        if (const vey::refptr<SyncControl> s = sync())
            s->chooseMaster();
    }
    refreshSyncControl();
}

void TrackDeckSyncControl::refreshSyncState()
{
    // Network mastership is decided by the network sync control; nothing here without it.
}

// ---------------------------------------------------------------------------------------------
// Property notifications

void TrackDeckSyncControl::stateChanged(Property* property)
{
    // Drops changes during shutdown and those that isBookkeepingChange recognises, so neither kind
    // starts a sync action.
    if (!property || m_quitting || isBookkeepingChange(property))
        return;
    if (property == m_props[Sync].get()) {
        // Only a change to on counts as a press; a change to off does nothing here.
        if (isOn(property))
            onSyncPressed();
    } else if (property == m_props[PreferredMode].get()) {
        const vey::refptr<TrackDeck> deck = trackDeck();
        if (!deckControl() || !deck)
            return;
        // The cached preference is updated before effectiveMode() is asked for the value sent to
        // the deck.
        m_preferredMode = syncModeIndex();
        auto* event = new SyncEvents::SyncModeOnActivationChanged;
        event->value = vey::SyncDefinitions::Mode(effectiveMode());
        deck->events().post(event);
        // A deck synced under the old preference leaves sync instead of switching mode while
        // running.
        if (isSynced())
            resetSyncState();
    } else if (property == m_props[ScratchWheelTouch].get() || property == m_props[PlatterScratch].get()) {
        onScratchInputChanged();
    } else if (property == m_props[SlipMode].get()) {
        m_slipMode = isOn(property);
    }
}

// The first press syncs the deck. A press while it is only tempo synced (state 1) raises it to the
// effective mode, provided the preference is bar or beat sync and the deck is not in reverse. In
// other cases the decks are just notified.
void TrackDeckSyncControl::onSyncPressed()
{
    if (!isSynced()) {
        updateSyncState(effectiveMode(), false);
        return;
    }
    const vey::refptr<SyncControl> s = sync();
    if (syncState() == 1 && canSync() && !m_reverse && (m_preferredMode == 0 || m_preferredMode == 1)) {
        // Both questions are answered before setSyncMode changes this deck's own state.
        const bool becomes = canBecomeMaster();
        const bool alone = s && !s->hasActiveBeatSyncedDeck(deckIndex()) && !s->globalHasExternalClock();
        // Unless another deck or an external clock already sets the beat, or this deck may not
        // take over, the global clock is moved to this deck's beat.
        if ((alone || becomes) && s && s->globalSyncControl())
            s->globalSyncControl()->syncable()->info().setCurrentBeat(syncBeatPosition());
        setSyncMode(effectiveMode());
        if (becomes)
            takeGlobalPhase();
    }
    postToAllDecks();
}

// Touching the wheel or platter moves the deck off the beat, so it gives up mastership and drops
// to tempo sync. Releasing it does nothing, and neither does a touch in slip mode or while the
// deck is neither playing nor cueing.
void TrackDeckSyncControl::onScratchInputChanged()
{
    const bool touched = isOn(m_props[ScratchWheelTouch].get()) || isOn(m_props[PlatterScratch].get());
    const vey::refptr<DeckControl> deck = deckControl();
    if (!touched || m_slipMode || !deck || !deck->trackDeckControl())
        return;
    if (!deck->trackDeckControl()->playCueControl().isPlayingOrCueing())
        return;
    // Mastership is released first, so fallBackToTempoSync holds a second election only if this
    // deck has become master again in between.
    releaseMasterAndReelect();
    fallBackToTempoSync();
}
