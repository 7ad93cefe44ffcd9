/*
 * Keeps a deck's loop pads in step with two things: the loops saved on the loaded track and the
 * deck's one live loop. Pad presses, deletes and moves arrive as property changes in stateChanged,
 * which hands them to the methods that act on LoopControl and LoopData. Changes in LoopData come
 * back through its signals and are mirrored onto the pad properties. The live loop is measured in
 * beats and saved loops in sample positions, so toBeats and toSamples sit between them. The
 * creation index, the selected index and the current-active flag are shared by nearly all paths,
 * with -1 meaning no pad. Storing and recalling work only between setTrackData and
 * disconnectLoopData.
 */
#include "engine/deck/controls/LoopRegionsControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/LoopData.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <stdexcept>

using namespace deckprops;

namespace {

enum
{
    // Properties created with O are the ones whose changes stateChanged is meant to handle; those
    // with R alone are outputs or are read on demand.
    O = StateNode::Observe,
    R = StateNode::ForceDefault,
};

// Pad numbers in property names start at 1 while array indices start at 0, so callers pass the
// index plus one: pad index 0 with "LoopRegionName%1" gives LoopRegionName1.
std::string regionName(const char* pattern, int number)
{
    return QString::fromLatin1(pattern).arg(number).toStdString();
}

// The tolerance is relative, one part in 10^12 of the smaller magnitude. At sample 10,000,000 that
// allows a difference of 0.00001 samples, enough to absorb rounding from a trip through beats.
// Zero matches nothing but zero, because the right-hand side is then 0.
bool samePosition(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

// A null property is ignored. Skipping equal text also ends the round trip between a pad's Name
// and LoopData, where a change on either side is written to the other.
void setTextIfChanged(Property* property, const QString& value)
{
    if (property && text(property) != value)
        setText(property, value);
}

double snapped(double beat)
{
    const double whole = std::round(beat);
    return std::fabs(beat - whole) <= (std::fabs(whole) + 1.0) * 2.220446049250313e-16 ? whole : beat;
}

} // namespace

// A null stateMap or loopControl is tolerated: the properties borrowed from the loop control and
// the redirects are then not set up, and later code checks for that where it follows the pointers
// itself.
LoopRegionsControl::LoopRegionsControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       int deckIndex, LoopControl* loopControl)
    : RefcountedStateNode(parent, std::string(), stateMap), m_deckIndex(deckIndex), m_loopControl(loopControl)
{
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);
    if (stateMap && loopControl) {
        m_loopInState = stateMap->findProperty(loopControl->propertyPath("LoopInState"));
        m_deleteLoopIn = stateMap->findProperty(loopControl->propertyPath("DeleteLoopIn"));
        // DeleteLoopIn belongs to the loop control, not to this node, so it has to be observed
        // explicitly and released again in the destructor.
        if (m_deleteLoopIn)
            m_deleteLoopIn->addObserver(this);
        m_activeLoopColor = stateMap->findProperty(loopControl->propertyPath("ActiveLoopColor"));
    }
    // Made here for the controllers' cue shifting; nothing on this node reacts to them.
    createProperty("ShiftAllCuesLeft", StateValue::makeActionHold("Off", "On", false), R);
    createProperty("ShiftAllCuesRight", StateValue::makeActionHold("Off", "On", false), R);
    for (int i = 0; i < RegionCount; ++i) {
        const int n = i + 1;
        auto& r = m_regions[size_t(i)];
        r[Activate] = createProperty(regionName("LoopRegionActivate%1", n),
                                     StateValue::makeActionTriggerValue("Off", "On"), O | R);
        r[Delete] = createProperty(regionName("LoopRegionDelete%1", n),
                                   StateValue::makeActionTriggerValue("Off", "On"), O | R);
        r[Filled] = createProperty(regionName("LoopRegionFilled%1", n),
                                   StateValue::makeTwoStateValue("Off", "On", false), O | R);
        r[InPosition] = createProperty(regionName("LoopRegionInPosition%1", n), StateValue::makeDouble(), R);
        r[OutPosition] =
            createProperty(regionName("LoopRegionOutPosition%1", n), StateValue::makeDouble(), R);
        r[SetInPosition] =
            createProperty(regionName("LoopRegionSetInPosition%1", n), StateValue::makeDouble(), O | R);
        r[SetOutPosition] =
            createProperty(regionName("LoopRegionSetOutPosition%1", n), StateValue::makeDouble(), O | R);
        r[Name] = createProperty(regionName("LoopRegionName%1", n), StateValue::makeString(""), O | R);
        r[Color] = createProperty(regionName("LoopRegion%1Color", n),
                                  StateValue::makeColor(QColor(0, 0, 0, 0)), O | R);
        // A pad's state follows its own Filled property at rest. While the pad records,
        // setRegionStatePath points it at the loop control's LoopInState instead, and the end of
        // the recording points it back here.
        const QByteArray filledPath = propertyPath(regionName("LoopRegionFilled%1", n));
        r[StatePath] = createProperty(regionName("LoopRegionStatePath%1", n),
                                      StateValue::makeString(filledPath.constData()), R);
        if (stateMap) {
            m_states[size_t(i)] =
                stateMap->redirectProperty(propertyPath(regionName("LoopRegionState%1", n)));
            m_states[size_t(i)]->setTarget(filledPath);
        }
        r[Icon] =
            createProperty(regionName("LoopRegion%1Icon", n), StateValue::makeString("loopregionin"), R);
        r[BackgroundActive] = createProperty(regionName("LoopRegion%1BackgroundActive", n),
                                             StateValue::makeTwoStateValue("Off", "On", false), R);
        // -1 marks positions that no track has supplied yet. The first pass of onLoopDataChanged
        // replaces the In and Out values, with 0 for an empty pad.
        for (RegionProp which : {InPosition, OutPosition, SetInPosition, SetOutPosition})
            setDouble(r[which].get(), -1.0);
        // Pads start out not editable; onLoopDataChanged opens them once the track is analyzed.
        setEditable(r[Activate].get(), false);
    }
    m_cancel = createProperty("LoopRegionCancel", StateValue::makeActionTriggerValue("Off", "On"), O | R);
    m_selectedIndex = createProperty("LoopRegionSelectedIndex",
                                     StateValue::makeIntegerWithDefault(-1, -16777216, 16777216), R);
    m_currentActive =
        createProperty("CurrentLoopRegionIsActive", StateValue::makeTwoStateValue("Off", "On", false), O | R);
    m_creationIndex = createProperty("LoopRegionCreationIndex",
                                     StateValue::makeIntegerWithDefault(-1, -16777216, 16777216), R);
    m_moveSource = createProperty("LoopRegionMoveSource", StateValue::makeIntegerWithDefault(-1, -1, 8), R);
    m_moveDestination =
        createProperty("LoopRegionMoveDestination", StateValue::makeIntegerWithDefault(-1, -1, 8), R);
    m_move = createProperty("LoopRegionMove", StateValue::makeActionTriggerValue("Off", "Triggered"), O | R);
    // stateChanged ignores everything until this is set, so the defaults written above cannot run
    // handlers while later members are still null.
    m_constructed = true;
}

