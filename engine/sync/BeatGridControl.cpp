/*
 * Lets the user edit a deck's beat grid: tempo, phase and anchors. Property changes arrive in
 * stateChanged(), which starts an edit; the edit works on a copy from copyGrid(), and
 * applyBeatGridEdit() makes the copy current and posts it as an event. onBeatGridUpdated()
 * receives that event, as well as those of other decks it listens to, and passes the grid to the
 * track, the speed slider and the sync control. updateEditability() then enables the controls that
 * make sense at the play position. m_mutex guards the pointer to the current grid; a grid that has
 * been published is not modified, since others share it.
 */
#include "engine/sync/BeatGridControl.h"

#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

State twoState(const char* label0, const char* label1)
{
    return StateValue::makeTwoStateValue(label0, label1, false);
}

// Reads a limit from a property that may hold a normalised float, a double or text. A missing map
// or property, an empty value or unparsable text gives the fallback, so the caller gets a number
// in every case.
double tempoLimit(StateMap* map, const char* path, double fallback)
{
    if (!map)
        return fallback;
    const vey::refptr<Property> p = map->findProperty(path);
    if (!p)
        return fallback;
    const State value = p->currentValue();
    if (value.isEmpty())
        return fallback;
    if (value.type == StateTag::NormalizedFloat)
        return double(deckprops::unnormalized(p.get()));
    if (value.type == StateTag::Double)
        return deckprops::doubleValue(p.get());
    bool ok = false;
    const double parsed = deckprops::text(p.get()).toDouble(&ok);
    return ok ? parsed : fallback;
}

} // namespace

