#pragma once

#include "refcount/Refcounted.h"

class ITrackData;

// The deck's quick cues as the track deck control drives them.
class QuickCueControl : public vey::refcounted
{
public:
    void refreshCueTriggers(bool analysed) { m_triggersForAnalysedTrack = analysed; }
    bool triggersForAnalysedTrack() const { return m_triggersForAnalysedTrack; }
    void trackLoaded(ITrackData* track) { m_track = track; }
    void unloadTrack()
    {
        m_track = nullptr;
        m_triggersForAnalysedTrack = false;
    }
    ITrackData* track() const { return m_track; }

private:
    ITrackData* m_track = nullptr;
    bool m_triggersForAnalysedTrack = false;
};
