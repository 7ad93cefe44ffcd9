/*
 * Keeps one loop region, in beats, and holds the play position inside it. Event handlers edit
 * m_loop, then usually let updateActive settle whether it runs, recompute its wrap state for the
 * current position and direction, and publish the result. m_enabled is what was asked for, while
 * m_loop.active is what takes effect, since the slicer can suppress the loop. On each step process
 * either deals with an armed deferred jump or wraps the position. The loop's moves go through the
 * stack with the loop named as their source.
 */
#include "engine/deck/modifiers/LoopModifier.h"

#include "engine/deck/modifiers/PlayDirectionObserver.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/BeatAudioReader.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

const auto AudioSideHandlers = std::make_tuple(
    &LoopModifier::onCreateAutoLoop, &LoopModifier::onChangeAutoLoopLength, &LoopModifier::onCreateLoopAt,
    &LoopModifier::onChangeAutoLoop, &LoopModifier::onEnable, &LoopModifier::onEnableClosest,
    &LoopModifier::onDisable, &LoopModifier::onDelete, &LoopModifier::onDeleteLoopOut,
    &LoopModifier::onSetLoopIn, &LoopModifier::onSetLoopOut, &LoopModifier::onHalveLoop,
    &LoopModifier::onDoubleLoop, &LoopModifier::onHalveAutoLoop, &LoopModifier::onDoubleAutoLoop,
    &LoopModifier::onShiftLeft, &LoopModifier::onShiftRight, &LoopModifier::onReloop,
    &LoopModifier::onLoopDirectionChange, &LoopModifier::onPlayStateChanged, &LoopModifier::onLoopRollActive,
    &LoopModifier::onSeekStart, &LoopModifier::onSeekStop, &LoopModifier::onSlicerActivate,
    &LoopModifier::onSlicerDeactivate, &LoopModifier::onAnalyzed);

constexpr double MinimumLength = 1.0 / 32.0;
// Auto-loop sizes are 2^index / 32 beats; larger indexes would only overflow.
constexpr int MaximumIndex = 30;

// Index 0 gives 1/32 beat, 5 gives one beat and 7 gives four.
double lengthForIndex(int index)
{
    return std::ldexp(1.0, index) / 32.0;
}

bool nearlyEqual(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// x modulo m in [0, m).
double positiveModulo(double x, double m)
{
    const double r = std::fmod(x, m);
    // std::fmod keeps the sign of x: -1 modulo 4 comes out as -1 and is raised to 3.
    return r < 0.0 ? r + m : r;
}

} // namespace

LoopModifier::LoopModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::Loop), DeferredJumpAspect(stack)
{
    // Its handlers come first, so that the loop's handlers see the new direction.
    m_directionObserver = vey::makeRefcounted<PlayDirectionObserver>(&m_stack.events());
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

LoopModifier::~LoopModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
    m_directionObserver->detach();
}

int LoopModifier::direction() const
{
    return m_directionObserver->playDirection();
}

// Used for wrapping in process and passesRun; the handlers that edit the loop go by direction().
int LoopModifier::effectiveDirection() const
{
    return m_directionObserver->effectiveDirection();
}

double LoopModifier::position() const
{
    return m_stack.position();
}

void LoopModifier::moveBy(double delta)
{
    // Passing the loop as the source is what lets onStackJump tell its own moves from those of
    // other modifiers.
    m_stack.moveBy(delta, *this);
}

void LoopModifier::moveTo(double target)
{
    moveBy(target - position());
}

bool LoopModifier::isWithinTrack(double beat) const
{
    const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
    return reader && reader->isWithinTrack(beat);
}

double LoopModifier::firstBeat() const
{
    const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
    // With no reader both ends are 0.0, a span that no loop of onCreateAutoLoop fits into.
    return reader ? reader->firstBeat() : 0.0;
}

