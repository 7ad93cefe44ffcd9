// What the deck does when one of its own or the outside properties it follows changes:
// commands, modes, nudge, quantize and the motor.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/deck/modifiers/CueModifiers.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"
#include "core/util/KeyIndex.h"

#include <QDateTime>

#include <cmath>

using namespace deckprops;
using namespace trackDeckControlSupport;

// Turns property changes into deck actions. A change is filtered here and then goes to react(),
// which looks for the property among the deck's own first and the outside ones second, and runs
// its case. The cases set other properties, pass events to the track deck, write to the loaded
// track's data, or recompute nudge, quantize and motor state from the current property values.
// Some of those writes have cases of their own, so guard flags and comparisons keep them from
// looping. While the deck carries another source, only Unload and SupportedFileTypes get through.
void TrackDeckControl::stateChanged(Property* property)
{
    // Bookkeeping changes (editability, flashing) never count as input.
    if (isBookkeepingChange(property))
        return;
    const bool isUnload = property == m_props[Unload].get();
    if (m_dspType->carriesOtherSource() && !isUnload && property != m_outside[SupportedFileTypes].get())
        return;
    react(property);
}

void TrackDeckControl::react(Property* property)
{
    // Both indexes are keyed by the property's address. An own property is finished inside this
    // block, even one without a case, so the outside lookup further down only sees the rest.
    auto own = m_propIndex.find(property);
    if (own != m_propIndex.end()) {
        switch (own->second) {
        case NudgeForward:
        case NudgeBackward:
            // Reads both buttons afresh, so it does not matter which of the two changed.
            updateNudge();
            return;
        case TrackName:
            onTrackNameChanged(property);
            return;
        case Unload:
            if (isOn(property))
                unloadTrack();
            return;
        case KeyLock:
            // A one-shot flag: the first key lock change after it is set only clears it, leaving
            // pitch, tune and the cent buttons as they are.
            if (isOn(m_props[IgnoreNextKeyLockEvent].get())) {
                setOn(m_props[IgnoreNextKeyLockEvent].get(), false);
                return;
            }
            {
                const bool on = isOn(property);
                applyKeyLock(on);
                // The cent buttons can be used only while key lock is on; the whole key steps are
                // not tied to it here.
                setEditable(m_props[IncrementKeyByCent].get(), on);
                setEditable(m_props[DecrementKeyByCent].get(), on);
                // Runs for switching on and off alike, so a tune offset does not outlive a change
                // of key lock.
                setToDefault(m_props[Tune].get());
            }
            return;
        case SlipMode: {
            auto* e = new SlipModeEvents::ActiveChangeEvent(isOn(property));
            m_trackDeck->events().post(e);
            return;
        }
        case Direction:
            // Direction and Bleep lock each other out: whichever is on makes the other uneditable,
            // and an uneditable one is ignored here. Otherwise both would post direction changes
            // that contradict each other.
            if (m_syncControl && editable(property)) {
                const bool reversed = isOn(property);
                setEditableIfChanged(m_props[Bleep].get(), !reversed);
                m_syncControl->setDirection(reversed);
                m_trackDeck->events().post(new PlaybackEvents::DirectionChange(reversed ? 1 : 0, false));
                m_timeDisplay->setDirection(reversed);
            }
            return;
        case Bleep:
            if (editable(property)) {
                const bool on = isOn(property);
                setEditableIfChanged(m_props[Direction].get(), !on);
                // The second argument is true for Bleep and false for Direction. Bleep leaves the
                // sync control and the time display alone.
                m_trackDeck->events().post(new PlaybackEvents::DirectionChange(on ? 1 : 0, true));
            }
            return;
        case IncrementKey:
        case DecrementKey:
        case IncrementKeyByCent:
        case DecrementKeyByCent: {
            // Only the press steps the key; the release arrives here too and must not step it
            // again.
            if (!isOn(property))
                return;
            auto* t = dynamic_cast<ExternalControllerTranslator*>(m_props[Tune]->translator().get());
            if (!t)
                return;
            const bool byCent = own->second == IncrementKeyByCent || own->second == DecrementKeyByCent;
            // The steps are 1/24 and 1/2400 of the normalized value, so a hundred cent steps add
            // up to one key step.
            const float step = byCent ? 0.00041666668f : 0.041666668f;
            if (own->second == IncrementKey || own->second == IncrementKeyByCent)
                t->incValue(step, 1.0f, -12.0f, false, false, 0.0);
            else
                t->decValue(step, 0.0f, -12.0f, false, false, 0.0);
            return;
        }
        case KeyReset:
            if (isOn(property))
                setToDefault(m_props[Tune].get());
            return;
        case KeyResetDecimal:
            if (isOn(property)) {
                // Drops the whole semitones and keeps the nearest remainder: 3.7 leaves 0.7, which
                // is past the half and becomes -0.3, while 3.2 simply leaves 0.2.
                float offset = std::fmod(unnormalized(m_props[Tune].get()), 1.0f);
                if (offset > 0.5f)
                    offset -= 1.0f;
                // Float residue next to a whole semitone counts as none: 2.995 leaves 0.995, then
                // -0.005, and ends as 0.
                if (std::fabs(offset) < 0.01f)
                    offset = 0.0f;
                m_keyOffset = offset;
                setUnnormalized(m_props[Tune].get(), offset);
            }
            return;
        case Tune: {
            const float value = unnormalized(property);
            // m_keyOffset holds the last tune acted on, so setting the same value again posts no
            // second pitch event.
            if (value != m_keyOffset) {
                m_keyOffset = value;
                // The tune is in semitones and the event wants a ratio, hence the power; a tune of
                // 0 gives exactly 1.
                m_trackDeck->events().post(
                    new TimeStretchingEvents::PitchChanged(std::pow(Semitone, double(value))));
                // The key shown moves with the tune at once.
                updateKeyTexts();
            }
            return;
        }
        case SeekForward:
        case SeekBackward: {
            if (stateMap()) {
                // m_deckIndex counts from 0 but the paths count from 1, so index 0 looks up Deck1.
                // This runs on release as well as on press.
                const vey::refptr<Property> view =
                    stateMap()->findProperty(QStringLiteral("/Engine/Deck%1/Pads/View").arg(m_deckIndex + 1));
                const QString shown = displayText(view.get());
                if (shown == QLatin1String("SLICER") || shown == QLatin1String("FIXED"))
                    setSelectedIndex(view.get(), 0);
            }
            const bool pressed = isOn(property);
            Event* e = nullptr;
            if (own->second == SeekForward)
                e = pressed ? static_cast<Event*>(new SeekEvents::ForwardStart) : new SeekEvents::ForwardStop;
            else
                e = pressed ? static_cast<Event*>(new SeekEvents::BackwardStart)
                            : new SeekEvents::BackwardStop;
            m_trackDeck->events().post(e);
            return;
        }
        case Rating: {
            const int rating = deckprops::integer(property);
            // The path must match TrackName, or a rating set while the name already points to
            // another track would land on the old one. The comparison skips writes that change
            // nothing.
            if (m_trackData && m_trackLoaded && m_trackData->path() == text(m_props[TrackName].get()) &&
                rating != m_trackData->rating())
                m_trackData->setRating(rating);
            return;
        }
        case OriginalKey:
            // m_originalKeyGuard is up when the text is only being redrawn from the track data,
            // which must not be written back as a new key.
            if (m_trackData && !m_originalKeyGuard) {
                const QString name = text(property);
                const int key = veyKeys::keyIndexFromName(name);
                if (m_trackLoaded && m_trackData->path() == text(m_props[TrackName].get()) &&
                    key != m_trackData->keyIndex())
                    m_trackData->setKeyIndex(key);
                // Mirrors the name into SetOriginalKey; without the guard that case would take the
                // mirrored text for input.
                setGuarded(m_setOriginalKeyGuard, SetOriginalKey, name);
                m_keyInfoDirty = true;
            }
            return;
        case SetOriginalKey: {
            if (m_setOriginalKeyGuard)
                return;
            const QString name = text(property);
            const QString original = text(m_props[OriginalKey].get());
            if (name == original)
                return;
            // An empty name or one with a known key index goes on to OriginalKey, whose case
            // stores it. Anything else is undone by putting the original text back under the
            // guard.
            if (name.isEmpty() || veyKeys::keyIndexFromName(name) >= 0)
                setText(m_props[OriginalKey].get(), name);
            else
                setGuarded(m_setOriginalKeyGuard, SetOriginalKey, original);
            return;
        }
        default:
            return;
        }
    }

    auto other = m_outsideIndex.find(property);
    if (other == m_outsideIndex.end())
        return;
    switch (other->second) {
    case TransportMode:
        m_transportMode = isOn(property) ? 1 : 0;
        return;
    case SupportedFileTypes:
        m_supportedSuffixes = entries(property);
        return;
    case SendMidiBeatFlash:
        m_midiBeatFlash = isOn(property) ? 1 : 0;
        return;
    case TrackWasPlayed:
        // m_playedMark lets the time be written once, until ResetPlayedTracks clears it. With no
        // track data the mark stays down, so a later change can still set it.
        if (isOn(property) && m_trackData && !m_playedMark) {
            m_trackData->setLastPlayed(QDateTime::currentSecsSinceEpoch());
            m_playedMark = true;
        }
        return;
    case ResetPlayedTracks:
        m_playedMark = false;
        return;
    case ManualKeyMasterDeck:
        if (!m_dspType->carriesOtherSource())
            m_manualKeyMaster = selectedIndex(property) == m_deckIndex + 1;
        return;
    case RampDownTime:
        sendRampTime();
        return;
    case PlatterMotorOn:
    case PlatterLayerActive:
    case PlatterSpeedOutOfRange:
        // Both calls depend on motorState(), so a change in any of the three inputs has to resend
        // the ramp time as well.
        sendMotorState();
        sendRampTime();
        return;
    case KeyDisplayMode:
        m_lastPitchRatio = 2.2250738585072014e-308;
        m_keyDisplayMode = selectedIndex(property);
        if (m_trackData) {
            // Guarding OriginalKey also skips its mirroring, so SetOriginalKey has to be set
            // separately on the next line.
            setGuarded(m_originalKeyGuard, OriginalKey, m_trackData->keyText());
            setGuarded(m_setOriginalKeyGuard, SetOriginalKey, m_trackData->keyText());
        }
        updateKeyTexts();
        return;
    case TimestretchMode:
        m_trackDeck->setTimeStretchMode(selectedIndex(property));
        return;
    case QuantizeEnabled:
        setEditable(m_outside[QuantizeToGrid].get(), isOn(property));
        return;
    case QuantizeToGrid:
        updateQuantize();
        return;
    case Quit:
        if (isOn(property) && m_trackData)
            m_trackData->storePendingChanges();
        return;
    default:
        return;
    }
}

