/*
 * Combines deck events and measured motion into one muted flag and passes it to the reader. Each
 * handler stores its input and calls update(), which contacts the reader only when the result
 * changes. testMotion() feeds in the motion, comparing each position with the one before.
 */
#include "engine/deck/modifiers/MuteGuard.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"

#include <algorithm>
#include <cmath>

namespace {
const auto AudioSideHandlers = std::make_tuple(&MuteGuard::onPlayStateChanged, &MuteGuard::onScratchStart,
                                               &MuteGuard::onScratchStop, &MuteGuard::onCueStateChanged,
                                               &MuteGuard::onInRampDown, &MuteGuard::onBelowSpeedThreshold);
} // namespace

MuteGuard::MuteGuard(PositionModifierStack& stack) : m_stack(stack)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

MuteGuard::~MuteGuard()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
}

void MuteGuard::update()
{
    bool m;
    // The order of the tests matters: a deck that is idle or standing still is muted whatever its
    // speed. A moving deck below the speed threshold stays audible only while scratching or
    // ramping down.
    if (!m_playing && !m_scratching && !m_cueing && !m_inRampDown)
        m = true;
    else if (!m_moving)
        m = true;
    else if (!m_belowSpeedThreshold)
        m = false;
    else if (m_scratching)
        m = false;
    else
        m = !m_inRampDown;
    if (m == m_muted)
        return;
    m_muted = m;
    if (m_reader)
        m_reader->setMuted(m);
}

void MuteGuard::setReader(const std::shared_ptr<BeatAudioReaderBase>& reader)
{
    m_reader = reader;
    // update() forwards changes only, so a new reader has to be given the current state here.
    if (m_reader)
        m_reader->setMuted(m_muted);
}

void MuteGuard::reset()
{
    // Only the flag is set, without a call to the reader; setReader() hands it on.
    m_muted = true;
    m_playing = m_cueing = m_scratching = m_inRampDown = m_moving = false;
    m_lastPosition = 0.0;
}

void MuteGuard::testMotion(double p)
{
    // The tolerance is relative: around beat 100, a step of up to about 1e-10 counts as standing.
    // Any step away from exactly 0 counts as motion, as does a NaN.
    const bool changed = moved(p);
    if (changed != m_moving) {
        m_moving = changed;
        update();
    }
    // Stored last, because moved() compares against the previous position.
    m_lastPosition = p;
}

void MuteGuard::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    m_playing = event.value;
    update();
}

void MuteGuard::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    update();
}

void MuteGuard::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    update();
}

void MuteGuard::onCueStateChanged(const CueEvents::StateChanged& event)
{
    m_cueing = event.value;
    update();
}

void MuteGuard::onInRampDown(const RampDownEvents::InRampDown& event)
{
    m_inRampDown = event.value;
    update();
}

void MuteGuard::onBelowSpeedThreshold(const TimeStretchingEvents::BelowSpeedThresholdChanged& event)
{
    m_belowSpeedThreshold = event.value;
    update();
}
