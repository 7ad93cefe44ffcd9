// The deck as other controls see it: its state for sync and the engine, the other decks it
// follows, and the controls injected after it was built.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/QuickCueControl.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/deck/modifiers/OtherStackListener.h"
#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/sync/BeatGridControl.h"
#include "engine/sync/SyncGroup.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

using namespace deckprops;
using namespace trackDeckControlSupport;

// Switching to inactive just stores the flag. Switching to active first brings the controls back
// in line with this deck's track, and m_active turns true after that. A beat grid without a tempo
// (0.0) leaves the fader's reference as it was.
void TrackDeckControl::setDeckActive(bool active)
{
    if (active) {
        if (m_syncControl)
            m_syncControl->resetSyncState();
        m_playCue->setTrackNameSet(!text(m_props[TrackName].get()).isEmpty());
        // Back from the clip or drum deck, the fader is this track's again.
        if (m_beatGrid->originalTempo() > 0.0)
            m_speedSlider->setReferenceValue(m_beatGrid->originalTempo());
    }
    m_active = active;
}

// Reading a delta also clears it, so a second call returns 0.0 until the slot is written again.
// The argument must be a valid index into m_deltas.
double TrackDeckControl::takeDelta(int which)
{
    const double delta = m_deltas[size_t(which)];
    m_deltas[size_t(which)] = 0.0;
    return delta;
}

// One target is held at a time: a second call before applyDeferredSwitchOn replaces the first,
// which is then not switched on.
void TrackDeckControl::switchOnLater(const vey::refptr<Property>& target)
{
    m_switchOnTarget = target;
}

void TrackDeckControl::applyDeferredSwitchOn()
{
    // The target leaves the member before setOn runs, so a switchOnLater call made in reaction to
    // the property change is kept for the next round instead of being wiped here.
    const vey::refptr<Property> target = std::move(m_switchOnTarget);
    m_switchOnTarget = nullptr;
    if (target && !isOn(target.get()))
        setOn(target.get(), true);
}

double TrackDeckControl::speedRatio() const
{
    return m_speedSlider->speedRatio();
}

// Acts on the change between two calls, not on the state. Going from index 2 to 0 gives up the key
// master, while 0 to 0 or 0 to 2 just records the new index.
void TrackDeckControl::checkChannelDspType()
{
    const int index = m_dspType->index();
    // Back to the track from another player: a deck that was the key master gives it up.
    if (index == 0 && m_lastDspType != 0 && m_manualKeyMaster) {
        Property* master = m_outside[ManualKeyMasterDeck].get();
        if (selectedIndex(master) != 0)
            setSelectedIndex(master, 0);
    }
    m_lastDspType = index;
}

void TrackDeckControl::idleUpdate()
{
    if (m_trackDeck)
        m_trackDeck->processEvents();
}

// The main cue, snapped to a whole beat, is the deck's reference. Without track data the answer is
// 0.0, and the play cue is not asked.
double TrackDeckControl::referenceBeat() const
{
    return m_trackData ? snapToWholeBeat(m_playCue->mainCueBeat()) : 0.0;
}

bool TrackDeckControl::isPlaying() const
{
    return m_playCue && m_playCue->isPlaying();
}

bool TrackDeckControl::playCueStateQuery() const
{
    return m_playCue && m_playCue->stateQuery();
}

void TrackDeckControl::applyTempo(double tempo)
{
    // The block's record is the audio side's; its position is published for this side.
    m_timeDisplay->setCurrentBeat(m_trackDeck->stack().sharedPosition());
    // The event carries a tempo no lower than TempoFloor times the reference, even for a request
    // of 0. The audio interface gets the fader's own ratio instead of one derived from the tempo
    // argument, with its own lower limit.
    const double reference = m_speedSlider->referenceTempo();
    m_trackDeck->events().post(
        new PlaybackEvents::PlaybackTempoChange(std::max(tempo, reference * TempoFloor), reference));
    forwardToAudioInterface(std::max(m_speedSlider->speedRatio(), MinPitchRatio));
}

vey::refptr<PlayCueControl> TrackDeckControl::playCueInterface() const
{
    return m_playCue;
}

// Returns raw pointers that keep no deck alive, so use them at once and don't store them. Decks
// that are already gone are skipped, as is this one.
std::vector<TrackDeckControl*> TrackDeckControl::otherDecks() const
{
    std::vector<TrackDeckControl*> others;
    for (const auto& handle : m_decks)
        if (handle.isAlive() && handle.get() != this)
            others.push_back(handle.get());
    return others;
}

