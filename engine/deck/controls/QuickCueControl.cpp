/*
 * Keeps the deck's quick-cue pads in step with the cue data of the loaded track and turns pad
 * presses into events for the play/cue machine. Property writes enter at stateChanged, move to the
 * main thread and are sorted by react, which fires pads or stores edits in the cue data. Changes
 * of the cue data come back through the onCueData handlers, which compare before most writes so
 * that the exchange settles. Pressing an empty pad posts a request for a position, and
 * onRequestQuickCue stores the answer. Pads and edits act only between setTrackData and
 * unloadTrack.
 */
#include "engine/deck/controls/QuickCueControl.h"

#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PlayPauseCueStutterMachine.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/root/ControlConstants.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/sync/DeckSyncControl.h"

#include "engine/audiofile/BeatGrid.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <exception>
#include <limits>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;

namespace {

// Properties that react handles are created with O; Position, Icon and the two move indices have
// no case there and get R alone.
enum : int
{
    O = StateNode::Observe,
    R = StateNode::ForceDefault,
};

bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so the caller's
    // thread counts as it and writes are handled directly.
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Conversions need a segment: two anchors at least.
bool usable(const vey::refptr<BeatGrid>& grid)
{
    return grid && grid->anchors.anchors.size() >= 2;
}

int32_t clampToInt(double value)
{
    // Only NaN differs from itself. NaN and out-of-range values must be caught before the cast,
    // which is undefined for them. In range the cast drops the fraction, 7.9 to 7, so a caller
    // that wants rounding adds 0.5 first.
    if (!(value == value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

std::string cueName(const char* pattern, int number)
{
    // Fills the number in for %1: "QuickCue%1Exists" with 3 gives "QuickCue3Exists".
    return QString::fromLatin1(pattern).arg(number).toStdString();
}

} // namespace

QuickCueControl::QuickCueControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                                 const vey::refptr<TrackDeck>& trackDeck)
    : RefcountedStateNode(parent, std::string(), stateMap), m_deckIndex(deckIndex), m_trackDeck(trackDeck)
{
    // A parent of another class leaves this null; grid conversions and pad events then do nothing.
    m_deck = dynamic_cast<TrackDeckControl*>(parent);
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);

    const int32_t low = std::numeric_limits<int32_t>::min();
    const int32_t high = std::numeric_limits<int32_t>::max();
    for (int n = 0; n < CueCount; ++n) {
        // Property names count from 1, while m_cues and the cue data count from 0: cue 0 is
        // QuickCue1.
        const int number = n + 1;
        auto& cue = m_cues[size_t(n)];
        cue[Pad] = createProperty(cueName("QuickCue%1", number),
                                  StateValue::makeActionHold("Idle", "Trigger", false), O | R);
        cue[Delete] = createProperty(cueName("DeleteQuickCue%1", number),
                                     StateValue::makeActionTriggerValue("Idle", "Delete"), O | R);
        cue[Exists] = createProperty(cueName("QuickCue%1Exists", number),
                                     StateValue::makeTwoStateValue("Empty", "Exists", false), O | R);
        // Position shows where the cue is, and writing it changes no cue data. SetPosition is the
        // input: react stores its value in the cue data.
        cue[Position] =
            createProperty(cueName("QuickCue%1Position", number), StateValue::makeInteger(low, high), R);
        cue[SetPosition] = createProperty(cueName("QuickCue%1SetPosition", number),
                                          StateValue::makeInteger(low, high), O | R);
        cue[Name] = createProperty(cueName("QuickCue%1Name", number), StateValue::makeString(""), O | R);
        cue[Color] = createProperty(cueName("QuickCue%1Color", number),
                                    StateValue::makeColor(QColor(0, 0, 0, 0)), O | R);
        cue[Icon] = createProperty(cueName("QuickCue%1Icon", number),
                                   StateValue::makeString(controlconstants::QuickCueIcon), R);
        // Lets react find cue and kind from the bare property pointer. The keys stay valid because
        // m_cues holds the properties; a property that wasn't created is left out.
        for (int which = 0; which < CuePropCount; ++which)
            if (cue[size_t(which)])
                m_index[cue[size_t(which)].get()] = {n, which};
    }
    // -1 stands for no pad. The upper limit, CueCount, is not a valid index either, so moveCue
    // checks both ends again.
    m_move[MoveSource] =
        createProperty("QuickCueMoveSource", StateValue::makeIntegerWithDefault(-1, -1, CueCount), R);
    m_move[MoveDestination] =
        createProperty("QuickCueMoveDestination", StateValue::makeIntegerWithDefault(-1, -1, CueCount), R);
    m_move[Move] =
        createProperty("QuickCueMove", StateValue::makeActionTriggerValue("Idle", "Triggered"), O | R);
    m_move[Reset] =
        createProperty("ResetQuickCues", StateValue::makeActionTriggerValue("Idle", "Reset"), O | R);

    if (m_trackDeck) {
        m_trackDeck->events().subscribe(this, &QuickCueControl::onRequestQuickCue);
        m_subscribed = true;
    }
}

QuickCueControl::~QuickCueControl()
{
    detachDeck();
    disconnectCueData();
}

// May run more than once, for instance before destruction and again from the destructor:
// m_subscribed lets the unsubscribe happen once. Afterwards the borrowed deck pointer is null, and
// pads no longer reach the transport.
void QuickCueControl::detachDeck()
{
    m_deck = nullptr;
    if (m_subscribed && m_trackDeck)
        m_trackDeck->events().unsubscribe(this, &QuickCueControl::onRequestQuickCue);
    m_subscribed = false;
}

CueData* QuickCueControl::cueData() const
{
    return m_trackData ? m_trackData->cueData() : nullptr;
}

// Writes the result only on success. No deck, a grid with fewer than two anchors or a value the
// grid rejects gives false, and callers then skip the step that needed the position.
bool QuickCueControl::convertOnGrid(double value, bool toBeat, double& result) const
{
    if (!m_deck)
        return false;
    // The local reference keeps this grid alive during the conversion, even if the deck switches
    // to another one.
    const vey::refptr<BeatGrid> grid = m_deck->deckBeatGrid();
    if (!usable(grid))
        return false;
    try {
        result =
            toBeat ? grid->anchors.beatAtSamplePosition(value) : grid->anchors.samplePositionOfBeat(value);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << (toBeat ? "Quick cue position out of the beat grid:"
                                       : "Quick cue beat out of the beat grid:")
                            << e.what();
        return false;
    }
    return true;
}

bool QuickCueControl::beatOf(double samplePosition, double& beat) const
{
    return convertOnGrid(samplePosition, true, beat);
}

bool QuickCueControl::sampleOf(double beat, double& samplePosition) const
{
    return convertOnGrid(beat, false, samplePosition);
}

// ---------------------------------------------------------------------------------------------
// Property writes

void QuickCueControl::stateChanged(Property* property)
{
    // Without this, the editability writes of refreshCueTriggers would arrive in react as pad and
    // delete writes.
    if (!property || isBookkeepingChange(property))
        return;
    if (m_dspType && m_dspType->carriesOtherSource())
        return;
    // Taken now: by the time another thread's write is handled here, a quick press may have
    // been released already.
    const bool on = isOn(property);
    if (!onMainThread()) {
        // The two references keep this object and the property alive until the queued call has run
        // on the main thread.
        vey::refptr<QuickCueControl> self(this);
        vey::refptr<Property> held(property);
        QMetaObject::invokeMethod(
            this, [self, held, on] { self->react(held.get(), on); }, Qt::QueuedConnection);
        return;
    }
    react(property, on);
}

void QuickCueControl::react(Property* property, bool on)
{
    if (property == m_move[Move].get()) {
        if (on) {
            // Acts first, then sets the trigger back to off so that it can fire again; that second
            // write arrives here with on false and does nothing.
            moveCue();
            setOn(property, false);
        }
        return;
    }
    if (property == m_move[Reset].get()) {
        if (on) {
            resetCues();
            setOn(property, false);
        }
        return;
    }
    const auto found = m_index.find(property);
    if (found == m_index.end())
        return;
    const int cue = found->second.first;
    const int which = found->second.second;
    // Handled before the track test below, so that unloading a track still resets a pad's icon and
    // name.
    if (which == Exists) {
        existsChanged(cue, on);
        return;
    }
    // The rest follows the track's cue data, so it waits for the first track.
    if (!m_trackDataSeen)
        return;
    CueData* cues = cueData();
    switch (which) {
    case Pad:
        if (on)
            padPressed(cue);
        else
            padReleased(cue);
        return;
    case Delete:
        if (on) {
            deleteCue(cue);
            setOn(property, false);
        }
        return;
    case Name:
        if (cues)
            cues->setQuickCueName(uint32_t(cue), text(property).toUtf8());
        return;
    case Color:
        if (cues)
            cues->setQuickCueColor(uint32_t(cue), color(property));
        return;
    case SetPosition:
        // -1 is the cue data's mark for an empty cue, so writing -1 here removes the position
        // instead of storing one.
        if (cues)
            cues->setQuickCuePosition(uint32_t(cue), double(integer(property)));
        return;
    default:
        return;
    }
}

// Sets what a pad shows when it fills or empties: an empty pad gets the standard icon and no name,
// a filled one no icon and, unless the cue came from the cue data, its colour from the palette.
// The name and colour written here pass through react like other writes and so reach the cue data
// while a track is set.
void QuickCueControl::existsChanged(int cue, bool exists)
{
    auto& props = m_cues[size_t(cue)];
    if (!exists) {
        setText(props[Icon].get(), controlconstants::QuickCueIcon);
        setText(props[Name].get(), QString());
        return;
    }
    setText(props[Icon].get(), QString());
    if (!m_usePaletteColor || !stateMap())
        return;
    const QByteArray palette = "/Scheme/ActionPanel/PadPalette/Color" + QByteArray::number(cue + 1);
    if (!stateMap()->hasProperty(palette))
        return;
    const QColor colour = color(stateMap()->findProperty(palette).get());
    // A palette entry that holds no colour reads as invalid, and the pad keeps the colour it has.
    if (colour.isValid())
        setColor(props[Color].get(), colour);
}

void QuickCueControl::firePad(int cue, double beat, bool down)
{
    if (!m_deck)
        return;
    PlayCueControl& transport = m_deck->playCueControl();
    transport.checkPadsViewMode();
    // Read before the event, which may itself change the playing state. The mark is up only while
    // the event is processed, so that the transition can tell a quick cue fired during playback
    // from one fired at rest.
    const bool whilePlaying = transport.isPlayingOrCueing();
    if (whilePlaying)
        transport.setQuickCueWhilePlaying(true);
    if (down)
        transport.processEventOnStateMachine(M::QuickCueDown{cue, beat});
    else
        transport.processEventOnStateMachine(M::QuickCueUp{cue, beat});
    transport.setQuickCueWhilePlaying(false);
}

void QuickCueControl::padPressed(int cue)
{
    // An empty pad asks for a position and returns; Exists turns on only when the answer reaches
    // onRequestQuickCue.
    if (!isOn(m_cues[size_t(cue)][Exists].get())) {
        // The quick-cue modifier answers the play position; onRequestQuickCue stores it.
        if (m_trackDeck) {
            auto* request = new CueEvents::RequestQuickCue;
            request->index = cue;
            request->position = 0.0;
            m_trackDeck->events().post(request);
        }
        return;
    }
    CueData* cues = cueData();
    if (!cues || !m_deck || m_trackLength == 0)
        return;
    const double position = cues->quickCuePosition(uint32_t(cue));
    double beat = 0.0;
    // -1.0 is stored as an exact mark for no cue, so an exact comparison is right here.
    if (position == -1.0 || !beatOf(position, beat))
        return;
    // Remembered for padReleased, which needs the cue to match the release and the beat in case
    // the cue is gone by then.
    m_heldCue = cue;
    m_heldBeat = beat;
    firePad(cue, beat, true);
}

void QuickCueControl::padReleased(int cue)
{
    // Only the pad that fired last matches: with pads 0 and 1 pressed in that order, releasing 0
    // does nothing and releasing 1 sends the event. After unloadTrack the held cue is -1 and
    // matches no pad.
    if (cue != m_heldCue || !m_deck)
        return;
    // A cue deleted or moved while held still ends its preview, where it was pressed.
    double beat = m_heldBeat;
    CueData* cues = cueData();
    // The cue may have been given a new position while held, so the beat is worked out afresh; if
    // that fails, the beat of the press stands.
    if (isOn(m_cues[size_t(cue)][Exists].get()) && cues && m_trackLength != 0) {
        const double position = cues->quickCuePosition(uint32_t(cue));
        double found = 0.0;
        if (position != -1.0 && beatOf(position, found))
            beat = found;
    }
    firePad(cue, beat, false);
}

void QuickCueControl::deleteCue(int cue)
{
    auto& props = m_cues[size_t(cue)];
    if (!isOn(props[Exists].get()))
        return;
    // This write also reaches the cue data, through the Color case of react.
    setColor(props[Color].get(), QColor(0, 0, 0, 0));
    // existsChanged answers this by restoring the icon and clearing the name. The position isn't
    // touched by it and is removed explicitly below.
    setOn(props[Exists].get(), false);
    CueData* cues = cueData();
    if (!cues || cues->quickCuePosition(uint32_t(cue)) == -1.0)
        return;
    cues->setQuickCueName(uint32_t(cue), QByteArray());
    cues->setQuickCuePosition(uint32_t(cue), -1.0);
}

void QuickCueControl::resetCues()
{
    // Turns off the marks only; unlike deleteCue, it writes no position to the cue data.
    for (int n = 0; n < CueCount; ++n)
        setOn(m_cues[size_t(n)][Exists].get(), false);
}

void QuickCueControl::moveCue()
{
    // Both indices count from 0, unlike the property names: source 0 means QuickCue1.
    const int source = integer(m_move[MoveSource].get());
    const int destination = integer(m_move[MoveDestination].get());
    CueData* cues = cueData();
    if (source < 0 || source >= CueCount || destination < 0 || destination >= CueCount || !cues)
        return;
    if (source == destination)
        return;
    auto& from = m_cues[size_t(source)];
    auto& to = m_cues[size_t(destination)];
    const bool destinationPresent = isOn(to[Exists].get());
    // Taken first: the writes below bring the pads back in line with the cue data on the way.
    struct Stored
    {
        // Copies, so that later writes to the cue data can't alter what is about to be stored.
        double position;
        QByteArray name;
        QColor colour;
    };
    const auto stored = [&](int cue) {
        return Stored{cues->quickCuePosition(uint32_t(cue)), cues->quickCueName(uint32_t(cue)),
                      cues->quickCueColor(uint32_t(cue))};
    };
    const Stored moved = stored(source);
    const Stored displaced = stored(destination);

    // Exchange what the two pads show; each write is handled like any other.
    const CueProp swapped[] = {Exists, Position, Name, Color};
    std::array<State, 4> saved;
    // The destination's values are saved before they are overwritten, since the source gets them
    // in the last loop.
    for (size_t i = 0; i < 4; ++i)
        saved[i] = to[swapped[i]]->currentValue();
    // Exists has to come first in the list: turning it off clears the name and turning it on may
    // apply the palette colour, so the name and colour written after it are the ones that stay.
    for (size_t i = 0; i < 4; ++i)
        to[swapped[i]]->setState(from[swapped[i]]->currentValue());
    for (size_t i = 0; i < 4; ++i)
        from[swapped[i]]->setState(saved[i]);

    const auto store = [&](int cue, const Stored& values) {
        cues->setQuickCuePosition(uint32_t(cue), values.position);
        cues->setQuickCueName(uint32_t(cue), values.name);
        cues->setQuickCueColor(uint32_t(cue), values.colour);
    };
    // Settles the cue data whatever the pad writes above did to it. Moving 0 to a filled 3 ends
    // with the two cues exchanged; moving 0 to an empty 3 fills 3 and then deletes 0 through its
    // own trigger.
    store(destination, moved);
    if (destinationPresent) {
        store(source, displaced);
    } else {
        // The cue data still holds the source (onCueDataChanged showed it again): delete it.
        setOn(from[Delete].get(), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Track data

void QuickCueControl::setTrackData(const vey::refptr<ITrackData>& trackData)
{
    m_trackDataSeen = true;
    disconnectCueData();
    m_trackData = trackData;
    if (CueData* cues = cueData()) {
        // Remembered apart from m_trackData, so that disconnectCueData reaches the object that was
        // connected even after the track has changed.
        m_connectedCues = cues;
        connect(cues, &CueData::changed, this, &QuickCueControl::onCueDataChanged);
        connect(cues, &CueData::nameChanged, this, &QuickCueControl::onCueDataNameChanged);
        connect(cues, &CueData::colorChanged, this, &QuickCueControl::onCueDataColorChanged);
        // A remote change comes as a single signal for positions, names and colours alike, so it
        // runs the three handlers.
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataNameChanged);
        connect(cues, &CueData::changedRemotely, this, &QuickCueControl::onCueDataColorChanged);
    }
    // The signals report later changes only; these calls bring the pads in line with what the
    // track already holds, or empty them when there is no cue data.
    onCueDataChanged();
    onCueDataNameChanged();
    onCueDataColorChanged();
    // While this is 0, padPressed fires no cue.
    m_trackLength = m_trackData ? m_trackData->lengthInSamples() : 0;
    refreshCueTriggers(true);
}

void QuickCueControl::disconnectCueData()
{
    if (CueData* cues = m_connectedCues.data())
        disconnect(cues, nullptr, this, nullptr);
    m_connectedCues.clear();
}

void QuickCueControl::refreshCueTriggers(bool editable)
{
    for (auto& cue : m_cues) {
        setEditable(cue[Pad].get(), editable);
        setEditable(cue[Delete].get(), editable);
    }
}

void QuickCueControl::unloadTrack()
{
    refreshCueTriggers(false);
    // First: the pads shown empty below must not empty the track's cue data.
    m_trackDataSeen = false;
    disconnectCueData();
    m_trackData = nullptr;
    m_trackLength = 0;
    // A pad still held at this point sends no event when it is let go.
    m_heldCue = -1;
    for (auto& cue : m_cues) {
        setOnIfChanged(cue[Pad].get(), false);
        // existsChanged clears the pad's name in answer, but that write stops in react because
        // m_trackDataSeen is already false, so the track keeps its names.
        setOn(cue[Exists].get(), false);
    }
}

void QuickCueControl::onCueDataChanged()
{
    if (!m_trackData || !m_deck)
        return;
    const CueData* cues = cueData();
    for (int n = 0; n < CueCount; ++n) {
        auto& props = m_cues[size_t(n)];
        // Missing cue data reads as an empty position for every cue, so the pads are cleared by
        // the same path.
        const double c = cues ? cues->quickCuePosition(uint32_t(n)) : -1.0;
        const bool present = c != -1.0;
        if (isOn(props[Exists].get()) != present) {
            // A cue that comes from the cue data keeps the colour stored with it.
            m_usePaletteColor = !present;
            // The palette flag must be set before this write, because existsChanged reads it while
            // the write is handled. It goes back to true afterwards for cues set from the pads.
            setOn(props[Exists].get(), present);
            m_usePaletteColor = true;
        }
        if (!present) {
            setText(props[Icon].get(), controlconstants::QuickCueIcon);
            // Position keeps its last value on an empty pad, so it means something only while
            // Exists is on.
            continue;
        }
        setText(props[Icon].get(), QString());
        double beat = 0.0;
        if (m_trackDeck && beatOf(c, beat)) {
            // Pads answer at once: their audio is made ready as soon as they are set.
            TimeStretchingEvents::CreatePreBufferAt preBuffer;
            preBuffer.beatPosition = beat;
            // A purpose of its own for each cue keeps the requests apart: cue 2 uses
            // FirstPreBufferPurpose + 2.
            preBuffer.purpose = FirstPreBufferPurpose + n;
            m_trackDeck->events().send(preBuffer);
        }
        // Adding a half before the fraction is dropped rounds to the nearest sample: 1000.6
        // becomes 1001 and 1000.4 stays 1000.
        const int32_t rounded = clampToInt(c + 0.5);
        if (integer(props[Position].get()) != rounded)
            setInteger(props[Position].get(), rounded);
    }
}

void QuickCueControl::onCueDataNameChanged()
{
    const CueData* cues = cueData();
    if (!cues)
        return;
    for (int n = 0; n < CueCount; ++n) {
        const QString name = QString::fromUtf8(cues->quickCueName(uint32_t(n)));
        Property* p = m_cues[size_t(n)][Name].get();
        // react hands a name write back to the cue data, so writing only on a difference ends the
        // round trip once both sides agree.
        if (text(p) != name)
            setText(p, name);
    }
}

void QuickCueControl::onCueDataColorChanged()
{
    const CueData* cues = cueData();
    if (!cues)
        return;
    for (int n = 0; n < CueCount; ++n) {
        const QColor stored = cues->quickCueColor(uint32_t(n));
        Property* p = m_cues[size_t(n)][Color].get();
        // Compared first for the same reason as the names: a colour write goes back to the cue
        // data through react.
        if (color(p) != stored)
            setColor(p, stored);
    }
}

// ---------------------------------------------------------------------------------------------
// Deck events

void QuickCueControl::onRequestQuickCue(const CueEvents::RequestQuickCue& event)
{
    const int cue = event.index;
    if (cue < 0 || cue >= CueCount)
        return;
    auto& props = m_cues[size_t(cue)];
    // The palette flag is on here, so a newly set cue takes its pad's palette colour where the
    // scheme has one.
    setOn(props[Exists].get(), true);
    QString name = text(props[Name].get());
    // A cue without a name is numbered as on the pads: cue 0 becomes "Cue 1".
    if (name.isEmpty())
        name = QStringLiteral("Cue %1").arg(cue + 1);
    double sample = 0.0;
    // The event gives the position in beats, while the cue data stores samples.
    if (!sampleOf(event.position, sample))
        return;
    const int32_t truncated = clampToInt(sample);
    if (integer(props[Position].get()) != truncated)
        setInteger(props[Position].get(), truncated);
    if (CueData* cues = cueData()) {
        // The cue data gets the unrounded sample, including the fraction that the integer Position
        // property can't hold.
        cues->setQuickCuePosition(uint32_t(cue), sample);
        cues->setQuickCueName(uint32_t(cue), name.toUtf8());
    }
}

void QuickCueControl::setDeckSyncControl(const vey::refptr<DeckSyncControl>& control)
{
    m_deckSync = control;
}

vey::refptr<DeckSyncControl> QuickCueControl::deckSyncControl() const
{
    // The control is held weakly, so this object doesn't keep it alive; callers must expect null
    // once it is gone or was never set.
    return m_deckSync.lock();
}