LoopRegionsControl::~LoopRegionsControl()
{
    if (m_deleteLoopIn)
        m_deleteLoopIn->removeObserver(this);
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
}

// A non-null result implies that m_trackData is set. Callers rely on this when they use
// m_trackData right after checking the LoopData pointer.
LoopData* LoopRegionsControl::loopData() const
{
    return m_trackData ? m_trackData->loopData() : nullptr;
}

// Returns false when there is no beat grid, when the input is not finite, or when the grid throws
// or yields a non-finite beat. The output may already have been written in the last case, so use
// it only after a true result.
bool LoopRegionsControl::toBeats(double sample, double& beat) const
{
    const vey::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!grid || !std::isfinite(sample))
        return false;
    // The grid's conversion can throw. Catching it here means one unusable saved position costs
    // that loop alone and does not unwind through a signal handler.
    try {
        beat = snapped(grid->anchors.beatAtSamplePosition(sample));
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "Saved loop position" << sample << "not converted:" << e.what();
        return false;
    }
    return std::isfinite(beat);
}

// The counterpart of toBeats with the same contract: the output counts only when true is returned.
// Nothing is snapped here, since sample positions need not be whole.
bool LoopRegionsControl::toSamples(double beat, double& sample) const
{
    const vey::refptr<BeatGrid> grid = m_trackData ? m_trackData->beatGrid() : nullptr;
    if (!grid || !std::isfinite(beat))
        return false;
    try {
        sample = grid->anchors.samplePositionOfBeat(beat);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "Loop at beat" << beat << "not saved:" << e.what();
        return false;
    }
    return std::isfinite(sample);
}