void TrackDeckControl::setGuarded(bool& guard, Prop which, const QString& value)
{
    // The guard is up only while setText() runs, so it covers just the reactions that arrive
    // within that call.
    guard = true;
    setText(m_props[which].get(), value);
    guard = false;
}

void TrackDeckControl::updateNudge()
{
    const bool forward = isOn(m_props[NudgeForward].get());
    const bool backward = isOn(m_props[NudgeBackward].get());
    // The button pressed last decides; releasing it hands over to the other one still held.
    if (forward && !m_nudgeForwardHeld)
        m_lastNudge = 0;
    // The held flags still describe the previous call, so this detects a fresh press. If both
    // buttons are new at once, backward wins because it is tested second.
    if (backward && !m_nudgeBackwardHeld)
        m_lastNudge = 1;
    if (!forward && m_lastNudge == 0 && backward)
        m_lastNudge = 1;
    if (!backward && m_lastNudge == 1 && forward)
        m_lastNudge = 0;
    // Must be read before the flags are overwritten below, since it decides whether start or stop
    // is due.
    const bool wasNudging = m_nudgeForwardHeld || m_nudgeBackwardHeld;
    m_nudgeForwardHeld = forward;
    m_nudgeBackwardHeld = backward;
    if (!forward && !backward) {
        // m_lastNudge is 0 for forward, 1 for backward and -1 for neither.
        m_lastNudge = -1;
        m_nudgeFactor = 1.0;
        if (wasNudging)
            nudgeStop();
        return;
    }
    m_nudgeFactor = m_lastNudge == 0 ? 1.075 : 0.925;
    // Start is sent for the first button only. Holding forward gives 1.075, adding backward
    // switches to 0.925, and releasing backward returns to 1.075, all within one start and stop.
    if (!wasNudging)
        nudgeStart();
    nudge(m_nudgeFactor);
}

