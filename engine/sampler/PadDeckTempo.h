#pragma once

#include "core/statetree/State.h"

#include <QStringList>

class StateMap;

// What the two pad decks (the clip deck's sampler and the drum deck) and their pads share of
// tempo and key.
struct PadDeckTempoRange
{
    float min = 60.0f;
    float max = 180.0f;
};

// The player's tempo limits; 60 to 180 BPM without a map, or when the limits cross.
PadDeckTempoRange padDeckTempoRange(StateMap* map);
// A pad deck's own tempo: 120 BPM to start with, within that range.
State padDeckBaseTempo(StateMap* map);
// The keys a pad deck can be set to, "-" for none first.
const QStringList& padDeckKeys();
