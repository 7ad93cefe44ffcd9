#include "engine/deck/modifiers/ScratchModifier.h"

#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierStack.h"

#include "engine/audiofile/BeatGrid.h"

#include <cmath>

namespace {
const auto AudioSideHandlers = std::make_tuple(
    &ScratchModifier::onStart, &ScratchModifier::onRampUpStart, &ScratchModifier::onRampDownStart,
    &ScratchModifier::onStop, &ScratchModifier::onRampUpStop, &ScratchModifier::onRampDownStop,
    &ScratchModifier::onStartMovePaused, &ScratchModifier::onStopMovePaused, &ScratchModifier::onInRampDown);

// One platter revolution moves 1.8 s of audio at the track's own tempo (33 1/3 rpm).
constexpr double SecondsPerRevolution = 1.8;
} // namespace

ScratchModifier::ScratchModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::Scratch)
{
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

ScratchModifier::~ScratchModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void ScratchModifier::onStartMovePaused(const ScratchEvents::StartMovePaused&)
{
    if (!m_movePaused && !m_inRampDown)
        m_movePaused = true;
}

void ScratchModifier::process(double& position)
{
    if ((m_scratching || m_movePaused) && m_table) {
        if (m_tableIndex >= m_tableCount)
            return;
        const double v = m_table[m_tableIndex++];
        // Held for the call: the control side may replace the grid.
        const vey::refptr<BeatGrid> grid = m_stack.beatGrid();
        // Without a track there is nothing to move through.
        if (grid && m_stack.reader()) {
            const double bpm = grid->bpm();
            if (std::isfinite(bpm) && bpm > 0.0 && std::isfinite(v))
                position =
                    m_stack.clampToPlayableRange(position + v * (bpm / 60.0 * SecondsPerRevolution / 360.0));
        }
    }
    if (m_lookingBackward) {
        if (m_lastPosition > position)
            reportDirection(1);
    } else if (m_lastPosition < position) {
        reportDirection(0);
    }
    m_lastPosition = position;
}

bool ScratchModifier::passesRun(double, double) const
{
    if ((m_scratching || m_movePaused) && m_table && m_tableIndex < m_tableCount)
        return false;
    // The run moves at the playback speed: only a move against the detector's direction counts.
    const double speed = m_stack.playbackModifier().speed();
    return m_lookingBackward ? !(speed < 0.0) : !(speed > 0.0);
}

void ScratchModifier::passRun(double last)
{
    // An exhausted table holds the deck and its books where they are.
    if (!((m_scratching || m_movePaused) && m_table))
        m_lastPosition = last;
}

void ScratchModifier::reportDirection(int32_t direction)
{
    m_lookingBackward = direction == 0;
    m_scratchDirection = direction;
    ScratchEvents::DirectionChange change(direction);
    m_stack.events().sendAudioSide(change);
}

void ScratchModifier::reset()
{
    m_lookingBackward = true;
    m_scratching = false;
    m_movePaused = false;
    m_tableIndex = 0;
    m_table = nullptr;
    m_tableCount = 0;
    m_scratchDirection = 0;
    m_inRampDown = false;
    m_lastPosition = 0.0;
}
