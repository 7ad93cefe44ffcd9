/*
 * Turns a deck's play position in beats into elapsed and remaining time, song position and bar
 * counts, and writes them to properties. Each working idle step picks the beat, converts it
 * through the beat grid into seconds, then counts bars from the same beat. Preference changes
 * arrive through stateChanged and only alter the mode, the warning time and the refresh flag; the
 * next working idle step applies them to the read-outs. The last written values are kept so that
 * an unmoved deck costs no property writes.
 */
#include "engine/deck/controls/TimeDisplayControl.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/TrackDeckControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <algorithm>
#include <cmath>

namespace {
const char* const DisplayModePath = "/Client/Preferences/Profile/Application/TimeDisplayMode";
const char* const WarningTimePath = "/Client/Preferences/Profile/Application/TrackEndWarningTime";
} // namespace

TimeDisplayControl::TimeDisplayControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, std::string(), stateMap)
{
    m_props[SongPosition] = createProperty(
        "SongPosition", StateValue::makeNormalizedFloat("%.2f %%", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f),
        ForceDefault);
    m_props[ElapsedTime] = createProperty("ElapsedTime", StateValue::makeTime(), Deferred);
    m_props[RemainingTime] = createProperty("RemainingTime", StateValue::makeTime(), Deferred);
    const State bars = StateValue::makeIntegerWithDefault(0, -16777216, 16777216);
    m_props[BarsElapsed] = createProperty("BarsElapsed", bars, Deferred);
    m_props[BarsRemaining] = createProperty("BarsRemaining", bars, Deferred);
    if (stateMap) {
        m_displayModePref = stateMap->findProperty(DisplayModePath);
        m_warningTimePref = stateMap->findProperty(WarningTimePath);
        for (Property* pref : {m_displayModePref.get(), m_warningTimePref.get()})
            pref->addObserver(this);
    }
}

TimeDisplayControl::~TimeDisplayControl()
{
    // The preferences hold a plain pointer to this observer, so it must be withdrawn here. Both
    // are null when the control was built without a state map.
    for (Property* pref : {m_displayModePref.get(), m_warningTimePref.get()})
        if (pref)
            pref->removeObserver(this);
}

void TimeDisplayControl::stateChanged(Property* property)
{
    if (property == m_warningTimePref.get()) {
        readWarningTime();
        // Zero ends a running flash at once, without waiting for the times to move.
        if (m_warningTime == 0)
            setTrackEndWarning(false);
    } else if (property == m_displayModePref.get()) {
        m_staticMode = deckprops::isOn(property);
        m_refresh = true;
    }
}

void TimeDisplayControl::readWarningTime()
{
    double value = deckprops::number(m_warningTimePref.get(), 0.0);
    const double whole = std::round(value);
    // Snaps a value within float precision of a whole number, because the cast below truncates:
    // 29.999999 becomes 30, not 29.
    if (std::fabs(value - whole) <= std::fabs(whole) * 1.1920928955078125e-07)
        value = whole;
    // NaN, infinity and values beyond int range would make the cast undefined, so they turn the
    // warning off.
    m_warningTime = std::isfinite(value) && std::fabs(value) < 2147483647.0 ? int(value) : 0;
}

void TimeDisplayControl::setTrackEndWarning(bool on)
{
    Property* elapsed = m_props[ElapsedTime].get();
    // The elapsed read-out's flash state stands for the remaining one too, as the two are switched
    // together.
    if (elapsed && deckprops::flashing(elapsed) != on) {
        deckprops::setFlashing(elapsed, on);
        deckprops::setFlashing(m_props[RemainingTime].get(), on);
    }
    Property* position = m_props[SongPosition].get();
    if (position && deckprops::flashing(position) != on)
        deckprops::setFlashing(position, on);
}