double LoopModifier::lastBeat() const
{
    const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
    return reader ? reader->lastBeat() : 0.0;
}

bool LoopModifier::setLoop(double start, double end)
{
    if (!veyDj::LoopRegion::canSet(start, end))
        return false;
    m_loop.set(start, end);
    return true;
}

bool LoopModifier::passesRun(double low, double high) const
{
    // An armed jump on an active loop lets no run pass, so that process can compare the slip clock
    // with jumpAt().
    if (isPending())
        return !m_loop.active;
    return m_loopRollActive || m_seeking || m_loop.passesRun(low, high, effectiveDirection());
}

void LoopModifier::process(double& position)
{
    if (isPending()) {
        if (!m_loop.active)
            return;
        const double slip = m_stack.slipModeModifier().slipPosition();
        const bool due = aspectDirection() == 0 ? jumpAt() <= slip : jumpAt() >= slip;
        if (due) {
            // Cleared, not cancelled: cancelDeferredJump would call onDeferredJumpCancelled, which
            // switches the active loop off.
            clearPending();
            // A step may go past jumpAt(), and that overshoot is carried over: with jumpAt() 10,
            // jumpTo() 4 and both the position and the slip clock at 10.01, the move is -6 and
            // lands on 4.01.
            moveBy((jumpTo() - position) - (jumpAt() - slip));
        }
        return;
    }
    if (m_loopRollActive || m_seeking)
        return;
    // Wrapped on a copy, so that the position changes through the stack's move and not directly
    // here.
    double wrapped = position;
    if (m_loop.wrap(wrapped, effectiveDirection()))
        moveBy(wrapped - position);
}

void LoopModifier::reset()
{
    m_loop = veyDj::LoopRegion();
    m_playing = false;
    m_loopRollActive = false;
    m_seeking = false;
    m_slicerActive = false;
    m_enabled = false;
    m_gridAnalysed = false;
    m_directionObserver->reset();
    // Nothing armed survives a new track.
    clearPending();
}

void LoopModifier::sendLoopChanged()
{
    LoopEvents::LoopChanged changed;
    changed.loop = m_loop;
    m_stack.events().sendAudioSide(changed);
}

void LoopModifier::updateActive()
{
    const bool want = m_enabled && !m_slicerActive;
    // An empty region leaves active alone, whatever m_enabled says, and events go out just for a
    // real change.
    if (!m_loop.isNonEmpty() || m_loop.active == want)
        return;
    m_loop.active = want;
    m_loop.updateState(direction(), position());
    LoopEvents::ActiveChangedEvent active;
    active.value = want;
    m_stack.events().sendAudioSide(active);
    sendLoopChanged();
}

void LoopModifier::publishLoop(const LoopEvents::LoopAspect& request)
{
    // The event doubles as the reply: its loop is overwritten with the current one. Some handlers
    // come here without having accepted the request, so LoopChanged is no sign of acceptance.
    request.loop = m_loop;
    sendLoopChanged();
}

void LoopModifier::enableRegion(double start, double end, const LoopEvents::LoopAspect& request)
{
    const double x = position();
    // Written as a negation so that a NaN boundary fails too.
    if (!(start < end) || !setLoop(start, end))
        return;
    request.loop.set(start, end);
    m_enabled = true;
    const bool wasActive = m_loop.active;
    updateActive();
    // New boundaries under a loop that stays on need their wrap state anew.
    if (wasActive)
        m_loop.updateState(direction(), x);
    if (request.loop.isValid()) {
        request.loop.active = true;
        request.loop.updateState(direction(), x);
    }
}