void TrackDeckControl::updateQuantize()
{
    static const int Grid[5] = {1, 2, 4, 8, 32};
    const int index = selectedIndex(m_outside[QuantizeToGrid].get());
    int grid = 0;
    // The selection list comes in two layouts. Without an off entry, QuantizeEnabled decides and
    // index 0 is the first grid; a grid of 0 means no quantizing was chosen.
    if (!m_quantizeIncludesOff) {
        const bool enabled = stateMap() &&
                             stateMap()->hasProperty(QByteArray("/Engine/Master/QuantizeEnabled")) &&
                             isOn(m_outside[QuantizeEnabled].get());
        if (enabled && index >= 0 && index < 5)
            grid = Grid[index];
    } else if (index > 0 && index <= 5) {
        // Here entry 0 is off, so the grids shift by one: index 1 gives 1 and index 5 gives 32.
        // QuantizeEnabled is not consulted.
        grid = Grid[index - 1];
    }
    PositionModifierStack& stack = m_trackDeck->stack();
    stack.quantizer().setResolution(double(grid));
    // Of the grids above only 32 exceeds 23, which gives a divisor of 4; the others, and 0, use 2.
    stack.quickCueModifier().setDivisor(grid > 23 ? double(grid / 8) : 2.0);
}

void TrackDeckControl::sendMotorState()
{
    MotorStateChangeEvent event(motorState());
    deliver(event);
}

bool TrackDeckControl::motorState() const
{
    // The motor counts as running only if it is on, its layer is active and its speed is within
    // range.
    return isOn(m_outside[PlatterMotorOn].get()) && isOn(m_outside[PlatterLayerActive].get()) &&
           !isOn(m_outside[PlatterSpeedOutOfRange].get());
}

void TrackDeckControl::sendRampTime()
{
    double time = 0.0;
    // With the motor running the ramp time is sent as 0; the property counts only when it is not.
    if (!motorState()) {
        Property* p = m_outside[RampDownTime].get();
        const State value = p ? p->currentValue() : State();
        // The property may hold a double, an integer or another type, and each needs its own
        // accessor.
        if (value.type == StateTag::Double)
            time = doubleValue(p);
        else if (value.type == StateTag::Integer)
            time = deckprops::integer(p);
        else
            time = double(unnormalized(p));
    }
    RampDownEvents::ChangeRampTime event(time);
    m_trackDeck->events().send(event);
}
