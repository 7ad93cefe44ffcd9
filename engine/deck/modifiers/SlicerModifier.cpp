/*
 * Keeps an 8-beat window and a slice loop on the track and moves the deck when playback crosses
 * their edges. Event handlers set the regions and requests; process then tests, in this order, the
 * slip window against the slip position, the slice loop and finally the window against the deck.
 * Pad and length requests wait in their own fields until the running slice reaches its boundary.
 * The idle pass compares the window and slice number with what it last published and sends only
 * the differences.
 */
#include "engine/deck/modifiers/SlicerModifier.h"

#include "engine/deck/modifiers/PlayDirectionObserver.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/deck/track/BeatAudioReader.h"

#include <cmath>

namespace {

const auto AudioSideHandlers =
    std::make_tuple(&SlicerModifier::onActivate, &SlicerModifier::onDeactivate, &SlicerModifier::onPlaySlice,
                    &SlicerModifier::onStopSlicing, &SlicerModifier::onHalve, &SlicerModifier::onDouble,
                    &SlicerModifier::onFixed, &SlicerModifier::onPlay, &SlicerModifier::onStop,
                    &SlicerModifier::onStopImmediately);

constexpr double WindowBeats = 8.0;
// Window beats take the purposes 29 to 44, at most 16 of them, so the slice's 45 stays clear of
// them.
constexpr int FirstWindowPurpose = 29;
constexpr int SlicePurpose = 45;

bool differs(double a, double b)
{
    // The tolerance grows with the values, about 1e-10 at beat 100, and two zeros count as equal
    // because the comparison is strict.
    return std::fabs(a - b) > 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool sameRegion(const veyDj::LoopRegion& a, const veyDj::LoopRegion& b)
{
    return a.active == b.active && a.hasStart == b.hasStart && a.hasEnd == b.hasEnd &&
           !differs(a.start, b.start) && !differs(a.end, b.end);
}

} // namespace

SlicerModifier::SlicerModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Slicer)
{
    m_directionObserver = vey::makeRefcounted<PlayDirectionObserver>(&m_stack.events());
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

SlicerModifier::~SlicerModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
    m_directionObserver->detach();
}

int SlicerModifier::effectiveDirection() const
{
    return m_directionObserver->effectiveDirection();
}

int SlicerModifier::playDirection() const
{
    return m_directionObserver->playDirection();
}

// The whole window must lie in the playable range, ends included: with a range of 0 to 100 a start
// of 92 fits and 93 does not.
bool SlicerModifier::fits(double start) const
{
    const std::pair<double, double> range = m_stack.playableRange();
    const double end = start + WindowBeats;
    return !std::isnan(start) && !std::isnan(end) && start >= range.first && end <= range.second;
}

// The window starts on a four-beat boundary picked by direction and by how far into the bar the
// deck is. Playing forwards at 17.5 gives 16 to 24, but at 19.2 the bar is nearly over and the
// window is 20 to 28. Playing in reverse at 16.5 gives 8 to 16, which the deck is about to enter
// from its end.
void SlicerModifier::onActivate(const SlicerEvents::Activate& event)
{
    const double x = m_stack.position();
    const int d = playDirection();
    const bool playing = m_playing.load(std::memory_order_relaxed);
    const double b = std::fmod(x, 4.0);
    const double bar = x - b;
    double a;
    if (d == 1)
        a = playing && b <= 1.0 ? bar - 8.0 : bar - 4.0;
    else if (!playing)
        a = bar;
    else if (d == 0)
        a = b >= 3.0 ? bar + 4.0 : bar;
    else
        a = b <= 1.0 ? bar - 4.0 : bar;
    // A window that does not fit changes nothing and leaves event.accepted unset by this handler.
    if (!fits(a))
        return;
    m_slipWindow.set(a, a + WindowBeats);
    m_slipWindow.active = true;
    m_slipWindow.updateState(d, x);
    publishWindow(m_slipWindow);
    checkForceToFixed();
    m_slicerOn = true;
    event.accepted = true;
}

void SlicerModifier::onDeactivate(const SlicerEvents::Deactivate&)
{
    m_slicerOn = false;
    if (!m_window.active)
        return;
    m_window.active = false;
    m_window.updateState(playDirection(), m_stack.position());
    SlicerEvents::LoopChanged changed;
    changed.loop = m_window;
    m_stack.events().sendAudioSide(changed);
}