BeatGridControl::BeatGridControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 TrackDeckControl* control, TesselTimer* engineTimer,
                                 const vey::refptr<SpeedSliderControl>& speedSlider)
    : RefcountedStateNode(parent, std::string(), stateMap), BeatGridTrackDeckHold{control->trackDeck()},
      OtherStackListener(&control->trackDeck()->events(), control->deckCount()), m_control(control),
      m_speedSlider(speedSlider), m_trackDeck(control->trackDeck()), m_grid(BeatGrid::makeDefault())
{
    // Held weakly: beginPhaseOffset() checks whether the timer is still alive before it reads the
    // time.
    if (engineTimer)
        vey::makeWeakRef(m_timer, engineTimer);
    // Read once at construction, so a later change of the preferences does not reach this object.
    // The tap detector gets the same pair.
    m_minTempo = tempoLimit(stateMap.get(), "/Client/Preferences/TempoMinLimit", 30.0);
    m_maxTempo = tempoLimit(stateMap.get(), "/Client/Preferences/TempoMaxLimit", 250.0);
    m_tap = std::make_unique<TempoTap>(m_minTempo, m_maxTempo);
    // Without an engine timer there is no repeater, and stateChanged() ignores the increment and
    // decrement buttons.
    if (engineTimer) {
        m_tempoRepeater = std::make_unique<Tessel::Utils::TimedRepeater>(
            vey::refptr<TesselTimer>(engineTimer), [this](TesselTimer*, double, double) { stepTempo(); });
        // A held button steps at once and then every period.
        m_tempoRepeater->firstDelay = m_tempoRepeater->period;
    }

    const int observeKeep = Observe | Keep;
    m_offsetForward = createProperty("OffsetPhaseForward",
                                     StateValue::makeActionTriggerValue("Button Down", "Button Released"),
                                     observeKeep | ForceDefault);
    m_offsetBackward = createProperty("OffsetPhaseBackward",
                                      StateValue::makeActionTriggerValue("Button Down", "Button Released"),
                                      observeKeep | ForceDefault);
    m_nudgeForward = createProperty("NudgePhaseForward", StateValue::makeActionHold("Off", "On", false),
                                    observeKeep | ForceDefault);
    m_nudgeBackward = createProperty("NudgePhaseBackward", StateValue::makeActionHold("Off", "On", false),
                                     observeKeep | ForceDefault);
    const double range = m_maxTempo - m_minTempo;
    // The property stores its value as a fraction of the tempo range. With limits of 30 and 250, a
    // tempo of 120 is 90 / 220, about 0.409. Equal limits would divide by zero, hence the test.
    const float normalised = range != 0.0 ? float((120.0 - m_minTempo) / range) : 0.0f;
    const State tempo = StateValue::makeNormalizedFloat("%.3f", 0, 0, normalised, normalised,
                                                        float(m_minTempo), float(m_maxTempo), 0.0f);
    // Created without Observe and without a branch in stateChanged(): it mirrors the grid's tempo,
    // and user input comes in through the proxy below.
    m_originalTempo = createProperty("OriginalTempo", tempo, ForceDefault | Keep);
    m_originalTempoProxy = createProperty("OriginalTempoProxy", tempo, observeKeep | ForceDefault);
    m_resetTempo =
        createProperty("ResetTempo", StateValue::makeActionTriggerValue("Idle", "Action"), observeKeep);
    m_doubleTempo =
        createProperty("DoubleTempo", StateValue::makeActionTriggerValue("Idle", "Action"), observeKeep);
    m_halveTempo =
        createProperty("HalveTempo", StateValue::makeActionTriggerValue("Idle", "Action"), observeKeep);
    m_decrementTempo =
        createProperty("DecrementTempo",
                       StateValue::makeActionHold("Button Released", "Button Pressed", false), observeKeep);
    m_incrementTempo =
        createProperty("IncrementTempo",
                       StateValue::makeActionHold("Button Released", "Button Pressed", false), observeKeep);
    m_tapTempo = createProperty(
        "TapTempo", StateValue::makeActionTriggerValue("Button Released", "Button Pressed"), observeKeep);
    m_insertAnchor = createProperty("InsertAnchorAtPlayPosition", StateValue::makeActionTriggerValue("", ""),
                                    observeKeep | AttributeFlagA);
    m_deleteAnchor = createProperty("DeleteAnchorAtPlayPosition", StateValue::makeActionTriggerValue("", ""),
                                    observeKeep | AttributeFlagA);
    m_saveState = createProperty("SaveState", twoState("", ""), Observe);

    // Without a state map there is no play position, and updateEditability() works as if the deck
    // stood at beat 0.
    if (stateMap) {
        m_playPosition = stateMap->findProperty(propertyPath("PlayPosition"));
        m_playPosition->addObserver(this);
        m_zoom = stateMap->findProperty("/Engine/Master/WaveformZoom");
    }
    EventManager& bus = m_trackDeck->events();
    // Each subscription here needs its counterpart in the destructor, or the bus would keep
    // calling a destroyed object.
    bus.subscribe(this, &BeatGridControl::onInsertAnchor);
    bus.subscribe(this, &BeatGridControl::onDeleteAnchor);
    bus.subscribe(this, &BeatGridControl::onBeatGridUpdated);
    bus.subscribe(this, &BeatGridControl::onDirectionChange);
    updateEditability(false, 0.0);
}

BeatGridControl::~BeatGridControl()
{
    if (m_playPosition)
        m_playPosition->removeObserver(this);
    EventManager& bus = m_trackDeck->events();
    bus.unsubscribe(this, &BeatGridControl::onInsertAnchor);
    bus.unsubscribe(this, &BeatGridControl::onDeleteAnchor);
    bus.unsubscribe(this, &BeatGridControl::onBeatGridUpdated);
    bus.unsubscribe(this, &BeatGridControl::onDirectionChange);
    // The repeater's callback captures this, so it goes before the other members do.
    m_tempoRepeater.reset();
}

void BeatGridControl::listenTo(EventManager& bus)
{
    bus.subscribe(this, &BeatGridControl::onBeatGridUpdated);
}

void BeatGridControl::stopListeningTo(EventManager& bus)
{
    bus.unsubscribe(this, &BeatGridControl::onBeatGridUpdated);
}

double BeatGridControl::originalTempo() const
{
    return m_originalTempo ? double(deckprops::unnormalized(m_originalTempo.get())) : 0.0;
}

