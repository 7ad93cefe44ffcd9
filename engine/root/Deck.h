#pragma once

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateNode.h"

// A deck's node in the state tree. Its properties share one filter, so a deck can refuse
// requests as a whole; the deck-level operations are what deck code, sync and doubling ask of
// whatever plays on the deck.
class Deck : public RefcountedStateNode
{
public:
    Deck(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap)
        : RefcountedStateNode(parent, name, stateMap), m_filter(vey::makeRefcounted<SimpleFilter>(true))
    {
    }

    vey::refptr<Property> createProperty(const std::string& name, const State& defaultValue,
                                         int flags = 0) override
    {
        vey::refptr<Property> property = RefcountedStateNode::createProperty(name, defaultValue, flags);
        if (property)
            property->addFilter(m_filter.get());
        return property;
    }

    virtual void setDeckActive(bool) {}
    virtual bool hasTrackData() const { return false; }
    // The deck's source plays. Any thread.
    virtual bool isPlaying() const { return false; }
    // The transport is playing or paused (not cueing, stopped or loading).
    virtual bool playCueStateQuery() const { return false; }
    virtual void applyTempo(double) {}
    // The source keeps its own clock (a patch instance), whose tempo is the fader's.
    virtual bool runsOwnClock() const { return false; }
    virtual bool isSlipPaused() const { return false; }

    SimpleFilter& filter() const { return *m_filter; }

private:
    vey::refptr<SimpleFilter> m_filter;
};
