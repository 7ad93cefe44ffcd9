/*
 * Decides who leads the beat, a deck or the global master tempo, and keeps decks, sliders and
 * properties in line with that choice. buildChildren() must run once the object is held by a
 * reference; it creates the global, key and deck sync controls, looks up the properties and makes
 * the first choice. Property changes enter through stateChanged() and tempo changes through
 * onDeckTempoChanged(). Requests raised elsewhere as atomic flags on the deck controls wait until
 * idle() consumes them. Choices run from candidates() through bestCandidate() to
 * setMasterSource(), which moves m_masterSource, the state that most other decisions read.
 */
#include "engine/sync/SyncControl.h"

#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/root/DeckAudibleTimeCalculator.h"
#include "engine/root/DeckControl.h"
#include "engine/services/NetworkTimeController.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/KeySyncControl.h"
#include "engine/sync/NetworkSyncControl.h"
#include "engine/sync/NetworkSyncControlBase.h"
#include "engine/sync/SyncUpdater.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace deckprops;

namespace SyncControlDefinitions {

// Accepts 0 to 5, so None (6) can be stored as a source but not made from an index.
// buildChildren() passes each deck index through here, so a seventh deck would throw.
SyncSource fromInt(int index)
{
    if (index < 0 || index > 5)
        throw std::runtime_error("tried to convert invalid int to SyncSource");
    return SyncSource(index);
}

} // namespace SyncControlDefinitions

namespace {

bool fuzzyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    if (d < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    // Two zeros have already returned at the epsilon test; the zero check keeps the division
    // defined on its own.
    return larger != 0.0 ? d / larger <= 1e-5 : a == b;
}

} // namespace

// Scores each eligible deck by audible time, with a factor of 1000 each for being audible at all,
// for beat sync and for more than 3 seconds of audibility. Tempo sync at 2 s gives 2,000, beat
// sync at 2 s gives 2,000,000 and tempo sync at 4 s gives 4,000,000, so here the long audible deck
// beats the beat-synced one.
int SyncControl::bestCandidate(const std::vector<Candidate>& candidates)
{
    int best = -1;
    // The comparison is strict and starts from zero, so an eligible deck with no audible time is
    // not picked. If no deck scores above zero the result stays -1.
    int32_t bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (!c.eligible)
            continue;
        float score = float(c.audibleTime);
        if (score > 0.0f)
            score *= 1000.0f;
        if (c.beatSync)
            score *= 1000.0f;
        if (c.audibleTime > 3.0)
            score *= 1000.0f;
        // Beat sync beyond 3 s scores at least 3e9, above the int32 limit. With decks at 10 s and
        // 4 s the scores are 1e10 and 4e9; the first is stored as the limit, and 4e9 still exceeds
        // that, so the later deck wins although it has been audible for less time.
        if (score > float(bestScore)) {
            best = int(i);
            // Saturates, so that a later deck above the limit still replaces it.
            bestScore = score >= 2147483647.0f ? std::numeric_limits<int32_t>::max() : int32_t(score);
        }
    }
    return best;
}

SyncControl::SyncControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                         const std::vector<vey::refptr<DeckControl>>& decks,
                         const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& calculators)
    : RefcountedStateNode(parent, "Sync", stateMap), m_decks(decks), m_calculators(calculators)
{
    // The clamp to zero comes before the cast, because converting a negative double to unsigned is
    // undefined. This configured count can differ from m_decks.size(), which is why callers check
    // both.
    m_deckCount = unsigned(std::max(0.0, configNumber(stateMap.get(), "/Configuration/NumberOfDecks", 0.0)));
    m_deckTempos.assign(m_decks.size(), 1.0);
    m_lastReference.assign(m_decks.size(), -1);
}