// Stores the window before buffering, since preBufferWindow reads m_window; the event then gives
// SlipModeModifier its own copy.
void SlicerModifier::publishWindow(const veyDj::LoopRegion& window)
{
    m_window = window;
    if (m_window.active)
        preBufferWindow();
    SlicerEvents::LoopChanged changed;
    changed.loop = m_window;
    m_stack.events().sendAudioSide(changed);
}

void SlicerModifier::preBufferWindow()
{
    const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
    if (!reader)
        return;
    const bool reverse = playDirection() == 1;
    // In moving mode the next window is buffered too: forwards from 16 that is beats 16 to 31, in
    // reverse from an end of 24 it is 24 down to 9.
    const int beats = m_fixed ? 8 : 16;
    double beat = reverse ? m_window.end : m_window.start;
    for (int k = 0; k < beats; ++k) {
        reader->createPreBufferAt(FirstWindowPurpose + k, beat);
        beat += reverse ? -1.0 : 1.0;
    }
}

// Only asks for fixed mode when the neighbouring window would leave the playable range; m_fixed
// itself changes when the Fixed event arrives.
void SlicerModifier::checkForceToFixed()
{
    const double next = m_slipWindow.start + (effectiveDirection() == 1 ? -WindowBeats : WindowBeats);
    if (!fits(next)) {
        SlicerEvents::ForceToFixed force;
        m_stack.events().sendAudioSide(force);
    }
}

// Shifts the given region by one window in the effective direction. Where the next one does not
// fit, the region stays as it was and the result is false.
bool SlicerModifier::advanceWindow(veyDj::LoopRegion& window)
{
    const double next = window.start + (effectiveDirection() == 0 ? WindowBeats : -WindowBeats);
    bool moved = false;
    if (fits(next)) {
        window.set(next, next + WindowBeats);
        window.active = true;
        window.updateState(playDirection(), m_stack.position());
        moved = true;
    }
    checkForceToFixed();
    return moved;
}

void SlicerModifier::sendSliceLoop()
{
    SlicerEvents::ActiveSliceLoopChanged changed;
    changed.loop = m_sliceLoop;
    changed.active = m_sliceLoop.active;
    m_stack.events().sendAudioSide(changed);
}

void SlicerModifier::onPlaySlice(const SlicerEvents::PlaySlice& event)
{
    // While a slice is already held, storing the number is enough: process switches to it at the
    // next slice boundary.
    m_requestedSlice = event.value;
    if (m_slicing)
        return;
    // The cell around the play position plays out first, then the requested slice follows.
    const double x = m_stack.position();
    // At 18.7 with a slice length of 0.5, k is 37 and the cell is 18.5 to 19.
    const double k = std::floor(x / m_sliceLength);
    const double start = k * m_sliceLength;
    if (!veyDj::LoopRegion::canSet(start, start + m_sliceLength))
        return;
    m_sliceLoop.set(start, start + m_sliceLength);
    m_sliceLoop.active = true;
    m_sliceLoop.updateState(playDirection(), x);
    // Any value other than the requested one works here: it makes the first wrap in process jump
    // to the requested slice instead of repeating this cell.
    m_currentSlice = m_requestedSlice + 1;
    if (const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader())
        reader->createPreBufferAt(SlicePurpose, m_sliceLoop.start);
    sendSliceLoop();
    m_slicing = true;
}

void SlicerModifier::onHalve(const SlicerEvents::Halve&)
{
    // Only the request changes, down to an eighth of a beat; process applies it at the next wrap,
    // so a running slice is not cut short.
    m_requestedSliceLength = std::max(m_requestedSliceLength * 0.5, 0.125);
}

void SlicerModifier::onDouble(const SlicerEvents::Double&)
{
    m_requestedSliceLength = std::min(m_requestedSliceLength * 2.0, 1.0);
}

void SlicerModifier::onFixed(const SlicerEvents::Fixed& event)
{
    m_fixed = event.value;
    if (m_fixed && m_slicing) {
        // The slip window may have moved on during the hold. Fixed mode no longer advances it, so
        // it is brought back to the window the slices are counted from.
        m_slipWindow = m_window;
        SlicerEvents::LoopChanged changed;
        changed.loop = m_slipWindow;
        m_stack.events().sendAudioSide(changed);
    } else if (m_slicerOn) {
        preBufferWindow();
    }
}

