#pragma once

#include "engine/deck/events/DeckEvents.h"

class PositionModifierStack;

// Turns play and stop requests into one deduplicated PlayStateChanged for the audio side. It
// subscribes after every modifier, so the news follows their own handling of the request.
class PlayStateGuard
{
public:
    explicit PlayStateGuard(PositionModifierStack& stack);
    virtual ~PlayStateGuard();

    bool isPlaying() const { return m_playing; }
    void reset() { m_playing = false; }

    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);

private:
    void setPlaying(bool playing);

    PositionModifierStack& m_stack;
    bool m_playing = false;
};