// Cuts the links that point back here before the members go. Network sync holds a raw pointer to
// m_networkSide, which dies with this object, so it must stop asking before it is detached.
SyncControl::~SyncControl()
{
    // The cast also sorts out the dummy, which is not a NetworkSyncControl and has nothing to
    // detach.
    if (auto* network = dynamic_cast<NetworkSyncControl*>(m_network.get())) {
        network->detachSyncControl();
        network->detach(false);
    }
    if (m_global)
        m_global->detach(false);
    if (m_keySync) {
        m_keySync->detachSyncControl();
        m_keySync->detach(false);
    }
    for (Property* p : {m_masterTempoLock.get(), m_showMasterStatus.get(), m_networkSyncMode.get()})
        if (p)
            p->removeObserver(this);
    for (auto* list : {&m_setToMaster, &m_unsync})
        for (const auto& p : *list)
            if (p)
                p->removeObserver(this);
}

// Kept apart from the constructor because the deck controls receive a counted reference to this
// object. The order matters: the global control must exist before chooseMaster(), which hands it
// the lock state, and the deck controls must exist before they can be candidates.
void SyncControl::buildChildren(const vey::refptr<vey::SyncUpdater>& updater,
                                const vey::refptr<TesselTimer>& timer)
{
    m_updater = updater;
    StateMap* map = stateMap().get();
    m_global =
        vey::makeRefcounted<GlobalSyncControl>(this, this, stateMap(), updater, timer, int(m_decks.size()));
    addChild(m_global.get());
    m_keySync = vey::makeRefcounted<KeySyncControl>(this, this, stateMap());
    addChild(m_keySync.get());
    for (size_t i = 0; i < m_decks.size(); ++i) {
        const vey::refptr<DeckControl>& deck = m_decks[i];
        auto control = vey::makeRefcounted<TrackDeckSyncControl>(
            int(SyncControlDefinitions::fromInt(int(i))), deck.get(), int(i), updater,
            vey::refptr<SyncControl>(this), deck, deck->mixerChannel());
        // Deck syncables take the updater's slots from 1 upwards; slot 0 is the one
        // setMasterSource() uses for the global syncable.
        if (const vey::refptr<vey::Syncable> syncable = control->syncable())
            updater->replaceMembers(int(i) + 1, syncable);
        m_deckSync.push_back(control);
        control->resetSyncState();
        deck->setSyncControl(control);
    }
    // The master status, tempo lock and per-deck properties must already be in the tree, since
    // they are observed directly after the lookup. The two per-deck lists are filled in step, so
    // one index serves both in stateChanged().
    if (map) {
        m_masterTempoLock = map->findProperty("/Engine/Master/MasterTempoLock");
        m_masterDeckSet = map->findProperty("/Engine/Master/MasterDeckSet");
        m_showMasterStatus = map->findProperty("ShowSyncMasterStatus");
        m_networkSyncMode = map->findProperty("/Engine/Sync/GlobalSync/Network/SyncMode");
        m_masterTempo = map->findProperty("/Engine/Master/MasterTempo");
        m_masterTempoProxy = map->findProperty("/Engine/Master/MasterTempoProxy");
        m_masterPhase = map->findProperty("/Engine/Master/MasterPhase");
        m_forceGlobalMaster = map->findProperty("/Configuration/ForceGlobalMaster");
        m_showMasterStatus->addObserver(this);
        for (size_t i = 0; i < m_decks.size(); ++i) {
            const QByteArray deck = "/Engine/Deck" + QByteArray::number(int(i) + 1) + "/";
            m_setToMaster.push_back(map->findProperty(deck + "SetDeckToSyncMaster"));
            m_unsync.push_back(map->findProperty(deck + "UnSync"));
        }
        m_masterTempoLock->addObserver(this);
        for (size_t i = 0; i < m_decks.size(); ++i) {
            m_setToMaster[i]->addObserver(this);
            m_unsync[i]->addObserver(this);
        }
    }
    m_global->updateEditability();
    // The source is still None here, so setMasterSource() cannot mistake the first choice for an
    // unchanged one.
    chooseMaster();
    const State trigger = StateValue::makeActionTriggerValue("Off", "On");
    m_syncAll = createProperty("SyncAll", trigger, Observe | Keep | ForceDefault);
    m_unsyncAll = createProperty("UnSyncAll", trigger, Observe | Keep | ForceDefault);
}