void BeatGridControl::stateChanged(Property* property)
{
    if (!property || deckprops::isBookkeepingChange(property))
        return;
    const bool on = deckprops::isOn(property);
    // Triggers that act once go back to idle; that write comes here again, off.
    auto release = [&] {
        if (on)
            deckprops::setOn(property, false);
    };
    // Moves the grid by one whole beat, so the beat lines stay where they are and the bar starts
    // on another beat.
    if (property == m_offsetForward.get() || property == m_offsetBackward.get()) {
        if (on)
            shiftGridByBeats(1, property == m_offsetBackward.get() ? -1.0 : 1.0);
    } else if (property == m_nudgeForward.get() || property == m_nudgeBackward.get()) {
        if (on)
            beginPhaseOffset(property == m_nudgeBackward.get());
        else
            stopPhaseOffset();
    } else if (property == m_originalTempoProxy.get()) {
        const double proxy = double(deckprops::unnormalized(property));
        // updateEditability() writes the grid's tempo into the proxy, which comes back here. The
        // tolerance stops that echo from becoming an edit: with a tempo of 120, a proxy of
        // 120.0003 is ignored and one of 120.01 is applied.
        if (std::fabs(proxy - double(deckprops::unnormalized(m_originalTempo.get()))) > 0.0005)
            setTempo(proxy);
    } else if (property == m_resetTempo.get()) {
        if (on)
            resetTempo();
    } else if (property == m_doubleTempo.get() || property == m_halveTempo.get()) {
        if (on)
            changeTempoByFactor(property == m_doubleTempo.get() ? 2.0 : 0.5);
        release();
    } else if (property == m_incrementTempo.get() || property == m_decrementTempo.get()) {
        if (!m_tempoRepeater)
            return;
        if (on) {
            // Shift is read when the button goes down, so the step size stays the same for the
            // whole hold.
            const double step =
                QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? 0.001 : 0.01;
            // Set before the repeater fires, because stepTempo() takes the step from this member.
            m_tempoStep = property == m_incrementTempo.get() ? step : -step;
            m_tempoRepeater->fire();
        } else {
            m_tempoRepeater->cancel();
        }
    } else if (property == m_tapTempo.get()) {
        if (on)
            tapTempo();
        release();
    } else if (property == m_insertAnchor.get()) {
        // The beat is not known here. The request goes over the bus, and onInsertAnchor() edits
        // the grid once the event reports it accepted and carries the beat.
        if (on)
            m_trackDeck->events().post(new BeatGridEvents::InsertAnchorAtPlayPosition);
        release();
    } else if (property == m_deleteAnchor.get()) {
        if (on)
            m_trackDeck->events().post(new BeatGridEvents::DeleteAnchorAtPlayPosition);
        release();
    } else if (property == m_saveState.get()) {
        if (on && m_control)
            if (const vey::refptr<ITrackData> track = m_control->trackData())
                track->storePendingChanges();
        release();
    } else if (property == m_playPosition.get()) {
        // Which edits are possible depends on the beat under the play position. The tempo of 0.0
        // means unknown: outside the last span the displayed tempo then stays as it is.
        updateEditability(false, 0.0);
    }
}

// Tempo between the last two anchors, beats over time: 4 beats over 88200 samples at 44100 Hz are
// 4 * 44100 * 60 / 88200 = 120. Fewer than two anchors or a span that is not positive gives 0,
// which callers treat as no tempo.
double BeatGridControl::lastSpanTempo(const BeatGrid& grid)
{
    const auto& a = grid.anchors.anchors;
    if (a.size() < 2)
        return 0.0;
    const BeatAnchor& p = a[a.size() - 2];
    const BeatAnchor& l = a[a.size() - 1];
    const double span = l.samplePosition - p.samplePosition;
    return span > 0.0 ? (double(l.beatNumber) - double(p.beatNumber)) * grid.sampleRate * 60.0 / span : 0.0;
}

void BeatGridControl::setTempo(double bpm)
{
    // NaN would pass through the min and max below unchanged and end up in the anchors.
    if (!std::isfinite(bpm))
        return;
    const double target = std::min(std::max(bpm, m_minTempo), m_maxTempo);
    vey::refptr<BeatGrid> copy = copyGrid();
    if (copy->anchors.anchors.size() < 2) {
        qCWarning(lcEngine) << "BeatGridMutator::tempoChangeAtCursor BeatGrid invalid.";
    } else {
        const double current = lastSpanTempo(*copy);
        // The mutator takes a factor, not a tempo: going from 120 to 126 is 1.05. The target is
        // already within the user's limits, so the wider bounds 10 and 500 are handed over here,
        // whereas changeTempoByFactor(), which does not clamp, hands over the limits themselves.
        if (current > 0.0)
            BeatGridMutator::relativeTempoChange(copy->anchors, target / current, copy->length,
                                                 copy->sampleRate, 10.0, 500.0, copy->startOffset);
    }
    applyBeatGridEdit(copy, 3);
}

