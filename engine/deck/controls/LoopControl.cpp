#include "deck/controls/LoopControl.h"

#include "deck/events/DeckEvents.h"
#include "deck/track/AutoLoopControl.h"
#include "deck/track/TrackDeck.h"

#include "util/LoggingCategories.h"

#include <cmath>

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

bool LoopControl::createLoop(double loopIn, double loopOut, bool jump)
{
    if (!std::isfinite(loopIn) || !std::isfinite(loopOut)) {
        qCWarning(lcEngine) << "bool LoopControl::createLoop(double, double, bool)"
                            << "loopIn or loopOut are invalid! Creating no loop. loopIn:" << loopIn
                            << " loopOut:" << loopOut;
        return false;
    }
    auto* event = new LoopEvents::CreateLoopAt;
    event->loop.start = std::min(loopIn, loopOut);
    event->loop.end = std::max(loopIn, loopOut);
    event->loop.hasStart = true;
    event->loop.hasEnd = true;
    event->loop.active = false;
    event->value = jump;
    m_trackDeck->events().post(event);
    return true;
}