void LoopModifier::onStackJump(const double& delta, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::Loop) {
        // The slip clock moves along with the loop's own jumps.
        DeferredJumpAspect::onStackJump(delta, source);
        return;
    }
    cancelDeferredJump();
    const int32_t id = source.id();
    if (id == ModifierId::Jump || id == ModifierId::QuickCue || id == ModifierId::Cue ||
        id == ModifierId::Seek) {
        // position() is taken as still being the place before the jump, so the target has to be
        // worked out here.
        const double target = position() + delta;
        // A jump out of the loop ends it.
        if (m_enabled && !m_loop.contains(target, direction())) {
            m_enabled = false;
            updateActive();
        }
        m_loop.updateState(direction(), target);
    }
}

void LoopModifier::onDeferredJumpCancelled()
{
    // A loop waiting for its deferred jump has not been entered yet; when the jump falls away, the
    // loop is switched off with it.
    if (!m_loop.active)
        return;
    m_enabled = false;
    updateActive();
    m_loop.updateState(direction(), position());
    sendLoopChanged();
}

void LoopModifier::onBeatGridChanged(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    if (!m_loop.hasStart && !m_loop.hasEnd)
        return;
    // Goes through the sample position so that the loop keeps its audio: where the new beats are
    // twice as long from a common origin, beat 8 becomes beat 4.
    auto remap = [&](double beat) {
        // A boundary no track reaches would leave the 64-bit range in the conversion: the loop
        // then keeps its place.
        if (!(std::fabs(beat) < 1e12))
            return std::numeric_limits<double>::quiet_NaN();
        return newGrid.anchors.beatAtSamplePosition(oldGrid.anchors.samplePositionOfBeatUnchecked(beat));
    };
    // Checked here: the region throws on bad boundaries, and this runs on the audio thread.
    const double start = m_loop.hasStart ? remap(m_loop.start) : m_loop.start;
    const double end = m_loop.hasEnd ? remap(m_loop.end) : m_loop.end;
    // The NaN from remap ends here, as does a pair of boundaries that the new grid would put in
    // reverse order.
    if (!std::isfinite(start) || !std::isfinite(end) || (m_loop.hasStart && m_loop.hasEnd && start > end))
        return;
    m_loop.moveToBeatGrid(newGrid, oldGrid);
}

// ---------------------------------------------------------------------------------------------
// Creating and resizing

void LoopModifier::onCreateAutoLoop(const LoopEvents::CreateAutoLoop& event)
{
    // Both aspects of the event have a member named value; the casts pick which one is read.
    const int index = static_cast<const LoopEvents::IndexAspect&>(event).value;
    const bool fromStart = static_cast<const LoopEvents::FromStartAspect&>(event).value;
    const double x = position();
    const int d = direction();
    BeatQuantizer& quantizer = m_stack.quantizer();
    const double resolution = quantizer.resolution();
    const double step = resolution * 0.125;
    // Falls back to shorter lengths until one fits the track: when 4 beats do not fit, 2 are tried
    // next. A negative index tries nothing and leaves the request unaccepted.
    for (int k = std::min(index, MaximumIndex); k >= 0; --k) {
        const double length = lengthForIndex(k);
        const double q = quantizer.quantize(x, resolution);
        // fromStart counts in play direction. Forwards with x = 10.1, q = 10 and 4 beats it gives
        // 10 to 14, otherwise 6 to 10; with a step of 0.125 the latter becomes 6.125 to 10.125.
        double lower = q - length, upper = q;
        if ((d == 0 && fromStart) || (d == 1 && !fromStart)) {
            lower = q;
            upper = q + length;
        }
        // A loop that already lies behind the position moves on by one quantize step.
        if (d == 0 && upper < x) {
            lower += step;
            upper += step;
        } else if (d == 1 && x < lower) {
            lower -= step;
            upper -= step;
        }
        if (lower >= firstBeat() && upper <= lastBeat()) {
            enableRegion(lower, upper, event);
            // A position on or past the exit is moved by one length to the matching place in the
            // loop: at 10, a forward loop from 6 to 10 continues at 6.
            if (d == 1 && x <= m_loop.start)
                moveBy(length);
            else if (d == 0 && x >= m_loop.end)
                moveBy(-length);
            event.accepted = true;
            break;
        }
    }
    publishLoop(event);
}

