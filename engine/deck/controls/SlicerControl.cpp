/*
 * Turns changes of the slicer's switch and pads into events for the deck, and the deck's answers
 * into a lit pad and a waveform window. A Slice forwards its pad to sliceChanged, which keeps the
 * held pads in press order so that the latest one plays. Stops from inside, such as a jump, write
 * the Active property instead of calling setActive, so they take the same path as the switch. The
 * pads react only while a shared filter accepts and they are editable. A request for fixed mode
 * from the audio side waits in an atomic flag until a later deck event picks it up.
 */
#include "engine/deck/controls/SlicerControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/root/ControlConstants.h"

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <algorithm>

using namespace deckprops;

namespace {

// Puts the number in place of %1: "Slice%1" with 3 gives "Slice3".
std::string numbered(const char* pattern, int number)
{
    return QString::fromLatin1(pattern).arg(number).toStdString();
}

} // namespace

// One slice pad with its lit state and colour; its properties sit on the slicer's node, as this
// node has no name.
class Slice : public RefcountedStateNode
{
public:
    // The pad is an input, created with Observe so that its changes reach stateChanged; the lit
    // state and the colour are outputs written by the control. The pad starts locked until
    // updateSliceExternalControl finds a loaded track and a running slicer.
    Slice(SlicerControl* control, const vey::refptr<StateMap>& stateMap, unsigned index)
        : RefcountedStateNode(control, std::string(), stateMap), m_control(control), m_index(index)
    {
        // Property names count from 1, the index from 0: index 0 owns Slice1, SliceActive1 and
        // SliceColor1.
        const int number = int(index) + 1;
        m_pad = createProperty(numbered("Slice%1", number), StateValue::makeActionHold("Off", "On", false),
                               Observe | ForceDefault);
        m_active = createProperty(numbered("SliceActive%1", number),
                                  StateValue::makeActionHold("Off", "On", false), ForceDefault);
        m_color = createProperty(numbered("SliceColor%1", number),
                                 StateValue::makeColorFromString(controlconstants::SliceColor), ForceDefault);
        setEditable(m_pad.get(), false);
    }
    void stateChanged(Property* property) override
    {
        if (!property || property != m_pad.get() || isBookkeepingChange(property) || !m_control)
            return;
        m_control->sliceChanged(m_index, isOn(property));
    }
    // The back pointer is raw while the slice is refcounted and may outlive the control. The
    // control's destructor clears it here, after which stateChanged does nothing.
    void detachControl() { m_control = nullptr; }
    Property* pad() const { return m_pad.get(); }
    Property* active() const { return m_active.get(); }
    Property* color() const { return m_color.get(); }

private:
    SlicerControl* m_control;
    unsigned m_index;
    vey::refptr<Property> m_pad, m_active, m_color;
};

SlicerControl::SlicerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                             const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, "Slicer", stateMap), m_deckIndex(deckIndex), m_trackDeck(trackDeck)
{
    // One filter shared by the eight pads, refusing at first, so a single setAccepting call opens
    // or closes them together.
    m_sliceFilter = vey::makeRefcounted<SimpleFilter>(false);
    for (int n = 0; n < SliceCount; ++n) {
        m_slices.push_back(vey::makeRefcounted<Slice>(this, stateMap, unsigned(n)));
        m_slices.back()->pad()->addFilter(m_sliceFilter.get());
        createProperty(numbered("Slice%1Label", n + 1), StateValue::makeString(QString::number(n + 1)),
                       ForceDefault);
    }
    m_active = createProperty("Active", StateValue::makeTwoStateValue("", "", false), Observe | ForceDefault);
    m_halve = createProperty("Halve", StateValue::makeActionTriggerValue("", ""), Observe | ForceDefault);
    m_double = createProperty("Double", StateValue::makeActionTriggerValue("", ""), Observe | ForceDefault);
    m_fixed = createProperty("Fixed", StateValue::makeTwoStateValue("", "", false), Observe | ForceDefault);

    const QString deck = QStringLiteral("/Engine/Deck%1").arg(deckIndex + 1);
    if (stateMap) {
        m_padsView = stateMap->findProperty(deck + QStringLiteral("/Pads/View"));
        m_viewStart = stateMap->findProperty(deck + QStringLiteral("/Track/WaveformStaticViewStart"));
        m_viewLength = stateMap->findProperty(deck + QStringLiteral("/Track/WaveformStaticViewLength"));
        m_viewActive = stateMap->findProperty(deck + QStringLiteral("/Track/WaveformStaticViewActive"));
    }
    // Just the path is kept. setActive looks the property up at each activation, so it may appear
    // or go after construction.
    m_editBpmPath = QStringLiteral("/GUI/TrackDeckEditBPM%1").arg(deckIndex + 1);
    const int32_t range = 16777216;
    m_currentSliceActive =
        createProperty("CurrentSliceActive", StateValue::makeTwoStateValue("", "", false), ForceDefault);
    m_currentSliceLoopIn = createProperty("CurrentSliceLoopIn",
                                          StateValue::makeIntegerWithDefault(0, -range, range), ForceDefault);
    m_currentSliceLoopOut = createProperty(
        "CurrentSliceLoopOut", StateValue::makeIntegerWithDefault(0, -range, range), ForceDefault);
    m_currentSliceIndex = createProperty("CurrentSliceIndex",
                                         StateValue::makeIntegerWithDefault(-1, -range, range), ForceDefault);
    if (stateMap) {
        m_slipMode = stateMap->findProperty(deck + QStringLiteral("/Track/SlipMode"));
        m_direction = stateMap->findProperty(deck + QStringLiteral("/Track/Direction"));
        m_bleep = stateMap->findProperty(deck + QStringLiteral("/Track/Bleep"));
    }
    if (m_trackDeck) {
        EventManager& events = m_trackDeck->events();
        events.subscribe(this, &SlicerControl::onActiveSliceChanged);
        events.subscribe(this, &SlicerControl::onLoopChanged);
        events.subscribe(this, &SlicerControl::onJumpByBeats);
        events.subscribe(this, &SlicerControl::onJump);
        events.subscribe(this, &SlicerControl::onActivate);
        // This handler does no more than set an atomic flag, as it is called on the audio side;
        // the property write it asks for is left to applyForceToFixed.
        events.subscribeAudioSide(this, &SlicerControl::onForceToFixed);
        m_subscribed = true;
    }
}

