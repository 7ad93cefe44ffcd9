#pragma once

#include "core/statetree/StateNode.h"

class BeatGrid;
class ITrackData;
class TrackDeckControl;

// The deck's time read-outs on the deck's track node ("SongPosition", "ElapsedTime",
// "RemainingTime", "BarsElapsed", "BarsRemaining") with the time-display preferences. The
// engine's idle step has it work them out of the deck's play position in beats.
class TimeDisplayControl : public RefcountedStateNode
{
public:
    enum Prop
    {
        SongPosition,
        ElapsedTime,
        RemainingTime,
        BarsElapsed,
        BarsRemaining,
        PropCount
    };

    // The read-outs sit on the `parent` node (the deck's track node).
    TimeDisplayControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~TimeDisplayControl() override;

    void stateChanged(Property* property) override;

    double currentBeat() const { return m_currentBeat; }
    void setCurrentBeat(double beat) { m_currentBeat = beat; }
    bool reversed() const { return m_reversed; }
    void setDirection(bool reversed) { m_reversed = reversed; }
    int mode() const { return m_mode; }
    void updateTimeDisplay(int mode) { m_mode = mode; }
    // A new track: its times are written again at the next idle step.
    void trackLoaded(ITrackData* track)
    {
        m_track = track;
        m_refresh = true;
    }
    // Both time translators back to zero, no track.
    void reset()
    {
        m_currentBeat = 0.0;
        m_track = nullptr;
        m_refresh = true;
    }

    Property* property(Prop which) const { return m_props[which].get(); }
    // "Static" (times at the track's own speed) unless "TimeDisplayMode" says "Dynamic".
    bool staticMode() const { return m_staticMode; }
    // Whole seconds; 0 keeps the warning off.
    int warningTime() const { return m_warningTime; }
    // Flashes the time read-outs and the song position for the track-end warning.
    void setTrackEndWarning(bool on);

    // Main thread, from the engine's idle step, which calls it for every deck; works on two of
    // every three calls. Writes the times and the song position when the time moved (or a
    // refresh is due), weighs the track-end warning, and writes the bars when the beat or the
    // reference beat moved.
    void idleUpdate(const TrackDeckControl& deck);

private:
    void readWarningTime();
    void updateTimes(const TrackDeckControl& deck, const BeatGrid& grid, double beat);
    void updateBars(const TrackDeckControl& deck, const BeatGrid* grid, double beat);

    // What the idle step wrote last.
    double m_lastElapsed = -1.0;
    double m_lastTotal = -1.0;
    double m_lastBarBeat = -1.0;
    double m_lastReferenceBeat = -1.0;

    vey::refptr<Property> m_props[PropCount];
    vey::refptr<Property> m_displayModePref;
    vey::refptr<Property> m_warningTimePref;
    double m_currentBeat = 0.0;
    bool m_reversed = false;
    int m_mode = 0;
    bool m_staticMode = true;
    int m_warningTime = 0;
    bool m_refresh = false;
    unsigned m_idleSteps = 0;
    ITrackData* m_track = nullptr;
};
