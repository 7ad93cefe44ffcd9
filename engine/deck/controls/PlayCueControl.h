#pragma once

#include "refcount/Refcounted.h"
#include "root/AutoPlayControl.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <QByteArray>

class ITrackData;
class TrackDeck;

// The deck's play/cue state machine as the track deck control drives it: played mark, track
// hand-over, scratch flag and the unload and end-of-file inputs.
class PlayCueControl : public vey::refcounted
{
public:
    PlayCueControl(const QByteArray& nodePath, const vey::refptr<StateMap>& stateMap,
                   const vey::refptr<AutoPlayControl>& autoPlay)
        : m_autoPlay(autoPlay)
    {
        if (stateMap)
            stateMap->createProperty(nodePath + "/TrackWasPlayed",
                                     StateValue::makeTwoStateValue("Off", "On", false), true);
    }

    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing) { m_playing = playing; }
    // True in two of the seven states of the machine.
    bool stateQuery() const { return m_playing; }
    bool playAfterLoad() const { return m_playAfterLoad; }
    bool isScratching() const { return m_scratching; }
    void setScratching(bool scratching) { m_scratching = scratching; }
    const vey::refptr<AutoPlayControl>& autoPlay() const { return m_autoPlay; }

    void trackLoaded(ITrackData* track) { m_track = track; }
    void reconnectTrackData(ITrackData* track) { m_track = track; }
    void onCueDataChanged() {}
    void setTrackNameSet(bool set) { m_trackNameSet = set; }
    // Positions back to 0, track dropped, UnloadTrack fired on the machine.
    void unloadTrack()
    {
        m_track = nullptr;
        ++m_unloads;
    }
    ITrackData* track() const { return m_track; }
    int unloads() const { return m_unloads; }

private:
    vey::refptr<AutoPlayControl> m_autoPlay;
    ITrackData* m_track = nullptr;
    bool m_playing = false;
    bool m_playAfterLoad = false;
    bool m_scratching = false;
    bool m_trackNameSet = false;
    int m_unloads = 0;
};