void BeatGridControl::changeTempoByFactor(double factor)
{
    vey::refptr<BeatGrid> copy = copyGrid();
    BeatGridMutator::relativeTempoChange(copy->anchors, factor, copy->length, copy->sampleRate, m_minTempo,
                                         m_maxTempo, copy->startOffset);
    applyBeatGridEdit(copy, 3);
}

void BeatGridControl::stepTempo()
{
    // The lock is released before setTempo(), which takes it again through copyGrid(). The step is
    // added to the tempo measured on the current grid, so repeats accumulate: 120, 120.01, 120.02.
    vey::refptr<BeatGrid> current;
    {
        QMutexLocker lock(&m_mutex);
        current = m_grid;
    }
    if (current)
        setTempo(lastSpanTempo(*current) + m_tempoStep);
}

void BeatGridControl::tapTempo()
{
    if (!m_speedSlider)
        return;
    // The speed ratio converts the time between taps into track time, so tapping along with a deck
    // that runs fast still yields the track's original tempo. The first tap gives no value and
    // leaves the grid alone.
    if (const std::optional<double> tempo = m_tap->tap(m_speedSlider->speedRatio()))
        setTempo(*tempo);
}

void BeatGridControl::resetTempo()
{
    if (!m_control)
        return;
    vey::refptr<BeatGrid> copy = copyGrid();
    // A grid without a usable reference has nothing to return to and stays as edited.
    if (copy->anchors.referenceAnchors.size() < 2)
        return;
    // The reference anchors are copied, not moved, so the reset can be repeated after further
    // edits.
    copy->anchors.anchors = copy->anchors.referenceAnchors;
    applyBeatGridEdit(copy, 3);

    // The cue goes back with the grid: a main cue the user set on the edited grid would stand
    // off the analysed beats.
    const vey::refptr<ITrackData> track = m_control->trackData();
    CueData* cues = track ? track->cueData() : nullptr;
    if (!cues)
        return;
    const double current = cues->mainCuePosition;
    const double analysed = cues->autoMainCuePosition;
    const double difference = std::fabs(current - analysed);
    // Treats positions as equal within a tiny absolute or a relative tolerance of 1e-5, which
    // avoids a change signal for rounding noise: near 1000000, a difference of up to 10 counts as
    // none.
    if (difference >= std::ldexp(1.0, -52) &&
        difference > 1e-5 * std::max(std::fabs(current), std::fabs(analysed))) {
        cues->mainCuePosition = analysed;
        emit cues->mainCueChanged(-1);
    }
    // Cleared even if the position did not change: after a reset the cue no longer counts as the
    // user's choice.
    cues->mainCueSetExplicitly = false;
    m_control->playCueControl().refreshCuePoint();
}

// Edits start from this copy because the current grid is shared with posted events and the track.
// The result is never null, so callers use it unchecked; with no grid it is the default one.
vey::refptr<BeatGrid> BeatGridControl::copyGrid() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_grid)
        return BeatGrid::makeDefault();
    return vey::makeRefcounted<BeatGrid>(*m_grid);
}

// Makes the grid current and announces it. The caller must not modify the grid afterwards. Of the
// options, bit 1 makes receivers reset their sync state, and bit 4 marks a load, which listening
// decks ignore.
void BeatGridControl::applyBeatGridEdit(const vey::refptr<BeatGrid>& grid, int options)
{
    if (!grid || !m_control)
        return;
    // A stopped deck has a ratio of 0; the floor keeps the published ratio positive.
    const double speed = m_speedSlider ? std::max(m_speedSlider->speedRatio(), 0.0025) : 1.0;
    auto* event = new BeatGridEvents::BeatGridUpdated;
    event->playbackTempo = 120.0;
    event->newGrid = grid;
    event->originalTempo = grid->bpm();
    event->tempoRatio = speed;
    event->options = options;
    event->deckIndex = m_control->deckIndex();
    event->trackData = m_control->trackData();
    {
        // Both assignments happen under one lock, so previousGrid is exactly the grid being
        // replaced. The new one is current before the event is handled, and a following edit
        // builds on it.
        QMutexLocker lock(&m_mutex);
        event->previousGrid = m_grid;
        m_grid = grid;
    }
    m_trackDeck->events().post(event);
}

