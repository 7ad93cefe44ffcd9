#pragma once

#include "core/statetree/StateNode.h"

#include <vector>

class RedirectProperty;

// The engine's last node (no name of its own): "/Engine/Deck%1/Track/CurrentBPM", the old path
// of each deck's tempo, reads and writes "/Engine/Deck%1/CurrentBPM". The redirects live in the
// state map and stay there after this node goes.
class LegacyControl : public RefcountedStateNode
{
public:
    LegacyControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~LegacyControl() override;

private:
    std::vector<vey::refptr<RedirectProperty>> m_redirects;
};
