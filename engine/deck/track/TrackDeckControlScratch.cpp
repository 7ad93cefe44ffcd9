// The scratch receiver: jog and platter input handed to the audio side.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/ScratchModifier.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/scratch/ScratchControlAudioInterface.h"
#include "engine/sync/DeckSyncControlInjection.h"

// Passes jog and platter input on to the track deck, mostly as events built on the stack and
// handed to deliver(). Starting a scratch informs the sync control first, though not while slip is
// on, then makes the deck's request and delivers the event. Stopping delivers the event first,
// refreshes sync regardless of slip, and makes the request last. Speed values bypass the events
// and go straight to the current scratch interface.
void TrackDeckControl::scratchStart()
{
    const vey::refptr<DeckSyncControlInjection>& sync = m_trackDeck->syncControl();
    if (sync && !m_trackDeck->stack().slipModeModifier().isSlipOn())
        sync->scratchStarted(false);
    m_trackDeck->requestScratchStart();
    ScratchEvents::Start event;
    deliver(event);
}

int TrackDeckControl::setScratchSamples(const double* increments, int count)
{
    // The table goes to the scratch modifier without an event, and the result is 0 whatever the
    // count.
    m_trackDeck->stack().scratchModifier().setScratchTable(increments, count);
    return 0;
}

void TrackDeckControl::scratchStop()
{
    ScratchEvents::Stop event;
    deliver(event);
    if (const vey::refptr<DeckSyncControlInjection>& sync = m_trackDeck->syncControl())
        sync->refreshSyncState();
    m_trackDeck->requestScratchStop();
}

void TrackDeckControl::rampUpStart()
{
    ScratchEvents::RampUpStart event;
    deliver(event);
}

void TrackDeckControl::rampUpStop()
{
    ScratchEvents::RampUpStop event;
    deliver(event);
}

void TrackDeckControl::rampDownStart()
{
    ScratchEvents::RampDownStart event;
    deliver(event);
}

void TrackDeckControl::rampDownStop()
{
    ScratchEvents::RampDownStop event;
    deliver(event);
}

void TrackDeckControl::nudgeStart()
{
    NudgeEvents::Start event;
    deliver(event);
}

void TrackDeckControl::nudgeStop()
{
    NudgeEvents::Stop event;
    deliver(event);
}

void TrackDeckControl::nudge(double value)
{
    // updateNudge() calls this after nudgeStart(), and again with a new factor when the deciding
    // button changes.
    NudgeEvents::Nudge event(value);
    deliver(event);
}

void TrackDeckControl::movePausedStop()
{
    // The deck's flag changes before the event goes out, here and in movePausedStart(), so a
    // receiver that asks the deck sees the new state.
    m_trackDeck->setMovePaused(false);
    ScratchEvents::StopMovePaused event;
    deliver(event);
}

void TrackDeckControl::movePausedStart()
{
    m_trackDeck->setMovePaused(true);
    ScratchEvents::StartMovePaused event;
    deliver(event);
}

void TrackDeckControl::forwardToAudioInterface(double value)
{
    // Used without a null test, which relies on setAudioInterface() never storing an empty hub
    // here.
    m_currentScratch->setSpeedFactor(value);
}

void TrackDeckControl::setAudioInterface(ScratchControlAudioInterface* audioInterface)
{
    // Without a hub the deck falls back to its own placeholder, so apply tempo and the block
    // step always have one.
    vey::refptr<ScratchControlAudioInterface> hub(audioInterface);
    // The track deck is given the hub even when it is null; m_defaultScratch replaces it only in
    // m_currentScratch.
    m_trackDeck->setScratchInterface(hub);
    m_currentScratch = hub ? hub : m_defaultScratch;
}
