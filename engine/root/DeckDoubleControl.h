#pragma once

#include "core/statetree/StateNode.h"

#include <vector>

class DeckControl;
class SyncControl;
class TesselTimer;

// "/Engine/DeckDouble": copies one deck's playing situation onto another deck of this player.
// "CopyDeckFrom%1To%2" (1-based deck numbers) asks for a copy; copies that cannot be made flash
// the "RejectedContentFlash" of the deck concerned.
class DeckDoubleControl : public RefcountedStateNode
{
public:
    DeckDoubleControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      const vey::refptr<SyncControl>& sync,
                      const std::vector<vey::refptr<DeckControl>>& decks,
                      const vey::refptr<TesselTimer>& timer);
    ~DeckDoubleControl() override;

    void stateChanged(Property* property) override;
    // 0-based deck indexes; off the main thread the copy runs later there, through the timer.
    void doubleDeck(unsigned source, unsigned destination);
    void flashRejected(unsigned deck);

private:
    void copyDeck(unsigned source, unsigned destination);

    vey::refptr<SyncControl> m_sync;
    std::vector<vey::refptr<DeckControl>> m_decks;
    vey::refptr<TesselTimer> m_timer;
    struct Trigger
    {
        vey::refptr<Property> property;
        unsigned source;
        unsigned destination;
    };
    std::vector<Trigger> m_triggers;
    std::vector<vey::refptr<Property>> m_rejectedFlash;
};