void LoopModifier::onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& event)
{
    const int index = static_cast<const LoopEvents::IndexAspect&>(event).value;
    const bool fromStart = static_cast<const LoopEvents::FromStartAspect&>(event).value;
    const int d = direction();
    const bool growAtEnd = d == 0 ? fromStart : (d == 1 ? !fromStart : false);
    double length = 0.0;
    for (int k = std::min(index, MaximumIndex); k >= 0; --k) {
        length = lengthForIndex(k);
        if (growAtEnd) {
            // Just the fixed boundary has to exist; the other is created if missing, which
            // completes an open loop.
            if (m_loop.hasStart && m_loop.start + length <= lastBeat()) {
                m_loop.end = m_loop.start + length;
                m_loop.hasEnd = true;
                event.accepted = true;
                break;
            }
        } else if (m_loop.hasEnd && m_loop.end - length >= firstBeat()) {
            m_loop.start = m_loop.end - length;
            m_loop.hasStart = true;
            event.accepted = true;
            break;
        }
    }
    if (!event.accepted) {
        publishLoop(event);
        return;
    }
    m_loop.validate();
    const double x = position();
    // A stopped deck keeps its position even when the changed loop no longer covers it.
    if (m_playing && m_loop.active && !m_loop.containsIfComplete(x, d)) {
        // Into the changed loop, at the place the position has modulo its length.
        double target;
        // Cut from 4 beats to 1, a loop starting at 0 takes position 3.5 to 0.5; backwards with a
        // fixed end at 4, position 1.25 goes to 3.25.
        if (d == 0 && x >= m_loop.end)
            target = m_loop.start + std::fmod(x - m_loop.end, length);
        else if (d == 1)
            target = m_loop.end - positiveModulo(m_loop.end - x, length);
        else
            target = m_loop.start + positiveModulo(x - m_loop.start, length);
        moveTo(target);
    }
    m_loop.updateState(d, position());
    publishLoop(event);
}

void LoopModifier::createAt(veyDj::LoopRegion& region, const Event* request, JumpMode mode)
{
    const int d = direction();
    // A region that cannot be set leaves the previous loop in place, and the code below goes on
    // with that one.
    if (region.start < region.end && setLoop(region.start, region.end)) {
        region.set(region.start, region.end);
        m_enabled = true;
        const bool wasActive = m_loop.active;
        updateActive();
        if (wasActive)
            m_loop.updateState(d, position());
        if (region.isValid()) {
            region.active = true;
            region.updateState(d, position());
        }
    }
    const double x = position();
    if (mode != JumpMode::None && m_loop.active && !m_loop.containsIfComplete(x, d)) {
        // The entry is the boundary that play meets first: the end when running backwards.
        const double target = d == 1 ? m_loop.end : m_loop.start;
        // AtOnce never asks scheduleJump. For a deferred jump, a true result leaves the move to
        // process, and request has to be non-null because it is dereferenced here.
        if (mode == JumpMode::AtOnce || !scheduleJump(*request, target))
            moveTo(target);
    }
    m_loop.updateState(d, position());
}

void LoopModifier::onCreateLoopAt(const LoopEvents::CreateLoopAt& event)
{
    const bool jump = static_cast<const LoopEvents::JumpAspect&>(event).value;
    createAt(event.loop, &event, jump ? JumpMode::Deferred : JumpMode::None);
    publishLoop(event);
}

void LoopModifier::onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& event)
{
    createAt(event.loop, &event, JumpMode::AtOnce);
    publishLoop(event);
}

// ---------------------------------------------------------------------------------------------
// Switching

void LoopModifier::onEnable(const LoopEvents::Enable& event)
{
    if (!m_loop.hasStart || !m_loop.hasEnd)
        return;
    m_enabled = true;
    updateActive();
    publishLoop(event);
    event.accepted = true;
}