// Dispatches on which property changed. The trigger properties act when they turn on and are then
// set back to off, so the next press is a change again. That reset can come back into this method,
// where the isOn test makes it do nothing.
void LoopRegionsControl::stateChanged(Property* property)
{
    if (!m_constructed || !property || isBookkeepingChange(property))
        return;
    // Saved loops belong to the track player; a looper or pad player keeps the pads.
    if (m_dspType && m_dspType->carriesOtherSource())
        return;
    if (property == m_deleteLoopIn.get()) {
        // Deleting the armed loop-in of a recording ends the recording with it.
        if (isRecording() && m_loopControl) {
            // The recording is cancelled before the loop is deleted, so the creation index is
            // already -1 when the loop control reports its change.
            cancelRecording();
            m_loopControl->deleteLoop();
        }
        return;
    }
    if (property == m_cancel.get()) {
        if (isOn(property)) {
            if (isRecording() && m_loopControl) {
                cancelRecording();
                m_loopControl->deleteLoop();
            }
            setOn(property, false);
        }
        return;
    }
    if (property == m_move.get()) {
        if (isOn(property)) {
            moveRegion(integer(m_moveSource.get()), integer(m_moveDestination.get()));
            setOn(property, false);
        }
        return;
    }
    for (int i = 0; i < RegionCount; ++i) {
        const auto& r = m_regions[size_t(i)];
        if (property == r[Activate].get()) {
            if (isOn(property)) {
                pressed(i);
                setOn(property, false);
            }
            return;
        }
        if (property == r[Delete].get()) {
            if (isOn(property)) {
                deleteRegion(i);
                setOn(property, false);
            }
            return;
        }
        // Name and colour edits are written to the track only when they differ from what it holds.
        // Without that test, the mirroring in onLoopDataNameChanged and onLoopDataColorChanged
        // would cause a second write of the same value.
        if (property == r[Name].get()) {
            if (LoopData* data = loopData())
                if (QString::fromStdString(data->name(uint32_t(i))) != text(property))
                    data->setName(uint32_t(i), text(property).toStdString());
            return;
        }
        if (property == r[Color].get()) {
            if (LoopData* data = loopData())
                if (data->color(uint32_t(i)) != color(property))
                    data->setColor(uint32_t(i), color(property));
            return;
        }
        // The value goes to LoopData as it is, so it must be a sample position, not a beat. Only a
        // loop with both ends set can be adjusted this way; a single end cannot be created through
        // these properties.
        if (property == r[SetInPosition].get() || property == r[SetOutPosition].get()) {
            LoopData* data = loopData();
            const double value = doubleValue(property);
            if (!data || !std::isfinite(value) || !data->loopInSet(uint32_t(i)) ||
                !data->loopOutSet(uint32_t(i)))
                return;
            if (property == r[SetInPosition].get())
                data->setLoopIn(uint32_t(i), value);
            else
                data->setLoopOut(uint32_t(i), value);
            return;
        }
        // A pad that becomes empty loses its name. As Name is observed too, this also clears the
        // name in LoopData when a track is attached.
        if (property == r[Filled].get()) {
            if (!isOn(property))
                setTextIfChanged(r[Name].get(), QString());
            else if (m_recolour)
                applyPaletteColour(i);
            return;
        }
    }
}

// Decides what a pad press means, testing the cases in a fixed order: the pad being recorded, a
// filled pad, and then an empty pad, whose meaning depends on the live loop. Nothing happens until
// the track is attached and analyzed.
void LoopRegionsControl::pressed(int i)
{
    if (!m_loopControl || !m_attached || !m_trackData || !m_trackData->isAnalyzed())
        return;
    const veyDj::LoopRegion& loop = m_loopControl->loop();
    const bool reverse = m_loopControl->isReverse();
    const int pending = creationIndex();
    if (i == pending) {
        const double x = m_loopControl->playPosition();
        // Says whether playback has yet to reach the loop from the side it is travelling. Forwards
        // with a start at beat 16, position 12 is before it and the press starts the recording
        // over, while position 20 sets the loop-out. In reverse the loop is entered at its end, so
        // the test is against loop.end.
        const bool before = reverse ? x > loop.end : x < loop.start;
        if (before || (!loop.hasStart && !loop.hasEnd))
            startRecording(i);
        else
            m_loopControl->setLoopOut();
        return;
    }
    // Pressing the pad whose loop is running switches the loop off. Any other filled pad is
    // recalled, after dropping a recording on another pad, since only one live loop exists.
    if (isRegionFilled(i)) {
        if (isCurrentRegionActive() && selectedIndex() == i) {
            m_loopControl->disableLoop();
        } else {
            cancelRecording();
            activateRegion(i);
        }
        return;
    }
    // An empty pad pressed during a running loop saves that loop. If the same loop is already
    // saved on some pad, a new recording starts instead, so no duplicate is stored.
    if (loop.active && loop.hasStart && loop.hasEnd) {
        if (findMatchingRegion(loop.start, loop.end) != -1) {
            startRecording(i);
        } else {
            // The order matters: selectRegion accepts only a filled pad, and
            // setCurrentRegionActive lights whichever pad is selected at that moment.
            storeRegion(i, loop.start, loop.end);
            selectRegion(i);
            setCurrentRegionActive(true);
            setEmptyRegionIcons("loopregionin");
        }
        return;
    }
    // The first point is the start when playing forwards and the end in reverse.
    const bool firstPointOnly = reverse ? (loop.hasEnd && !loop.hasStart) : (loop.hasStart && !loop.hasEnd);
    // A loop-in was already set without a pad. This pad adopts it, and the press counts as the
    // loop-out. The creation index is set first because finishRecording stores into the pad it
    // names.
    if (pending == -1 && firstPointOnly) {
        setInteger(m_creationIndex.get(), i);
        if (LoopData* data = loopData())
            data->lockLoop(uint32_t(i));
        m_loopControl->setLoopOut();
        return;
    }
    startRecording(i);
}

