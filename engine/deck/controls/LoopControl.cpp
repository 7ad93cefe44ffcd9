#include "deck/controls/LoopControl.h"

#include "deck/track/AutoLoopControl.h"
#include "deck/track/TrackDeck.h"

LoopControl::LoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                         const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, std::string(), stateMap), m_trackDeck(trackDeck)
{
    m_autoLoop = vey::makeRefcounted<AutoLoopControl>(this, stateMap, deckIndex, trackDeck, this);
}

LoopControl::~LoopControl() = default;

void LoopControl::onLoopChanged(const veyDj::LoopRegion& loop, bool active)
{
    m_loop = loop;
    m_active = active;
    m_autoLoop->onLoopChanged(loop, active);
}

void LoopControl::unloadTrack()
{
    m_active = false;
    m_autoLoop->applyLoopLength(false);
    onLoopChanged(veyDj::LoopRegion(), false);
    m_track = nullptr;
}
