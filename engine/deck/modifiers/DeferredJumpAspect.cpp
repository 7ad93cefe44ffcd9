/*
 * Arms a jump that either waits until the slip position reaches the destination's phase on the
 * quantize grid or lands shifted to match the current phase. Deck events maintain the playing,
 * scratching, slip-pause and direction state that scheduleJump reads, and several of them drop an
 * armed jump. scheduleJump stores m_jumpAt, measured on the slip clock, and m_jumpTo; the owner
 * compares them later and makes the move. When it returns false, nothing new is armed and the
 * owner has to jump itself.
 */
#include "engine/deck/modifiers/DeferredJumpAspect.h"

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"

#include <algorithm>
#include <cmath>

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&DeferredJumpAspect::onDeckScratchStart, &DeferredJumpAspect::onDeckScratchStop,
                    &DeferredJumpAspect::onDeckSlipModePause, &DeferredJumpAspect::onDeckPlay,
                    &DeferredJumpAspect::onDeckStop, &DeferredJumpAspect::onDeckStopImmediately,
                    &DeferredJumpAspect::onDeckDirectionChange);
} // namespace

DeferredJumpAspect::DeferredJumpAspect(PositionModifierStack& stack) : m_aspectStack(stack)
{
    m_aspectStack.events().subscribeAudioSide(this, AudioSideHandlers);
}

DeferredJumpAspect::~DeferredJumpAspect()
{
    m_aspectStack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void DeferredJumpAspect::onStackJump(const double& delta, const PositionModifierBase& source)
{
    // A wrap from 12 back to 8 turns an armed 12.5 into 8.5, so the remaining wait stays the same.
    if (source.id() == ModifierId::Loop)
        m_jumpAt += delta;
    else
        cancelDeferredJump();
}

bool DeferredJumpAspect::mayJumpNow(const Event&)
{
    return true;
}

void DeferredJumpAspect::cancelDeferredJump()
{
    // The owner is told while isPending() still answers true; clearPending drops the jump without
    // this call.
    if (m_pending)
        onDeferredJumpCancelled();
    m_pending = false;
}

void DeferredJumpAspect::onDeckScratchStart(const ScratchEvents::Start&)
{
    cancelDeferredJump();
    m_scratching = true;
}

void DeferredJumpAspect::onDeckSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused = event.value;
    cancelDeferredJump();
}

void DeferredJumpAspect::onDeckDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    if (event.direction == m_deckDirection || event.flag)
        return;
    m_deckDirection = event.direction;
    cancelDeferredJump();
}

void DeferredJumpAspect::stopped()
{
    m_deckPlaying = false;
    cancelDeferredJump();
}

void DeferredJumpAspect::resetAspect()
{
    m_deckDirection = 0;
    m_jumpAt = 0.0;
    m_jumpTo = 0.0;
    m_pending = false;
    m_scratching = false;
    m_slipPaused = false;
    m_deckPlaying = false;
}

bool DeferredJumpAspect::scheduleJump(const Event& event, double x)
{
    BeatQuantizer& quantizer = m_aspectStack.quantizer();
    const double resolution = quantizer.resolution();
    const double g = resolution * 0.125;
    if (std::fabs(g) <= 1e-12 || m_scratching)
        return false;
    // On a stopped deck the owner jumps at once unless its mayJumpNow objects, as the quick cue's
    // does while previewing.
    if (!m_deckPlaying && !m_slipPaused && mayJumpNow(event))
        return false;

    const auto up = [&](double v) {
        const double q = quantizer.quantize(v, resolution);
        return q < v ? q + g : q;
    };
    // Strictly below v: a value on a grid point yields the point before it, and the fmod by g
    // below turns that full step into phase 0.
    const auto down = [&](double v) {
        const double q = quantizer.quantize(v, resolution);
        return q < v ? q : q - g;
    };
    // Without quantization the rounding is the identity.
    const bool quantizing = resolution != 0.0 && quantizer.isEnabled();
    const auto upOf = [&](double v) { return quantizing ? up(v) : v; };
    const auto downOf = [&](double v) { return quantizing ? down(v) : v; };

    const double p = m_aspectStack.slipModeModifier().slipPosition();
    const bool forward = m_deckDirection != 1;
    const double ahead = forward ? upOf(p) : downOf(p);
    // A grid point outside the track cannot be waited for.
    const double clamped = m_aspectStack.clampToPlayableRange(ahead);
    if (std::fabs(clamped - ahead) > 1e-12 * std::min(std::fabs(clamped), std::fabs(ahead)))
        return false;

    // Phases within one grid step. Without quantization both are 0, which arms the jump at p
    // itself, with no wait.
    const double r = std::fmod(p - downOf(p), g);
    const double w = std::fmod(x - downOf(x), g);
    const double h = g / divisor();
    // With g = 1 and a divisor of 2, phases r = 0.75 and w = 0.5 jump now and land 0.25 past x; r
    // = 0.1 and w = 0.4 wait 0.3 and land on x.
    if (forward) {
        if (w < r) {
            const double d = r - w;
            if (d < h) {
                m_jumpAt = p;
                m_jumpTo = x + d;
            } else {
                m_jumpAt = p + (g - d);
                m_jumpTo = x;
            }
        } else {
            const double e = w - r;
            if (e <= h) {
                m_jumpAt = p + e;
                m_jumpTo = x;
            } else if (g - e < h) {
                // The wanted phase is nearly a whole step ahead, so a small shift replaces a long
                // wait: r = 0.1 and w = 0.9 land 0.2 past x.
                m_jumpAt = p;
                m_jumpTo = x + (g - e);
            } else {
                m_jumpAt = p + e;
                m_jumpTo = x;
            }
        }
    } else {
        if (w < r) {
            const double d = r - w;
            if (d < h) {
                m_jumpAt = p - (g - d);
                m_jumpTo = x;
            } else if (g - d < h) {
                m_jumpAt = p;
                m_jumpTo = x - (g - d);
            } else {
                m_jumpAt = p - (g - d);
                m_jumpTo = x;
            }
        } else {
            const double e = w - r;
            if (e >= h) {
                // Backwards the phase falls: with g = 1 it gets from r = 0.2 to w = 0.9 after 0.3
                // beats.
                m_jumpAt = p - (g - e);
                m_jumpTo = x;
            } else {
                m_jumpAt = p;
                m_jumpTo = x - e;
            }
        }
    }
    m_pending = true;
    return true;
}