void SlicerModifier::process(double& x)
{
    if (!m_slicerOn)
        return;
    const int e = effectiveDirection();
    if (!m_fixed) {
        // The wrap works on a copy, because only the fact of a crossing matters here and the slip
        // position belongs to the other modifier.
        double r = m_stack.slipModeModifier().slipPosition();
        if (m_slipWindow.wrap(r, e) && advanceWindow(m_slipWindow)) {
            // During a slice m_window is not replaced here, as slice numbers count from its start;
            // the release below catches up.
            if (!m_sliceLoop.active)
                publishWindow(m_slipWindow);
            checkForceToFixed();
        }
    }
    double y = x;
    if (m_sliceLoop.wrap(y, e)) {
        if (!m_slicing && m_sliceLoop.active) {
            // The pad was released: the slice ends at its boundary and the slip-mode modifier
            // returns the deck to the track.
            m_sliceLoop.active = false;
            m_sliceLoop.updateState(e, x);
            if (!m_fixed)
                publishWindow(m_slipWindow);
            sendSliceLoop();
            return;
        }
        if (m_requestedSliceLength != m_sliceLength) {
            m_sliceLoop.end = m_sliceLoop.start + m_requestedSliceLength;
            m_sliceLength = m_requestedSliceLength;
            m_sliceLoop.updateState(e, x);
        }
        if (m_currentSlice == m_requestedSlice) {
            double delta = y - x;
            m_stack.moveBy(delta, *this);
        } else {
            // Slice numbers count from 0: slice 3 in a window from 16 starts at 19, and in reverse
            // with length 1 the deck enters it at 20.
            const double s = double(m_requestedSlice) + m_window.start;
            if (veyDj::LoopRegion::canSet(s, s + m_sliceLength)) {
                m_sliceLoop.set(s, s + m_sliceLength);
                const double target = e == 1 ? s + m_sliceLength : s;
                m_currentSlice = m_requestedSlice;
                double delta = target - x;
                m_stack.moveBy(delta, *this);
                m_sliceLoop.updateState(e, m_stack.position());
            }
        }
        // The window test below needs the position after the move, not the wrapped candidate.
        y = m_stack.position();
    }
    if (m_window.wrap(y, e)) {
        if (m_fixed) {
            double delta = y - x;
            m_stack.moveBy(delta, *this);
        } else {
            advanceWindow(m_window);
        }
    }
}

bool SlicerModifier::passesRun(double, double) const
{
    return !m_slicerOn;
}

void SlicerModifier::idle()
{
    const veyDj::LoopRegion window = m_window;
    if (!sameRegion(window, m_publishedWindow)) {
        m_publishedWindow = window;
        SlicerEvents::LoopChanged changed;
        changed.loop = window;
        m_stack.events().send(changed);
    }
    unsigned n = 0;
    if (m_playing.load(std::memory_order_relaxed) && m_publishedWindow.active) {
        const double into = std::fmod(m_stack.sharedPosition() - m_publishedWindow.start, WindowBeats);
        const double slice = std::floor(into) + 1.0;
        // At 19.4 in a window from 16 the slice is 4. The negated test also turns a NaN, or a
        // position just before the window, into slice 1; 0 is left to mean no active slice.
        n = slice > 8.0 || !(slice >= 1.0) ? 1u : unsigned(slice);
    }
    if (n != m_publishedSlice) {
        m_publishedSlice = n;
        SlicerEvents::ActiveSliceChanged changed(n);
        m_stack.events().send(changed);
    }
}

void SlicerModifier::reset()
{
    // Clearing the published copy along with the window means the idle pass sees no difference to
    // send.
    m_sliceLoop = m_slipWindow = m_window = m_publishedWindow = veyDj::LoopRegion();
    m_currentSlice = m_requestedSlice = 0;
    m_slicing = m_slicerOn = m_fixed = false;
    m_playing.store(false, std::memory_order_relaxed);
    m_publishedSlice = 0;
    m_directionObserver->reset();
}
