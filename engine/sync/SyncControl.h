#pragma once

#include "core/statetree/StateNode.h"

#include <memory>
#include <vector>

class DeckAudibleTimeCalculator;
class DeckControl;
class GlobalSyncControl;
class KeySyncControl;
class NetworkSyncControl;
class NetworkSyncControlBase;
class NetworkSyncInjection;
class TesselTimer;
class TrackDeckSyncControl;
namespace vey {
class SyncUpdater;
}
namespace veyNetworkExchange {
class AbstractNetwork;
}
namespace networkService {
class NetworkTimeController;
}

namespace SyncControlDefinitions {
// The sync master: a deck index, the master tempo (4), outside this player (5) or none (6).
enum SyncSource : int
{
    Deck1 = 0,
    Deck2 = 1,
    Deck3 = 2,
    Deck4 = 3,
    MasterTempo = 4,
    External = 5,
    None = 6,
};
// Throws std::runtime_error for an index that names no source.
SyncSource fromInt(int index);
} // namespace SyncControlDefinitions

// What the deck sync controls ask of the coordinator.
class SyncControlInjection : public virtual vey::Irefcounted
{
public:
    // Another active deck than `excludedDeck` has sync on.
    virtual bool hasSyncReference(int excludedDeck) = 0;
};

// "/Engine/Sync": the engine's sync coordinator. Chooses the master source, runs the global sync
// actions, spreads a synced deck's tempo, decides which pitch sliders may be edited and turns
// the decks' audio-side requests into deck events in its idle step. Main thread only.
class SyncControl : public RefcountedStateNode, public SyncControlInjection
{
public:
    using SyncSource = SyncControlDefinitions::SyncSource;

    // One candidate of the master choice.
    struct Candidate
    {
        bool eligible = false;
        double audibleTime = 0.0;
        bool beatSync = false;
    };
    // The index of the best candidate, -1 when none scores.
    static int bestCandidate(const std::vector<Candidate>& candidates);

    SyncControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                const std::vector<vey::refptr<DeckControl>>& decks,
                const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& calculators);
    ~SyncControl() override;

    void buildChildren(const vey::refptr<vey::SyncUpdater>& updater, const vey::refptr<TesselTimer>& timer);
    // Null: no network exchange, a dummy stands in.
    void attachNetwork(const vey::refptr<NetworkSyncControlBase>& network);
    // The network exchange and the engine's time controller, kept for network sync; until that
    // exists the network side stays the one attached above.
    void attachNetwork(const vey::refptr<veyNetworkExchange::AbstractNetwork>& exchange,
                       const vey::refptr<networkService::NetworkTimeController>& timeController);
    const vey::refptr<networkService::NetworkTimeController>& networkTimeController() const
    {
        return m_timeController;
    }

    bool setMasterSource(SyncSource source);
    bool chooseMaster();
    SyncSource masterSource() const { return m_masterSource; }
    void onDeckTempoChanged(int deckIndex, double tempo);
    void updateSpeedEditable();
    void idle();
    void stateChanged(Property* property) override;

    // SyncControlInjection
    bool hasSyncReference(int excludedDeck) override;

    // Posts each deck whether another synced deck plays.
    void postToAllDecks();
    // Some deck is master.
    bool anyDeckSynced() const;
    bool hasActiveBeatSyncedDeck(int excludedDeck) const;
    // Switches the best other deck to beat sync so that the global phase continues from it;
    // false when no deck can take it.
    bool promoteLocalDeck(int excludedDeck);
    bool tempoLocked() const { return m_tempoLocked; }
    bool globalHasExternalClock() const;
    double masterTempo() const;
    void setQuitting(bool quitting);

    const vey::refptr<GlobalSyncControl>& globalSyncControl() const { return m_global; }
    const vey::refptr<NetworkSyncControlBase>& networkSyncControl() const { return m_network; }
    const vey::refptr<KeySyncControl>& keySyncControl() const { return m_keySync; }
    const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& audibleTimeCalculators() const
    {
        return m_calculators;
    }
    const std::vector<vey::refptr<TrackDeckSyncControl>>& deckSyncControls() const { return m_deckSync; }
    const std::vector<vey::refptr<DeckControl>>& decks() const { return m_decks; }
    double deckTempo(int deckIndex) const;

private:
    std::vector<Candidate> candidates(int excludedDeck, bool excludeMaster) const;
    void onSetDeckToMasterChanged(int deckIndex);
    bool isTriggered(Property* property) const;
    void resetTrigger(Property* property);

    vey::refptr<Property> m_syncAll;
    vey::refptr<Property> m_unsyncAll;
    vey::refptr<Property> m_masterTempoLock;
    std::vector<vey::refptr<Property>> m_setToMaster;
    std::vector<vey::refptr<Property>> m_unsync;
    vey::refptr<Property> m_masterDeckSet;
    vey::refptr<Property> m_showMasterStatus;
    vey::refptr<Property> m_networkSyncMode;
    vey::refptr<Property> m_masterTempo;
    vey::refptr<Property> m_masterTempoProxy;
    vey::refptr<Property> m_masterPhase;
    vey::refptr<Property> m_forceGlobalMaster;
    SyncSource m_masterSource = SyncControlDefinitions::None;
    std::vector<vey::refptr<DeckControl>> m_decks;
    std::vector<vey::refptr<TrackDeckSyncControl>> m_deckSync;
    vey::refptr<GlobalSyncControl> m_global;
    vey::refptr<KeySyncControl> m_keySync;
    std::vector<vey::refptr<DeckAudibleTimeCalculator>> m_calculators;
    vey::refptr<NetworkSyncControlBase> m_network;
    vey::refptr<veyNetworkExchange::AbstractNetwork> m_exchange;
    vey::refptr<networkService::NetworkTimeController> m_timeController;
    vey::refptr<vey::SyncUpdater> m_updater;
    // What network sync asks of this control.
    std::unique_ptr<NetworkSyncInjection> m_networkSide;
    std::vector<int> m_lastReference;
    bool m_tempoLocked = false;
    std::vector<double> m_deckTempos;
    bool m_quitting = false;
    bool m_masterStatusShown = false;
    unsigned m_deckCount = 0;
};