// Removing a filled pad only changes LoopData; the pad's own properties follow through
// onLoopDataChanged. If the pad's loop is running, it is switched off and deselected first, and
// this part is done even when no track is attached.
void LoopRegionsControl::deleteRegion(int i)
{
    if (!m_loopControl)
        return;
    if (isCurrentRegionActive() && selectedIndex() == i) {
        setCurrentRegionActive(false);
        selectRegion(-1);
        m_loopControl->disableLoop();
    }
    if (!m_attached)
        return;
    if (isRegionFilled(i)) {
        if (LoopData* data = loopData())
            data->removeLoopRegion(uint32_t(i));
    } else if (i == creationIndex()) {
        cancelRecording();
        m_loopControl->deleteLoop();
    }
}

// Swaps two pads, so the destination's loop is not lost: moving 0 to 2 puts pad 2's old content on
// pad 0. Indices out of range, equal indices or a missing LoopData leave everything as it was.
void LoopRegionsControl::moveRegion(int s, int d)
{
    LoopData* data = loopData();
    if (s < 0 || s >= RegionCount || d < 0 || d >= RegionCount || s == d || !data)
        return;
    // Selection and active flag are read before the swap because onLoopDataChanged clears them
    // when the selected pad turns empty, as happens when a loop moves to an empty pad.
    const int selected = selectedIndex();
    const bool active = isCurrentRegionActive();
    const int pending = creationIndex();
    const auto from = uint32_t(s), to = uint32_t(d);
    struct Saved
    {
        bool filled;
        double in, out;
        std::string name;
        QColor color;
    };
    // Both slots are copied in full before either is written, as the first write would otherwise
    // destroy what the second needs.
    const Saved a{data->isFilled(from), data->loopIn(from), data->loopOut(from), data->name(from),
                  data->color(from)};
    const Saved b{data->isFilled(to), data->loopIn(to), data->loopOut(to), data->name(to), data->color(to)};
    // While this is set, onLoopDataChanged returns at once. Otherwise it would see a half-finished
    // swap, with the same loop on both pads or a selected pad briefly empty. The handlers are
    // called by hand afterwards to catch up.
    m_moving = true;
    if (pending == d) {
        // The recording moves along to the source pad.
        data->unlockLoop(to);
        data->lockLoop(from);
        setInteger(m_creationIndex.get(), s);
        if (m_loopControl)
            setRegionStatePath(s, m_loopControl->propertyPath("LoopInState"));
    }
    auto place = [&](uint32_t slot, const Saved& loop) {
        if (loop.filled)
            data->setLoopRegion(slot, loop.in, loop.out, true);
        else
            data->removeLoopRegion(slot);
        // An empty slot gets no name, so an old one cannot reappear when the slot is filled later.
        data->setName(slot, loop.filled ? loop.name : std::string());
        data->setColor(slot, loop.color);
    };
    place(to, a);
    place(from, b);
    m_moving = false;
    onLoopDataChanged();
    onLoopDataNameChanged();
    onLoopDataColorChanged();
    // The selection, and a running saved loop, follow the swap.
    if (selected == s)
        selectRegion(d);
    else if (selected == d)
        selectRegion(s);
    // The running loop is created again from the pad's new slot, which also selects that pad.
    if (active && selected == s)
        activateRegion(d);
    else if (active && selected == d)
        activateRegion(s);
}

// Makes pad i the one being recorded, ending any earlier recording first so that at most one slot
// stays locked for it. The lock keeps enableEmptyRegionPads and onLoopDataChanged from treating
// the slot as an ordinary empty pad.
void LoopRegionsControl::startRecording(int i)
{
    if (!m_loopControl)
        return;
    cancelRecording();
    setInteger(m_creationIndex.get(), i);
    if (LoopData* data = loopData())
        data->lockLoop(uint32_t(i));
    // The palette colour must be on the pad before the next statement, which copies the pad's
    // colour to the live loop.
    applyPaletteColour(i);
    // The waveform shows the loop being recorded in its pad's colour.
    setColor(m_activeLoopColor.get(), color(m_regions[size_t(i)][Color].get()));
    m_loopControl->startNewLoop();
    // The pad lights while the loop-in is armed.
    setRegionStatePath(i, m_loopControl->propertyPath("LoopInState"));
}

