/*
 * Runs the free beat clock of sync group 0 and keeps the master tempo properties in step with it.
 * On the audio side provideSync advances the clock and writes it into the group while it leads,
 * and applySync copies the group's beat while a deck leads; phase requests wait in a pair of
 * atomics until the next block. On the main side stateChanged carries a new master tempo to the
 * proxy property and the synced decks, and under the tempo lock to the clock and the external
 * source. syncMasterTempoFromGlobalSyncable carries the clock's own tempo changes back.
 */
#include "engine/sync/GlobalSyncControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/root/TesselTimer.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/SyncUpdater.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"

#include <cmath>
#include <limits>

using namespace deckprops;

namespace {

// Equal within 2^-52, or within a relative 1e-5 of the larger magnitude.
bool fuzzyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    if (d < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    // At 120 BPM the relative limit is 0.0012 BPM. A NaN on either side compares unequal, which
    // the first pass of syncMasterTempoFromGlobalSyncable relies on.
    return larger != 0.0 ? d / larger <= 1e-5 : a == b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GlobalSyncable

GlobalSyncable::GlobalSyncable() : m_info(vey::makeRefcounted<vey::SyncInfo>())
{
    m_info->timeSignatureNumerator = 4.0;
    m_info->timeSignatureDenominator = 4.0;
    m_info->tempo = 120.0;
    // The group takes the beat this clock gives it instead of advancing it a second time.
    setAdvanceByTempo(0);
}

GlobalSyncable::~GlobalSyncable() = default;

void GlobalSyncable::setExternalTempoSource(const vey::refptr<NetworkSyncControlBase>& source)
{
    m_source = source;
}

bool GlobalSyncable::hasExternalClock() const
{
    return m_source && m_source->isFollowingMaster();
}

void GlobalSyncable::requestPhase(double phase)
{
    // The phase is stored before the flag, and the flag with release order, so a block that sees
    // the flag also sees the phase. Of several requests before one block the last wins.
    m_pendingPhase.store(phase, std::memory_order_relaxed);
    m_phasePending.store(true, std::memory_order_release);
}

void GlobalSyncable::applyPendingPhase(vey::SyncInfo& group)
{
    const double pending = m_pendingPhase.load(std::memory_order_relaxed);
    // The shortest way round the four-beat bar, folded into (-2, 2]: from 3.5 to 0.5 the remainder
    // is -3, which becomes +1. It must be taken before setCurrentBeat moves the clock, since it
    // measures from the old phase.
    double delta = std::fmod(pending - m_info->beatPhase, 4.0);
    if (delta > 2.0)
        delta -= 4.0;
    else if (delta <= -2.0)
        delta += 4.0;
    m_info->setCurrentBeat(pending);
    group.setCurrentBeat(pending);
    if (m_source)
        m_source->phaseJumped(pending, delta);
    m_lastDelta = delta;
    m_phasePending.store(false, std::memory_order_relaxed);
}

void GlobalSyncable::lead(vey::SyncInfo& group, int frames)
{
    const double rate = m_sampleRate.load(std::memory_order_relaxed);
    // Beats per block are tempo * frames / (60 * rate): 120 BPM and 441 frames at 44100 Hz give
    // 0.02. An unset rate of 0 adds nothing, and a negative tempo leaves the beat where it is.
    if (m_info->tempo >= 0.0)
        m_info->setCurrentBeat(m_info->currentBeat +
                               (rate > 0.0 ? m_info->tempo * frames / (60.0 * rate) : 0.0));
    if (m_phasePending.load(std::memory_order_acquire))
        applyPendingPhase(group);
    if (m_source) {
        // The source measures its error against this beat, so it is reported after the advance and
        // after any requested phase, and before networkPhaseError is asked.
        m_source->setLocalBeatInfo(m_info->beatPhase);
        if (m_source->isFollowingMaster()) {
            // NetworkSyncControl takes over the master's latest tempo inside networkPhaseError, so
            // the error is asked for before the tempo.
            const double error = m_source->networkPhaseError();
            const double tempo = m_source->networkTempo();
            if (!fuzzyEqual(tempo, m_info->tempo))
                m_info->tempo = tempo;
            if (std::fabs(error) >= std::numeric_limits<double>::epsilon()) {
                m_info->setCurrentBeat(m_info->currentBeat + error);
                requestPhase(m_info->beatPhase);
            }
        }
    }
    group.setCurrentBeat(m_info->currentBeat);
    group.tempo = m_info->tempo;
}

void GlobalSyncable::follow(vey::SyncInfo& group, int frames)
{
    // The request moves the group as well as this clock, so the beat copied from the group below
    // is already the requested one.
    if (m_phasePending.load(std::memory_order_acquire))
        applyPendingPhase(group);
    m_info->tempo = group.tempo;
    // Kept while following too, so that provideSync has a block length to advance by once this
    // clock takes the lead.
    m_frames = frames;
    m_info->setCurrentBeat(group.currentBeat);
}

void GlobalSyncable::provideSync(vey::refptr<vey::SyncInfo>& groupInfo)
{
    // provideSync gets no block length, so it uses the one from the last applySync; before the
    // first it is 0 and the beat stands still.
    if (groupInfo)
        lead(*groupInfo, int(m_frames));
}

void GlobalSyncable::applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames)
{
    if (isMaster) {
        // Leading: the clock ran in provideSync; remember the block length for the next one.
        m_frames = frames;
        return;
    }
    if (groupInfo)
        follow(*groupInfo, frames);
}

// ---------------------------------------------------------------------------------------------
// GlobalSyncControl

GlobalSyncControl::GlobalSyncControl(SyncControl* syncControl, vey::INode* parent,
                                     const vey::refptr<StateMap>& stateMap,
                                     const vey::refptr<vey::SyncUpdater>& updater,
                                     const vey::refptr<TesselTimer>& timer, int deckCount)
    : RefcountedStateNode(parent, "GlobalSync", stateMap), m_updater(updater), m_deckCount(deckCount)
{
    m_syncControl = syncControl;
    if (timer) {
        m_increment = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepMasterTempo(true); });
        m_decrement = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepMasterTempo(false); });
    }
    m_syncable = vey::makeRefcounted<GlobalSyncable>();
    if (m_updater)
        m_updater->replaceMembers(0, m_syncable);
    m_props.resize(PropCount);
    if (StateMap* map = stateMap.get()) {
        // The order must match the Prop enum, because p() indexes m_props by it.
        const char* paths[PropCount] = {"/Engine/Master/MasterTempo",
                                        "/Engine/Master/MasterTempoProxy",
                                        "/Engine/Master/IncrementMasterTempo",
                                        "/Engine/Master/DecrementMasterTempo",
                                        "/Engine/Master/MasterPhase",
                                        "/Client/Assignments/MidiSync/Active",
                                        "/Engine/Sync/GlobalSync/Network/MasterStatus",
                                        "/Client/Preferences/SyncToExternal"};
        for (int i = 0; i < PropCount; ++i) {
            m_props[size_t(i)] = map->findProperty(paths[i]);
            m_props[size_t(i)]->addObserver(this);
        }
    }
    m_masterTempo = double(unnormalized(p(MasterTempo)));
    // Set last: until then stateChanged ignores every notification, so nothing is pushed to decks
    // from a half-built control.
    m_active = true;
}

