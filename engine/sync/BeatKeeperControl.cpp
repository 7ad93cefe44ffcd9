/*
 * Reduces running beat positions to the beat numbers 0 to 3 written to the deck and sync
 * properties. Setters store the global position and one position per deck and kind in atomics;
 * update() reads them later, remembers what was last shown and writes a property only when its
 * number changes. updateOnBeatFlags() works the same way for the flags that tell whether a deck is
 * in sync. The constructor looks the properties up once, and a deck's entry stays null where its
 * property does not exist.
 */
#include "engine/sync/BeatKeeperControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/DeckControl.h"
#include "engine/sync/NetworkSyncControlBase.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <cmath>

namespace {

// A shown position; -1 means that the deck shows nothing.
constexpr double NothingShown = -1.0;
// Fractions this close count as the same point in the beat.
constexpr double FractionTolerance = 0.0002;

} // namespace

BeatKeeperControl::BeatKeeperControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     const std::vector<vey::refptr<DeckControl>>& decks,
                                     const vey::refptr<SyncControl>& sync)
    : RefcountedStateNode(parent, "BeatKeeper", stateMap), m_decks(decks), m_sync(sync)
{
    const size_t count = m_decks.size();
    // Every deck gets a slot for each kind, because its type is read anew on each pass and selects
    // the slot to use.
    for (int kind = 0; kind < KindCount; ++kind) {
        m_lastShown[size_t(kind)].assign(count, NothingShown);
        m_deckBeat[size_t(kind)] = std::make_unique<std::atomic<double>[]>(count);
        for (size_t i = 0; i < count; ++i)
            m_deckBeat[size_t(kind)][i].store(NothingShown, std::memory_order_relaxed);
        m_onBeatCache[size_t(kind)].assign(count, false);
    }
    StateMap* map = stateMap.get();
    const int configured = map ? int(deckprops::configNumber(map, "/Configuration/NumberOfDecks", 0.0)) : 0;
    m_onBeat.resize(count);
    m_beatNumber.resize(count);
    m_songAnalyzed.resize(count);
    // Deck paths count from 1, the vectors from 0. With two decks configured and four passed in,
    // entries 2 and 3 stay null, which is why later code tests the pointers.
    for (int i = 0; map && i < configured && size_t(i) < count; ++i) {
        const QString deck = QStringLiteral("/Engine/Deck%1/").arg(i + 1);
        // Both are the deck control's; a deck without them shows nothing here.
        if (map->hasProperty(deck + "OnBeatWithOtherDecks"))
            m_onBeat[size_t(i)] = map->findProperty(deck + "OnBeatWithOtherDecks");
        if (map->hasProperty(deck + "BeatNumber"))
            m_beatNumber[size_t(i)] = map->findProperty(deck + "BeatNumber");
        if (map->hasProperty(deck + "Track/SongAnalyzed"))
            m_songAnalyzed[size_t(i)] = map->findProperty(deck + "Track/SongAnalyzed");
    }
    m_syncBeatNumber =
        createProperty("SyncBeatNumber", StateValue::makeIntegerWithDefault(-1, -1, 3), Keep | ForceDefault);
    if (map) {
        m_modelFlag =
            deckprops::text(map->findProperty("/Configuration/Name").get()) == QLatin1String("VEYDJ");
        // The block step reads the lock on the audio thread: it is mirrored into an atomic.
        m_masterTempoLockProperty = map->findProperty("/Engine/Master/MasterTempoLock");
        m_masterTempoLock.store(deckprops::isOn(m_masterTempoLockProperty.get()), std::memory_order_relaxed);
        m_masterTempoLockProperty->addObserver(this);
    }
}

BeatKeeperControl::~BeatKeeperControl()
{
    // The property was given a plain pointer to this node and can outlive it, so the registration
    // has to end here.
    if (m_masterTempoLockProperty)
        m_masterTempoLockProperty->removeObserver(this);
}

int BeatKeeperControl::beatNumber(double position)
{
    int number = int(std::fmod(std::floor(position), 4.0));
    if (number < 0)
        number += 4;
    return number;
}

void BeatKeeperControl::setDeckBeat(int kind, size_t deck, double beat)
{
    if (kind < 0 || kind >= KindCount || deck >= m_decks.size())
        return;
    // A NaN never equals itself, so it would look like a new position on every update, and
    // converting it to an integer is undefined; 0 is stored instead. Relaxed order is enough
    // because no other data is published along with the value.
    m_deckBeat[size_t(kind)][deck].store(std::isfinite(beat) ? beat : 0.0, std::memory_order_relaxed);
}

