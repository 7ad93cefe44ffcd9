/*
 * Turns divider changes into a short repeating region and keeps the play position circling in it.
 * A change from zero starts a roll, a change between non-zero dividers resizes it, and zero ends
 * it. On each process() call the region wraps a copy of the position, and the resulting move goes
 * through the stack, so jumps from other modifiers and from the roll share one path. Scratching
 * substitutes its own direction for the wrap, while placing and resizing the roll follow the
 * playback direction.
 */
#include "engine/deck/modifiers/LoopRollModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&LoopRollModifier::onDividerChange, &LoopRollModifier::onDirectionChange,
                    &LoopRollModifier::onPlayState, &LoopRollModifier::onScratchStart,
                    &LoopRollModifier::onScratchStop, &LoopRollModifier::onScratchDirection);
} // namespace

LoopRollModifier::LoopRollModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::LoopRoll)
{
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

LoopRollModifier::~LoopRollModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void LoopRollModifier::onDividerChange(const LoopRollEvents::DividerChange& event)
{
    const int b = event.divider;
    const double x = m_stack.position();
    // A negative divider would give a roll whose start lies above its end.
    if (b >= 0) {
        const int a = m_divider;
        m_divider = b;
        const double c = b != 0 ? 4.0 / b : 0.0;
        if (a != 0 && b != 0) {
            // Resizing keeps the edge where the roll began and moves the other. Forward, going
            // from divider 4 to 8 turns 4..5 into 4..4.5, and a position of 4.8 is then folded to
            // 4.3 by the next process().
            if (m_rollDirection == 1)
                m_region.start = m_region.end - c;
            else
                m_region.end = m_region.start + c;
        } else if (b == 0) {
            setRollActive(false);
            m_rollDirection = 0;
        } else {
            // The direction is latched here so that later resizes keep the same edge fixed even if
            // playback turns round during the roll.
            m_rollDirection = m_playbackDirection;
            // Eighths of a beat in place of the deck's resolution, so its on/off switch applies.
            const double q = m_stack.quantizer().quantize(x, 2.0);
            double start, end;
            if (m_rollDirection == 1) {
                end = q;
                start = q - c;
                // A short roll can end up wholly behind the position, which would then wrap at
                // once. Forward with divider 32 and q = 10.0, the roll ends at 10.125; a position
                // of 10.2 is past that, so the roll moves to 10.25..10.375 and is played into.
                if (start > x) {
                    end = q - 0.25;
                    start = end - c;
                }
            } else {
                start = q;
                end = q + c;
                if (end < x) {
                    start = q + 0.25;
                    end = start + c;
                }
            }
            if (veyDj::LoopRegion::canSet(start, end)) {
                m_region.set(start, end);
                setRollActive(true);
                event.rollStarted = true;
                event.rollPosition = m_region.start;
            } else {
                // No roll began, so the divider returns to zero and the next request starts a new
                // roll instead of resizing one.
                m_divider = 0;
            }
        }
    }
    event.accepted = true;
    event.active = m_region.active;
    event.start = m_region.start;
    event.end = m_region.end;
}

void LoopRollModifier::setRollActive(bool on)
{
    // The flag must be set before updateState(), which reads it to choose the state.
    m_region.active = on;
    m_region.updateState(m_playbackDirection, m_stack.position());
    LoopRollEvents::ActiveChanged changed(on);
    m_stack.events().sendAudioSide(changed);
}

void LoopRollModifier::process(double& x)
{
    if (!m_region.active || m_region.start == m_region.end)
        return;
    double y = x;
    if (!m_region.wrap(y, effectiveDirection()))
        return;
    // The position itself is not written here; the stack gets the distance along with this
    // modifier as the source, which onStackJump() uses to ignore the roll's own jumps.
    double delta = y - x;
    m_stack.moveBy(delta, *this);
}

// The region keeps no entry state, so only the far edge matters. With a direction other than 0 or
// 1 wrap() does nothing, and any run passes.
bool LoopRollModifier::passesRun(double low, double high) const
{
    if (!m_region.active || m_region.start == m_region.end)
        return true;
    const int d = effectiveDirection();
    if (d == 0)
        return high < m_region.end;
    if (d == 1)
        return low > m_region.start;
    return true;
}

void LoopRollModifier::reset()
{
    m_region = veyDj::LoopRollRegion();
    m_divider = 0;
    m_rollDirection = 0;
    m_playbackDirection = 0;
    m_scratchDirection = 0;
    m_playing = false;
    m_scratching = false;
}

void LoopRollModifier::onStackJump(const double& target, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::LoopRoll)
        return;
    if (m_region.active && (source.id() == ModifierId::QuickCue || source.id() == ModifierId::Cue)) {
        // The length survives the move: a roll of 8..9 with a jump to 4 becomes 4..5 forward and
        // 3..4 in reverse.
        const double length = m_region.end - m_region.start;
        if (m_playbackDirection == 1) {
            m_region.start = target - length;
            m_region.end = target;
        } else {
            m_region.start = target;
            m_region.end = target + length;
        }
    }
    m_region.updateState(m_playbackDirection, target);
}