void LoopModifier::onEnableClosest(const LoopEvents::EnableClosest& event)
{
    const double x = position();
    const int d = direction();
    const bool reverse = d != 0;
    if (m_loop.containsIfComplete(x, d)) {
        m_enabled = true;
        updateActive();
        publishLoop(event);
        event.accepted = true;
        return;
    }
    auto sameStart = [](double a, double b) { return nearlyEqual(a, b, 1e-12); };
    const veyDj::LoopRegion* containing = nullptr;
    const veyDj::LoopRegion* ahead = nullptr;
    for (const veyDj::LoopRegion& saved : event.savedLoops) {
        if (saved.isValid() && saved.contains(x, d)) {
            // Of several saved loops around the position, the one entered last wins: forwards at
            // 10, a loop from 8 to 12 is taken over one from 0 to 16.
            if (!containing || (reverse ? saved.end < containing->end : saved.start > containing->start))
                containing = &saved;
            continue;
        }
        // Once a loop around the position is known, those ahead no longer matter; one found
        // earlier is dropped after the scan.
        if (containing)
            continue;
        const bool lies = reverse ? x > saved.end : x < saved.start;
        if (!lies)
            continue;
        if (!ahead) {
            ahead = &saved;
        } else if (sameStart(saved.start, ahead->start)) {
            if (saved.end - saved.start < ahead->end - ahead->start)
                ahead = &saved;
        } else if (reverse ? saved.end > ahead->end : saved.start < ahead->start) {
            ahead = &saved;
        }
    }
    if (containing)
        ahead = nullptr;

    const veyDj::LoopRegion* chosen = nullptr;
    bool current = false;
    const bool complete = m_loop.hasStart && m_loop.hasEnd;
    // The current loop also lies ahead, so it competes: forwards at 5, a saved loop starting at 6
    // wins over the current one starting at 8, and a saved loop around the position wins wherever
    // the current one starts.
    if (complete && (reverse ? x > m_loop.end : x < m_loop.start)) {
        if (ahead && !containing) {
            const bool nearer = reverse ? m_loop.end > ahead->end : ahead->start > m_loop.start;
            const bool shorter = sameStart(ahead->start, m_loop.start) &&
                                 m_loop.end - m_loop.start < ahead->end - ahead->start;
            current = nearer || shorter;
            if (!current)
                chosen = ahead;
        } else if (containing) {
            chosen = containing;
        } else {
            current = true;
        }
    } else {
        // The current loop is behind or incomplete and drops out; chosen may stay null, and then
        // nothing is changed or published.
        chosen = containing ? containing : ahead;
    }

    if (current) {
        m_enabled = true;
        updateActive();
        publishLoop(event);
        event.accepted = true;
    } else if (chosen) {
        enableRegion(chosen->start, chosen->end, event);
        event.accepted = true;
    }
}

void LoopModifier::onDisable(const LoopEvents::Disable& event)
{
    // The boundaries stay, so onEnable or onReloop can bring the loop back.
    m_enabled = false;
    updateActive();
    publishLoop(event);
    event.accepted = true;
    // Comes after the loop has gone inactive, so that onDeferredJumpCancelled returns early and
    // does not publish again.
    cancelDeferredJump();
}

void LoopModifier::onDelete(const LoopEvents::Delete& event)
{
    // Switched off while the boundaries still exist, since updateActive does nothing for an empty
    // region.
    m_enabled = false;
    updateActive();
    // The answer carries the loop that went.
    publishLoop(event);
    m_loop = veyDj::LoopRegion();
}