// The path is published twice, as text in StatePath and as the target of the redirect. Both have
// to change together, or readers of one would see a different state from readers of the other. The
// redirect exists only when there is a state map.
void LoopRegionsControl::setRegionStatePath(int i, const QByteArray& path)
{
    if (i < 0 || i >= RegionCount)
        return;
    setTextIfChanged(m_regions[size_t(i)][StatePath].get(), QString::fromUtf8(path));
    if (m_states[size_t(i)])
        m_states[size_t(i)]->setTarget(path);
}

// Returns the recording pad to its resting look and frees its slot; it does not touch the live
// loop, so callers that want that gone call deleteLoop as well. With no recording it returns at
// once, which lets startRecording and pressed call it unconditionally.
void LoopRegionsControl::cancelRecording()
{
    const int c = creationIndex();
    if (c < 0 || c >= RegionCount)
        return;
    setTextIfChanged(m_regions[size_t(c)][Icon].get(), QStringLiteral("loopregionin"));
    // A fully transparent colour means that the pad has none. storeRegion tests for alpha 0 to
    // decide whether to take the palette colour.
    setColor(m_regions[size_t(c)][Color].get(), QColor(0, 0, 0, 0));
    setRegionStatePath(c, propertyPath(regionName("LoopRegionFilled%1", c + 1)));
    // No loop is being recorded any more: the waveform drops the recording's colour.
    setColor(m_activeLoopColor.get(), QColor(0, 0, 0, 0));
    setInteger(m_creationIndex.get(), -1);
    if (LoopData* data = loopData())
        data->unlockLoop(uint32_t(c));
}

// Turns the completed live loop into the recording pad's saved loop. It needs both ends and a pad
// under recording, and stores only when the loop is active. Unlike cancelRecording, it leaves the
// pad's colour in place.
void LoopRegionsControl::finishRecording(const veyDj::LoopRegion& loop)
{
    const int c = creationIndex();
    if (c < 0 || c >= RegionCount || !loop.hasStart || !loop.hasEnd)
        return;
    if (loop.active)
        storeRegion(c, loop.start, loop.end);
    // Selecting comes after storing because selectRegion refuses an empty pad.
    selectRegion(c);
    setCurrentRegionActive(loop.active);
    setRegionStatePath(c, propertyPath(regionName("LoopRegionFilled%1", c + 1)));
    setColor(m_activeLoopColor.get(), QColor(0, 0, 0, 0));
    setInteger(m_creationIndex.get(), -1);
    if (LoopData* data = loopData())
        data->unlockLoop(uint32_t(c));
    setEmptyRegionIcons("loopregionin");
}

// Never overwrites: a filled pad is left as it is and must be deleted first.
void LoopRegionsControl::storeRegion(int i, double inBeat, double outBeat)
{
    if (i < 0 || i >= RegionCount || !m_attached || isRegionFilled(i))
        return;
    LoopData* data = loopData();
    double in = 0.0, out = 0.0;
    // Both ends are converted before anything is changed, so a failed conversion leaves the pad
    // empty rather than half filled.
    if (data && (!toSamples(inBeat, in) || !toSamples(outBeat, out)))
        return;
    // Filled is switched on before LoopData is written, so onLoopDataChanged already finds the two
    // in agreement for this pad.
    setOn(m_regions[size_t(i)][Filled].get(), true);
    if (color(m_regions[size_t(i)][Color].get()).alpha() == 0)
        applyPaletteColour(i);
    if (!data)
        return;
    data->setLoopRegion(uint32_t(i), in, out, true);
    // A name already on the pad is kept; otherwise pad index 2 gets "Loop 3".
    QString name = text(m_regions[size_t(i)][Name].get());
    if (name.isEmpty())
        name = QStringLiteral("Loop %1").arg(i + 1);
    data->setName(uint32_t(i), name.toStdString());
    data->setColor(uint32_t(i), color(m_regions[size_t(i)][Color].get()));
    data->unlockLoop(uint32_t(i));
}

// Passing -1 clears the selection; an empty or out-of-range pad is ignored and the old selection
// stays. The old pad's background is switched off here, but the new pad's is not switched on: that
// is the job of setCurrentRegionActive, called afterwards.
void LoopRegionsControl::selectRegion(int i)
{
    if (i != -1 && (i < 0 || i >= RegionCount || !isRegionFilled(i)))
        return;
    const int selected = selectedIndex();
    if (isCurrentRegionActive() && selected >= 0 && selected < RegionCount)
        setOnIfChanged(m_regions[size_t(selected)][BackgroundActive].get(), false);
    setInteger(m_selectedIndex.get(), i);
}

// Acts on the selected pad, so the selection has to be up to date before the call. With nothing
// selected, only the shared flag changes.
void LoopRegionsControl::setCurrentRegionActive(bool on)
{
    const int selected = selectedIndex();
    if (selected >= 0 && selected < RegionCount)
        setOnIfChanged(m_regions[size_t(selected)][BackgroundActive].get(), on);
    setOnIfChanged(m_currentActive.get(), on);
}

