/*
 * Shows a deck's loop as properties and turns button presses into loop events on the deck's event
 * bus. A press reaches stateChanged, which posts a request; the answer comes back to one of the
 * handlers, and that passes the resulting loop through onLoopChanged to the properties, the
 * auto-loop buttons and the saved regions. m_loop is therefore a copy of what was last answered,
 * not the place where a loop is decided. Beat and direction events keep the position-dependent
 * states current. Loop points are in beats, and in reverse play the end is the first point
 * reached.
 */
#include "engine/deck/controls/LoopControl.h"

#include "engine/deck/controls/LoopRegionsControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/AutoLoopControl.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

using namespace deckprops;

namespace {

// Pre-buffer purposes of the loop's destinations.
constexpr int HalvingPurpose = 1;
constexpr int LoopStartPurpose = 12;

// Five minutes of lead-in before the first sample belong to the track, as the reader has it.
constexpr double LeadInSeconds = 300.0;

// The constructor subscribes and the destructor unsubscribes with this one tuple, so a handler
// added here is covered by both. onActiveChanged is missing on purpose of its different side: it
// is subscribed through subscribeAudioSide.
const auto ControlSideHandlers = std::make_tuple(
    &LoopControl::onEnable, &LoopControl::onEnableClosest, &LoopControl::onDisable, &LoopControl::onDelete,
    &LoopControl::onDeleteLoopOut, &LoopControl::onReloop, &LoopControl::onCreateAutoLoop,
    &LoopControl::onCreateLoopAt, &LoopControl::onChangeAutoLoop, &LoopControl::onSetLoopIn,
    &LoopControl::onSetLoopOut, &LoopControl::onHalveLoop, &LoopControl::onDoubleLoop,
    &LoopControl::onShiftLeft, &LoopControl::onShiftRight, &LoopControl::onChangeAutoLoopLength,
    &LoopControl::onBeatChanged, &LoopControl::onDirectionChange, &LoopControl::onBeatGridUpdated,
    &LoopControl::onHalveAutoLoop, &LoopControl::onDoubleAutoLoop, &LoopControl::onHalveLoopDeferred,
    &LoopControl::onHalveAutoLoopDeferred, &LoopControl::onChangeAutoLoopLengthDeferred);

State trigger(const char* off, const char* on)
{
    return StateValue::makeActionTriggerValue(off, on);
}

bool isUsable(const vey::refptr<BeatGrid>& grid)
{
    // A null grid counts as unusable, so callers can pass the result of deckBeatGrid straight in.
    return grid && grid->anchors.anchors.size() >= 2;
}

// A beat within (|b| + 1) x 2^-52 of a whole beat is that beat.
double snapped(double beat)
{
    // Mapping a beat through two grids leaves rounding errors. The next double above 16 is
    // 3.55e-15 away, within 17 x 2^-52 (3.77e-15), and becomes 16 again. NaN fails the comparison
    // and is returned as it is.
    const double whole = std::round(beat);
    return std::fabs(beat - whole) <= (std::fabs(whole) + 1.0) * DBL_EPSILON ? whole : beat;
}

// The number of decks, as the deck's track control keeps it.
int deckCountOf(vey::INode* parent, StateMap* map)
{
    if (auto* control = dynamic_cast<TrackDeckControl*>(parent))
        return control->deckCount();
    // Reached when the parent is not a track deck control; the result is at least 1.
    return std::max(1, int(configNumber(map, "/Configuration/NumberOfDecks", 4.0)));
}

} // namespace