void LoopModifier::onDeleteLoopOut(const LoopEvents::DeleteLoopOut& event)
{
    // The loop out is the boundary play reaches last: the end forwards, the start backwards.
    const bool reverse = direction() == 1;
    if (!reverse && m_loop.hasEnd) {
        m_loop.end = 0.0;
        m_loop.hasEnd = false;
        event.accepted = true;
    } else if (reverse && m_loop.hasStart) {
        m_loop.start = 0.0;
        m_loop.hasStart = false;
        event.accepted = true;
    }
    if (event.accepted) {
        m_loop.active = false;
        m_loop.updateState(direction(), position());
    }
    publishLoop(event);
}

void LoopModifier::onReloop(const LoopEvents::Reloop& event)
{
    if (!m_loop.isNonEmpty())
        return;
    const int d = direction();
    m_enabled = true;
    updateActive();
    // Jumps even when the position is already in the loop, always to the entry for the play
    // direction.
    moveTo(d == 1 ? m_loop.end : m_loop.start);
    m_loop.updateState(d, position());
    publishLoop(event);
    event.accepted = true;
}

void LoopModifier::onLoopDirectionChange(const PlaybackEvents::DirectionChange&)
{
    m_loop.updateState(direction(), position());
    sendLoopChanged();
}

void LoopModifier::onSlicerActivate(const SlicerEvents::Activate&)
{
    // m_enabled is left alone, so the loop can resume when the slicer is deactivated.
    m_slicerActive = true;
    updateActive();
}

void LoopModifier::onSlicerDeactivate(const SlicerEvents::Deactivate&)
{
    m_slicerActive = false;
    updateActive();
}

// ---------------------------------------------------------------------------------------------
// Loop in and out

void LoopModifier::onSetLoopIn(const LoopEvents::SetLoopIn& event)
{
    // Begins a new, open loop: the old end goes and the loop stops running.
    auto bareLoopIn = [this](double start) {
        m_loop.start = start;
        m_loop.hasStart = true;
        m_loop.end = 0.0;
        m_loop.hasEnd = false;
        m_loop.active = false;
        m_loop.updateState(direction(), position());
    };
    const veyDj::LoopRegion& requested = event.loop;
    if (requested.hasStart) {
        if (std::isfinite(requested.start)) {
            bareLoopIn(requested.start);
            event.accepted = true;
        }
        publishLoop(event);
        return;
    }
    const int d = direction();
    BeatQuantizer& quantizer = m_stack.quantizer();
    const double q = quantizer.quantize(position(), quantizer.resolution());
    if (d != 1) {
        // With a loop from 4 to 8, a loop in at 6 gives 6 to 8, one at 10 opens a new loop, and
        // one at 7.98 is refused because less than 1/32 beat would remain.
        const bool outside = m_loop.hasEnd && !(m_loop.start <= q && q < m_loop.end);
        if (outside || !m_loop.hasStart) {
            bareLoopIn(q);
            event.accepted = true;
        } else if (!m_loop.hasEnd || std::fabs(q - m_loop.end) >= MinimumLength) {
            m_loop.start = q;
            m_loop.validate();
            event.accepted = true;
        }
    } else {
        // Backwards the loop in moves the end, yet bareLoopIn stores a new point as the start;
        // onSetLoopOut makes it the end once the other boundary is known.
        const bool outside = m_loop.hasStart && !(m_loop.start < q && q <= m_loop.end);
        if (outside || !m_loop.hasEnd) {
            bareLoopIn(q);
            event.accepted = true;
        } else if (!m_loop.hasStart || std::fabs(q - m_loop.start) >= MinimumLength) {
            m_loop.end = q;
            m_loop.validate();
            event.accepted = true;
        }
    }
    publishLoop(event);
}

