/*
 * Turns presses and releases of the roll pads into requests for the deck to roll. A pad node
 * watches its own property and hands its divider and up or down state to the control, which keeps
 * the held dividers in press order under a mutex. The last one held is posted to the deck as a
 * divider event, and 0 is posted once none is left. The same event type comes back through the
 * subscription, and when it reports a started roll a pre-buffer is requested at the roll's
 * position.
 */
#include "engine/deck/controls/LoopRollControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include <QMutexLocker>
#include <QString>

#include <algorithm>

using namespace deckprops;

namespace {

struct RollEntry
{
    // Divider 32 gives 4 / 32, an eighth of a beat; divider 6 gives 4 / 6, two thirds of a beat,
    // the triplet "1T".
    int divider;
    const char* caption;
};
// The divider is 4 over the roll's length in beats (T: triplet).
constexpr RollEntry Rolls[LoopRollControl::PadCount] = {
    {32, "1/8"}, {24, "1/4T"}, {16, "1/4"}, {12, "1/2T"}, {8, "1/2"}, {6, "1T"}, {4, "1"}, {2, "2"},
};

std::string padName(const char* pattern, int number)
{
    return QString::fromLatin1(pattern).arg(number).toStdString();
}

} // namespace

// One pad: its property sits on the roll control's node, as this node has no name.
class LoopRoll : public RefcountedStateNode
{
public:
    LoopRoll(LoopRollControl* control, const vey::refptr<StateMap>& stateMap, int number, int divider)
        : RefcountedStateNode(control, std::string(), stateMap), m_control(control), m_divider(divider)
    {
        m_pad = createProperty(padName("QuickLoop%1", number), StateValue::makeActionHold("Off", "On", false),
                               Observe | ForceDefault | Deferred);
        // Disabled until setTrackLoaded(true) is called.
        setEditable(m_pad.get(), false);
    }
    void stateChanged(Property* property) override
    {
        if (!property || property != m_pad.get() || isBookkeepingChange(property) || !m_control)
            return;
        m_control->padChanged(m_divider, isOn(property));
    }
    // The back pointer is raw, and a reference held elsewhere can keep this node alive longer than
    // the control, whose destructor therefore clears it.
    void detachControl() { m_control = nullptr; }
    Property* pad() const { return m_pad.get(); }

private:
    LoopRollControl* m_control;
    int m_divider;
    vey::refptr<Property> m_pad;
};

LoopRollControl::LoopRollControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                                 const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, "Loop", stateMap), m_deckIndex(deckIndex), m_trackDeck(trackDeck)
{
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);
    for (int n = 0; n < PadCount; ++n) {
        m_rolls.push_back(vey::makeRefcounted<LoopRoll>(this, stateMap, n + 1, Rolls[n].divider));
        createProperty(padName("QuickLoop%1Label", n + 1), StateValue::makeString(Rolls[n].caption),
                       ForceDefault);
    }
    if (m_trackDeck) {
        m_trackDeck->events().subscribe(this, &LoopRollControl::onDividerChange);
        m_subscribed = true;
    }
}

LoopRollControl::~LoopRollControl()
{
    if (m_subscribed)
        m_trackDeck->events().unsubscribe(this, &LoopRollControl::onDividerChange);
    for (const vey::refptr<LoopRoll>& roll : m_rolls) {
        roll->detachControl();
        roll->detach(false);
    }
}

int LoopRollControl::dividerOf(int pad)
{
    return pad >= 0 && pad < PadCount ? Rolls[pad].divider : 0;
}

const char* LoopRollControl::captionOf(int pad)
{
    return pad >= 0 && pad < PadCount ? Rolls[pad].caption : "";
}

Property* LoopRollControl::pad(int index) const
{
    return index >= 0 && index < PadCount ? m_rolls[size_t(index)]->pad() : nullptr;
}

std::vector<int> LoopRollControl::heldDividers() const
{
    QMutexLocker lock(&m_mutex);
    return m_held;
}

void LoopRollControl::setTrackLoaded(bool loaded)
{
    for (const vey::refptr<LoopRoll>& roll : m_rolls)
        setEditableIfChanged(roll->pad(), loaded);
}

void LoopRollControl::setDivider(int divider)
{
    if (m_trackDeck)
        m_trackDeck->events().post(new LoopRollEvents::DividerChange(divider));
}

void LoopRollControl::padChanged(int divider, bool down)
{
    // Rolls belong to the track player; a looper or pad player on the channel keeps the pads.
    if (m_dspType && m_dspType->carriesOtherSource())
        return;
    // The lock also covers the posts below, so the requests go out in the order in which the list
    // changed.
    QMutexLocker lock(&m_mutex);
    const auto held = std::find(m_held.begin(), m_held.end(), divider);
    if (down) {
        if (held != m_held.end())
            return;
        m_held.push_back(divider);
        setDivider(divider);
        return;
    }
    if (held == m_held.end())
        return;
    // Must be worked out before the erase, which invalidates the iterator. With 8 and then 4 held,
    // releasing 4 posts 8 again; releasing 8 instead posts nothing, as 4 already decides the
    // length.
    const bool wasLast = held + 1 == m_held.end();
    m_held.erase(held);
    if (m_held.empty())
        setDivider(0);
    else if (wasLast)
        setDivider(m_held.back());
}

void LoopRollControl::onDividerChange(const LoopRollEvents::DividerChange& event)
{
    // The position is used only once the event says that the roll has started.
    if (!event.rollStarted || !m_trackDeck)
        return;
    TimeStretchingEvents::CreatePreBufferAt request;
    request.beatPosition = event.rollPosition;
    request.purpose = PreBufferPurpose;
    m_trackDeck->events().send(request);
}