LoopControl::LoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                         const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, std::string(), stateMap), LoopControlTrackDeckHold{trackDeck},
      OtherStackListener(&trackDeck->events(), deckCountOf(parent, stateMap.get())), m_trackDeck(trackDeck),
      m_dspType(vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1))
{
    m_deckControl = dynamic_cast<TrackDeckControl*>(parent);
    // create stores into these slots by enum value, so they must exist before the first call.
    m_props.resize(PropCount);
    const int observed = Observe;
    create(LoopInLabel, "LoopInLabel", StateValue::makeString("Loop In"), 0);
    create(LoopOutLabel, "LoopOutLabel", StateValue::makeString("Loop Out"), 0);
    create(LoopEnableLabel, "LoopEnableLabel", StateValue::makeString("Loop Enable"), 0);
    create(ReloopLabel, "ReloopLabel", StateValue::makeString("Re-Loop"), 0);
    create(HalveLoopLabel, "HalveLoopLabel", StateValue::makeString("Halve Loop"), 0);
    create(DoubleLoopLabel, "DoubleLoopLabel", StateValue::makeString("Double Loop"), 0);
    create(ShiftLeftLabel, "ShiftLeftLabel", StateValue::makeString("Shift Left"), 0);
    create(ShiftRightLabel, "ShiftRightLabel", StateValue::makeString("Shift Right"), 0);
    create(LoopEnableState, "LoopEnableState", StateValue::makeTwoStateValue("Off", "On", false),
           Keep | ForceDefault);
    create(LoopEnable, "LoopEnable", trigger("Off", "On"), observed | Keep | ForceDefault);
    create(Reloop, "Reloop", trigger("Off", "On"), observed);
    create(LoopIn, "LoopIn", trigger("Idle", "Action"), observed);
    create(LoopInState, "LoopInState", StateValue::makeTwoStateValue("Off", "On", false), observed | Keep);
    create(LoopOut, "LoopOut", trigger("Idle", "Action"), observed);
    create(DeleteLoopIn, "DeleteLoopIn", trigger("Idle", "Action"), observed);
    create(HalveLoop, "HalveLoop", trigger("Idle", "Action"), observed);
    create(DoubleLoop, "DoubleLoop", trigger("Idle", "Action"), observed);
    create(ShiftLoopLeft, "ShiftLoopLeft", trigger("Idle", "Action"), observed);
    create(ShiftLoopRight, "ShiftLoopRight", trigger("Idle", "Action"), observed);
    create(CurrentLoopStatus, "CurrentLoopStatus", StateValue::makeInteger(0, 4), 0);
    create(CurrentLoopInPosition, "CurrentLoopInPosition", StateValue::makeDouble(), 0);
    // -1 stands for an unset point, the same value updateLoopFeedback writes.
    setDouble(property(CurrentLoopInPosition), -1.0);
    create(CurrentLoopOutPosition, "CurrentLoopOutPosition", StateValue::makeDouble(), 0);
    setDouble(property(CurrentLoopOutPosition), -1.0);
    create(CurrentLoopSizeInBeats, "CurrentLoopSizeInBeats", StateValue::makeDouble(), 0);

    const QString deck = QString::number(deckIndex + 1);
    if (stateMap) {
        m_padsView = stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Pads/View").arg(deck));
        m_padsView->addObserver(this);
        m_cuePosition = stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Track/CuePosition").arg(deck));
        m_cuePosition->addObserver(this);
    }
    create(ActiveLoopColor, "ActiveLoopColor", StateValue::makeColorFromString(QStringLiteral("#00000000")),
           0);
    if (stateMap) {
        m_loopOutMode = stateMap->findProperty("/Client/Preferences/Profile/Application/LoopOutMode");
        m_cueToLoopIn = stateMap->findProperty("/Client/Preferences/Profile/Application/CueToLoopIn");
    }
    m_editLoopInPath = QStringLiteral("/GUI/TrackDeckEditLoopIn") + deck;
    m_editLoopOutPath = QStringLiteral("/GUI/TrackDeckEditLoopOut") + deck;
    create(LoopProgress, "LoopProgress",
           StateValue::makeNormalizedFloat("%.0f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), 0);

    m_autoLoop = vey::makeRefcounted<AutoLoopControl>(this, stateMap, deckIndex, trackDeck, this);
    m_regions = vey::makeRefcounted<LoopRegionsControl>(parent, stateMap, deckIndex, this);

    EventManager& bus = m_trackDeck->events();
    // Subscribed after the properties and both helper controls exist, because the handlers use all
    // of them.
    bus.subscribe(this, ControlSideHandlers);
    bus.subscribeAudioSide(this, &LoopControl::onActiveChanged);

    // Until onTrackLoaded, Loop In and Loop Out cannot be operated.
    setLoopActive(false);
    m_autoLoop->applyLoopLength(false);
}

LoopControl::~LoopControl()
{
    EventManager& bus = m_trackDeck->events();
    bus.unsubscribe(this, ControlSideHandlers);
    bus.unsubscribeAudioSide(this, &LoopControl::onActiveChanged);
    for (const vey::refptr<Property>& p : {m_padsView, m_cuePosition})
        if (p)
            p->removeObserver(this);
    m_autoLoop->detach(false);
    // The owner's teardown has already taken the node out of the tree.
    m_regions->detachLoopControl();
}

vey::refptr<Property> LoopControl::create(Prop which, const char* name, const State& value, int flags)
{
    vey::refptr<Property> p = createProperty(name, value, flags);
    m_props[size_t(which)] = p;
    return p;
}

void LoopControl::post(Event* event)
{
    m_trackDeck->events().post(event);
}

void LoopControl::listenControl(EventManager& other)
{
    // Grid updates are also taken from other decks' buses; onBeatGridUpdated drops those that do
    // not concern this deck.
    other.subscribe(this, &LoopControl::onBeatGridUpdated);
}

void LoopControl::unlistenControl(EventManager& other)
{
    other.unsubscribe(this, &LoopControl::onBeatGridUpdated);
}

// ---------------------------------------------------------------------------------------------
// Requests

bool LoopControl::createLoop(double loopIn, double loopOut, bool jump)
{
    // NaN or infinite points are refused here, before they can reach the event bus. A return of
    // true means only that the request was posted; the loop appears when onCreateLoopAt gets the
    // answer.
    if (!std::isfinite(loopIn) || !std::isfinite(loopOut)) {
        qCWarning(lcEngine) << "bool LoopControl::createLoop(double, double, bool)"
                            << "loopIn or loopOut are invalid! Creating no loop. loopIn:" << loopIn
                            << " loopOut:" << loopOut;
        return false;
    }
    auto* event = new LoopEvents::CreateLoopAt;
    event->loop.start = loopIn;
    event->loop.end = loopOut;
    event->loop.hasStart = true;
    event->loop.hasEnd = true;
    event->loop.validate();
    static_cast<LoopEvents::JumpAspect&>(*event).value = jump;
    post(event);
    return true;
}

void LoopControl::deleteLoop()
{
    post(new LoopEvents::Delete);
}

void LoopControl::disableLoop()
{
    post(new LoopEvents::Disable);
}

void LoopControl::startNewLoop()
{
    // The delete has to go ahead of the set; the other way round it would take away the start just
    // set.
    post(new LoopEvents::Delete);
    post(new LoopEvents::SetLoopIn);
}

void LoopControl::setLoopOut()
{
    // With no first point armed in forward play, the cue point becomes the loop start, and the out
    // point follows as a second event. In reverse play only the out point is posted.
    if (!m_armed && !m_reverse) {
        auto* in = new LoopEvents::SetLoopIn;
        in->loop.start = m_cueBeat;
        in->loop.hasStart = true;
        in->loop.validate();
        post(in);
    }
    auto* out = new LoopEvents::SetLoopOut;
    static_cast<LoopEvents::SmartModeAspect&>(*out).value = selectedIndex(m_loopOutMode.get()) == 1;
    post(out);
}

void LoopControl::setAutoLoop(int n)
{
    // Length indices run from 0 to 30; others are ignored.
    if (n < 0 || n >= 31)
        return;
    if (m_loop.active && m_loop.isNonEmpty()) {
        // The running loop keeps its start; the deck may have to be placed anew inside it.
        preBuffer(HalvingPurpose, m_loop.start);
        auto* change = new LoopEvents::ChangeAutoLoopLengthDeferred;
        // The event inherits a member named value from more than one aspect, so the cast chooses
        // which one is written.
        static_cast<LoopEvents::IndexAspect&>(*change).value = n;
        static_cast<LoopEvents::FromStartAspect&>(*change).value = true;
        post(change);
        return;
    }
    auto* create = new LoopEvents::CreateAutoLoop;
    static_cast<LoopEvents::IndexAspect&>(*create).value = n;
    // The loop starts at the position and runs on in the play direction.
    static_cast<LoopEvents::FromStartAspect&>(*create).value = true;
    post(create);
}

// Predicts where the deck would land if the loop were halved now, without changing m_loop. In a
// loop from 8 to 16 at beat 14, the halved loop ends at 12, and the 2 beats beyond it count from
// the start, giving 10. In reverse the upper half stays: beat 10 lies 2 below 12 and becomes 14. A
// position still inside the halved loop, or a loop with non-finite points, returns the position
// unchanged.
double LoopControl::halvedLoopPosition() const
{
    veyDj::LoopRegion halved = m_loop;
    const bool complete = m_loop.hasStart && m_loop.hasEnd;
    const double x = m_playPosition;
    if (!m_reverse) {
        halved.end = complete ? m_loop.start + (m_loop.end - m_loop.start) / 2.0 : m_loop.start;
        halved.hasEnd = true;
    } else {
        halved.start = complete ? m_loop.end - (m_loop.end - m_loop.start) / 2.0 : m_loop.end;
        halved.hasStart = true;
    }
    if (!std::isfinite(halved.start) || !std::isfinite(halved.end))
        return x;
    halved.validate();
    if (halved.containsIfComplete(x, m_reverse ? 1 : 0))
        return x;
    return m_reverse ? halved.end - (halved.start - x) : halved.start + (x - halved.end);
}

void LoopControl::prepareHalving()
{
    preBuffer(HalvingPurpose, halvedLoopPosition());
}

void LoopControl::preBuffer(int purpose, double beat)
{
    // Without a deck control, or with a non-finite beat, no request is made.
    if (m_deckControl && std::isfinite(beat))
        m_deckControl->preBufferAt(purpose, beat);
}

// ---------------------------------------------------------------------------------------------
// Properties

void LoopControl::stateChanged(Property* property)
{
    // Changes that are mere bookkeeping, and changes while the channel carries another source,
    // must not trigger loop requests.
    if (isBookkeepingChange(property) || m_dspType->carriesOtherSource())
        return;
    if (property == m_cuePosition.get()) {
        const vey::refptr<BeatGrid> grid = m_deckControl ? m_deckControl->deckBeatGrid() : nullptr;
        const double samples = doubleValue(property);
        // Kept in beats for setLoopOut, which uses it as a loop start. Without a valid grid or a
        // finite position it falls back to beat 0.
        m_cueBeat = isUsable(grid) && grid->valid && std::isfinite(samples)
                        ? grid->anchors.beatAtSamplePosition(samples)
                        : 0.0;
        return;
    }
    if (property == m_padsView.get()) {
        const QString view = displayText(property);
        if (view == QLatin1String("SLICER") || view == QLatin1String("FIXED")) {
            setLoopActive(false);
            m_regions->setActivateEditable(false);
            m_autoLoop->applyLoopLength(false);
            // Acts like a press of the button and is meant for the Disable branch further down. It
            // has to come before m_loop is emptied, because the same press without an active loop
            // asks for EnableClosest.
            if (isOn(this->property(LoopEnableState)))
                setOn(this->property(LoopEnable), true);
            onLoopChanged(veyDj::LoopRegion());
            updateLoopEnableEditable();
            setEditableIfChanged(this->property(LoopEnable), false);
            setEditableIfChanged(this->property(LoopEnableState), false);
        } else {
            setLoopActive(true);
            setEditableIfChanged(this->property(LoopEnable), true);
            setEditableIfChanged(this->property(LoopEnableState), true);
            // Back from the slicer the auto-loop buttons and saved-loop pads of a loaded track
            // work again.
            if (m_deckControl && m_deckControl->hasTrackData())
                m_autoLoop->applyLoopLength(true);
            m_regions->onLoopDataChanged();
        }
        return;
    }
    // Buttons act on their change to On and are then written back to Off. That write does not
    // match pressed, so it posts nothing more.
    auto pressed = [&](Prop which) { return property == this->property(which) && isOn(property); };
    auto release = [&] { setOn(property, false); };
    if (pressed(DeleteLoopIn)) {
        // Deletes only a loop whose first point alone is set; a complete loop is left as it is.
        if (m_armed)
            post(new LoopEvents::Delete);
        release();
    } else if (pressed(LoopEnable)) {
        if (m_loop.active)
            post(new LoopEvents::Disable);
        else {
            // The nearest of the track's saved loops comes on when the deck's own lies behind.
            auto* enable = new LoopEvents::EnableClosest;
            enable->savedLoops = m_regions->regionsInBeats();
            post(enable);
        }
        release();
    } else if (pressed(Reloop)) {
        post(new LoopEvents::Reloop);
        release();
    } else if (pressed(DoubleLoop)) {
        post(new LoopEvents::DoubleLoop);
        release();
    } else if (pressed(ShiftLoopLeft)) {
        post(new LoopEvents::ShiftLeft);
        release();
    } else if (pressed(ShiftLoopRight)) {
        post(new LoopEvents::ShiftRight);
        release();
    } else if (pressed(HalveLoop)) {
        // The landing place is buffered before the request goes out, and the deferred form of the
        // event leaves time for it. onHalveLoopDeferred later posts the actual halving.
        prepareHalving();
        post(new LoopEvents::HalveLoopDeferred);
        release();
    } else if (pressed(LoopIn)) {
        // Inside or behind an active loop the press moves its in point. With no active loop, or
        // ahead of it, a new loop starts: with a loop from 8 to 12 active and the deck at 6, the
        // old loop is deleted first.
        const bool before = m_reverse ? m_playPosition > m_loop.end : m_playPosition < m_loop.start;
        if (!m_loop.active || before)
            startNewLoop();
        else
            post(new LoopEvents::SetLoopIn);
        release();
    } else if (pressed(LoopOut)) {
        // While a loop runs the out button leaves it; otherwise it sets the out point.
        if (m_loop.active)
            post(new LoopEvents::Disable);
        else
            setLoopOut();
        release();
    }
}

// ---------------------------------------------------------------------------------------------
// Feedback

void LoopControl::onLoopChanged(const veyDj::LoopRegion& loop)
{
    // The conversions to sample positions throw for a loop no track reaches; this runs in the
    // deck's event processing, so the loop shown stays the previous one.
    const veyDj::LoopRegion previous = m_loop;
    // Saved together with the loop because showLoop may already have overwritten both when a
    // conversion throws. Showing the previous loop again also puts back properties that were
    // written before the exception; a second exception is swallowed so that none leaves this
    // method.
    const bool wasArmed = m_armed;
    try {
        showLoop(loop);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "Loop" << loop.start << loop.end << "not taken:" << e.what();
        m_loop = previous;
        m_armed = wasArmed;
        try {
            showLoop(previous);
        } catch (const std::exception&) {
        }
    }
}

void LoopControl::showLoop(const veyDj::LoopRegion& loop)
{
    const double oldStart = m_loop.start;
    const bool wasArmed = m_armed;
    m_loop = loop;
    // Start counts 1 and end counts 2, so a complete loop reads 3 and an empty one 0.
    const int status = (loop.hasStart ? 1 : 0) + (loop.hasEnd ? 2 : 0);
    if (integer(property(CurrentLoopStatus)) != status)
        setInteger(property(CurrentLoopStatus), status);
    // The start is buffered again unless an armed loop has just received its end with the start
    // unchanged. A start at 8 was requested when it was set, so setting the end at 12 makes no
    // second request.
    if (loop.hasStart && ((!loop.hasEnd || !wasArmed) || loop.start != oldStart)) {
        TimeStretchingEvents::CreatePreBufferAt request;
        request.beatPosition = loop.start;
        request.purpose = LoopStartPurpose;
        m_trackDeck->events().send(request);
        preBuffer(LoopStartPurpose, loop.start);
    }
    // Armed means that only the first point in play direction is set. This comes after the test
    // above, which needs the earlier value.
    m_armed = m_reverse ? (loop.hasEnd && !loop.hasStart) : (loop.hasStart && !loop.hasEnd);
    setOnIfChanged(property(LoopInState), m_armed);
    updateLoopActionAvailability();
    updateLoopFeedback();
    updateLoopProgress();
}

bool LoopControl::trackBounds(double& first, double& last) const
{
    if (!m_deckControl)
        return false;
    const vey::refptr<BeatGrid> grid = m_deckControl->deckBeatGrid();
    if (!isUsable(grid))
        return false;
    const double rate = m_deckControl->trackSampleRate();
    // At 44100 Hz the lead-in reaches 13,230,000 samples before sample 0, so beats before the
    // first sample count as within the track. The two outputs may be used only when the method
    // returns true.
    first = grid->anchors.beatAtSamplePosition(-(rate * LeadInSeconds));
    last = grid->anchors.beatAtSamplePosition(double(m_deckControl->trackLengthInSamples()));
    return std::isfinite(first) && std::isfinite(last);
}

bool LoopControl::isWithinTrack(double beat) const
{
    double first = 0.0, last = 0.0;
    // Unknown bounds count as outside, which keeps Double Loop disabled without a grid.
    return trackBounds(first, last) && first <= beat && beat <= last;
}

void LoopControl::updateLoopActionAvailability()
{
    const bool complete = m_loop.hasStart && m_loop.hasEnd;
    const double s = m_loop.start, e = m_loop.end;
    const double d = complete ? e - s : 0.0;
    double first = 0.0, last = 0.0;
    const bool bounds = trackBounds(first, last);
    // A loop can be halved only if the half still has the minimum length.
    setEditableIfChanged(property(HalveLoop), complete && d > 0.0 && d / 2.0 >= MinimumLength);
    // Doubling extends the loop in play direction: for 8 to 12 the new end 16 must lie in the
    // track, in reverse the new start 4. Shifting moves by a whole loop length, so only the far
    // edge on that side is checked.
    setEditableIfChanged(property(DoubleLoop), d > 0.0 && isWithinTrack(m_reverse ? s - d : e + d));
    setEditableIfChanged(property(ShiftLoopLeft), d > 0.0 && bounds && s - d >= first);
    setEditableIfChanged(property(ShiftLoopRight), d > 0.0 && bounds && e + d <= last);
    setEditableIfChanged(property(Reloop), complete && d > 0.0);
}

void LoopControl::updateLoopFeedback()
{
    if (!m_deckControl)
        return;
    const vey::refptr<BeatGrid> grid = m_deckControl->deckBeatGrid();
    // Without a usable grid no property below changes, the enable state included.
    if (!isUsable(grid))
        return;
    // An unset point shows as -1, as before any loop.
    const double in = m_loop.hasStart ? grid->anchors.samplePositionOfBeat(m_loop.start) : -1.0;
    const double out = m_loop.hasEnd ? grid->anchors.samplePositionOfBeat(m_loop.end) : -1.0;
    if (doubleValue(property(CurrentLoopInPosition)) != in)
        setDouble(property(CurrentLoopInPosition), in);
    if (doubleValue(property(CurrentLoopOutPosition)) != out)
        setDouble(property(CurrentLoopOutPosition), out);
    if (isOn(property(LoopEnableState)) != m_loop.active) {
        // Properties are written only when they differ, since this runs for each beat event.
        // Leaving the loop also ends the editing of its points.
        setOn(property(LoopEnableState), m_loop.active);
        if (!m_loop.active)
            clearLoopEditFlags();
    }
    const double size = m_loop.end - m_loop.start;
    if (doubleValue(property(CurrentLoopSizeInBeats)) != size)
        setDouble(property(CurrentLoopSizeInBeats), size);
}

void LoopControl::updateLoopProgress()
{
    Property* progress = property(LoopProgress);
    const bool inside = m_loop.active && m_loop.containsIfComplete(m_playPosition, m_reverse ? 1 : 0);
    setEditableIfChanged(progress, inside);
    if (!inside)
        return;
    // Measured from the start in both directions: beat 9 in a loop from 8 to 12 gives 0.25, and in
    // reverse the value falls.
    const float value = float((m_playPosition - m_loop.start) / (m_loop.end - m_loop.start));
    if (unnormalized(progress) != value)
        setUnnormalized(progress, value);
}

void LoopControl::updateLoopInState(double x)
{
    const double first = m_reverse ? m_loop.end : m_loop.start;
    // Half of resolution quarter-beats: a resolution of 4 gives 0.5 beat.
    const double step = std::trunc(m_trackDeck->stack().quantizer().resolution()) * 0.25 * 0.5;
    const bool before = m_reverse ? x > m_loop.end : x < m_loop.start;
    const bool onlyFirst =
        m_reverse ? (m_loop.hasEnd && !m_loop.hasStart) : (m_loop.hasStart && !m_loop.hasEnd);
    const bool passed = m_reverse ? x < m_loop.end : x > m_loop.start;
    // Disarms only once the deck is more than that step ahead of the first point. With a step of
    // 0.5 and a start at 8, this happens below 7.5, and passing 8 arms the loop again. In between
    // the state stays, so small movements around the point do not make it flicker.
    if (before && std::fabs(first - x) > step && m_armed) {
        m_armed = false;
        setOnIfChanged(property(LoopInState), false);
        setEditableIfChanged(property(LoopOut), false);
        return;
    }
    if (onlyFirst && passed && !m_armed) {
        m_armed = true;
        setOnIfChanged(property(LoopInState), true);
        setEditableIfChanged(property(LoopOut), true);
        return;
    }
    // Within a running loop the out button stays usable, because it is then the way to leave the
    // loop.
    if (m_loop.active && m_loop.containsIfComplete(x, m_reverse ? 1 : 0)) {
        setEditableIfChanged(property(LoopOut), true);
        return;
    }
    setEditableIfChanged(property(LoopOut), m_armed);
}

void LoopControl::updateLoopEnableEditable()
{
    const double x = m_playPosition;
    const bool complete = m_loop.hasStart && m_loop.hasEnd;
    bool on = m_loop.active;
    // An inactive complete loop can be enabled while the deck is ahead of it or inside it. Once
    // the deck is past it, only a saved loop can make the button available.
    if (!on && complete) {
        const bool before = m_reverse ? x > m_loop.end : x < m_loop.start;
        on = before || m_loop.containsIfComplete(x, m_reverse ? 1 : 0);
    }
    const bool onlyFirst =
        m_reverse ? (m_loop.hasEnd && !m_loop.hasStart) : (m_loop.hasStart && !m_loop.hasEnd);
    // A half-set loop blocks the button, whatever saved loops there are.
    if (onlyFirst) {
        on = false;
    } else if (!on) {
        // A saved loop ahead of the deck, or around it, is one "LoopEnable" can go to.
        for (const veyDj::LoopRegion& saved : m_regions->regionsInBeats()) {
            const bool ahead = m_reverse ? saved.end <= x : x <= saved.start;
            if (ahead || saved.containsIfComplete(x, m_reverse ? 1 : 0)) {
                on = true;
                break;
            }
        }
    }
    setEditableIfChanged(property(LoopEnable), on);
}

bool LoopControl::isWithinEndWindow(double x) const
{
    // A resolution of 4 gives a window of 1.5 beats. Forward it is measured back from the end of
    // the track; in reverse it ends at beat 1.5, counted from beat 0 and not from the lead-in.
    // Unknown bounds count as outside it in forward play.
    const double window = std::trunc(m_trackDeck->stack().quantizer().resolution()) * 1.5 * 0.25;
    if (m_reverse)
        return x < window;
    double first = 0.0, last = 0.0;
    return trackBounds(first, last) && x > last - window;
}

void LoopControl::clearLoopEditFlags()
{
    if (!stateMap())
        return;
    for (const QString& path : {m_editLoopInPath, m_editLoopOutPath}) {
        // The edit flags may not exist in the state tree, so the path is tested before it is
        // looked up.
        if (!stateMap()->hasProperty(path))
            continue;
        Property* edit = stateMap()->findProperty(path).get();
        if (isOn(edit))
            setOn(edit, false);
    }
}

void LoopControl::setLoopActive(bool on)
{
    // Despite its name this leaves m_loop alone and controls only whether the buttons can be used.
    // Switching on does not enable Loop Out; that follows from the position in updateLoopInState.
    setEditableIfChanged(property(LoopIn), on);
    if (!on)
        setEditableIfChanged(property(LoopOut), false);
    updateLoopFeedback();
}

void LoopControl::updateLoopActive()
{
    updateLoopActionAvailability();
    updateLoopFeedback();
    updateLoopEnableEditable();
}

void LoopControl::applyCueToLoopIn()
{
    // Acts only when the preference is on and the loop has a start, so it has to be called after
    // m_loop has taken over the answer.
    if (!m_deckControl || !isOn(m_cueToLoopIn.get()) || !m_loop.hasStart)
        return;
    const vey::refptr<BeatGrid> grid = m_deckControl->deckBeatGrid();
    if (!isUsable(grid))
        return;
    m_deckControl->playCueControl().setCuePosition(true, grid->anchors.samplePositionOfBeat(m_loop.start));
}

void LoopControl::onTrackLoaded(ITrackData* track)
{
    // The loop of the previous track goes before the regions receive the new data.
    onLoopChanged(veyDj::LoopRegion());
    m_regions->setTrackData(vey::refptr<ITrackData>(track));
    m_autoLoop->resetToDefaultLength();
    setLoopActive(true);
    m_autoLoop->applyLoopLength(true);
}

void LoopControl::unloadTrack()
{
    setLoopActive(false);
    m_autoLoop->applyLoopLength(false);
    onLoopChanged(veyDj::LoopRegion());
    m_regions->disconnectLoopData();
    m_autoLoop->onLoopChanged(m_loop);
    // Otherwise a leftover true would let the next beat event mark a complete loop as active.
    m_engaged = false;
    updateLoopActive();
}

void LoopControl::resetForQuit()
{
    // The test needs the loop as it was, so it precedes the clearing below.
    if (m_loop.active)
        disableLoop();
    onLoopChanged(veyDj::LoopRegion());
    m_autoLoop->onLoopChanged(m_loop);
    m_autoLoop->resetStates();
}

// ---------------------------------------------------------------------------------------------
// Answers of the loop modifier

void LoopControl::setAnalysed(bool analysed)
{
    m_analysed = analysed;
    m_regions->onLoopDataChanged();
}

void LoopControl::applyAnswer(const LoopEvents::LoopAspect& answer)
{
    // The helpers get m_loop and not the answer itself: if the answer could not be converted,
    // m_loop is still the previous loop, and all three show the same one.
    onLoopChanged(answer.loop);
    m_regions->onLoopChanged(m_loop);
    m_autoLoop->onLoopChanged(m_loop);
}

void LoopControl::onEnable(const LoopEvents::Enable& event)
{
    // An answer that was not accepted changes nothing; the properties already show the loop that
    // remains.
    if (!event.accepted)
        return;
    setEditableIfChanged(property(LoopOut), true);
    // The size buttons show the loop too, whichever request switched it.
    applyAnswer(event);
}

void LoopControl::onEnableClosest(const LoopEvents::EnableClosest& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onDisable(const LoopEvents::Disable& event)
{
    if (!event.accepted)
        return;
    setEditableIfChanged(property(LoopOut), false);
    applyAnswer(event);
}

void LoopControl::onDelete(const LoopEvents::Delete& event)
{
    // Taken without looking at accepted. With the loop emptied, nothing is armed or active, so
    // updateLoopInState makes Loop Out unavailable.
    onLoopChanged(veyDj::LoopRegion());
    updateLoopInState(m_playPosition);
    m_autoLoop->onLoopChanged(event.loop);
}

void LoopControl::onDeleteLoopOut(const LoopEvents::DeleteLoopOut& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onReloop(const LoopEvents::Reloop& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onCreateAutoLoop(const LoopEvents::CreateAutoLoop& event)
{
    if (!event.accepted)
        return;
    applyAnswer(event);
    // Follows applyAnswer because the cue is taken from the start of m_loop.
    applyCueToLoopIn();
}

void LoopControl::onCreateLoopAt(const LoopEvents::CreateLoopAt& event)
{
    applyAnswer(event);
}

void LoopControl::onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& event)
{
    applyAnswer(event);
}

void LoopControl::onSetLoopIn(const LoopEvents::SetLoopIn& event)
{
    if (!event.accepted)
        return;
    // Unlike applyAnswer, this does not pass the loop to the saved regions; onSetLoopOut does so.
    onLoopChanged(event.loop);
    updateLoopEnableEditable();
    setEditableIfChanged(property(LoopOut), true);
    m_autoLoop->onLoopChanged(m_loop);
    applyCueToLoopIn();
}

void LoopControl::onSetLoopOut(const LoopEvents::SetLoopOut& event)
{
    if (!event.accepted)
        return;
    onLoopChanged(event.loop);
    // While a region is being recorded, the out point completes it, and finishRecording gets the
    // loop in place of the ordinary update.
    if (m_regions->isRecording())
        m_regions->finishRecording(m_loop);
    else
        m_regions->onLoopChanged(m_loop);
    updateLoopEnableEditable();
    m_autoLoop->onLoopChanged(m_loop);
}

void LoopControl::onHalveLoop(const LoopEvents::HalveLoop& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onDoubleLoop(const LoopEvents::DoubleLoop& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onShiftLeft(const LoopEvents::ShiftLeft& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onShiftRight(const LoopEvents::ShiftRight& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onHalveAutoLoop(const LoopEvents::HalveAutoLoop& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& event)
{
    if (event.accepted)
        applyAnswer(event);
}

void LoopControl::onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& event)
{
    applyAnswer(event);
}

void LoopControl::onHalveLoopDeferred(const LoopEvents::HalveLoopDeferred& event)
{
    // A true value asks for another round: a fresh deferred event is posted instead of waiting
    // here, so event processing goes on. Once it is false the real halving is posted.
    if (event.value) {
        post(new LoopEvents::HalveLoopDeferred);
        return;
    }
    post(new LoopEvents::HalveLoop);
}

void LoopControl::onHalveAutoLoopDeferred(const LoopEvents::HalveAutoLoopDeferred& event)
{
    // The same postponement as for onHalveLoopDeferred, ending in the auto-loop's own halving.
    if (event.value) {
        post(new LoopEvents::HalveAutoLoopDeferred);
        return;
    }
    post(new LoopEvents::HalveAutoLoop);
}

void LoopControl::onChangeAutoLoopLengthDeferred(const LoopEvents::ChangeAutoLoopLengthDeferred& event)
{
    // Posts the real change with the index and the from-start flag carried over; there is no
    // further round here.
    auto* change = new LoopEvents::ChangeAutoLoopLength;
    static_cast<LoopEvents::IndexAspect&>(*change).value =
        static_cast<const LoopEvents::IndexAspect&>(event).value;
    static_cast<LoopEvents::FromStartAspect&>(*change).value =
        static_cast<const LoopEvents::FromStartAspect&>(event).value;
    post(change);
}

void LoopControl::onActiveChanged(const LoopEvents::ActiveChangedEvent& event)
{
    // Runs on the audio side, so it only stores the atomic flag. onBeatChanged carries it over
    // into m_loop, which stays with the control side.
    m_engaged.store(event.value, std::memory_order_seq_cst);
}

void LoopControl::onBeatChanged(const StackEvents::BeatChanged& event)
{
    const double x = event.value;
    const bool engaged = m_engaged.load(std::memory_order_seq_cst);
    // Activation from this flag needs both loop points; deactivation needs no condition.
    if (engaged != m_loop.active) {
        // The modifier left (or took up) the loop on its own, by a jump out of it.
        if (!engaged)
            m_loop.active = false;
        else if (m_loop.hasStart && m_loop.hasEnd)
            m_loop.active = true;
        m_autoLoop->onLoopChanged(m_loop);
    }
    // Compares the old position with the new one, so it must run before m_playPosition is
    // overwritten. Loop In and the empty pads are switched only when the window is entered or
    // left.
    const bool wasInWindow = isWithinEndWindow(m_playPosition);
    const bool inWindow = isWithinEndWindow(x);
    if (!wasInWindow && inWindow) {
        setEditableIfChanged(property(LoopIn), false);
        m_regions->enableEmptyRegionPads(false);
    } else if (wasInWindow && !inWindow) {
        setEditableIfChanged(property(LoopIn), true);
        m_regions->enableEmptyRegionPads(true);
    }
    // Stored before the updates below, since the enable button and the progress read it.
    m_playPosition = x;
    updateLoopInState(x);
    updateLoopFeedback();
    updateLoopEnableEditable();
    updateLoopProgress();
    m_regions->updateRecordingIcon();
}

void LoopControl::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    const bool reverse = event.direction == 1;
    const bool changed = reverse != m_reverse;
    m_reverse = reverse;
    if (m_loop.hasStart != m_loop.hasEnd || changed) {
        updateLoopInState(m_playPosition);
        // Which point counts as first depends on the direction, so the same loop is shown again to
        // derive the armed state and the available actions. The copy is needed because
        // onLoopChanged writes m_loop while still reading its argument.
        onLoopChanged(veyDj::LoopRegion(m_loop));
    } else {
        updateLoopActionAvailability();
    }
    // The window lies at the other end of the track after a change of direction, so it is
    // evaluated afresh instead of waiting for a crossing.
    const bool inWindow = isWithinEndWindow(m_playPosition);
    setEditableIfChanged(property(LoopIn), !inWindow);
    m_regions->enableEmptyRegionPads(!inWindow);
    m_regions->updateRecordingIcon();
}

void LoopControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (!concerns(event.deckIndex))
        return;
    // With bit value 4 set in options the loop keeps its beat numbers. Otherwise they are
    // converted: beat 8 on a 120 BPM grid starting at sample 0 lies at 4 s, which on a 125 BPM
    // grid from the same sample is beat 8.33.
    if (m_loop.hasStart && m_loop.hasEnd && !(event.options & 4) && isUsable(event.newGrid) &&
        isUsable(event.previousGrid)) {
        // The loop keeps its place in the audio: sample positions through the old grid, beats
        // again through the new one.
        auto remap = [&](double beat) {
            return snapped(event.newGrid->anchors.beatAtSamplePosition(
                event.previousGrid->anchors.samplePositionOfBeat(beat)));
        };
        veyDj::LoopRegion moved = m_loop;
        try {
            moved.start = remap(m_loop.start);
            moved.end = remap(m_loop.end);
            if (std::isfinite(moved.start) && std::isfinite(moved.end)) {
                moved.validate();
                onLoopChanged(moved);
            }
        } catch (const std::exception& e) {
            qCWarning(lcEngine) << "The loop keeps its place on the new grid:" << e.what();
        }
    }
    // Runs for each update that concerns this deck, also when the loop was not converted or the
    // conversion failed.
    m_autoLoop->onLoopChanged(m_loop);
}