GlobalSyncControl::~GlobalSyncControl()
{
    // Cleared first, so that a notification arriving during the teardown does nothing. The
    // repeaters are cancelled because their callbacks hold a plain pointer to this object.
    m_active = false;
    if (m_increment)
        m_increment->cancel();
    if (m_decrement)
        m_decrement->cancel();
    for (const auto& property : m_props)
        if (property)
            property->removeObserver(this);
}

void GlobalSyncControl::setExternalTempoSource(const vey::refptr<NetworkSyncControlBase>& source)
{
    m_source = source;
    m_syncable->setExternalTempoSource(source);
    // Without a source the tempo properties and buttons stay locked, so setting one has to
    // re-evaluate them.
    updateEditability();
}

double GlobalSyncControl::masterTempo() const
{
    return double(unnormalized(p(MasterTempo)));
}

double GlobalSyncControl::masterTempoProxy() const
{
    return double(unnormalized(p(MasterTempoProxy)));
}

void GlobalSyncControl::postGlobalTempoLock(bool on)
{
    const vey::refptr<SyncControl> sync = m_syncControl.lock();
    if (!sync)
        return;
    const auto& controls = sync->deckSyncControls();
    for (int i = 0; i < m_deckCount && size_t(i) < controls.size(); ++i) {
        if (const vey::refptr<TrackDeck> deck = controls[size_t(i)]->trackDeck())
            deck->events().post(new SyncEvents::GlobalTempoLock(on));
    }
}

void GlobalSyncControl::syncProxyFromMasterTempo()
{
    // Writing only on a real difference ends the round trip: the proxy's own notification then
    // finds both tempos equal and stops.
    if (!fuzzyEqual(masterTempoProxy(), masterTempo()))
        setUnnormalized(p(MasterTempoProxy), float(masterTempo()));
}