void LoopModifier::onSetLoopOut(const LoopEvents::SetLoopOut& event)
{
    const bool smart = static_cast<const LoopEvents::SmartModeAspect&>(event).value;
    const double x = position();
    const int d = direction();
    const bool reverse = d == 1;
    if (m_loop.hasStart) {
        const double start = m_loop.start;
        if (!smart) {
            BeatQuantizer& quantizer = m_stack.quantizer();
            const double t = quantizer.quantize(x, quantizer.resolution());
            // A loop out has to lie beyond the loop in; on the same grid point it is not accepted.
            if (!reverse && t > start) {
                m_loop.end = t;
                m_loop.hasEnd = true;
                event.accepted = true;
            } else if (reverse && t < start) {
                m_loop.end = start;
                m_loop.hasEnd = true;
                m_loop.start = t;
                event.accepted = true;
            }
        } else if (reverse ? x <= start : x >= start) {
            const double distance = reverse ? start - x : x - start;
            // The power-of-two multiple of 1/16 beat nearest to the distance; ties keep the
            // shorter one.
            double length = 1.0 / 16.0;
            // Distance 3.2 ends at 4, distance 3 stays at 2 by the tie rule, and distance 0 keeps
            // 1/16. The count bounds the search for extreme distances.
            for (int i = 0; i < 64 && !nearlyEqual(length, distance, 1e-12); ++i) {
                if (std::fabs(2.0 * length - distance) < std::fabs(length - distance)) {
                    length *= 2.0;
                    if (distance <= length)
                        break;
                } else {
                    break;
                }
            }
            const double m = reverse ? start - length : start + length;
            if (isWithinTrack(m)) {
                if (!reverse && m > start) {
                    m_loop.end = m;
                    m_loop.hasEnd = true;
                    event.accepted = true;
                } else if (reverse && m < start) {
                    m_loop.end = start;
                    m_loop.hasEnd = true;
                    m_loop.start = m;
                    event.accepted = true;
                }
            }
        }
        if (event.accepted)
            m_loop.validate();
    }
    // A complete loop is switched on here even if this request changed no boundary.
    if (m_loop.isNonEmpty()) {
        if (!m_loop.active) {
            m_enabled = true;
            updateActive();
        }
        publishLoop(event);
        // The position has already reached or passed the exit and goes back one length: 8.1 in a
        // loop from 4 to 8 becomes 4.1.
        if (!reverse && x >= m_loop.end)
            moveBy(-m_loop.length());
        else if (reverse && x <= m_loop.start)
            moveBy(m_loop.length());
    } else {
        publishLoop(event);
    }
    m_loop.updateState(d, position());
}

// ---------------------------------------------------------------------------------------------
// Halving, doubling and shifting

void LoopModifier::halveOrDouble(double target, bool halve, bool autoTolerance, const Acceptable& request,
                                 const LoopEvents::LoopAspect& aspect)
{
    // Neither call reports a refusal, so success is read from the resulting length below; on
    // failure this method publishes nothing.
    if (halve)
        shortenTo(target);
    else
        lengthenTo(target);
    if (!m_loop.isNonEmpty())
        return;
    const double length = m_loop.length();
    // Already having the target length counts as success, as with an auto loop held at 1/32 beat
    // on an analysed grid.
    const bool reached = autoTolerance
                             ? (nearlyEqual(length, target, 1e-5) || std::fabs(length - target) < DBL_EPSILON)
                             : nearlyEqual(length, target, 1e-12);
    if (!reached)
        return;
    publishLoop(aspect);
    request.accepted = true;
}

void LoopModifier::onHalveLoop(const LoopEvents::HalveLoop& event)
{
    halveOrDouble(m_loop.length() / 2.0, true, false, event, event);
}

void LoopModifier::onDoubleLoop(const LoopEvents::DoubleLoop& event)
{
    halveOrDouble(m_loop.length() * 2.0, false, false, event, event);
}

void LoopModifier::onHalveAutoLoop(const LoopEvents::HalveAutoLoop& event)
{
    const double length = m_loop.length();
    // On an analysed grid 4 beats become 2, and an uneven 3 beats also become 2, since log2(3) + 4
    // rounds to 6.
    double target = length / 2.0;
    // Once the grid is analysed an auto loop snaps to the power of two nearest its length.
    if (m_gridAnalysed)
        target = length > 0.0 ? std::max(std::ldexp(1.0, int(std::round(std::log2(length) + 4.0))) / 32.0,
                                         MinimumLength)
                              : MinimumLength;
    halveOrDouble(target, true, true, event, event);
}

