#pragma once

#include "core/statetree/StateNode.h"

#include <array>

class RedirectProperty;

// The node "/Engine/Deck%1/SubMix": four fixed channels (Volume1..4, DualFilter1..4,
// Meter1..4) whatever the deck plays. They lead to the track's sub-mix channels or to the clip
// deck's buses; the drum deck keeps where the type before it pointed them.
class DeckSubMixControl : public RefcountedStateNode
{
public:
    static constexpr int ChannelCount = 4;

    DeckSubMixControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex);
    ~DeckSubMixControl() override;

    // Deck type 0 (track deck) or 1 (clip deck); other types leave the channels as they are.
    void pointAt(int deckType);

private:
    const int m_deckIndex;
    std::array<vey::refptr<RedirectProperty>, ChannelCount> m_volume;
    std::array<vey::refptr<RedirectProperty>, ChannelCount> m_filter;
    std::array<vey::refptr<RedirectProperty>, ChannelCount> m_meter;
};
