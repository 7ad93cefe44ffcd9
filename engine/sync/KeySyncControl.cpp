#include "sync/KeySyncControl.h"

#include "deck/controls/PropertyAccess.h"
#include "preferences/InstantDoubleControl.h"
#include "root/DeckAudibleTimeCalculator.h"
#include "sync/SyncControl.h"
#include "sync/TrackDeckSyncControl.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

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
    if (m_manualProperty)
        m_manualMaster = std::max(0, selectedIndex(m_manualProperty.get()));
    if (stateMap) {
        for (int i = 0; i < std::clamp(m_deckCount, 0, 8); ++i) {
            const QString deck = QStringLiteral("/Engine/Deck%1/").arg(i + 1);
            DeckKeyProps props;
            props.syncMode = stateMap->findProperty(deck + QStringLiteral("SyncMode"));
            props.keyLock = stateMap->findProperty(deck + QStringLiteral("Track/KeyLock"));
            props.currentKey = stateMap->findProperty(deck + QStringLiteral("Track/CurrentKeyIndex"));
            props.tune = stateMap->findProperty(deck + QStringLiteral("Track/Tune"));
            m_decks.push_back(props);
        }
    }
}

KeySyncControl::~KeySyncControl()
{
    if (m_manualProperty)
        m_manualProperty->removeObserver(this);
}

vey::SyncInfo::KeyInfo KeySyncControl::keyOf(int deck) const
{
    const auto& controls = m_sync->deckSyncControls();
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
            return;
        }
        candidate = deck;
    } else {
        const auto& calculators = m_sync->audibleTimeCalculators();
        std::vector<Candidate> candidates(size_t(std::max(decks, 0)));
        for (int i = 0; i < decks; ++i) {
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
    followMasterKey();
}

void KeySyncControl::followMasterKey()
{
    const int master = m_currentMaster;
    const bool masterHasKey = master >= 0 && size_t(master) < m_decks.size() && keyOf(master).key > 0;
    const int target = masterHasKey ? integer(m_decks[size_t(master)].currentKey.get()) : -1;
    for (int i = 0; i < int(m_decks.size()); ++i) {
        DeckKeyProps& d = m_decks[size_t(i)];
        const bool follows = target >= 0 && target < 24 && i != master &&
                             selectedIndex(d.syncMode.get()) > 0 && isOn(d.keyLock.get()) && keyOf(i).key > 0;
        if (!follows) {
            d.master = d.key = -1;
            continue;
        }
        if (d.master == master && d.key == target)
            continue;
        const int current = integer(d.currentKey.get());
        if (current < 0 || current > 23)
            continue; // its key is not shown yet: the next step tries again
        d.master = master;
        d.key = target;
        const int step = InstantDoubleControl::keyStep(current, target);
        if (step != 0)
            setUnnormalized(d.tune.get(),
                            InstantDoubleControl::wrapTune(float(step) + unnormalized(d.tune.get())));
    }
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