void SyncControl::attachNetwork(const vey::refptr<NetworkSyncControlBase>& network)
{
    // A network sync control that is replaced stops asking this control anything.
    if (auto* old = dynamic_cast<NetworkSyncControl*>(m_network.get()); old && m_network != network) {
        old->detachSyncControl();
        old->detach(false);
    }
    // After this call m_network is not null, whatever was passed in. Before the first call it is,
    // which is why users of it still test the pointer.
    m_network = network ? network
                        : vey::refptr<NetworkSyncControlBase>(vey::makeRefcounted<NetworkSyncControlDummy>());
    if (m_global)
        m_global->setExternalTempoSource(m_network);
    if (m_networkSyncMode)
        m_networkSyncMode->addObserver(this);
}

namespace {

// The sync control as network sync sees it.
class NetworkSide : public NetworkSyncInjection
{
public:
    // Keeps a plain pointer: the sync control owns this object through m_networkSide, so a counted
    // reference would keep both alive for ever.
    explicit NetworkSide(SyncControl* sync) : m_sync(sync) {}
    // An excluded deck of -1 matches no index, so these questions cover all decks.
    bool hasActiveBeatSyncedDeck() override { return m_sync->hasActiveBeatSyncedDeck(-1); }
    bool hasActiveSyncedDeck() override { return m_sync->hasSyncReference(-1); }
    bool promoteLocalDeck() override { return m_sync->promoteLocalDeck(-1); }
    void updateSpeedEditable() override { m_sync->updateSpeedEditable(); }
    void postAnyOtherDeviceSynced(bool syncing) override
    {
        for (const auto& control : m_sync->deckSyncControls()) {
            const vey::refptr<TrackDeck> deck = control->trackDeck();
            if (!deck)
                continue;
            // Each deck gets an event object of its own; decks without a TrackDeck are skipped.
            auto* event = new SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged;
            event->value = syncing;
            deck->events().post(event);
        }
    }

private:
    SyncControl* const m_sync;
};

} // namespace

// Stores the exchange and time controller even when the exchange is null, but then leaves the
// present network side in place. With an exchange it builds the real control, adds it as a child
// and hands it to the other overload, which connects it to the global control.
void SyncControl::attachNetwork(const vey::refptr<veyNetworkExchange::AbstractNetwork>& exchange,
                                const vey::refptr<networkService::NetworkTimeController>& timeController)
{
    m_exchange = exchange;
    m_timeController = timeController;
    if (!exchange)
        return;
    // The old node leaves before the new one of the same name comes.
    if (auto* old = dynamic_cast<NetworkSyncControl*>(m_network.get())) {
        old->detachSyncControl();
        old->detach(false);
    }
    // The adapter holds nothing but the pointer to this object, so one instance serves every later
    // exchange.
    if (!m_networkSide)
        m_networkSide = std::make_unique<NetworkSide>(this);
    auto network = vey::makeRefcounted<NetworkSyncControl>(this, m_networkSide.get(), stateMap(), exchange,
                                                           timeController);
    addChild(network.get());
    attachNetwork(network);
}

// Sets the flag that makes stateChanged() ignore property changes, then passes it on to the deck
// controls.
void SyncControl::setQuitting(bool quitting)
{
    m_quitting = quitting;
    for (const auto& control : m_deckSync)
        control->setQuitting(quitting);
}

double SyncControl::deckTempo(int deckIndex) const
{
    return deckIndex >= 0 && size_t(deckIndex) < m_deckTempos.size() ? m_deckTempos[size_t(deckIndex)] : 0.0;
}

double SyncControl::masterTempo() const
{
    // 120 stands in until buildChildren() has created the global control.
    return m_global ? m_global->masterTempo() : 120.0;
}

bool SyncControl::globalHasExternalClock() const
{
    return m_global && m_global->syncable()->hasExternalClock();
}

// ---------------------------------------------------------------------------------------------
// Master choice