void LoopModifier::onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& event)
{
    const double length = m_loop.length();
    // Doubled on an analysed grid, 4 beats become 8 and 3 also become 8; 64 beats is the ceiling.
    double target = length * 2.0;
    if (m_gridAnalysed)
        target = length > 0.0
                     ? std::min(std::ldexp(1.0, int(std::round(std::log2(length) + 6.0))) / 32.0, 64.0)
                     : 1.0 / 16.0;
    halveOrDouble(target, false, true, event, event);
}

void LoopModifier::shortenTo(double length)
{
    if (!m_loop.isNonEmpty() || length < MinimumLength)
        return;
    const double x = position();
    const int d = direction();
    // Taken before the boundary moves, because a position that was already outside is not pulled
    // in.
    const bool wasInside = m_loop.containsIfComplete(x, d);
    if (d == 1)
        m_loop.start = m_loop.end - length;
    else
        m_loop.end = m_loop.start + length;
    m_loop.validate();
    if (m_playing && m_loop.active && wasInside && !m_loop.containsIfComplete(x, d)) {
        // Halving 0 to 8 leaves position 5 outside 0 to 4, and one new length back puts it at 1.
        moveBy(d == 1 ? length : -length);
        m_loop.updateState(d, position());
    }
}

void LoopModifier::lengthenTo(double length)
{
    if (!m_loop.isNonEmpty() || !std::isfinite(length))
        return;
    const int d = direction();
    const double candidate = d == 1 ? m_loop.end - length : m_loop.start + length;
    // Growth past the track is refused as a whole, and the loop keeps its length.
    if (!isWithinTrack(candidate))
        return;
    if (d == 1)
        m_loop.start = candidate;
    else
        m_loop.end = candidate;
    m_loop.validate();
    const double x = position();
    if (m_loop.active && m_loop.containsIfComplete(x, d))
        m_loop.updateState(d, x);
}

void LoopModifier::shift(bool right, const Acceptable& request, const LoopEvents::LoopAspect& aspect)
{
    if (!m_loop.isNonEmpty())
        return;
    // Shifts by the loop's own length, so the new region adjoins the old: 4 to 8 becomes 8 to 12
    // or 0 to 4.
    const double length = m_loop.length();
    shiftBy(right ? length : -length);
    publishLoop(aspect);
    request.accepted = true;
}

void LoopModifier::onShiftLeft(const LoopEvents::ShiftLeft& event)
{
    shift(false, event, event);
}

void LoopModifier::onShiftRight(const LoopEvents::ShiftRight& event)
{
    shift(true, event, event);
}

void LoopModifier::shiftBy(double distance)
{
    const double x = position();
    const int d = direction();
    const bool wasInside = m_loop.containsIfComplete(x, d);
    const double start = m_loop.start + distance, end = m_loop.end + distance;
    // Both boundaries are tested before setLoop, so a refused shift leaves the loop untouched.
    if (!isWithinTrack(start) || !isWithinTrack(end) || !setLoop(start, end))
        return;
    // Shifted ahead, the loop is reached by playing on. Shifted against play it would lie behind,
    // so on a playing deck a position that was inside an active loop is taken along: 5 in 4 to 8
    // goes to 1 in 0 to 4.
    const bool againstPlay = (d == 0 && distance < 0.0) || (d == 1 && distance > 0.0);
    if (againstPlay && m_playing && m_loop.active && wasInside && !m_loop.containsIfComplete(x, d)) {
        // The position keeps its place inside the moved loop.
        moveBy(m_loop.contains(x + distance, d) ? distance : 2.0 * distance);
    }
    m_loop.updateState(d, position());
}