void TimeDisplayControl::idleUpdate(const TrackDeckControl& deck)
{
    if (++m_idleSteps % 3 == 0)
        return;
    const vey::refptr<ITrackData> track = deck.trackData();
    const vey::refptr<BeatGrid> grid = track ? track->beatGrid() : nullptr;
    double beat = m_currentBeat;
    // In slip mode the read-outs follow the slip position instead of the stored beat.
    if (grid && deckprops::isOn(deck.property(TrackDeckControl::SlipModeActive)))
        beat = snapToWholeBeat(grid->anchors.beatAtSamplePosition(double(deck.slipModePosition())));
    if (grid && deck.trackSampleRate() > 0.0)
        updateTimes(deck, *grid, beat);
    updateBars(deck, grid.get(), beat);
}

void TimeDisplayControl::updateTimes(const TrackDeckControl& deck, const BeatGrid& grid, double beat)
{
    const double rate = deck.trackSampleRate();
    // The floor keeps the divisions finite when the deck stands still. A point 60 s into the track
    // reads 48 s at speed 1.25 in dynamic mode.
    const double speed = m_staticMode ? 1.0 : std::max(deck.speedRatio(), 0.0025);
    const double elapsed = grid.anchors.samplePositionOfBeat(beat) / rate / speed;
    const bool refresh = m_refresh;
    m_refresh = false;
    if (elapsed == m_lastElapsed && !refresh)
        return;
    const double total = double(deck.trackLengthInSamples()) / rate / speed;
    const auto moved = [](double now, double before) {
        // The tolerance is relative: at 200 s, a step under 2 ms does not rewrite the times.
        return std::fabs(now - before) > 1e-5 * std::max(std::fabs(now), std::fabs(before));
    };
    const bool changed = refresh || moved(elapsed, m_lastElapsed) || moved(total, m_lastTotal);
    m_lastElapsed = elapsed;
    m_lastTotal = total;
    if (!(total > 0.0))
        return;
    deckprops::setUnnormalized(m_props[SongPosition].get(), float(elapsed / total));
    if (!changed)
        return;
    const double remaining = total - elapsed;
    // With a 30 s warning, a 60 s track never flashes, while a 61 s one can during its last 30 s.
    setTrackEndWarning(m_warningTime >= 1 && deck.playCueStateQuery() && total > 2.0 * m_warningTime &&
                       remaining > 0.0 && remaining < m_warningTime);
    deckprops::setTimeSeconds(m_props[ElapsedTime].get(), elapsed);
    // Remaining time is written as a negative number: 170 s into 200 s gives -30.
    deckprops::setTimeSeconds(m_props[RemainingTime].get(), elapsed - total);
}

void TimeDisplayControl::updateBars(const TrackDeckControl& deck, const BeatGrid* grid, double beat)
{
    const double reference = deck.referenceBeat();
    if (beat == m_lastBarBeat && reference == m_lastReferenceBeat)
        return;
    m_lastBarBeat = beat;
    m_lastReferenceBeat = reference;
    // Bars count from the bar that holds the reference beat; there is no bar 0.
    const double offset = beat - reference + std::fmod(reference, 4.0);
    // With reference beat 5, beat 4 opens bar 1, beat 8 opens bar 2 and beat 3 falls in bar -1.
    const double bars = offset >= 0.0 ? std::floor((offset + 4.0) / 4.0) : std::ceil((offset - 4.0) / 4.0);
    const double endBeat =
        grid ? grid->anchors.beatAtSamplePosition(double(deck.trackLengthInSamples())) : 0.0;
    // The bar in progress counts: with the end at beat 64, beat 60 gives 2 and beat 62 gives 1.
    const double remainingBars = std::trunc((endBeat - beat) / 4.0 + 1.0);
    const auto clamp = [](double v) {
        // The limits match the range the bar properties were created with.
        return std::isfinite(v) ? int(std::clamp(v, -16777216.0, 16777216.0)) : 0;
    };
    deckprops::setInteger(m_props[BarsElapsed].get(), clamp(bars));
    deckprops::setInteger(m_props[BarsRemaining].get(), clamp(remainingBars));
}