bool SyncControl::setMasterSource(SyncSource source)
{
    // False means that nothing was handed over: the source was already the master, or the chosen
    // deck refused.
    if (source == m_masterSource)
        return false;
    const bool isDeck =
        source >= 0 && size_t(source) < m_deckSync.size() && source < SyncControlDefinitions::MasterTempo;
    if (isDeck) {
        TrackDeckSyncControl& next = *m_deckSync[size_t(source)];
        const bool currentIsDeck =
            m_masterSource >= 0 && m_masterSource < SyncControlDefinitions::MasterTempo;
        // When the lead passes from one deck to another that is in state 1, the other decks in
        // state 2 (beat sync) are taken down to tempo sync first.
        if (currentIsDeck && next.syncState() == 1)
            for (const auto& other : m_deckSync)
                if (other.get() != &next && other->syncState() == 2)
                    other->setSyncMode(vey::SyncDefinitions::TempoSync);
        // Asked before any other deck is released, so a refusal leaves the old master and
        // m_masterSource in place.
        if (!next.becomeMaster())
            return false;
    }
    // For a deck source this spares the new master; for any other source every deck that is master
    // is released.
    for (size_t i = 0; i < m_deckSync.size(); ++i)
        if (!isDeck || int(i) != int(source))
            if (m_deckSync[i]->isMaster())
                m_deckSync[i]->releaseMaster();
    // Must be stored before the lock property is switched off below. stateChanged() answers an
    // unlock by choosing again if the source is still MasterTempo, which would override the choice
    // being made here.
    m_masterSource = source;
    if (source == SyncControlDefinitions::MasterTempo) {
        if (m_global) {
            m_global->setGlobalTempoLock(true);
            m_global->postGlobalTempoLock(true);
            // The global syncable takes the lead in slot 0. The other path clears it from the same
            // slot, so it does not compete with a deck.
            if (m_updater)
                m_updater->makeMaster(0, m_global->syncable());
            m_global->updateEditability();
        }
        return true;
    }
    if (isOn(m_masterTempoLock.get()))
        setOn(m_masterTempoLock.get(), false);
    if (m_global) {
        m_global->setGlobalTempoLock(false);
        m_global->postGlobalTempoLock(false);
        if (m_updater)
            m_updater->clearMaster(0, m_global->syncable());
        m_global->updateEditability();
    }
    if (source == SyncControlDefinitions::External)
        qCDebug(lcEngine) << "bool SyncControl::setMasterSource(SyncControlDefinitions::SyncSource)"
                          << "Master should be external.";
    return true;
}

// Returns one entry per deck, so a position in the result is also the deck index. Excluded decks
// keep the default entry, which is not eligible.
std::vector<SyncControl::Candidate> SyncControl::candidates(int excludedDeck, bool excludeMaster) const
{
    std::vector<Candidate> result(m_decks.size());
    for (size_t i = 0; i < m_decks.size() && i < m_deckSync.size(); ++i) {
        TrackDeckSyncControl& sync = *m_deckSync[i];
        const DeckControl& deck = *m_decks[i];
        Candidate& c = result[i];
        if (int(i) == excludedDeck || (excludeMaster && int(i) == int(m_masterSource)))
            continue;
        // A deck must be active, synced and able to lead. If it has a track deck control it must
        // also support its effective mode and not be scratching.
        bool eligible = deck.isActive() && sync.isSynced() && sync.canBeMaster();
        if (eligible && deck.trackDeckControl()) {
            bool modeOk = false;
            // An exception from the mode query counts as a mode that cannot sync, so one such deck
            // drops out without stopping the choice.
            try {
                modeOk = sync.canSyncInMode(sync.effectiveMode());
            } catch (const std::exception&) {
            }
            eligible = modeOk && !deck.trackDeckControl()->playCueControl().isScratching();
        }
        c.eligible = eligible;
        // Without a calculator the time is 0, and bestCandidate() then passes over the deck even
        // when it is eligible.
        c.audibleTime = i < m_calculators.size() && m_calculators[i] ? m_calculators[i]->audibleTime() : 0.0;
        c.beatSync = sync.syncState() == 2;
    }
    return result;
}