int LoopRegionsControl::selectedIndex() const
{
    return m_selectedIndex ? integer(m_selectedIndex.get()) : -1;
}

int LoopRegionsControl::creationIndex() const
{
    return m_creationIndex ? integer(m_creationIndex.get()) : -1;
}

bool LoopRegionsControl::isCurrentRegionActive() const
{
    return isOn(m_currentActive.get());
}

bool LoopRegionsControl::isRegionFilled(int i) const
{
    return i >= 0 && i < RegionCount && isOn(m_regions[size_t(i)][Filled].get());
}

// Finds the pad holding this loop, or -1 if there is none or a position cannot be converted. The
// comparison is made in samples, the unit LoopData stores.
int LoopRegionsControl::findMatchingRegion(double startBeat, double endBeat) const
{
    LoopData* data = loopData();
    double in = 0.0, out = 0.0;
    if (!data || !toSamples(startBeat, in) || !toSamples(endBeat, out))
        return -1;
    int first = -1;
    for (int i = 0; i < RegionCount; ++i) {
        if (!data->isValidLoopRegion(uint32_t(i)) || !samePosition(data->loopIn(uint32_t(i)), in) ||
            !samePosition(data->loopOut(uint32_t(i)), out))
            continue;
        // Duplicates can exist, and the selected pad then wins over the first one. If pads 1 and 4
        // hold the same loop and 4 is selected, the answer is pad 4, so the selection does not
        // jump to pad 1.
        if (i == selectedIndex())
            return i;
        if (first == -1)
            first = i;
    }
    return first;
}

// Filled pads have their icon cleared in the same pass, so the call suits any mix of filled and
// empty pads.
void LoopRegionsControl::setEmptyRegionIcons(const char* icon)
{
    for (int i = 0; i < RegionCount; ++i) {
        const auto& r = m_regions[size_t(i)];
        setTextIfChanged(r[Icon].get(), isOn(r[Filled].get()) ? QString() : QString::fromLatin1(icon));
    }
}

// Changes only the Filled property and not LoopData, though emptying a pad this way also clears
// its name through stateChanged.
void LoopRegionsControl::setLoopSlotState(int i, bool filled)
{
    if (i < 0 || i >= RegionCount)
        return;
    setOnIfChanged(m_regions[size_t(i)][Filled].get(), filled);
}

// Palette entries are numbered from 1, so pad index 2 reads Color3. If the entry is absent or not
// a valid colour, the pad keeps the colour it has.
void LoopRegionsControl::applyPaletteColour(int i)
{
    if (i < 0 || i >= RegionCount || !stateMap())
        return;
    const QString path = QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i + 1);
    if (!stateMap()->hasProperty(path))
        return;
    const QColor palette = color(stateMap()->findProperty(path).get());
    if (palette.isValid())
        setColor(m_regions[size_t(i)][Color].get(), palette);
}

void LoopRegionsControl::setActivateEditable(bool on)
{
    for (const auto& r : m_regions)
        setEditableIfChanged(r[Activate].get(), on);
}

// Opens or closes just the pads that are free: the recording pad, filled pads and locked slots are
// passed over, as are pads already in the wanted state. It has no effect before the track is
// analyzed.
void LoopRegionsControl::enableEmptyRegionPads(bool on)
{
    LoopData* data = loopData();
    if (!data || !m_trackData->isAnalyzed())
        return;
    const int c = creationIndex();
    for (int i = 0; i < RegionCount; ++i) {
        const auto& r = m_regions[size_t(i)];
        if (i == c || isOn(r[Filled].get()) || data->isLoopLocked(uint32_t(i)) ||
            editable(r[Activate].get()) == on)
            continue;
        setEditable(r[Activate].get(), on);
        setTextIfChanged(r[Icon].get(),
                         on ? QStringLiteral("loopregionin") : QStringLiteral("loopregiondisabled"));
    }
}

void LoopRegionsControl::updateRecordingIcon()
{
    const int c = creationIndex();
    if (c < 0 || c >= RegionCount || !m_loopControl)
        return;
    const veyDj::LoopRegion& loop = m_loopControl->loop();
    const double x = m_loopControl->playPosition();
    // Uses the same comparison as pressed, so the icon shows what the next press will do. Forwards
    // with the loop-in at beat 32, position 30 shows the loop-in icon and position 33 the loop-out
    // icon.
    const bool ahead = m_loopControl->isReverse() ? x > loop.end : x < loop.start;
    setTextIfChanged(m_regions[size_t(c)][Icon].get(),
                     ahead ? QStringLiteral("loopregionin") : QStringLiteral("loopregionout"));
}

