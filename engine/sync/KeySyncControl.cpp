/*
 * Picks the deck whose key the followers play in and hands them that key on each step. The manual
 * property is observed and cached by stateChanged, while update does the work: it takes the user's
 * deck if that has a key, otherwise scores the decks by audible time and key. All deck data comes
 * through the sync control pointer, so update does nothing once that is detached.
 */
#include "engine/sync/KeySyncControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/DeckAudibleTimeCalculator.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <algorithm>

using namespace deckprops;

KeySyncControl::KeySyncControl(SyncControl* sync, vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "KeySync", stateMap), m_sync(sync)
{
    m_manualProperty =
        createProperty("ManualKeyMasterDeck",
                       StateValue::makeStringList(
                           0, 0, QStringList{"Auto", "Deck 1", "Deck 2", "Deck 3", "Deck 4"}, 0, false),
                       Observe | ForceDefault);
    m_currentProperty = createProperty(
        "CurrentKeyMasterDeck",
        StateValue::makeStringList(0, 0, QStringList{"Deck 1", "Deck 2", "Deck 3", "Deck 4"}, 0, false),
        ForceDefault);
    m_deckCount = int(configNumber(stateMap.get(), "/Configuration/NumberOfDecks", 0.0));
    // The manual choice counts from 1, with 0 for "Auto", while "CurrentKeyMasterDeck" and
    // m_currentMaster count from 0. No selection is read as "Auto".
    if (m_manualProperty)
        m_manualMaster = std::max(0, selectedIndex(m_manualProperty.get()));
}

KeySyncControl::~KeySyncControl()
{
    if (m_manualProperty)
        m_manualProperty->removeObserver(this);
}

vey::SyncInfo::KeyInfo KeySyncControl::keyOf(int deck) const
{
    const auto& controls = m_sync->deckSyncControls();
    // A master of -1 also ends here and yields an empty key.
    if (deck < 0 || size_t(deck) >= controls.size() || !controls[size_t(deck)])
        return {};
    return controls[size_t(deck)]->keyInfo();
}

void KeySyncControl::update()
{
    if (!m_sync)
        return;
    const auto& controls = m_sync->deckSyncControls();
    const int decks = std::min(m_deckCount, int(controls.size()));
    int candidate = -1;
    if (m_manualMaster >= 1) {
        const int deck = m_manualMaster - 1;
        if (deck >= decks || keyOf(deck).key <= 0) {
            // The chosen deck has no key: back to the automatic choice.
            setSelectedIndex(m_manualProperty.get(), 0);
            m_manualMaster = 0;
            // The followers keep their last key for this step; the automatic choice starts with
            // the next one.
            return;
        }
        candidate = deck;
    } else {
        const auto& calculators = m_sync->audibleTimeCalculators();
        std::vector<Candidate> candidates(size_t(std::max(decks, 0)));
        for (int i = 0; i < decks; ++i) {
            // A deck without a calculator stays at 0 seconds and can still win by its key.
            if (size_t(i) < calculators.size() && calculators[size_t(i)])
                candidates[size_t(i)].audibleTime = calculators[size_t(i)]->audibleTime();
            candidates[size_t(i)].hasKey = keyOf(i).key > 0;
        }
        candidate = chooseAutomatically(candidates, m_currentMaster);
    }
    if (candidate != m_currentMaster) {
        m_currentMaster = candidate;
        setSelectedIndex(m_currentProperty.get(), candidate);
    }
    const vey::SyncInfo::KeyInfo key = keyOf(m_currentMaster);
    for (const auto& follower : m_followers)
        if (follower)
            follower->setKeyInfo(key);
}

int KeySyncControl::chooseAutomatically(const std::vector<Candidate>& decks, int currentMaster)
{
    double best = 0.0;
    int candidate = 0;
    for (size_t i = 0; i < decks.size(); ++i) {
        double score = decks[i].audibleTime;
        // The current master keeps the role against a deck audible for less than 10 ms longer.
        if (int(i) == std::max(currentMaster, 0))
            score += 0.01;
        // Large enough to put a deck with a key ahead of any without one, short of a million
        // seconds of audible time.
        if (decks[i].hasKey)
            score += 1000000.0;
        if (score > best) {
            best = score;
            candidate = int(i);
        }
    }
    return candidate;
}

void KeySyncControl::stateChanged(Property* property)
{
    if (property && property == m_manualProperty.get())
        m_manualMaster = std::max(0, selectedIndex(property));
}