SlicerControl::~SlicerControl()
{
    // m_subscribed also vouches for m_trackDeck being set. A handler subscribed in the constructor
    // needs its counterpart here, or the deck would keep a subscription to a control that has
    // gone.
    if (m_subscribed) {
        EventManager& events = m_trackDeck->events();
        events.unsubscribe(this, &SlicerControl::onActiveSliceChanged);
        events.unsubscribe(this, &SlicerControl::onLoopChanged);
        events.unsubscribe(this, &SlicerControl::onJumpByBeats);
        events.unsubscribe(this, &SlicerControl::onJump);
        events.unsubscribe(this, &SlicerControl::onActivate);
        events.unsubscribeAudioSide(this, &SlicerControl::onForceToFixed);
    }
    for (const vey::refptr<Slice>& slice : m_slices) {
        slice->pad()->removeFilter(m_sliceFilter.get());
        slice->detachControl();
        slice->detach(false);
    }
}

Property* SlicerControl::slicePad(int index) const
{
    // Zero-based; an index outside 0 to 7 gives null.
    return index >= 0 && index < SliceCount ? m_slices[size_t(index)]->pad() : nullptr;
}

void SlicerControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    if (property == m_active.get()) {
        setActive(isOn(property));
    } else if (property == m_halve.get()) {
        // Writing the trigger back to off readies it for the next press. The notification of that
        // write finds the property off and so posts nothing.
        if (isOn(property) && m_trackDeck) {
            m_trackDeck->events().post(new SlicerEvents::Halve);
            setOn(property, false);
        }
    } else if (property == m_double.get()) {
        if (isOn(property) && m_trackDeck) {
            m_trackDeck->events().post(new SlicerEvents::Double);
            setOn(property, false);
        }
    } else if (property == m_fixed.get()) {
        if (m_trackDeck)
            m_trackDeck->events().post(new SlicerEvents::Fixed(isOn(property)));
    }
}

void SlicerControl::setActive(bool on)
{
    if (on) {
        // These three are switched off here and locked further down, so they stay off for as long
        // as the slicer runs.
        setOnIfChanged(m_slipMode.get(), false);
        setOnIfChanged(m_direction.get(), false);
        setOnIfChanged(m_bleep.get(), false);
        if (stateMap() && stateMap()->hasProperty(m_editBpmPath)) {
            vey::refptr<Property> editBpm = stateMap()->findProperty(m_editBpmPath);
            if (isOn(editBpm.get()))
                setOn(editBpm.get(), false);
        }
        // The filter has to accept before updateSliceExternalControl runs below, as it would
        // otherwise refuse the change that unlocks the pads.
        m_sliceFilter->setAccepting(true);
        if (m_trackDeck)
            m_trackDeck->events().post(new SlicerEvents::Activate);
    } else {
        // Pads still down are lifted while the filter accepts. Their notifications pass through
        // sliceChanged, so a lift may still post events; the clear and the StopSlicing below
        // settle the state whatever was held.
        for (const vey::refptr<Slice>& slice : m_slices)
            setOnIfChanged(slice->pad(), false);
        if (m_trackDeck)
            m_trackDeck->events().post(new SlicerEvents::Deactivate);
        m_held.clear();
        if (m_trackDeck)
            m_trackDeck->events().post(new SlicerEvents::StopSlicing);
        // The pads leave their view only if it belongs to the slicer; a user who has already moved
        // to another view stays there.
        const QString view = displayText(m_padsView.get());
        if (view == QLatin1String("SLICER") || view == QLatin1String("FIXED"))
            setSelectedIndex(m_padsView.get(), 0);
        setOnIfChanged(m_viewActive.get(), false);
    }
    for (Property* locked : {m_slipMode.get(), m_direction.get(), m_bleep.get()})
        setEditableIfChanged(locked, !on);
    updateSliceExternalControl();
    // Last: the filter refuses the pads' own editability changes as well.
    if (!on) {
        m_sliceFilter->setAccepting(false);
        // A request for fixed mode that nobody has picked up must not carry over into the next
        // activation.
        m_forceToFixed.store(false);
    }
}