// Hands the lead on: the current master is left out, so with Deck1 leading and Deck2 eligible and
// audible the result is Deck2. With no such deck, or while the tempo is locked, the master tempo
// takes over. Returns whether the source changed.
bool SyncControl::chooseMaster()
{
    int candidate = SyncControlDefinitions::MasterTempo;
    if (!m_tempoLocked && !m_decks.empty()) {
        const int best = bestCandidate(candidates(-1, true));
        if (best >= 0)
            candidate = int(SyncControlDefinitions::fromInt(best));
    }
    // The deck's answer is not used here; setMasterSource() asks again and gives up if it refuses.
    if (candidate < int(m_deckCount) && size_t(candidate) < m_deckSync.size())
        m_deckSync[size_t(candidate)]->becomeMaster();
    return setMasterSource(SyncSource(candidate));
}

// Unlike chooseMaster() this lets the current master compete, and it leaves m_masterSource alone.
// True means that a deck was found and told to update, not that its new state was checked.
bool SyncControl::promoteLocalDeck(int excludedDeck)
{
    const int best = bestCandidate(candidates(excludedDeck, false));
    if (best < 0)
        return false;
    m_deckSync[size_t(best)]->updateSyncState(1, true);
    return true;
}

bool SyncControl::hasSyncReference(int excludedDeck)
{
    for (size_t i = 0; i < m_decks.size() && i < m_deckSync.size(); ++i)
        if (int(i) != excludedDeck && m_decks[i]->isActive() && m_deckSync[i]->isSynced())
            return true;
    return false;
}

// Goes by isMaster(), not isSynced(): decks that are synced while the global tempo leads do not
// count.
bool SyncControl::anyDeckSynced() const
{
    for (const auto& control : m_deckSync)
        if (control->isMaster())
            return true;
    return false;
}

bool SyncControl::hasActiveBeatSyncedDeck(int excludedDeck) const
{
    for (size_t i = 0; i < m_decks.size() && i < m_deckSync.size(); ++i)
        if (int(i) != excludedDeck && m_decks[i]->isActive() && m_deckSync[i]->syncState() == 2)
            return true;
    return false;
}

// Posts to each track deck whether or not the answer changed, and leaves the lastReference() value
// that idle() compares with untouched.
void SyncControl::postToAllDecks()
{
    for (size_t i = 0; i < m_deckSync.size(); ++i) {
        const vey::refptr<TrackDeck> deck = m_deckSync[i]->trackDeck();
        if (!deck)
            continue;
        auto* event = new SyncEvents::AnyOtherSyncedDeckPlaying;
        event->value = hasSyncReference(int(i));
        deck->events().post(event);
    }
}

// ---------------------------------------------------------------------------------------------
// Tempo and speed sliders

void SyncControl::onDeckTempoChanged(int deckIndex, double tempo)
{
    if (deckIndex < 0 || size_t(deckIndex) >= m_deckTempos.size())
        return;
    // Reports that repeat the stored tempo end here, which also stops sliders from passing the
    // same value round in circles.
    if (fuzzyEqual(tempo, m_deckTempos[size_t(deckIndex)]))
        return;
    // Stored before any slider moves, so that a report of the same tempo for this deck arriving
    // meanwhile ends at the comparison above.
    m_deckTempos[size_t(deckIndex)] = tempo;
    if (size_t(deckIndex) < m_deckSync.size() && m_deckSync[size_t(deckIndex)]->isSynced()) {
        const int master = int(m_masterSource);
        // The master deck is set before the followers. If Deck3 is synced and goes from 120 to 124
        // while Deck1 leads, Deck1's slider moves first, then the other synced decks, then the
        // master tempo property. Sources that are not decks fail the range check.
        if (master < int(m_deckCount) && size_t(master) < m_decks.size())
            m_decks[size_t(master)]->speedSlider()->setTempo(tempo);
        for (size_t i = 0; i < m_decks.size() && i < m_deckSync.size(); ++i)
            if (int(i) != master && m_deckSync[i]->isSynced())
                m_decks[i]->speedSlider()->setTempo(tempo);
        // While the global control is itself pushing a tempo out, writing the property would feed
        // that tempo back into it.
        if (!(m_global && m_global->isPushingTempo()))
            setUnnormalized(m_masterTempo.get(), float(tempo));
    }
    // Reached for unsynced decks too, whose change then stays their own.
    m_decks[size_t(deckIndex)]->speedSlider()->setTempo(tempo);
}