void BeatGridControl::shiftGridByBeats(int editFlag, double beats)
{
    vey::refptr<BeatGrid> copy = copyGrid();
    auto& anchors = copy->anchors.anchors;
    // Works on a grid of constant tempo, which has exactly two anchors. The beat count is a
    // divisor below and must not be zero.
    if (anchors.size() != 2 || anchors[0].beatsToNext == 0 || !std::isfinite(beats))
        return;
    const double beatLength =
        (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNext;
    // With beat 0 at sample 1000 and beats 22050 samples long, one beat forward puts the new
    // position at 23050.
    const double position = copy->anchors.samplePositionOfBeat(0.0) + beats * beatLength;
    copy->anchors.alignToBar(position, copy->length, copy->startOffset);
    applyBeatGridEdit(copy, editFlag | 2);
}

// Moves the whole grid while a nudge button is held. A rate of 0 means that none is held.
void BeatGridControl::slidePhase(double now)
{
    const double rate = m_offsetStep.load();
    if (rate == 0.0)
        return;
    // Swapping the time in makes each call cover just the interval since the previous one, so the
    // speed of the slide does not depend on how often this is called.
    const double previous = m_offsetStartTime.exchange(now);
    vey::refptr<BeatGrid> copy = copyGrid();
    auto& anchors = copy->anchors.anchors;
    if (anchors.size() < 2)
        return;
    // Elapsed time times rate times sample rate gives samples: 0.01 s at a rate of 0.6 and 44100
    // Hz is 264.6.
    double shift = (now - previous) * rate * copy->sampleRate;
    if (!std::isfinite(shift) || shift == 0.0)
        return;
    // Beat 0 may slide off either end only on a grid without inner anchors.
    if (anchors.size() >= 3) {
        // The first inner anchor may not go below sample 0, nor the last inner one beyond the
        // final sample. updateEditability() disables the nudge buttons at the same bounds.
        shift = std::max(shift, -anchors[1].samplePosition);
        shift = std::min(shift, copy->length - 1.0 - anchors[anchors.size() - 2].samplePosition);
    }
    for (BeatAnchor& anchor : anchors)
        anchor.samplePosition += shift;
    // The outer anchors moved along with the rest and are fitted to the track's start and end
    // again.
    copy->anchors.normalizeStart(copy->startOffset);
    copy->anchors.fitLastAnchor(copy->length, copy->startOffset);
    // Sent without bit 1, so a running slide does not reset the sync state at each step.
    applyBeatGridEdit(copy, 2);
}

// Takes over a grid from outside, such as an analysis result. The grid is published as it is,
// without a copy, and kind serves as the event's options.
void BeatGridControl::gridUpdate(const vey::refptr<BeatGrid>& grid, int kind)
{
    if (!grid)
        return;
    m_lastUpdateKind = kind;
    deckprops::setUnnormalized(m_originalTempo.get(), float(grid->bpm()));
    // Published as an edit is: the deck then plays to the track's grid (an analysis result would
    // otherwise never reach it), and every control that follows grid updates sees it.
    applyBeatGridEdit(grid, kind);
    updateEditability();
}

void BeatGridControl::resetToDefault()
{
    // Switching a held nudge off runs stateChanged(), which stops the slide. Otherwise it would
    // carry on into the next grid.
    for (Property* hold : {m_nudgeForward.get(), m_nudgeBackward.get()})
        if (deckprops::isOn(hold))
            deckprops::setOn(hold, false);
    m_grid = BeatGrid::makeDefault();
    m_lastUpdateKind = 0;
    updateEditability();
}

void BeatGridControl::beginPhaseOffset(bool backward)
{
    if (!m_timer.isAlive())
        return;
    // Stored before the rate: slidePhase() idles until the rate is nonzero, and would otherwise
    // measure from the time of an earlier press.
    m_offsetStartTime.store(m_timer.get()->estimatedTime());
    const double zoom = m_zoom ? double(deckprops::normalized(m_zoom.get())) : 1.0;
    // Shift held at the press: half as fast.
    const double shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? 0.5 : 1.0;
    // The rate follows the zoom, so the grid moves slower at a low value: at zoom 0 it is 0.6 *
    // 0.1 = 0.06, at zoom 1 it is 0.6. Backward has the opposite sign.
    m_offsetStep.store((backward ? -0.6 : 0.6) * (0.9 * zoom + 0.1) * shift);
}

void BeatGridControl::onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event)
{
    // Unanswered: the deck plays no track there.
    if (event.accepted)
        insertAnchor(event.value);
}

