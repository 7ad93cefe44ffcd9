#include "DeferredJumpAspect.h"

#include "PositionModifierBase.h"
#include "PositionModifierStack.h"
#include "SlipModeModifier.h"

#include <algorithm>
#include <cmath>

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&DeferredJumpAspect::onScratchStart, &DeferredJumpAspect::onScratchStop,
                    &DeferredJumpAspect::onSlipModePause, &DeferredJumpAspect::onPlay,
                    &DeferredJumpAspect::onStop, &DeferredJumpAspect::onStopImmediately,
                    &DeferredJumpAspect::onDirectionChange, &DeferredJumpAspect::onStackStart);
} // namespace

DeferredJumpAspect::DeferredJumpAspect(PositionModifierStack& stack) : m_jumpStack(stack)
{
    m_jumpStack.events().subscribeAudioSide(this, AudioSideHandlers);
}

DeferredJumpAspect::~DeferredJumpAspect()
{
    m_jumpStack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void DeferredJumpAspect::dropPending()
{
    if (m_pending)
        onDeferredJumpCancelled();
    m_pending = false;
}

void DeferredJumpAspect::cancelDeferredJump()
{
    dropPending();
}

void DeferredJumpAspect::onStackJump(const double& delta, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::Loop)
        m_jumpAt += delta;
    else
        dropPending();
}

void DeferredJumpAspect::onScratchStart(const ScratchEvents::Start&)
{
    dropPending();
    m_scratching = true;
}

void DeferredJumpAspect::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
}

void DeferredJumpAspect::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused = event.value;
    dropPending();
}

void DeferredJumpAspect::onPlay(const PlaybackEvents::Play&)
{
    m_jumpPlaying = true;
}

void DeferredJumpAspect::onStop(const PlaybackEvents::Stop&)
{
    m_jumpPlaying = false;
    dropPending();
}

void DeferredJumpAspect::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    m_jumpPlaying = false;
    dropPending();
}

void DeferredJumpAspect::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    if (event.flag || event.direction == m_direction)
        return;
    m_direction = event.direction;
    dropPending();
}

void DeferredJumpAspect::onStackStart(const StackEvents::Start&)
{
    m_pending = false;
}

bool DeferredJumpAspect::scheduleJump(const Event& request, double x)
{
    BeatQuantizer& quantizer = m_jumpStack.quantizer();
    const double resolution = quantizer.resolution();
    const double g = resolution * 0.125;
    if (std::fabs(g) <= 1e-12 || m_scratching)
        return false;
    if (!m_jumpPlaying && !m_slipPaused && mayJumpNow(request))
        return false;

    // Without quantization both are the value itself.
    const bool quantized = quantizer.isEnabled();
    auto up = [&](double v) {
        const double q = quantizer.quantize(v, resolution);
        return !quantized || q >= v ? q : q + g;
    };
    auto down = [&](double v) {
        const double q = quantizer.quantize(v, resolution);
        return !quantized || q < v ? q : q - g;
    };
    const double p = m_jumpStack.slipModeModifier().slipPosition();
    const bool forward = m_direction != 1;
    const double ahead = forward ? up(p) : down(p);
    const double clamped = m_jumpStack.clampToPlayableRange(ahead);
    // The next grid point must be playable, or the jump could never fire.
    if (std::fabs(clamped - ahead) > 1e-12 * std::min(std::fabs(clamped), std::fabs(ahead)))
        return false;

    const double r = std::fmod(p - down(p), g);
    const double w = std::fmod(x - down(x), g);
    const double h = g / divisor();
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
                m_jumpAt = p;
                m_jumpTo = x + (g - e);
            } else {
                m_jumpAt = p + e;
                m_jumpTo = x;
            }
        }
    } else if (w < r) {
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
            m_jumpAt = p - (g - e);
            m_jumpTo = x;
        } else {
            m_jumpAt = p;
            m_jumpTo = x - e;
        }
    }
    m_pending = true;
    return true;
}
