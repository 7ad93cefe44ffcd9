#pragma once

#include "refcount/Refcounted.h"

class ITrackData;

// Instant double as the deck control tells it about a newly loaded track.
class InstantDoubleControl : public vey::refcounted
{
public:
    void trackLoaded(int deck, ITrackData* track)
    {
        m_lastDeck = deck;
        m_track = track;
    }
    ITrackData* lastTrack() const { return m_track; }
    int lastDeck() const { return m_lastDeck; }

private:
    ITrackData* m_track = nullptr;
    int m_lastDeck = -1;
};
