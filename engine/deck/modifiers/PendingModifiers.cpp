/*
 * Holds the hooks that adjust modifier state when the deck jumps or gets a new beat grid: the slip
 * position, a pending deferred jump, the roll and loop regions and the ramp-down target. Several
 * hooks use the source's id to decide whether to follow a jump or ignore it. The time-stretching
 * modifier also ties a direction observer to the bus and drops its history with each new source.
 */
#include "PendingModifiers.h"

#include "PlayDirectionObserver.h"
#include "PlaybackModifier.h"
#include "PositionModifierStack.h"
#include "deck/track/ElastiqueFader.h"

#include <cmath>

void SlipModeModifier::onMove(const double& delta, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    if (id == ModifierId::SlipMode || id == ModifierId::Slicer)
        return;
    // A sync move shifts the slip position even while slip is in action, a roll's move does not,
    // and other sources count only outside the action. In action at 10, a loop delta of -4 leaves
    // 10, while a sync delta of 0.5 gives 10.5.
    if (id == ModifierId::Sync || (id != ModifierId::LoopRoll && !m_inAction))
        m_slipPosition += delta;
}

void SlipModeModifier::onJump(const double& target, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    if (id == ModifierId::Cue || id == ModifierId::Jump ||
        (id == ModifierId::QuickCue && shadowStandsStill()))
        m_slipPosition = target;
}

void DeferredJumpAspect::onStackJump(const double& delta, const PositionModifierBase& source)
{
    // Both ends shift alike, so the distance left is kept: with the deck at 16 and the jump due at
    // 17, a wrap of -4 gives 12 and 13.
    if (source.id() == ModifierId::Loop)
        m_jumpAt += delta;
    else
        m_pending = false;
}

void LoopRollModifier::onStackJump(const double& target, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::LoopRoll)
        return;
    if (m_region.active && (source.id() == ModifierId::QuickCue || source.id() == ModifierId::Cue)) {
        const double length = m_region.end - m_region.start;
        // Direction 1 is reverse, where the roll is entered from its end. With a length of 2 and a
        // target of 20 the region becomes 18 to 20, otherwise 20 to 22.
        if (m_stack.playbackModifier().direction() == 1) {
            m_region.start = target - length;
            m_region.end = target;
        } else {
            m_region.start = target;
            m_region.end = target + length;
        }
    } else {
        m_region.updateState(m_stack.playbackModifier().direction(), target);
    }
}

void LoopModifier::onJump(const double&, const PositionModifierBase&) {}

void LoopModifier::moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    if (!m_loop.hasStart && !m_loop.hasEnd)
        return;
    // Goes through the sample position, which both grids share. If both put beat 0 at sample 0,
    // beat 8 at 120 bpm lies 4 seconds in and becomes beat 4 at 60 bpm.
    auto remap = [&](double beat) {
        return newGrid.anchors.beatAtSamplePosition(oldGrid.anchors.samplePositionOfBeat(beat));
    };
    // Checked here: the region throws on bad boundaries, and this runs on the audio thread.
    const double start = m_loop.hasStart ? remap(m_loop.start) : m_loop.start;
    const double end = m_loop.hasEnd ? remap(m_loop.end) : m_loop.end;
    // A failed check leaves the loop at its old beat numbers; the order of the ends matters only
    // when both are set.
    if (!std::isfinite(start) || !std::isfinite(end) || (m_loop.hasStart && m_loop.hasEnd && start > end))
        return;
    m_loop.moveToBeatGrid(newGrid, oldGrid);
}

SyncModifier::SyncModifier(PositionModifierStack& stack, int32_t deckCount)
    : PositionModifierBase(stack, ModifierId::Sync), OtherStackListener(&stack.events(), deckCount)
{
}

void SyncModifier::onJump(const double&, const PositionModifierBase&) {}

double SyncModifier::deckSyncBeatPosition() const
{
    return m_stack.position();
}

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::TimeStretching),
      m_directionObserver(vey::makeRefcounted<PlayDirectionObserver>(&stack.events()))
{
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    m_directionObserver->detach();
}

void TimeStretchingModifier::idle()
{
    if (m_fader)
        m_fader->reportErrors();
}

void TimeStretchingModifier::setSource(const std::shared_ptr<ElastiqueFader>& fader)
{
    m_fader = fader;
    // The last scratch direction survives this reset, but effectiveDirection() ignores it until a
    // scratch starts.
    m_directionObserver->reset();
}

void TimeStretchingModifier::onJump(const double&) {}

void RampDownModifier::onJump(const double& target, const PositionModifierBase&)
{
    m_target = target;
}
