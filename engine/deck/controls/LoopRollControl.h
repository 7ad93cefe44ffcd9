#pragma once

#include "refcount/Refcounted.h"

class ITrackData;

// Loop roll and slicer as the track deck control tells them about the track.
class LoopRollControl : public vey::refcounted
{
public:
    void trackLoaded(ITrackData* track) { m_track = track; }
    void refreshForGrid() { ++m_gridRefreshes; }
    void unloadTrack() { m_track = nullptr; }
    ITrackData* track() const { return m_track; }

private:
    ITrackData* m_track = nullptr;
    int m_gridRefreshes = 0;
};