void BeatKeeperControl::setGlobalBeat(double beat)
{
    m_globalBeat.store(std::isfinite(beat) ? beat : 0.0, std::memory_order_relaxed);
}

void BeatKeeperControl::stateChanged(Property* property)
{
    if (property == m_masterTempoLockProperty.get())
        m_masterTempoLock.store(deckprops::isOn(property), std::memory_order_relaxed);
}

// One source is enough: a sync reference, an external clock, or a network session that this side
// leads or follows. Without a sync control the clock counts as stopped.
bool BeatKeeperControl::globalClockRunning() const
{
    if (!m_sync)
        return false;
    if (m_sync->hasSyncReference(-1) || m_sync->globalHasExternalClock())
        return true;
    const vey::refptr<NetworkSyncControlBase>& network = m_sync->networkSyncControl();
    return network && (network->isMaster() || network->isFollowingMaster());
}

// Track decks need an analyzed song, sampler and drum decks only have to be active. The caller
// must pass a deck index within range, as none is checked here.
bool BeatKeeperControl::showsBeat(size_t deck, int kind) const
{
    switch (kind) {
    case TrackKind:
        return m_songAnalyzed[deck] && deckprops::isOn(m_songAnalyzed[deck].get());
    case SamplerKind:
    case DrumKind:
        return m_decks[deck]->isActive();
    default:
        return false;
    }
}

void BeatKeeperControl::update()
{
    // Positions are compared before beat numbers, so an unchanged position costs no property
    // access.
    int globalNumber = -2;
    // The -2 stands for "nothing to write"; it lies outside the property's range of -1 to 3, so it
    // cannot be mistaken for a beat number.
    if (globalClockRunning()) {
        const double global = m_globalBeat.load(std::memory_order_relaxed);
        if (global != m_lastGlobalBeat) {
            m_lastGlobalBeat = global;
            globalNumber = beatNumber(global);
        }
    } else if (m_lastGlobalBeat != NothingShown) {
        // Storing the marker makes this branch run once per stop. The 3 matches what beatNumber()
        // gives for the marker's -1.
        m_lastGlobalBeat = NothingShown;
        globalNumber = 3;
    }
    // A move from 5.1 to 5.2 is a new position but still beat 1, so this second comparison saves
    // the write.
    if (globalNumber != -2 && m_syncBeatNumber && deckprops::integer(m_syncBeatNumber.get()) != globalNumber)
        deckprops::setInteger(m_syncBeatNumber.get(), globalNumber);

    const double g = m_lastGlobalBeat;
    const double globalFraction = g - std::trunc(g);
    for (size_t i = 0; i < m_decks.size(); ++i) {
        const int kind = m_decks[i]->deckType();
        if (kind < 0 || kind >= KindCount)
            continue;
        // Held by reference, so the assignments below update the slot that the next pass compares
        // against.
        double& lastShown = m_lastShown[size_t(kind)][i];
        int number = -2;
        if (showsBeat(i, kind)) {
            const double h = m_deckBeat[size_t(kind)][i].load(std::memory_order_relaxed);
            const double whole = std::trunc(h);
            // Within a hair of the global beat's fraction the deck shows the global fraction,
            // so the two counters turn together.
            const double shown =
                globalFraction - (h - whole) <= FractionTolerance ? whole + globalFraction : h;
            if (shown != lastShown) {
                lastShown = shown;
                number = beatNumber(shown);
            }
        } else if (lastShown != NothingShown) {
            lastShown = NothingShown;
            number = 3;
        }
        Property* property = m_beatNumber[i].get();
        if (number != -2 && property && deckprops::integer(property) != number)
            deckprops::setInteger(property, number);
    }
}

// A deck is on the beat when its sync control is master or reports state 2; one without a sync
// control is not. The cache starts out false, so a deck that has never been on the beat causes no
// write.
void BeatKeeperControl::updateOnBeatFlags()
{
    for (size_t i = 0; i < m_decks.size(); ++i) {
        const vey::refptr<TrackDeckSyncControl>& sync = m_decks[i]->syncControl();
        const bool onBeat = sync && (sync->isMaster() || sync->syncState() == 2);
        const int kind = m_decks[i]->deckType();
        if (kind < 0 || kind >= KindCount)
            continue;
        std::vector<bool>& cache = m_onBeatCache[size_t(kind)];
        if (cache[i] == onBeat)
            continue;
        cache[i] = onBeat;
        if (m_onBeat[i])
            deckprops::setOn(m_onBeat[i].get(), onBeat);
    }
}