void BeatGridControl::onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event)
{
    if (event.accepted)
        deleteAnchor(event.value);
}

bool BeatGridControl::insertAnchor(double beat)
{
    vey::refptr<BeatGrid> copy = copyGrid();
    // The conversion throws for a beat no track reaches; this runs in the deck's event
    // processing, so the grid stays as it was.
    try {
        // A refused insertion drops the copy, and nothing is published.
        if (!copy->anchors.insertAnchor(beat, copy->startOffset))
            return false;
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "No anchor inserted at beat" << beat << ":" << e.what();
        return false;
    }
    applyBeatGridEdit(copy, 3);
    return true;
}

bool BeatGridControl::deleteAnchor(double beat)
{
    vey::refptr<BeatGrid> copy = copyGrid();
    auto& a = copy->anchors.anchors;
    // The first and last anchors carry the grid and cannot be removed, so at least one inner
    // anchor is needed.
    if (a.size() <= 2 || !std::isfinite(beat))
        return false;
    size_t candidate = 0;
    double nearest = 1.0;
    // Looks for the inner anchor nearest to the beat and less than one beat away; of two equally
    // near, the earlier wins. Index 0 is never a candidate, so it stands for nothing found.
    for (size_t i = 1; i + 1 < a.size(); ++i) {
        const double distance = std::fabs(double(a[i].beatNumber) - beat);
        if (distance < nearest) {
            nearest = distance;
            candidate = i;
        }
    }
    if (candidate == 0)
        return false;
    BeatAnchor& before = a[candidate - 1];
    const BeatAnchor removed = a[candidate];
    BeatAnchor& after = a[candidate + 1];
    // The span before the removed anchor now reaches to the one after it: with anchors at beats 0,
    // 16 and 32, deleting 16 makes this 32.
    before.beatsToNext = uint32_t(after.beatNumber - before.beatNumber);
    // True if the anchor after the removed one is the last. With beat 0 at sample 0 and the
    // removed beat 16 at 352800, beat 32 moves to 32 * 352800 / 16 = 705600. An inner anchor keeps
    // its position instead.
    if (candidate + 2 == a.size()) {
        // The last span goes on at the tempo of the span before the removed anchor.
        after.samplePosition = before.samplePosition + double(after.beatNumber - before.beatNumber) *
                                                           (removed.samplePosition - before.samplePosition) /
                                                           double(removed.beatNumber - before.beatNumber);
    }
    // The references above point into this vector and are invalid from here on.
    a.erase(a.begin() + std::ptrdiff_t(candidate));
    copy->anchors.fitLastAnchor(copy->length, copy->startOffset);
    applyBeatGridEdit(copy, 3);
    return true;
}

void BeatGridControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (!m_speedSlider || !m_control)
        return;
    // The deck reacts to its own events, and to those of a deck it listens to unless they come
    // from a load, which concerns the other deck alone.
    const bool own = event.deckIndex == ownDeckIndex();
    if (!own && !(isListeningTo(event.deckIndex) && !(event.options & 4)))
        return;
    const vey::refptr<ITrackData> trackData = m_control->trackData();
    // The event may belong to a track this deck no longer has, or to another deck's track, so the
    // grid is stored only if the tracks are the same object. The last test avoids setting a grid
    // the track already holds.
    if (event.newGrid && trackData &&
        event.trackData.get() == static_cast<vey::refcounted*>(trackData.get()) &&
        trackData->beatGrid() != event.newGrid)
        trackData->setBeatGrid(event.newGrid, (event.options & 4) != 0);
    // The fader's tempo is the grid's: the deck's speed stays, its tempo shows the new grid's.
    // A synced deck keeps its group's tempo instead, and its fader moves.
    const double tempoBefore = m_speedSlider->currentTempo();
    m_speedSlider->setReferenceValue(event.originalTempo);
    if (const vey::refptr<TrackDeckSyncControl>& sync = m_control->trackDeckSyncControl()) {
        if (event.options & 1)
            sync->resetSyncState();
        if (sync->isSyncOn())
            m_speedSlider->setTempo(tempoBefore);
        else if (const vey::refptr<SyncControl> coordinator = sync->syncControl())
            // A load's grid played at the fader's ratio of its hand-over: a fader set since then
            // is the deck's tempo now.
            coordinator->onDeckTempoChanged(m_control->deckIndex(), own && !(event.options & 4)
                                                                        ? event.playbackTempo
                                                                        : m_speedSlider->currentTempo());
    }
    // The own deck's edits were made current when they were published.
    if (event.newGrid && !own) {
        // Doing this for the own deck as well could bring back an older grid if another edit was
        // made before this event arrived.
        QMutexLocker lock(&m_mutex);
        m_grid = event.newGrid;
    }
    updateEditability(event.newGrid && event.newGrid->anchors.anchors.size() != 2, event.originalTempo);
}

void BeatGridControl::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_direction = event.direction;
    updateEditability();
}

// Derives the arguments from the current grid. The lock ends before the other overload is called,
// since that one locks the same mutex.
void BeatGridControl::updateEditability()
{
    vey::refptr<BeatGrid> grid;
    {
        QMutexLocker lock(&m_mutex);
        grid = m_grid;
    }
    updateEditability(grid && grid->anchors.anchors.size() != 2, grid ? lastSpanTempo(*grid) : 0.0);
}

void BeatGridControl::updateGridEditState(bool allowed)
{
    vey::refptr<BeatGrid> grid;
    {
        QMutexLocker lock(&m_mutex);
        grid = m_grid;
    }
    // Tapping sets one tempo for the whole track, so it needs a valid grid with exactly two
    // anchors.
    deckprops::setEditableIfChanged(m_tapTempo.get(),
                                    allowed && grid && grid->valid && grid->anchors.anchors.size() == 2);
}

