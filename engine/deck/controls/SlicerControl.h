#pragma once

#include "statetree/StateNode.h"
#include "statetree/StateValue.h"

class ITrackData;

// The deck's slicer node; the track deck control switches it off on unload.
class SlicerControl : public RefcountedStateNode
{
public:
    SlicerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
        : RefcountedStateNode(parent, "Slicer", stateMap)
    {
        createProperty("Active", StateValue::makeTwoStateValue("Off", "On", false), 0);
    }
    void trackLoaded(ITrackData* track) { m_track = track; }
    void refreshForGrid() {}
    void unloadTrack() { m_track = nullptr; }

private:
    ITrackData* m_track = nullptr;
};
