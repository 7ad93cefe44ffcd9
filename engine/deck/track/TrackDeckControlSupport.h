#pragma once

// Pitch constants, the tempo text of a track's tags and the hand-over of events to the audio
// side; shared by the files of TrackDeckControl and by nothing else.

#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"

#include <QString>

namespace trackDeckControlSupport {

constexpr double Semitone = 1.05946309435;
constexpr double LnSemitone = 0.05776226503788862;
constexpr double MinPitchRatio = 0.0025;
constexpr double TempoFloor = 0.00451688;

inline QString metadataBpmText(double bpm)
{
    return bpm < 0.0 ? QString() : QString::number(bpm, 'f', 1);
}

} // namespace trackDeckControlSupport

template <class E> void TrackDeckControl::deliver(E& event)
{
    m_trackDeck->events().sendAudioSide(event);
}
