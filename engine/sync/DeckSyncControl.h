#pragma once

#include "core/statetree/StateNode.h"
#include "engine/sync/DeckSyncControlInjection.h"

// A deck's sync node "DeckSync": the deck's sync switch and mode, its master role and its moves
// between the sync groups. The transport reaches sync only through the operations here.
class DeckSyncControl : public RefcountedStateNode, public DeckSyncControlInjection
{
public:
    DeckSyncControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex)
        : RefcountedStateNode(parent, "DeckSync", stateMap), m_deckIndex(deckIndex)
    {
    }

    int deckIndex() const { return m_deckIndex; }
    int deckNumber() const { return m_deckIndex + 1; }

    // 0 off, 1 tempo sync, 2 beat-or-bar sync ("SyncMode" index).
    virtual int syncState() const = 0;
    // The mode the deck syncs with: tempo while it plays in reverse, else the preferred one.
    virtual int effectiveMode() const = 0;

    // What the transport uses.
    virtual bool canBecomeMaster() = 0;
    virtual void takeGlobalPhase() = 0;
    virtual void releaseMasterAndReelect() = 0;
    virtual void fallBackToTempoSync() = 0;
    // The sync control's answers for this deck; false or nothing without a sync control.
    virtual bool hasSyncReference() = 0;
    // The master tempo (no deck) leads.
    virtual bool masterIsGlobal() = 0;
    virtual void postToAllDecks() = 0;
    virtual void updateSpeedEditable() = 0;

private:
    int m_deckIndex;
};