// Decides from the current grid and the play position which controls are enabled, and updates the
// displayed tempo. The bpm argument is used when the play position is outside the last span; a
// value of 0 then leaves the display alone.
void BeatGridControl::updateEditability(bool notConstantTempo, double bpm)
{
    vey::refptr<BeatGrid> grid;
    {
        QMutexLocker lock(&m_mutex);
        grid = m_grid;
    }
    if (!grid)
        return;
    const auto& a = grid->anchors.anchors;
    const bool valid = grid->valid;
    double playBeat = 0.0;
    if (m_playPosition && a.size() >= 2) {
        // The conversion can throw for a position the grid cannot map. playBeat then stays 0, and
        // the controls are set as for the start of the track.
        try {
            playBeat = grid->anchors.beatAtSamplePosition(
                double(deckprops::normalized(m_playPosition.get())) * grid->length);
        } catch (const std::exception&) {
        }
    }
    bool canInsert = valid, canDelete = false, tempoEditable = false;
    if (a.size() < 2) {
        qCWarning(lcEngine) << "BeatGridMutator::getEditability BeatGrid invalid.";
    } else {
        if (a.size() > 2) {
            // Within one beat of an inner anchor, deleting replaces inserting. The distance is the
            // one deleteAnchor() uses, so an enabled button finds its anchor.
            for (size_t i = 1; i + 1 < a.size(); ++i)
                if (std::fabs(double(a[i].beatNumber) - playBeat) < 1.0) {
                    canDelete = valid;
                    canInsert = false;
                    break;
                }
        }
        // Tempo edits change the last span only: the play position must be in it.
        tempoEditable = valid && playBeat + 0.1 >= double(a[a.size() - 2].beatNumber);
        // The 0.1 above is a tolerance in beats: if the last span starts at beat 64, a play
        // position of 63.95 already counts as inside it.
        if (tempoEditable)
            bpm = lastSpanTempo(*grid);
    }
    using deckprops::setEditableIfChanged;
    setEditableIfChanged(m_offsetForward.get(), valid);
    setEditableIfChanged(m_offsetBackward.get(), valid);
    setEditableIfChanged(m_nudgeBackward.get(), valid && (a.size() < 3 || a[1].samplePosition > 0.0));
    setEditableIfChanged(m_nudgeForward.get(),
                         valid && (a.size() < 3 || a[a.size() - 2].samplePosition < grid->length - 1.0));
    for (Property* p : {m_originalTempoProxy.get(), m_doubleTempo.get(), m_halveTempo.get(),
                        m_decrementTempo.get(), m_incrementTempo.get(), m_tapTempo.get()})
        setEditableIfChanged(p, tempoEditable);
    setEditableIfChanged(m_resetTempo.get(), valid);
    setEditableIfChanged(m_insertAnchor.get(), canInsert);
    setEditableIfChanged(m_deleteAnchor.get(), canDelete);
    // Narrows the tempo buttons to steps that stay within the limits. With limits of 30 and 250,
    // halving needs at least 60 and doubling at most about 125; the 0.0001 absorbs rounding.
    if (valid && !notConstantTempo) {
        setEditableIfChanged(m_halveTempo.get(), tempoEditable && m_minTempo <= bpm * 0.5);
        setEditableIfChanged(m_doubleTempo.get(), tempoEditable && m_maxTempo >= bpm * 2.0 - 0.0001);
        setEditableIfChanged(m_decrementTempo.get(), tempoEditable && bpm > m_minTempo + 0.0001);
        setEditableIfChanged(m_incrementTempo.get(), tempoEditable && bpm < m_maxTempo - 0.0001);
    }
    if (bpm > 0.0001) {
        // The tempo first, then its proxy: the proxy's own notification then finds the two equal.
        if (deckprops::unnormalized(m_originalTempo.get()) != float(bpm))
            deckprops::setUnnormalized(m_originalTempo.get(), float(bpm));
        // Compared as float, the precision the property stores, so an unchanged tempo causes no
        // write and no notification.
        if (deckprops::unnormalized(m_originalTempoProxy.get()) != float(bpm))
            deckprops::setUnnormalized(m_originalTempoProxy.get(), float(bpm));
    }
}

std::optional<double> TempoTap::tap(double speed)
{
    // The timer is not running before the first tap, and -1 tells tapAfter() to begin a new
    // series. Later taps give the milliseconds since the previous one.
    const qint64 elapsed = m_timer.isValid() ? m_timer.restart() : -1;
    if (!m_timer.isValid())
        m_timer.start();
    return tapAfter(speed, elapsed);
}

// Averages the intervals of a series of taps. It takes the elapsed time as an argument and reads
// no clock itself.
std::optional<double> TempoTap::tapAfter(double speed, qint64 elapsedMs)
{
    if (elapsedMs < 0) {
        m_sum = 0.0;
        m_count = 1;
        return std::nullopt;
    }
    // A stopped deck: taps count as if at the slowest speed, which no real tempo reaches.
    const double s = speed > 0.0025 ? speed : 0.0025;
    // Converted to seconds of track time: 500 ms at a speed of 1.05 are 0.525 s, which is a tempo
    // of about 114.3.
    const double interval = double(elapsedMs) * 0.001 * s;
    // A pause longer than one beat at the slowest tempo starts a new series; with a minimum of 30
    // that is 2 s. The negated comparison also catches NaN.
    if (!(interval >= 0.0) || minTempo > 60.0 / interval) {
        m_sum = 0.0;
        m_count = 1;
        return std::nullopt;
    }
    m_sum += interval;
    // m_count is the number of intervals including this one. Intervals of 0.5 s and 0.52 s give
    // 120 first, then 60 / (1.02 / 2), about 117.6.
    const double average = m_sum / double(m_count);
    ++m_count;
    const double tempo = 60.0 / average;
    // Too fast a result is withheld, but its interval stays in the average, so slower taps can
    // bring the series back into range. A zero average gives infinity and ends here too.
    if (tempo < maxTempo)
        return tempo;
    return std::nullopt;
}