// A slider is editable if the deck has a track, or the configuration allows it without one, and
// the deck is not tied to a foreign tempo. That is the case for a synced deck when a network
// master is followed, or when the tempo is locked to an external clock. A lock without an external
// clock leaves the slider free.
void SyncControl::updateSpeedEditable()
{
    const bool following = m_network && m_network->isFollowingMaster();
    const bool withoutTrack = configFlag(stateMap().get(), "/Configuration/SpeedEditableWhenNoTrackLoaded");
    for (size_t i = 0; i < m_decks.size() && i < m_deckSync.size(); ++i) {
        TrackDeckSyncControl& sync = *m_deckSync[i];
        const bool synced = sync.isSynced();
        const bool locked = synced && m_tempoLocked && globalHasExternalClock();
        bool editable = false;
        if (!locked && (withoutTrack || m_decks[i]->hasTrackLoaded()))
            editable = !(synced && following);
        m_decks[i]->speedSlider()->setTempoEditable(editable);
    }
}

// ---------------------------------------------------------------------------------------------
// Idle step

void SyncControl::idle()
{
    if (m_global) {
        if (m_network && m_network->isFollowingMaster()) {
            const double network = m_network->networkTempo();
            // The property holds a float, so an exact comparison would rewrite it at every step:
            // 128.1 comes back as about 128.100006, which fuzzyEqual() accepts as the same.
            if (!fuzzyEqual(network, double(unnormalized(m_masterTempoProxy.get()))))
                setUnnormalized(m_masterTempoProxy.get(), float(network));
        }
        m_global->syncMasterTempoFromGlobalSyncable();
        // The entries are "Off" and the beats of the bar.
        const int phase = int(m_global->syncable()->info().beatPhase) + 1;
        if (phase != m_global->lastMasterPhase()) {
            m_global->setLastMasterPhase(phase);
            setSelectedIndex(m_masterPhase.get(), phase);
        }
    }
    if (m_keySync)
        m_keySync->update();
    for (size_t i = 0; i < m_deckSync.size(); ++i) {
        TrackDeckSyncControl& sync = *m_deckSync[i];
        const vey::refptr<TrackDeck> deck = sync.trackDeck();
        if (!deck)
            continue;
        // Stored as an int and compared with the value last posted, so the deck hears about
        // changes only.
        const int reference = hasSyncReference(int(i)) ? 1 : 0;
        if (reference != sync.lastReference()) {
            sync.setLastReference(reference);
            auto* event = new SyncEvents::AnyOtherSyncedDeckPlaying;
            event->value = reference != 0;
            deck->events().post(event);
        }
        // The exchange reads and clears the flag in one step, so a request set at the same moment
        // is not lost. It stands before the isMaster() test, so a deck that is not master uses up
        // its request too. This release runs ahead of the discard step below, which cannot cancel
        // it.
        if (sync.releaseEarlyRequested().exchange(false) && sync.isMaster()) {
            sync.releaseMaster();
            chooseMaster();
        }
        if (!sync.reversed()) {
            const bool forceGlobal = isOn(m_forceGlobalMaster.get());
            // Pending requests can be dropped if a deck or other source leads, or if the global
            // master is forced. They are dropped when no other active deck is synced and this deck
            // can still sync, as there is then no other deck to fall back against. A reversed deck
            // skips this and has its requests carried out.
            if (forceGlobal || m_masterSource != SyncControlDefinitions::MasterTempo) {
                // Plain loads, because the requests must survive for the exchanges below unless
                // they are discarded here.
                const bool pending = sync.tempoSyncRequested().load() || sync.releaseLateRequested().load() ||
                                     sync.releaseAndTempoRequested().load();
                if (pending && !hasSyncReference(int(i)) && sync.canSync()) {
                    deck->events().post(new SyncEvents::TempoSyncDiscarded);
                    sync.tempoSyncRequested().store(false);
                    sync.releaseLateRequested().store(false);
                    sync.releaseAndTempoRequested().store(false);
                }
            }
        }
        // Whatever was not discarded is carried out now, and the deck is told that its fallback
        // was accepted.
        if (sync.tempoSyncRequested().exchange(false)) {
            sync.fallBackToTempoSync();
            deck->events().post(new SyncEvents::TempoSyncAccepted);
        }
        if (sync.releaseLateRequested().exchange(false) && sync.isMaster()) {
            // While m_masterSource still names this deck, chooseMaster() leaves it out, so the
            // lead cannot return to it at once.
            sync.releaseMaster();
            chooseMaster();
        }
        // The lead is given up before the deck's own mode changes. Unlike the plain tempo sync
        // request, this one posts no accepted event.
        if (sync.releaseAndTempoRequested().exchange(false)) {
            if (sync.isMaster()) {
                sync.releaseMaster();
                chooseMaster();
            }
            sync.fallBackToTempoSync();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Property changes

bool SyncControl::isTriggered(Property* property) const
{
    return isOn(property);
}

void SyncControl::resetTrigger(Property* property)
{
    setOn(property, false);
}

void SyncControl::stateChanged(Property* p)
{
    if (!p || isBookkeepingChange(p) || m_quitting)
        return;
    if (p == m_masterTempoLock.get()) {
        // Updated first, because chooseMaster() and updateSpeedEditable() both read it. On
        // unlocking, a new master is chosen if the master tempo was leading; a deck that has
        // already taken over keeps the lead.
        m_tempoLocked = isOn(p);
        if (m_tempoLocked)
            setMasterSource(SyncControlDefinitions::MasterTempo);
        else if (m_masterSource == SyncControlDefinitions::MasterTempo)
            chooseMaster();
        updateSpeedEditable();
        return;
    }
    if (p == m_showMasterStatus.get()) {
        m_masterStatusShown = selectedIndex(p) > 0;
        return;
    }
    if (p == m_networkSyncMode.get()) {
        updateSpeedEditable();
        return;
    }
    if (p == m_syncAll.get()) {
        if (!isTriggered(p))
            return;
        // The trigger is reset before the work, so it can fire again. The change back to off comes
        // in as a property change too and ends at the isTriggered() test.
        resetTrigger(p);
        // Each deck is updated in its own effective mode, and the first deck alone gets true as
        // the second argument.
        for (size_t i = 0; i < m_deckSync.size(); ++i)
            m_deckSync[i]->updateSyncState(m_deckSync[i]->effectiveMode(), i == 0);
        return;
    }
    if (p == m_unsyncAll.get()) {
        if (!isTriggered(p))
            return;
        resetTrigger(p);
        for (const auto& control : m_deckSync)
            control->resetSyncState();
        return;
    }
    for (size_t i = 0; i < m_setToMaster.size(); ++i) {
        if (p == m_setToMaster[i].get()) {
            if (isTriggered(p))
                onSetDeckToMasterChanged(int(i));
            return;
        }
        if (p == m_unsync[i].get()) {
            if (!isTriggered(p))
                return;
            resetTrigger(p);
            // Decks that are not synced are left as they are, whereas UnSyncAll resets every deck.
            if (i < m_deckSync.size() && m_deckSync[i]->isSynced())
                m_deckSync[i]->resetSyncState();
            return;
        }
    }
}

// The request is used up even if it is then refused. It is granted while the master status is
// shown, the tempo is not locked and the deck is active and within the configured count. The deck
// then takes over the global phase itself; m_masterSource is not set here.
void SyncControl::onSetDeckToMasterChanged(int deckIndex)
{
    resetTrigger(m_setToMaster[size_t(deckIndex)].get());
    qCDebug(lcEngine) << "void SyncControl::onSetDeckToMasterChanged(int)"
                      << "Deck " << deckIndex << " requested master";
    if (m_masterStatusShown && !m_tempoLocked && unsigned(deckIndex) < m_deckCount &&
        size_t(deckIndex) < m_deckSync.size() && m_decks[size_t(deckIndex)]->isActive())
        m_deckSync[size_t(deckIndex)]->takeGlobalPhase();
}