// Pads that are invalid, cannot be converted or fail validation are left out, so an entry's place
// in the result is not its pad number. With only pads 1 and 3 usable, they come back as entries 0
// and 1.
std::vector<veyDj::LoopRegion> LoopRegionsControl::regionsInBeats() const
{
    std::vector<veyDj::LoopRegion> regions;
    LoopData* data = loopData();
    if (!data)
        return regions;
    for (int i = 0; i < RegionCount; ++i) {
        const auto index = uint32_t(i);
        double in = 0.0, out = 0.0;
        if (!data->isValidLoopRegion(index) || !toBeats(data->loopIn(index), in) ||
            !toBeats(data->loopOut(index), out))
            continue;
        veyDj::LoopRegion region;
        region.start = in;
        region.end = out;
        region.hasStart = region.hasEnd = true;
        try {
            region.validate();
        } catch (const std::exception& e) {
            qCWarning(lcEngine) << "Saved loop" << i + 1 << "left out:" << e.what();
            continue;
        }
        regions.push_back(region);
    }
    return regions;
}

// Compares the live loop with the saved ones. On a match that pad is selected and the active flag
// copies the loop's. Without one the flag goes off but the selection stays, and a running loop
// changes the empty pads' icon to show that it can be stored.
void LoopRegionsControl::onLoopChanged(const veyDj::LoopRegion& loop)
{
    const int m = loop.hasStart && loop.hasEnd ? findMatchingRegion(loop.start, loop.end) : -1;
    if (m != -1) {
        selectRegion(m);
        setCurrentRegionActive(loop.active);
        setEmptyRegionIcons("loopregionin");
        return;
    }
    if (isCurrentRegionActive())
        setCurrentRegionActive(false);
    if (loop.hasStart && loop.hasEnd && loop.active)
        setEmptyRegionIcons("loopregioncomplete");
}

// Makes a saved loop the live one. The pad is selected only if the loop control accepts the loop;
// the active flag is not set here but in onLoopChanged.
void LoopRegionsControl::activateRegion(int i)
{
    LoopData* data = loopData();
    if (!m_loopControl || !m_attached || !isRegionFilled(i) || !data)
        return;
    m_loopControl->clearLoopEditFlags();
    double in = 0.0, out = 0.0;
    if (!toBeats(data->loopIn(uint32_t(i)), in) || !toBeats(data->loopOut(uint32_t(i)), out))
        return;
    if (m_loopControl->createLoop(in, out, true))
        selectRegion(i);
}

// A recall that comes before the track is attached is remembered and carried out by setTrackData.
// Only the latest request is kept.
void LoopRegionsControl::recallSavedLoop(int i)
{
    if (i < 0 || i >= RegionCount)
        return;
    if (!m_attached) {
        m_pendingRecall = i;
        return;
    }
    m_pendingRecall = -1;
    activateRegion(i);
}

void LoopRegionsControl::setTrackData(const vey::refptr<ITrackData>& trackData)
{
    // The previous track's connections are dropped first, or its LoopData could go on driving pads
    // that now show another track.
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_trackData = trackData;
    if (LoopData* data = loopData()) {
        m_connections.push_back(
            connect(data, &LoopData::changed, this, &LoopRegionsControl::onLoopDataChanged));
        // A remote change does not say what changed, so the signal is connected to all three
        // handlers: regions, names and colours.
        m_connections.push_back(
            connect(data, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataChanged));
        m_connections.push_back(
            connect(data, &LoopData::nameChanged, this, &LoopRegionsControl::onLoopDataNameChanged));
        m_connections.push_back(
            connect(data, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataNameChanged));
        m_connections.push_back(
            connect(data, &LoopData::colorChanged, this, &LoopRegionsControl::onLoopDataColorChanged));
        m_connections.push_back(
            connect(data, &LoopData::changedRemotely, this, &LoopRegionsControl::onLoopDataColorChanged));
    }
    // The pads are filled from the new data before m_attached is set and before a pending recall,
    // because activateRegion requires Filled to be on already.
    onLoopDataChanged();
    onLoopDataNameChanged();
    onLoopDataColorChanged();
    m_attached = true;
    if (m_pendingRecall != -1) {
        const int recall = m_pendingRecall;
        // Cleared before activating, so one request is carried out only once.
        m_pendingRecall = -1;
        activateRegion(recall);
    }
}

void LoopRegionsControl::disconnectLoopData()
{
    m_attached = false;
    // Has to run while m_trackData is still set; otherwise the slot locked for the recording would
    // stay locked in the old track's data.
    cancelRecording();
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    // Must be null before the pads are emptied below. Switching Filled off clears the pad's name,
    // and stateChanged would write that empty name into the track that is being left.
    m_trackData = nullptr;
    const bool otherSource = m_dspType && m_dspType->carriesOtherSource();
    for (const auto& r : m_regions) {
        setOnIfChanged(r[Filled].get(), false);
        setEditableIfChanged(r[Activate].get(), false);
        // A looper or pad player takes the channel: nothing of the track's loops stays shown.
        if (otherSource) {
            // stateChanged returns early while another source has the channel, so the name is not
            // cleared through Filled in this case and has to be cleared here.
            setTextIfChanged(r[Name].get(), QString());
            setTextIfChanged(r[Icon].get(), QStringLiteral("loopregionin"));
        }
    }
    if (isCurrentRegionActive())
        setCurrentRegionActive(false);
    selectRegion(-1);
}

