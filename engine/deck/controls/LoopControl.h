#pragma once

#include "deck/modifiers/LoopRegion.h"
#include "statetree/StateNode.h"

class AutoLoopControl;
class ITrackData;
class TrackDeck;

// The deck's loop control as the track deck and auto-loop controls drive it: the playing loop,
// the analysed flag, auto loops of a size and the hand-over of loop changes to the auto-loop
// buttons. Its node has no name, so its properties sit on the deck's track node.
class LoopControl : public RefcountedStateNode
{
public:
    LoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                const vey::refptr<TrackDeck>& trackDeck);
    ~LoopControl() override;

    AutoLoopControl& autoLoop() const { return *m_autoLoop; }
    bool loopActive() const { return m_active; }
    const veyDj::LoopRegion& loop() const { return m_loop; }
    void setAnalysed(bool analysed) { m_analysed = analysed; }
    bool analysed() const { return m_analysed; }
    void setLoopActive(bool active) { m_active = active; }
    void updateLoopActive() {}
    // A new loop region (or none) is playing.
    void onLoopChanged(const veyDj::LoopRegion& loop, bool active);
    // Starts an auto loop of size n or resizes the running one.
    void setAutoLoop(int n) { m_lastAutoLoop = n; }
    int lastAutoLoop() const { return m_lastAutoLoop; }
    void loopOff() { m_active = false; }
    // Asks the deck for a loop from loopIn to loopOut (beats, either order), jumping into it when
    // `jump`; false (and nothing asked) for a bound that is not finite.
    bool createLoop(double loopIn, double loopOut, bool jump);
    void prepareHalving() {}
    void trackLoaded(ITrackData* track) { m_track = track; }
    void unloadTrack();

private:
    vey::refptr<TrackDeck> m_trackDeck;
    vey::refptr<AutoLoopControl> m_autoLoop;
    veyDj::LoopRegion m_loop;
    ITrackData* m_track = nullptr;
    bool m_active = false;
    bool m_analysed = false;
    int m_lastAutoLoop = -1;
};