void SlicerControl::updateSliceExternalControl()
{
    const bool usable = m_trackLoaded && isOn(m_active.get());
    for (const vey::refptr<Slice>& slice : m_slices)
        setEditableIfChanged(slice->pad(), usable);
}

void SlicerControl::setTrackLoaded(bool loaded)
{
    // Runs for a load as well as an unload: the lit slice and the held pads belong to the previous
    // track.
    if (m_currentSlice) {
        setOnIfChanged(m_currentSlice->active(), false);
        m_currentSlice = nullptr;
    }
    // Set before Active is switched off, since that runs setActive, which reads this flag when it
    // locks the pads.
    m_trackLoaded = loaded;
    m_held.clear();
    if (!loaded)
        setOnIfChanged(m_active.get(), false);
    updateSliceExternalControl();
}

void SlicerControl::sliceChanged(unsigned index, bool down)
{
    if (!m_trackDeck)
        return;
    // m_held lists zero-based indices in press order, the latest last. With pads 2 and then 5
    // held, releasing 5 plays 2 again, while releasing 2 posts nothing because 5 is still the
    // latest. A second press of a held pad, or the release of one not listed, is ignored.
    const auto held = std::find(m_held.begin(), m_held.end(), index);
    if (down) {
        if (held != m_held.end())
            return;
        m_trackDeck->events().post(new SlicerEvents::PlaySlice(index));
        m_held.push_back(index);
        return;
    }
    if (held == m_held.end())
        return;
    // Has to be read before the erase, to tell whether the released pad was the one playing.
    const unsigned mostRecent = m_held.back();
    m_held.erase(held);
    if (m_held.empty())
        m_trackDeck->events().post(new SlicerEvents::StopSlicing);
    else if (m_held.back() != mostRecent)
        m_trackDeck->events().post(new SlicerEvents::PlaySlice(m_held.back()));
}

void SlicerControl::applyForceToFixed()
{
    // The exchange takes the request even when the slicer is off, so it is used up at most once.
    // Switching Fixed on goes through stateChanged, which posts the Fixed event to the deck.
    if (!m_forceToFixed.exchange(false) || !isOn(m_active.get()))
        return;
    if (!isOn(m_fixed.get()))
        setOn(m_fixed.get(), true);
}

void SlicerControl::onLoopChanged(const SlicerEvents::LoopChanged& event)
{
    applyForceToFixed();
    m_loop = event.loop;
    if (m_loop.active) {
        setDouble(m_viewStart.get(), m_loop.start);
        // The length needs both ends: a window from 16 to 24 gives 8, one with an end missing
        // gives 0. Start and length are written before the view is switched on, so it does not
        // appear with the old window.
        setDouble(m_viewLength.get(), m_loop.hasStart && m_loop.hasEnd ? m_loop.end - m_loop.start : 0.0);
        setOnIfChanged(m_viewActive.get(), true);
    } else {
        setOnIfChanged(m_viewActive.get(), false);
    }
}

void SlicerControl::onActiveSliceChanged(const SlicerEvents::ActiveSliceChanged& event)
{
    applyForceToFixed();
    if (m_currentSlice)
        setOnIfChanged(m_currentSlice->active(), false);
    // The event counts slices from 1 and uses 0 for none: 3 lights m_slices[2] and sets the index
    // to 2. Values above 8 also leave no slice lit.
    const unsigned n = event.value;
    if (n == 0 || n > unsigned(SliceCount)) {
        m_currentSlice = nullptr;
        return;
    }
    m_currentSlice = m_slices[n - 1];
    setColor(m_currentSlice->color(), QColor(controlconstants::SliceColor));
    setOnIfChanged(m_currentSlice->active(), true);
    setOnIfChanged(m_currentSliceActive.get(), true);
    setInteger(m_currentSliceIndex.get(), int(n - 1));
}

// A jump elsewhere leaves the slicer's window behind; "Active" follows so the screen and the
// pads read off too.
void SlicerControl::stopFromOutside()
{
    // The write leads through stateChanged to setActive(false), which also lifts the pads and
    // unlocks slip mode, direction and bleep. With Active already off nothing is posted again.
    if (isOn(m_active.get()))
        setOn(m_active.get(), false);
}

void SlicerControl::onJumpByBeats(const JumpEvents::JumpByBeats&)
{
    // Stops the slicer with or without an active window, unlike onJump.
    stopFromOutside();
}

void SlicerControl::onActivate(const SlicerEvents::Activate& event)
{
    // The screen would show a slicer that is not there.
    if (!event.accepted)
        stopFromOutside();
    else
        applyForceToFixed();
}

void SlicerControl::onJump(const JumpEvents::Jump&)
{
    // Without an active window a plain jump leaves the switch alone.
    if (m_loop.active)
        stopFromOutside();
}