// Brings every pad in line with LoopData: read-ahead, editability, Filled, icon and positions. It
// skips the work during moveRegion, which calls it once when the swap is complete.
void LoopRegionsControl::onLoopDataChanged()
{
    LoopData* data = loopData();
    if (!m_loopControl || !data || m_moving)
        return;
    const bool analysed = m_trackData->isAnalyzed();
    const veyDj::LoopRegion& loop = m_loopControl->loop();
    const bool looping = loop.hasStart && loop.hasEnd && loop.active;
    const int c = creationIndex();
    for (int i = 0; i < RegionCount; ++i) {
        const auto& r = m_regions[size_t(i)];
        const auto index = uint32_t(i);
        const bool locked = data->isLoopLocked(index);
        const bool valid = data->isValidLoopRegion(index);
        if (analysed && (valid || i == c))
            preBuffer(i, valid);
        // A locked slot is closed to presses, except for the recording pad itself, which must stay
        // pressable so that its loop-out can be set.
        setEditableIfChanged(r[Activate].get(), analysed && (i == c || !locked));
        const bool filled = data->isFilled(index);
        if (isOn(r[Filled].get()) != filled) {
            // The selected pad's loop was removed, so the highlight goes off and the selection is
            // cleared before Filled changes.
            if (!filled && i == selectedIndex()) {
                setCurrentRegionActive(false);
                selectRegion(-1);
            }
            m_recolour = !filled;
            setOn(r[Filled].get(), filled);
            m_recolour = false;
        }
        if (filled)
            setTextIfChanged(r[Icon].get(), QString());
        else if (i != c)
            setTextIfChanged(r[Icon].get(), looping && selectedIndex() == -1
                                                ? QStringLiteral("loopregioncomplete")
                                                : QStringLiteral("loopregionin"));
        // Empty pads report 0 for both positions, whatever LoopData still holds for the slot.
        const double in = filled ? data->loopIn(index) : 0.0;
        const double out = filled ? data->loopOut(index) : 0.0;
        if (!samePosition(doubleValue(r[InPosition].get()), in) ||
            (in == 0.0) != (doubleValue(r[InPosition].get()) == 0.0))
            setDouble(r[InPosition].get(), in);
        if (!samePosition(doubleValue(r[OutPosition].get()), out) ||
            (out == 0.0) != (doubleValue(r[OutPosition].get()) == 0.0))
            setDouble(r[OutPosition].get(), out);
    }
}

// Asks the track deck to read ahead at a pad's loop points. A recording pad without a valid region
// is passed with withOut false, so only its loop-in, if set, is requested.
void LoopRegionsControl::preBuffer(int i, bool withOut)
{
    LoopData* data = loopData();
    const vey::refptr<TrackDeck> deck = m_loopControl ? m_loopControl->trackDeck() : nullptr;
    if (!data || !deck)
        return;
    // A recalled saved loop starts at once: its loop-in, and its loop-out for a reverse recall,
    // are kept read ahead.
    const auto index = uint32_t(i);
    TimeStretchingEvents::CreatePreBufferAt request;
    double beat = 0.0;
    if (data->loopInSet(index) && toBeats(data->loopIn(index), beat)) {
        request.beatPosition = beat;
        // Each pad has its own purpose number for each end: pad index 0 uses 13 for the loop-in
        // and 21 for the loop-out, pad index 1 uses 14 and 22. The two ranges stay apart for up to
        // eight pads.
        request.purpose = i + 13;
        deck->events().send(request);
    }
    if (withOut && toBeats(data->loopOut(index), beat)) {
        request.beatPosition = beat;
        request.purpose = i + 21;
        deck->events().send(request);
    }
}

void LoopRegionsControl::onLoopDataNameChanged()
{
    LoopData* data = loopData();
    if (!data)
        return;
    for (int i = 0; i < RegionCount; ++i)
        setTextIfChanged(m_regions[size_t(i)][Name].get(), QString::fromStdString(data->name(uint32_t(i))));
}

// Only differing colours are written, since setting one reaches stateChanged, which compares with
// LoopData in turn.
void LoopRegionsControl::onLoopDataColorChanged()
{
    LoopData* data = loopData();
    if (!data)
        return;
    for (int i = 0; i < RegionCount; ++i) {
        Property* p = m_regions[size_t(i)][Color].get();
        if (color(p) != data->color(uint32_t(i)))
            setColor(p, data->color(uint32_t(i)));
    }
}
