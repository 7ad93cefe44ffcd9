// Events from the audio side: the end of the track, beats, slip mode, beat-grid edits,
// scratching, key lock, loading and deferred sync.

#include "engine/deck/track/TrackDeckControl.h"

#include "engine/deck/controls/LoopRollControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SlicerControl.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include <algorithm>

using namespace deckprops;

void TrackDeckControl::onReachedEnd(const StackEvents::ReachedEndEvent& event)
{
    // Leaving the end (a jump back into the track) is no end of the track.
    if (!event.reached) {
        setOnIfChanged(m_playCue->property(PlayCueControl::TrackEndReached), false);
        return;
    }
    const bool wasPlaying = m_playCue->isPlaying();
    if (isOn(m_props[Direction].get())) {
        setOn(m_props[Direction].get(), false);
        return;
    }
    m_playCue->processEventOnStateMachine(PlayPauseCueStutterMachine::EndOfFile{});
    setOn(m_playCue->property(PlayCueControl::TrackEndReached), true);
    if (wasPlaying && m_autoPlay && m_autoPlay->isRunning()) {
        m_autoPlay->clearDeckEntry(m_deckIndex);
        m_autoPlay->advance(m_deckIndex, true, true);
    }
}

void TrackDeckControl::onBeatChanged(const StackEvents::BeatChanged& event)
{
    const double beat = event.value;
    float position = 0.0f;
    if (m_trackData) {
        const vey::refptr<BeatGrid> grid = m_trackData->beatGrid();
        if (grid && m_trackLength > 0)
            position = float(grid->anchors.samplePositionOfBeatUnchecked(beat) / double(m_trackLength));
    }
    setUnnormalized(m_outside[PlayPosition].get(), position);
    m_timeDisplay->setCurrentBeat(beat);
    m_playCue->checkCuePosition(beat, m_trackBpm);
}

void TrackDeckControl::onSlipInAction(const SlipModeEvents::InActionChanged& event)
{
    setOn(m_props[SlipModeActive].get(), event.value);
}

void TrackDeckControl::onSlipBeatChanged(const SlipModeEvents::BeatChanged& event)
{
    if (!m_trackData)
        return;
    if (const vey::refptr<BeatGrid> grid = m_trackData->beatGrid()) {
        const double sample = grid->anchors.samplePositionOfBeatUnchecked(event.value);
        // The property's range; a NaN shows 0.
        setInteger(m_props[SlipModePosition].get(), sample > 0.0 ? int(std::min(sample, 2147483647.0)) : 0);
    }
}

void TrackDeckControl::onSlipActiveChange(const SlipModeEvents::ActiveChangeEvent& event)
{
    m_slipActive = event.value;
}

void TrackDeckControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (event.deckIndex != m_deckIndex && (event.options & 4))
        return;
    if (!m_trackData || event.trackData.get() != static_cast<vey::refcounted*>(m_trackData.get()))
        return;
    updateHasAnchors(event.newGrid);
    m_playCue->reconnectTrackData(m_trackData.get());
    m_playCue->refreshCuePoint();
    m_loopRoll->refreshForGrid();
    m_slicer->refreshForGrid();
    if (event.newGrid)
        m_trackBpm = event.newGrid->bpm();
    if ((event.options & 4) && m_syncControl && m_wasSynced)
        m_trackDeck->events().post(new SyncEvents::DeferredSyncEnable);
}

void TrackDeckControl::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    setOn(m_props[Scratching].get(), true);
    m_playCue->setScratching(true);
}

void TrackDeckControl::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    setOn(m_props[Scratching].get(), false);
    m_playCue->setScratching(false);
}

void TrackDeckControl::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    if (event.origin == this && m_keyLockRequests > 0)
        --m_keyLockRequests;
    // While a later request of this control is on its way, an earlier state (its own or another
    // control's) is no longer the deck's.
    if (m_keyLockRequests == 0)
        m_keyLock = event.keyLockActive;
    const bool editableKeys = m_keyLock && m_trackData;
    for (Prop p :
         {CurrentKey, CurrentKeyCents, IncrementKey, DecrementKey, IncrementKeyByCent, DecrementKeyByCent})
        setEditable(m_props[p].get(), editableKeys);
    updateKeyTexts();
}

void TrackDeckControl::onLoad(const TrackDeckEvents::Load&)
{
    applyKeyLock(m_keyLock);
    // Synced by the time the load lands, the fader follows the group: a reset would push this
    // deck's own tempo onto the master and every synced deck. A fader set since the load was
    // asked for is the DJ's choice for the new track.
    if (!m_wasSynced && !(m_syncControl && m_syncControl->isSyncOn()) &&
        m_speedSlider->settings() == m_speedSettingsAtRequest)
        m_speedSlider->resetToDefault();
}

void TrackDeckControl::onUnLoad(const TrackDeckEvents::UnLoad&)
{
    m_timeDisplay->updateTimeDisplay(0);
    if (!m_wasSynced && !(m_syncControl && m_syncControl->isSyncOn()) &&
        m_speedSlider->settings() == m_speedSettingsAtRequest)
        m_speedSlider->resetToDefault();
}

void TrackDeckControl::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused.store(event.value, std::memory_order_relaxed);
}

void TrackDeckControl::onDeferredSyncEnable(const SyncEvents::DeferredSyncEnable&)
{
    if (m_syncControl)
        m_syncControl->updateSyncState(m_syncControl->syncState() == 1 ? 2 : m_syncControl->storedMode());
}