void GlobalSyncControl::stepMasterTempo(bool up)
{
    m_repeating = true;
    const double proxy = masterTempoProxy();
    // The proxy is rounded before the step: 120.4 goes up to 121 and 120.6 up to 122. The limits
    // are tested on the master tempo, while the step is written to the proxy, whose notification
    // passes it on.
    if (up && masterTempo() <= 250.0)
        setUnnormalized(p(MasterTempoProxy), float(std::floor(proxy + 0.5) + 1.0));
    else if (!up && masterTempo() >= 30.0)
        setUnnormalized(p(MasterTempoProxy), float(std::floor(proxy + 0.5) - 1.0));
    m_repeating = false;
}

void GlobalSyncControl::updateEditability()
{
    // While this is set, stateChanged drops master tempo notifications, which would otherwise run
    // this method again from inside itself.
    m_updatingEditability = true;
    if (m_active && m_source && !m_source->isFollowingMaster()) {
        setEditableIfChanged(p(MasterTempo), true);
        setEditableIfChanged(p(MasterTempoProxy), true);
        const double tempo = masterTempo();
        for (auto [which, allowed] :
             {std::pair<Prop, bool>{Increment, tempo <= 250.0}, {Decrement, tempo >= 30.0}}) {
            Property* button = p(which);
            if (!editable(button))
                setEditable(button, allowed);
            // A button held down while it is locked is switched off, and that change makes
            // stateChanged cancel its repeater.
            if (!editable(button) && isOn(button))
                setOn(button, false);
        }
    } else {
        setEditableIfChanged(p(MasterTempo), false);
        setEditableIfChanged(p(MasterTempoProxy), false);
        setEditableIfChanged(p(Increment), false);
        setEditableIfChanged(p(Decrement), false);
    }
    m_updatingEditability = false;
}

void GlobalSyncControl::syncMasterTempoFromGlobalSyncable()
{
    // Only a tempo the clock took on the audio side is taken over: a master tempo written here
    // (a master deck's fader) reaches the clock with the next block, and an idle pass before
    // it must not pull the fader back to the clock's old tempo.
    const double tempo = m_syncable->tempo();
    // With the clock at 120 and a fader just moved to 125, the clock still equals m_clockTempo and
    // the fader keeps its 125. m_clockTempo starts as NaN, so the first pass goes on.
    if (fuzzyEqual(tempo, m_clockTempo))
        return;
    m_clockTempo = tempo;
    if (!fuzzyEqual(tempo, m_masterTempo))
        setUnnormalized(p(MasterTempo), float(tempo));
}

void GlobalSyncControl::stateChanged(Property* property)
{
    if (!m_active || !property || isBookkeepingChange(property))
        return;
    if (property == p(MasterTempo)) {
        const vey::refptr<SyncControl> sync = m_syncControl.lock();
        if (m_updatingEditability || !sync)
            return;
        m_masterTempo = masterTempo();
        syncProxyFromMasterTempo();
        // Under the lock the clock leads, so it takes the tempo straight away and the source is
        // told the same value.
        if (m_tempoLock) {
            m_syncable->setTempo(m_masterTempo);
            if (m_source)
                m_source->setNetworkTempo(m_masterTempo);
        }
        updateEditability();
        // Shows callers of isPushingTempo that the deck tempo changes made in this loop come from
        // the master tempo and not from a deck.
        m_pushingTempo = true;
        const auto& controls = sync->deckSyncControls();
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i]->isSynced())
                sync->onDeckTempoChanged(int(i), m_masterTempo);
        m_pushingTempo = false;
    } else if (property == p(MasterTempoProxy)) {
        const double proxy = masterTempoProxy();
        if (!fuzzyEqual(proxy, masterTempo())) {
            setUnnormalized(p(MasterTempo), float(proxy));
            // The proxy is read back from the master tempo in case the property holds another
            // value than the one written.
            syncProxyFromMasterTempo();
        }
    } else if (property == p(Increment) || property == p(Decrement)) {
        Tessel::Utils::TimedRepeater* repeater =
            property == p(Increment) ? m_increment.get() : m_decrement.get();
        if (!repeater)
            return;
        if (isOn(property))
            repeater->fire();
        else
            repeater->cancel();
    } else if (property == p(MidiSyncActive)) {
        if (const vey::refptr<SyncControl> sync = m_syncControl.lock())
            sync->postToAllDecks();
    } else if (property == p(NetworkMasterStatus) || property == p(SyncToExternal)) {
        updateEditability();
    }
}
