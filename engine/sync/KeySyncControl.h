#pragma once

#include "engine/sync/SyncInfo.h"

#include "core/statetree/StateNode.h"

#include <vector>

class SyncControl;

// An instrument that plays in the key master's key (the main channel's riser effects).
class KeyFollower : public virtual vey::Irefcounted
{
public:
    // Called every step; unchanged information is the follower's to ignore.
    virtual void setKeyInfo(const vey::SyncInfo::KeyInfo& key) = 0;
};

// "/Engine/Sync/KeySync": chooses the key master deck, whose key the key-following instruments
// play in, either as the user picked it ("ManualKeyMasterDeck") or preferring the deck that has
// been audible longest with a known key ("CurrentKeyMasterDeck" shows it). Main thread.
class KeySyncControl : public RefcountedStateNode
{
public:
    KeySyncControl(SyncControl* sync, vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~KeySyncControl() override;

    // The automatic choice among decks with their audible time in seconds and whether they have
    // a key: the highest score wins, the first on ties, deck 0 when none scores above 0.
    struct Candidate
    {
        double audibleTime = 0.0;
        bool hasKey = false;
    };
    static int chooseAutomatically(const std::vector<Candidate>& decks, int currentMaster);

    // The sync control's periodic step.
    virtual void update();
    void stateChanged(Property* property) override;

    void setFollowers(const std::vector<vey::refptr<KeyFollower>>& followers) { m_followers = followers; }
    // The sync control goes.
    void detachSyncControl() { m_sync = nullptr; }
    // −1 when none.
    int currentMaster() const { return m_currentMaster; }
    int manualMaster() const { return m_manualMaster; }

private:
    vey::SyncInfo::KeyInfo keyOf(int deck) const;

    vey::refptr<Property> m_manualProperty;
    vey::refptr<Property> m_currentProperty;
    SyncControl* m_sync;
    std::vector<vey::refptr<KeyFollower>> m_followers;
    int m_manualMaster = 0;
    int m_currentMaster = -1;
    int m_deckCount = 0;
};
