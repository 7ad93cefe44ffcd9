/*
 * Reads the player's tempo limits, derives a pad deck's starting tempo from them and holds the
 * fixed key list. The base tempo is built on the range, so both share one fallback.
 */
#include "engine/sampler/PadDeckTempo.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

PadDeckTempoRange padDeckTempoRange(StateMap* map)
{
    PadDeckTempoRange range;
    if (!map)
        return range;
    range.min = float(deckprops::number(map->findProperty("/Client/Preferences/TempoMinLimit").get(), 60.0));
    range.max = float(deckprops::number(map->findProperty("/Client/Preferences/TempoMaxLimit").get(), 180.0));
    if (!(range.max > range.min))
        range = PadDeckTempoRange();
    return range;
}

State padDeckBaseTempo(StateMap* map)
{
    const PadDeckTempoRange range = padDeckTempoRange(map);
    // Where 120 BPM lies in the range, as a fraction: 60 to 180 gives 60 / 120 = 0.5.
    // padDeckTempoRange() keeps max above min, so the divisor is positive.
    const float start = (120.0f - range.min) / (range.max - range.min);
    return StateValue::makeNormalizedFloat("%.2f", 0, 0, start, start, range.min, range.max, 0.0f);
}

const QStringList& padDeckKeys()
{
    static const QStringList keys = {"-",  "C",   "Db", "D",   "Eb", "E",   "F",  "F#",  "G",
                                     "Ab", "A",   "Bb", "B",   "Cm", "C#m", "Dm", "D#m", "Em",
                                     "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"};
    return keys;
}
