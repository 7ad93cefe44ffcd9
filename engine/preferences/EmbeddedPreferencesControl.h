#pragma once

#include "core/statetree/StateNode.h"

#include <atomic>

class RedirectProperty;

// The preferences of a player or a console, directly under "/Client/Preferences": screen
// brightness, the deck layer, the player number whose profile colours light the decks, and
// whether the process may write core dumps.
class EmbeddedPreferencesControl : public RefcountedStateNode
{
public:
    EmbeddedPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~EmbeddedPreferencesControl() override;

    void stateChanged(Property* property) override;
    int selectedPlayer() const { return m_selectedPlayer.load(); }

private:
    bool m_player = false;
    std::atomic<int> m_selectedPlayer{0};
    vey::refptr<Property> m_playerSelection;
    vey::refptr<Property> m_coreDump;
    // Player: A and B colour of each player number; console: one colour per deck.
    vey::refptr<Property> m_playerColours[4][2];
    vey::refptr<Property> m_consoleColours[4];
    vey::refptr<Property> m_deckColours[4];
    vey::refptr<RedirectProperty> m_jogColours[2];
    std::vector<vey::refptr<Property>> m_own;
};
