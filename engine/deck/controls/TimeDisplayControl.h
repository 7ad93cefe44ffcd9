#pragma once

#include "refcount/Refcounted.h"

class ITrackData;

// The deck's time display: follows the play position in beats and the play direction.
class TimeDisplayControl : public vey::refcounted
{
public:
    double currentBeat() const { return m_currentBeat; }
    void setCurrentBeat(double beat) { m_currentBeat = beat; }
    bool reversed() const { return m_reversed; }
    void setDirection(bool reversed) { m_reversed = reversed; }
    int mode() const { return m_mode; }
    void updateTimeDisplay(int mode) { m_mode = mode; }
    void trackLoaded(ITrackData* track) { m_track = track; }
    // Both time translators back to zero, no track.
    void reset()
    {
        m_currentBeat = 0.0;
        m_track = nullptr;
    }

private:
    double m_currentBeat = 0.0;
    bool m_reversed = false;
    int m_mode = 0;
    ITrackData* m_track = nullptr;
};
