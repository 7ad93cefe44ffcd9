#pragma once

#include "core/statetree/StateNode.h"

// "/Client/Preferences/DeckPreferences": how the decks protect playback and read the jog.
class DeckPreferencesControl : public RefcountedStateNode
{
public:
    DeckPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~DeckPreferencesControl() override;

private:
    vey::refptr<Property> m_skipProtection;
    vey::refptr<Property> m_relativeModeBehaviour;
};

// "/Client/Preferences/Scratching": the tuning of jog-wheel, mouse and nudge handling, read by
// path by the scratch and transport controls. Never stored: every start has the factory tuning.
class ScratchPreferencesControl : public RefcountedStateNode
{
public:
    ScratchPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~ScratchPreferencesControl() override;
};
