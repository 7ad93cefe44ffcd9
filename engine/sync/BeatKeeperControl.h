#pragma once

#include "core/statetree/StateNode.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class DeckControl;
class SyncControl;

// "/Engine/BeatKeeper": the beat counters of the displays and LEDs. The block step stores the
// decks' beat positions and the global beat here without a lock; the idle step turns them into
// "SyncBeatNumber", each deck's "BeatNumber" and "OnBeatWithOtherDecks". Properties are written
// only when what they show changes.
class BeatKeeperControl : public RefcountedStateNode
{
public:
    // Deck kinds, as the deck's "Type" entries.
    enum DeckKind
    {
        TrackKind = 0,
        SamplerKind = 1,
        DrumKind = 2,
        KindCount = 3,
    };

    BeatKeeperControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      const std::vector<vey::refptr<DeckControl>>& decks,
                      const vey::refptr<SyncControl>& sync);
    ~BeatKeeperControl() override;

    // 0 to 3 within the bar, negative positions included.
    static int beatNumber(double position);

    // Audio thread, once per block. Out-of-range decks and kinds are ignored; a beat that is not
    // a number counts as 0.
    void setDeckBeat(int kind, size_t deck, double beat);
    void setGlobalBeat(double beat);
    // The global beat counts only under the master tempo lock.
    bool usesGlobalBeat() const { return m_masterTempoLock.load(std::memory_order_relaxed); }
    // The sampler and drum decks report their patches' beats ("VEYDJ" only).
    bool modelFlag() const { return m_modelFlag; }
    const std::vector<vey::refptr<DeckControl>>& decks() const { return m_decks; }

    // Main thread, from the idle step: "SyncBeatNumber" and the decks' "BeatNumber".
    void update();
    // Main thread, right after update: "OnBeatWithOtherDecks" of each deck.
    void updateOnBeatFlags();

    void stateChanged(Property* property) override;

private:
    bool globalClockRunning() const;
    bool showsBeat(size_t deck, int kind) const;

    std::vector<vey::refptr<DeckControl>> m_decks;
    vey::refptr<SyncControl> m_sync;
    std::vector<vey::refptr<Property>> m_onBeat;
    std::vector<vey::refptr<Property>> m_beatNumber;
    std::vector<vey::refptr<Property>> m_songAnalyzed;
    std::array<std::vector<double>, KindCount> m_lastShown;
    std::array<std::unique_ptr<std::atomic<double>[]>, KindCount> m_deckBeat;
    std::array<std::vector<bool>, KindCount> m_onBeatCache;
    vey::refptr<Property> m_syncBeatNumber;
    vey::refptr<Property> m_masterTempoLockProperty;
    std::atomic<bool> m_masterTempoLock{false};
    std::atomic<double> m_globalBeat{0.0};
    double m_lastGlobalBeat = 0.0;
    bool m_modelFlag = false;
};
