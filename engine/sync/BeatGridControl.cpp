#include "sync/BeatGridControl.h"

#include "deck/controls/PropertyAccess.h"
#include "deck/controls/SpeedSliderControl.h"
#include "deck/modifiers/PositionModifierStack.h"
#include "deck/track/TrackDeck.h"
#include "deck/track/TrackDeckControl.h"
#include "root/TesselTimer.h"
#include "sync/SyncControl.h"
#include "sync/TrackDeckSyncControl.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

State twoState(const char* label0, const char* label1)
{
    return StateValue::makeTwoStateValue(label0, label1, false);
}

double tempoLimit(StateMap* map, const char* path, double fallback)
{
    if (!map)
        return fallback;
    const vey::refptr<Property> p = map->findProperty(path);
    const State value = p->currentValue();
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
    if (engineTimer)
        vey::makeWeakRef(m_timer, engineTimer);
    m_minTempo = tempoLimit(stateMap.get(), "/Client/Preferences/TempoMinLimit", 60.0);
    m_maxTempo = tempoLimit(stateMap.get(), "/Client/Preferences/TempoMaxLimit", 180.0);
    m_tap = std::make_unique<TempoTap>(m_minTempo, m_maxTempo);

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
    const float normalised = range != 0.0 ? float((120.0 - m_minTempo) / range) : 0.0f;
    const State tempo = StateValue::makeNormalizedFloat("%.3f", 0, 0, normalised, normalised,
                                                        float(m_minTempo), float(m_maxTempo), 0.0f);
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

    if (stateMap) {
        m_playPosition = stateMap->findProperty(propertyPath("PlayPosition"));
        m_playPosition->addObserver(this);
        m_zoom = stateMap->findProperty("/Engine/Master/WaveformZoom");
    }
    EventManager& bus = m_trackDeck->events();
    bus.subscribe(this, &BeatGridControl::onInsertAnchor);
    bus.subscribe(this, &BeatGridControl::onDeleteAnchor);
    bus.subscribe(this, &BeatGridControl::onBeatGridUpdated);
    bus.subscribe(this, &BeatGridControl::onDirectionChange);
    updateEditability();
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
}

void BeatGridControl::listenTo(EventManager& bus)
{
    bus.subscribe(this, &BeatGridControl::onBeatGridUpdated);
}

void BeatGridControl::stopListeningTo(EventManager& bus)
{
    bus.unsubscribe(this, &BeatGridControl::onBeatGridUpdated);
}

void BeatGridControl::stateChanged(Property* property)
{
    if (property == m_offsetForward.get() || property == m_offsetBackward.get()) {
        if (deckprops::isOn(property))
            shiftGridByBeats(1, property == m_offsetBackward.get() ? -1.0 : 1.0);
    } else if (property == m_nudgeForward.get() || property == m_nudgeBackward.get()) {
        if (deckprops::isOn(property))
            beginPhaseOffset(property == m_nudgeBackward.get());
        else
            stopPhaseOffset();
    }
}

vey::refptr<BeatGrid> BeatGridControl::copyGrid() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_grid)
        return BeatGrid::makeDefault();
    return vey::makeRefcounted<BeatGrid>(*m_grid);
}

void BeatGridControl::applyBeatGridEdit(const vey::refptr<BeatGrid>& grid, int options)
{
    if (!grid || !m_control)
        return;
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
    if (anchors.size() != 2 || anchors[0].beatsToNext == 0 || !std::isfinite(beats))
        return;
    const double beatLength =
        (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNext;
    const double position = copy->anchors.samplePositionOfBeat(0.0) + beats * beatLength;
    copy->anchors.alignToBar(position, copy->length, copy->startOffset);
    applyBeatGridEdit(copy, editFlag | 2);
}

void BeatGridControl::slidePhase(double now)
{
    const double rate = m_offsetStep.load();
    if (rate == 0.0)
        return;
    const double previous = m_offsetStartTime.exchange(now);
    vey::refptr<BeatGrid> copy = copyGrid();
    auto& anchors = copy->anchors.anchors;
    if (anchors.size() < 2)
        return;
    double shift = (now - previous) * rate * copy->sampleRate;
    if (!std::isfinite(shift) || shift == 0.0)
        return;
    // Beat 0 may slide off either end only on a grid without inner anchors.
    if (anchors.size() >= 3) {
        shift = std::max(shift, -anchors[1].samplePosition);
        shift = std::min(shift, copy->length - 1.0 - anchors[anchors.size() - 2].samplePosition);
    }
    for (BeatAnchor& anchor : anchors)
        anchor.samplePosition += shift;
    copy->anchors.normalizeStart(copy->startOffset);
    copy->anchors.fitLastAnchor(copy->length, copy->startOffset);
    applyBeatGridEdit(copy, 2);
}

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
    m_offsetStartTime.store(m_timer.get()->estimatedTime());
    const double zoom = m_zoom ? double(deckprops::normalized(m_zoom.get())) : 1.0;
    // Shift held at the press: half as fast.
    const double shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) ? 0.5 : 1.0;
    m_offsetStep.store((backward ? -0.6 : 0.6) * (0.9 * zoom + 0.1) * shift);
}

void BeatGridControl::onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition&) {}

void BeatGridControl::onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition&) {}

void BeatGridControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (!m_speedSlider || !m_control)
        return;
    const bool own = event.deckIndex == ownDeckIndex();
    if (!own && !(isListeningTo(event.deckIndex) && !(event.options & 4)))
        return;
    const vey::refptr<ITrackData> trackData = m_control->trackData();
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
            coordinator->onDeckTempoChanged(m_control->deckIndex(),
                                            own ? event.playbackTempo : m_speedSlider->currentTempo());
    }
    // The own deck's edits were made current when they were published.
    if (event.newGrid && !own) {
        QMutexLocker lock(&m_mutex);
        m_grid = event.newGrid;
    }
    updateEditability();
}

void BeatGridControl::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_direction = event.direction;
    updateEditability();
}

void BeatGridControl::updateEditability()
{
    // Grids are edited on an analysed track playing forward; the mutator's finer rules come
    // with the grid editing itself.
    m_editable = m_syncAllowsEdit && m_direction == 0 && m_grid && m_grid->valid;
}