// The deck's beat-grid control and its stack's other-deck listeners follow (or stop following)
// another deck's bus.
static void followDeck(BeatGridControl& beatGrid, LoopControl& loop, PositionModifierStack& stack,
                       EventManager& bus, bool follow)
{
    if (follow) {
        beatGrid.listenTo(bus);
        loop.listenControl(bus);
    } else {
        // Mirrors the branch above: whatever is registered on the bus when following has to be
        // taken off here too, or the controls would go on getting that deck's events.
        beatGrid.stopListeningTo(bus);
        loop.unlistenControl(bus);
    }
    // The stack's slots hold modifiers of different types. The cast yields null for those that do
    // not listen to other decks, and these are passed over.
    for (int i = 0; i < PositionModifierStack::ModifierCount; ++i) {
        if (auto* listener = dynamic_cast<OtherStackListener*>(&stack.modifier(i))) {
            if (follow) {
                listener->listenAudioSide(bus);
                listener->listenControl(bus);
            } else {
                listener->unlistenAudioSide(bus);
                listener->unlistenControl(bus);
            }
        }
    }
}

void TrackDeckControl::setDecks(const std::vector<vey::refptr<TrackDeckControl>>& decks)
{
    m_decks.clear();
    for (const auto& deck : decks) {
        // A null deck still gets an empty handle, so positions in m_decks match those in the list
        // passed in. The handles are weak because two decks holding strong references to each
        // other would never be released.
        m_decks.emplace_back();
        if (deck)
            vey::makeWeakRef(m_decks.back(), deck.get());
    }
    for (const auto& other : decks)
        if (other && other.get() != this)
            followDeck(*m_beatGrid, *m_loop, m_trackDeck->stack(), other->m_trackDeck->events(), true);
}

// Undoes the following set up in setDecks for the decks still alive. The loop is reset after that,
// when it no longer hears their events.
void TrackDeckControl::prepareQuit()
{
    for (TrackDeckControl* other : otherDecks())
        followDeck(*m_beatGrid, *m_loop, m_trackDeck->stack(), other->m_trackDeck->events(), false);
    m_loop->resetForQuit();
}

void TrackDeckControl::setTrackDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control)
{
    m_syncControl = control;
    m_playCue->setDeckSyncControl(control);
    m_quickCue->setDeckSyncControl(control);
}

vey::refptr<BeatGrid> TrackDeckControl::deckBeatGrid() const
{
    return m_beatGrid->grid();
}

void TrackDeckControl::preBufferAt(int purpose, double beat)
{
    // The control side's references: the deck's own are the audio side's, swapped by a load and
    // a grid update.
    m_trackDeck->stack().preBufferAt(purpose, beat);
}

void TrackDeckControl::setDeckPlayState(int state)
{
    m_trackDeck->setDeckPlayState(state);
}

void TrackDeckControl::setPhaseReference(double beat)
{
    // A deck outside a sync group has no shared phase to reset, so the call then does nothing.
    if (const vey::refptr<vey::SyncGroup> group = m_trackDeck->syncGroup())
        group->requestPhaseReset(beat);
}

void TrackDeckControl::setInstantDoubleControl(const vey::refptr<InstantDoubleControl>& control)
{
    m_instantDouble = control;
}

void TrackDeckControl::setDeviceHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
{
    m_hotPlugger = hotPlugger;
}

void TrackDeckControl::setAutoPlayControl(const vey::refptr<AutoPlayControl>& control)
{
    m_autoPlay = control;
}

bool TrackDeckControl::isSlipModeOn() const
{
    return isOn(m_props[SlipMode].get());
}

int TrackDeckControl::slipModePosition() const
{
    return deckprops::integer(m_props[SlipModePosition].get());
}

// Three checks in turn: no scratch may be moving the deck, an active loop must fit the sync mode,
// and the track must be analysed.
bool TrackDeckControl::canBeDoubled() const
{
    if (m_scratching && !m_trackDeck->isMovePaused())
        return false;
    if (m_loop->loopActive() && m_syncControl && m_syncControl->isSyncOn()) {
        const int mode = m_syncControl->storedMode();
        if (mode > 2) {
            qCCritical(lcEngine, "unknown syncmode set: %d", mode);
            return false;
        }
        // Mode 0 needs a loop of whole four-beat units and mode 1 one of whole beats, while mode 2
        // takes any length. A loop of 2 beats passes in mode 1 but not in mode 0, and one of half
        // a beat fails in both.
        if (mode < 2 && !m_loop->loop().isLengthMultipleOf(mode == 0 ? 4.0 : 1.0))
            return false;
    }
    return m_trackData && m_trackData->isAnalyzed();
}
