/*
 * Links one drum pad's properties to the sequencer and the drum module, in both directions. The
 * constructor makes the properties that need no units, and attachUnits adds those bound to unit
 * parameters and lane chunks and sends the saved values down. From then on stateChanged carries
 * edits to the units, while idle brings back steps the sequencer changed itself. m_readingLane and
 * m_writingLane mark which side a lane value comes from, so that it is not echoed. A second
 * sequencer and drum module receive a copy of the pattern and sounds for offline rendering.
 */
#include "engine/sampler/BPCPadControl.h"
#include "engine/sampler/PadTestLoading.h"

#include "engine/sampler/BPCControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <dsp/units/instruments/DrumModule.h>
#include <dsp/units/sequencers/BPCSequencer.h>

#include <QColor>
#include <QFileInfo>

#include <cstring>

using namespace deckprops;

namespace {

// These three colour a pattern by its state: without steps, with steps, or active. The first also
// stands in for the pad's own colour while the pad is muted.
const char* const kSchemeMuted = "/Scheme/Decks/DrumDeck/PadArea/Pad/Muted";
const char* const kSchemePattern = "/Scheme/Decks/DrumDeck/PadArea/Pad/Pattern";
const char* const kSchemeActive = "/Scheme/Decks/DrumDeck/PadArea/Pad/PatternActive";

// A lane of zero bytes in full size, so that it passes the size tests before a lane is sent to the
// sequencer.
State emptyLane()
{
    uint8_t* data = nullptr;
    State lane = StateValue::allocate(StateTag::BPCLane, BPCPadControl::LaneBytes, &data);
    if (data)
        std::memset(data, 0, size_t(BPCPadControl::LaneBytes));
    return lane;
}

// Copies the bytes into a value of its own. A null pointer or any size other than LaneBytes gives
// an empty lane instead of a partly filled one.
State laneValue(const void* bytes, int size)
{
    if (!bytes || size != BPCPadControl::LaneBytes)
        return emptyLane();
    uint8_t* data = nullptr;
    State lane = StateValue::allocate(StateTag::BPCLane, BPCPadControl::LaneBytes, &data);
    if (data)
        std::memcpy(data, bytes, size_t(BPCPadControl::LaneBytes));
    return lane;
}

} // namespace

BPCPadControl::BPCPadControl(int padIndex, int deckIndex, BPCControl* owner,
                             const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(owner, "Pad" + std::to_string(padIndex + 1), stateMap), m_pad(padIndex),
      m_deck(deckIndex), m_owner(owner), m_defaultName(QStringLiteral("Pad %1").arg(padIndex + 1))
{
    if (timer)
        attachTo(timer.get());
    m_name = createProperty("Name", StateValue::makeString(m_defaultName), Keep);
    m_patternName =
        createProperty("PatternName", StateValue::makeString(QStringLiteral("Pattern %1").arg(padIndex + 1)),
                       Observe | Keep);
    createProperty("Length", StateValue::makeString(""), ForceDefault);
    m_newSamplePath = createProperty("NewSamplePath", StateValue::makeString(""), Observe | ForceDefault);
    m_samplePathFull = createProperty("SamplePathFull", StateValue::makeString(""), ForceDefault);
    m_sampleLoaded =
        createProperty("SampleLoaded", StateValue::makeTwoStateValue("No", "Yes", false), Observe);
    // The value is a velocity: above zero is a press and zero is the release.
    m_triggerPad =
        createProperty("TriggerPad", StateValue::makeIntegerWithDefault(0, 0, 127), Observe | ForceDefault);
    m_clearLane =
        createProperty("ClearLane", StateValue::makeIntegerWithDefault(0, 0, 127), Observe | ForceDefault);
    m_repeat =
        createProperty("Repeat", StateValue::makeIntegerWithDefault(0, 0, 127), Observe | ForceDefault);
    m_shiftRepeat =
        createProperty("ShiftRepeat", StateValue::makeIntegerWithDefault(0, 0, 127), Observe | ForceDefault);
    createProperty("EraseLane", StateValue::makeActionHold("Stop", "Play", false), Observe | ForceDefault);
    m_playPattern = createProperty("PlayPattern", StateValue::makeActionHold("Stop", "Play", false),
                                   Observe | ForceDefault);
    m_sampleTriggered = createProperty(
        "SampleTriggered", StateValue::makeTwoStateValue("NOOP", "Triggered", false), ForceDefault);
    createProperty("PatternState", StateValue::makeTwoStateValueOn("NOOP", "On"), 0);
    m_patternActive = createProperty(
        "PatternActive", StateValue::makeTwoStateValue("NOOP", "Triggered", false), Observe | ForceDefault);
    m_clearPattern = createProperty("ClearPattern", StateValue::makeActionTriggerValue("NOOP", "Clear"),
                                    Observe | ForceDefault);
    m_padColor = createProperty("PadColor", StateValue::makeColor(QColor(Qt::transparent)), Keep);
    m_patternColor = createProperty("PatternColor", StateValue::makeColor(QColor(Qt::transparent)), 0);
    m_renderPatternTrigger = createProperty(
        "OfflineRenderPattern", StateValue::makeActionTriggerValue("NOOP", "Render"), Observe | ForceDefault);
    m_loadSomething = createProperty("LoadSomething", StateValue::makeActionTriggerValue("noop", "do"),
                                     Observe | ForceDefault | Deferred);
    m_eject =
        createProperty("Eject", StateValue::makeActionTriggerValue("noop", "do"), Observe | ForceDefault);
    m_rejected = createProperty("RejectedContentFlash", StateValue::makeActionTriggerValue("Off", "On"),
                                ForceDefault | AttributeFlagB);
    // These properties belong to the deck or the colour scheme, not to the pad. One that is not
    // found stays null and is passed over. Whatever is observed here must also be released in the
    // destructor.
    if (stateMap) {
        m_schemeMuted = stateMap->findProperty(kSchemeMuted);
        m_schemePattern = stateMap->findProperty(kSchemePattern);
        m_schemeActive = stateMap->findProperty(kSchemeActive);
        m_triggerMode = stateMap->findProperty(deckPath("PatternTriggerMode"));
        m_pendingPattern = stateMap->findProperty(deckPath("PendingPattern"));
        m_padMode = stateMap->findProperty(deckPath("PadMode"));
        for (const auto& p :
             {m_schemeMuted, m_schemePattern, m_schemeActive, m_triggerMode, m_pendingPattern, m_padMode})
            if (p)
                p->addObserver(this);
        m_combinedTrigger = stateMap->redirectProperty(propertyPath("CombinedPadTrigger"));
        m_combinedShiftTrigger = stateMap->redirectProperty(propertyPath("CombinedShiftPadTrigger"));
        m_combinedState = stateMap->redirectProperty(propertyPath("CombinedPadState"));
        m_combinedColor = stateMap->redirectProperty(propertyPath("CombinedPadColor"));
    }
    // Both calls come after the redirects are fetched, since they give them their first targets:
    // trigger mode and the pad's own colour or the muted one.
    padMode(0);
    updatePadColor();
}

BPCPadControl::~BPCPadControl()
{
    detachFromTimer();
    // The observed properties can outlive the pad and know it by a plain pointer, so it has to
    // sign off. m_currentPattern is in this list although attachUnits is what observes it.
    for (const auto& p : {m_schemeMuted, m_schemePattern, m_schemeActive, m_triggerMode, m_pendingPattern,
                          m_padMode, m_currentPattern})
        if (p)
            p->removeObserver(this);
}

// Indexes count from zero and paths from one, so deck index 1 reads /Engine/Deck2/BPC/.
QByteArray BPCPadControl::deckPath(const char* name) const
{
    return QStringLiteral("/Engine/Deck%1/BPC/%2").arg(m_deck + 1).arg(QLatin1String(name)).toUtf8();
}

QString BPCPadControl::padPath(const char* name) const
{
    return QStringLiteral("/Engine/Deck%1/BPC/Pad%2/%3")
        .arg(m_deck + 1)
        .arg(m_pad + 1)
        .arg(QLatin1String(name));
}

// The first call creates the unit properties. Later calls only exchange the unit pointers, and a
// call with neither sequencer nor drum module lets go of them and of the owner. The pad does not
// own the units, so the deck must make that call before they go.
void BPCPadControl::attachUnits(BPCSequencer* sequencer, DrumModule* drums, BPCSequencer* renderSequencer,
                                DrumModule* renderDrums)
{
    m_sequencer = sequencer;
    m_drums = drums;
    m_renderSequencer = renderSequencer;
    m_renderDrums = renderDrums;
    // The units go with the deck: the properties that stay in the map no longer reach them.
    if (!sequencer && !drums) {
        m_drumParams.setParameter(nullptr);
        m_sequencerParams.setParameter(nullptr);
        m_owner = nullptr;
    }
    if (m_propertiesMade)
        return;
    m_propertiesMade = true;
    // The drum module keeps a block of PadRows parameters for each pad, and the small numbers
    // below are places within the block. Pad index 2 finds its pitch at 2 * PadRows + 9.
    const int base = DrumModule::PadRows * m_pad;
    m_drumParams.setParameter(drums);
    m_sequencerParams.setParameter(sequencer);
    m_pitch = m_drumParams.createParameterState(base + 9, "Pitch", Observe | Keep, 0.5f, false,
                                                X7ParamWrapper::Described);
    m_level = m_drumParams.createParameterState(
        base + 39, "Level", Observe | Keep, X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_decay = m_drumParams.createParameterState(
        base + 13, "Decay", Observe | Keep, X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_drumParams.createParameterState(base + 6, "MuteGroup", Observe | Keep, X7ParamWrapper::UnitDefault,
                                      false, X7ParamWrapper::Described);
    m_drumParams.createParameterState(base + 10, "FilterCutoff", Observe | Keep, X7ParamWrapper::UnitDefault,
                                      false, X7ParamWrapper::Described);
    m_drumParams.createParameterState(base + 11, "FilterResonance", Observe | Keep,
                                      X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    // The selected pattern is looked up here and not in the constructor, and observing it lets the
    // pad follow whether its own pattern is the active one.
    if (StateMap* map = stateMap().get()) {
        m_currentPattern = map->findProperty(deckPath("CurrentPattern"));
        if (m_currentPattern)
            m_currentPattern->addObserver(this);
    }
    m_steps =
        m_sequencerParams.createParameterState(StepsParameter + m_pad, "Steps", Observe | Keep,
                                               X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_mute =
        m_sequencerParams.createParameterState(MuteParameter + m_pad, "Mute", Observe | ForceDefault,
                                               X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_hasSteps = m_sequencerParams.createParameterState(HasStepsParameter + m_pad, "PatternHasSteps",
                                                        Observe | ForceDefault, X7ParamWrapper::UnitDefault,
                                                        false, X7ParamWrapper::Described);
    m_samplePath = createProperty("SamplePath", StateValue::makeString(""), Observe | Keep);
    // Lane chunks are numbered through all pads, eight to a pad: pad index 2, lane index 3 is
    // FirstLaneChunk + 19. The property is created with what the sequencer holds now.
    for (int lane = 0; lane < Lanes; ++lane) {
        int size = 0;
        const void* bytes =
            sequencer ? sequencer->getChunk(FirstLaneChunk + uint32_t(8 * m_pad + lane), size) : nullptr;
        m_lanes[size_t(lane)] =
            createProperty("Lane" + std::to_string(lane + 1), laneValue(bytes, size), Observe | Keep);
    }
    // A kept sample path or pattern from the saved state reaches the units.
    if (m_samplePath && !text(m_samplePath.get()).isEmpty())
        stateChanged(m_samplePath.get());
    // A lane property may come out of createProperty with a saved value instead of the one passed
    // in, so its current value is sent back to the sequencer. The lane number is the element's
    // distance from the start of the array.
    for (const auto& lane : m_lanes)
        if (lane) {
            m_readingLane = true; // the saved lane is no edit
            const State value = lane->currentValue();
            if (m_sequencer && value.type == StateTag::BPCLane && value.size == LaneBytes)
                m_sequencer->setChunk(FirstLaneChunk + uint32_t(8 * m_pad + int(&lane - m_lanes.data())),
                                      value.data, LaneBytes);
            m_readingLane = false;
        }
    // Asked for after the lanes are in, because the answer depends on their content.
    if (m_hasSteps)
        m_sequencerParams.refresh(m_hasSteps.get());
}

// Polls the units, as the sequencer changes lanes without telling the pad. Lanes are compared byte
// by byte and only a differing one is written, so a quiet pattern causes no property changes.
void BPCPadControl::idle()
{
    m_drumParams.idle();
    m_sequencerParams.idle();
    if (!m_sequencer || m_writingLane)
        return;
    // Steps recorded or cleared by the sequencer show in the lanes.
    for (int lane = 0; lane < Lanes; ++lane) {
        int size = 0;
        const void* bytes = m_sequencer->getChunk(FirstLaneChunk + uint32_t(8 * m_pad + lane), size);
        const State current = m_lanes[size_t(lane)] ? m_lanes[size_t(lane)]->currentValue() : State();
        if (bytes && size == LaneBytes && current.size == LaneBytes &&
            std::memcmp(current.data, bytes, size_t(LaneBytes)) != 0)
            laneChanged(lane);
    }
}

// Takes a lane from the sequencer into its property. m_readingLane makes stateChanged return at
// once, otherwise the value would count as a user's edit and be sent back. During a write in the
// other direction the call does nothing.
void BPCPadControl::laneChanged(int lane)
{
    if (m_writingLane || !m_sequencer || lane < 0 || lane >= Lanes || !m_lanes[size_t(lane)])
        return;
    int size = 0;
    const void* bytes = m_sequencer->getChunk(FirstLaneChunk + uint32_t(8 * m_pad + lane), size);
    m_readingLane = true;
    m_lanes[size_t(lane)]->setState(laneValue(bytes, size));
    m_readingLane = false;
}

void BPCPadControl::onTime(TesselTimer*, double now, double)
{
    // Kept for stateChanged, which gets no time of its own and needs it to set the end of the edit
    // window.
    m_now = now;
    // Each lane edit moves the expiry on, so the sequencer is told that editing is over only after
    // a pause longer than EditWindow, not between the steps of one edit.
    if (m_editPending && now > m_editExpiry) {
        m_editPending = false;
        if (m_sequencer) {
            const uint8_t off = 0;
            m_sequencer->setChunk(147, &off, 1);
        }
    }
}

void BPCPadControl::sendNote(bool on, int velocity, bool clearLane)
{
    if (!m_sequencer || !m_drums)
        return;
    // A MIDI note on the first channel, 0x90 for on and 0x80 for off, with a fourth byte that
    // marks a press meant to clear the lane. Pad index 2 pressed at 100 sends 0x90, TriggerNote +
    // 2, 100, 0.
    const uint8_t message[4] = {uint8_t(on ? 0x90 : 0x80), uint8_t(TriggerNote + m_pad),
                                uint8_t(on ? velocity : 0), uint8_t(clearLane ? 1 : 0)};
    m_sequencer->midiEvent(message);
}

// This is what the drum module really holds, and the pad judges by it whether a load worked. An
// empty result means no module or no sample.
QString BPCPadControl::moduleSamplePath() const
{
    if (!m_drums)
        return {};
    int size = 0;
    // Pads lie 15 chunks apart, so pad index 2 is at SamplePathChunk + 30. The length is limited
    // by the chunk size in case the text has no closing zero.
    const auto* path =
        static_cast<const char*>(m_drums->getChunk(SamplePathChunk + uint32_t(15 * m_pad), size));
    return path && size > 0 ? QString::fromUtf8(path, int(strnlen(path, size_t(size)))) : QString();
}

void BPCPadControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    // During a restore the step count takes the plain route below instead, so the sequencer is not
    // told of an edit.
    if (property == m_steps.get() && m_sequencer && m_owner && m_owner->restoreCountdown() == 0) {
        // The sequencer resizes the pattern while it knows the step count is being edited.
        uint8_t flag = 1;
        m_sequencer->setChunk(146, &flag, 1);
        m_sequencerParams.parameterChanged(property);
        flag = 0;
        m_sequencer->setChunk(146, &flag, 1);
        return;
    }
    // No return follows, because some unit parameters have a second effect further down: mute
    // changes the pad colour and PatternHasSteps the pattern colour.
    if (!m_drumParams.parameterChanged(property))
        m_sequencerParams.parameterChanged(property);
    for (int lane = 0; lane < Lanes; ++lane) {
        if (property != m_lanes[size_t(lane)].get())
            continue;
        if (m_readingLane)
            return;
        // The edit window opens even without a sequencer; onTime closes it.
        m_editPending = true;
        m_editExpiry = m_now + EditWindow;
        if (!m_sequencer)
            return;
        const uint8_t editing = 1;
        // Sent ahead of the lane, so the sequencer knows that an edit is under way when the new
        // steps arrive.
        m_sequencer->setChunk(147, &editing, 1);
        const State value = property->currentValue();
        if (value.size == LaneBytes) {
            // While this is set, idle and laneChanged leave the lanes alone and cannot put the
            // sequencer's older steps over the new ones.
            m_writingLane = true;
            m_sequencer->setChunk(FirstLaneChunk + uint32_t(8 * m_pad + lane), value.data, LaneBytes);
            m_writingLane = false;
            // The sequencer knows at once whether the pattern has steps; so does the screen.
            m_sequencerParams.refresh(m_hasSteps.get());
        }
        return;
    }
    if (property == m_playPattern.get()) {
        playPattern(isOn(property));
        return;
    }
    if (property == m_triggerPad.get() || property == m_clearLane.get()) {
        const int v = integer(property);
        sendNote(v > 0, v, property == m_clearLane.get());
        return;
    }
    if (property == m_repeat.get() || property == m_shiftRepeat.get()) {
        if (!m_sequencer)
            return;
        // The range 0 to 127 becomes 0 to 1. The shifted variant is switched on from 64, as 64 /
        // 127 is just above a half and 63 / 127 just below. It is set before the repeat itself, so
        // the repeat starts in the right variant.
        const float v = float(integer(property)) / 127.0f;
        if (property == m_shiftRepeat.get())
            m_sequencer->setParameterValue(ShiftRepeatParameter + m_pad, v > 0.5f ? 1.0f : 0.0f);
        m_sequencer->setParameterValue(RepeatParameter + m_pad, v);
        return;
    }
    if (property == m_newSamplePath.get()) {
        newSamplePath(text(property));
        return;
    }
    if (property == m_samplePath.get()) {
        samplePath(text(property));
        return;
    }
    if (property == m_sampleLoaded.get()) {
        // A pad without a sample has nothing to mute.
        setEditableIfChanged(m_mute.get(), isOn(property));
        return;
    }
    if (property == m_triggerMode.get()) {
        // No selection counts as mode 0. Changing to mode 1 stops the transport, since a pattern
        // there should sound only while its pad is held.
        m_patternTriggerMode = std::max(0, selectedIndex(property));
        if (m_patternTriggerMode == 1 && m_sequencer)
            m_sequencer->setParameterValue(0, 0.0f);
        return;
    }
    if (property == m_pendingPattern.get()) {
        // The pending pattern is counted from one while the current pattern is counted from zero.
        // Value 3 there flashes pad index 2, and the current pattern marks the same pad with 2.
        setFlashing(m_patternActive.get(), selectedIndex(property) == m_pad + 1);
        return;
    }
    if (property == m_schemeMuted.get() || property == m_schemePattern.get() ||
        property == m_schemeActive.get() || property == m_patternActive.get() ||
        property == m_hasSteps.get()) {
        updatePatternColor();
        return;
    }
    if (property == m_loadSomething.get()) {
        if (!isOn(property))
            return;
        // An empty path means that nothing was picked, and the pad keeps its sample. Otherwise the
        // path takes the same way as any new sample, through m_newSamplePath.
        const QString path = padTestLoading::pickSample(padTestLoading::drumDeckFolder());
        if (!path.isEmpty())
            setText(m_newSamplePath.get(), path);
        setOn(property, false);
        return;
    }
    if (property == m_eject.get()) {
        if (!isOn(property))
            return;
        // Ejecting is about the sample, so resetToDefaults is told to leave out zeroLanes. The
        // flag must go up again straight after, or later full resets would skip the lanes too.
        m_clearLanesOnReset = false;
        resetToDefaults(true);
        m_clearLanesOnReset = true;
        if (m_drums) {
            const int32_t pad = m_pad;
            m_drums->setChunk(26, &pad, 4);
        }
        setOn(property, false);
        return;
    }
    if (property == m_renderPatternTrigger.get()) {
        if (isOn(property)) {
            renderPattern();
            setOn(property, false);
        }
        return;
    }
    if (property == m_currentPattern.get()) {
        setOnIfChanged(m_patternActive.get(), selectedIndex(property) == m_pad);
        return;
    }
    if (property == m_padMode.get()) {
        padMode(selectedIndex(property));
        return;
    }
    if (property == m_clearPattern.get()) {
        if (!isOn(property) || !m_sequencer)
            return;
        const int32_t pad = m_pad;
        // The sequencer clears its pattern first. The lanes and the has-steps flag are then read
        // back from it, so the screen shows the result without waiting for idle.
        m_sequencer->setChunk(144, &pad, 4);
        setText(m_patternName.get(), QStringLiteral("Pattern %1").arg(m_pad + 1));
        setSelectedIndex(m_steps.get(), 0);
        for (int lane = 0; lane < Lanes; ++lane)
            laneChanged(lane);
        m_sequencerParams.refresh(m_hasSteps.get());
        setOn(property, false);
        return;
    }
    if (property == m_mute.get()) {
        updatePadColor();
        return;
    }
    if (property == m_patternName.get()) {
        if (m_renderSequencer) {
            const QByteArray name = text(property).toUtf8();
            // Each pad has its own name chunk from 154 up. The size counts the closing zero byte
            // that QByteArray keeps behind the text.
            m_renderSequencer->setChunk(154 + uint32_t(m_pad), name.constData(), name.size() + 1);
        }
        return;
    }
}

// In trigger mode 0 a press acts and the release does nothing. In the other modes the pattern runs
// from press to release, and pressing a pad whose pattern is already active changes nothing.
void BPCPadControl::playPattern(bool pressed)
{
    if (!m_sequencer || !m_drums)
        return;
    const bool active = m_sequencer->getParameterValue(PatternActiveParameter + m_pad) > 0.5f;
    // The eight patterns are spread over 0 to 1, so pad index 7 gives 1.0 and pad index 3 about
    // 0.43.
    const float pattern = float(m_pad) / 7.0f;
    if (pressed && m_patternTriggerMode != 0) {
        if (!active) {
            // The pattern is chosen before the transport starts, so the first step heard is
            // already from the right one.
            m_sequencer->setParameterValue(3, pattern);
            m_sequencer->setParameterValue(0, 1.0f);
        }
    } else if (pressed) {
        if (active) {
            m_sequencer->setParameterValue(1, 1.0f);
        } else {
            m_sequencer->setParameterValue(3, pattern);
            // The phase goes back to the start only if the transport stood still. A running one
            // keeps its place and just changes pattern.
            if (m_sequencer->getParameterValue(0) < 0.5f) {
                if (m_owner && m_owner->instance())
                    m_owner->instance()->resetPhaseTo(0.0);
                m_sequencer->setParameterValue(0, 1.0f);
            }
        }
    } else if (m_patternTriggerMode != 0 && active) {
        // The release counts only while this pad's pattern is still the active one. If another pad
        // has taken over in the meantime, letting go of this one does not disturb it.
        m_sequencer->setParameterValue(1, 1.0f);
    }
}

// Tries a sample and then asks the drum module whether it took it. Name, pitch, level, decay and
// colour change only on success.
void BPCPadControl::newSamplePath(const QString& path)
{
    if (path.isEmpty() || !m_drums)
        return;
    // Setting the property leads to samplePath(). The flag tells it not to empty a refused path,
    // because this method answers the refusal itself.
    m_applyingPath = true;
    setText(m_samplePath.get(), path);
    m_applyingPath = false;
    if (moduleSamplePath() == path) {
        // Only the last extension is dropped, so "kick.v2.wav" is named "kick.v2". Dots left at
        // the end go too: "kick..wav" becomes "kick".
        QString name = QFileInfo(path).completeBaseName();
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        setText(m_name.get(), name);
        setUnnormalized(m_pitch.get(), 0.5f);
        setUnnormalized(m_level.get(), 0.501187f);
        setUnnormalized(m_decay.get(), 1.0f);
        // A transparent colour means none was chosen. The pad then takes the scheme's colour for
        // its number, while a chosen colour survives a change of sample.
        if (color(m_padColor.get()) == QColor(Qt::transparent))
            if (StateMap* map = stateMap().get()) {
                const vey::refptr<Property> scheme = map->findProperty(
                    QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Color%1").arg(m_pad + 1));
                if (scheme && color(scheme.get()).isValid())
                    setColor(m_padColor.get(), color(scheme.get()));
            }
        return;
    }
    // After a refusal the module may still hold an earlier sample, so the loaded flag follows the
    // module and not the attempt. The emptied request ends at the first test of this method.
    setOnIfChanged(m_sampleLoaded.get(), !moduleSamplePath().isEmpty());
    setOn(m_rejected.get(), true);
    setText(m_newSamplePath.get(), QString());
}

// Brings the drum module in line with the path property. A path it already holds is not loaded
// again, and a refused one is emptied unless newSamplePath is at work.
void BPCPadControl::samplePath(const QString& path)
{
    if (!path.isEmpty()) {
        // The drum module loads the file named; it holds the path once it accepted it.
        if (m_drums && moduleSamplePath() != path) {
            const QByteArray utf8 = path.toUtf8();
            m_drums->setChunk(SamplePathChunk + uint32_t(15 * m_pad), utf8.constData(), utf8.size() + 1);
        }
        if (moduleSamplePath() == path)
            setOnIfChanged(m_sampleLoaded.get(), true);
        else if (!m_applyingPath || !m_drums)
            setText(m_samplePath.get(), QString());
    } else {
        // A null chunk of size 0 unloads the pad. It is sent only when something is loaded, while
        // name, colour and loaded flag are reset in any case.
        if (m_drums && !moduleSamplePath().isEmpty())
            m_drums->setChunk(SamplePathChunk + uint32_t(15 * m_pad), nullptr, 0);
        setOnIfChanged(m_sampleLoaded.get(), false);
        setText(m_name.get(), m_defaultName);
        setColor(m_padColor.get(), QColor(Qt::transparent));
    }
    QString full = path;
    // A path such as "$ImportedAudio/a.wav" keeps its short form in SamplePath, and the folder is
    // filled in only for SamplePathFull.
    if (full.startsWith(QLatin1String("$ImportedAudio")) && m_owner)
        full.replace(0, int(std::strlen("$ImportedAudio")), m_owner->importedAudioFolder());
    setText(m_samplePathFull.get(), full);
}

void BPCPadControl::padMode(int mode)
{
    // On leaving a repeat mode the release of a held pad would reach the new target, and the
    // repeat would never end. So both repeats are set to zero before the redirects move. This also
    // happens between two repeat modes.
    if (m_previousMode >= 2 && mode != m_previousMode) {
        setInteger(m_repeat.get(), 0);
        setInteger(m_shiftRepeat.get(), 0);
    }
    m_previousMode = mode;
    // Mode 0 plays the pad and clears its lane with shift, mode 1 mutes with or without shift, and
    // any mode from 2 up repeats. The controller keeps using the same combined properties in all
    // of them.
    const char* trigger = mode >= 2 ? "Repeat" : mode == 1 ? "Mute" : "TriggerPad";
    const char* shift = mode >= 2 ? "ShiftRepeat" : mode == 1 ? "Mute" : "ClearLane";
    const char* state = mode >= 2 ? "Repeat" : mode == 1 ? "Mute" : "SampleTriggered";
    if (m_combinedTrigger)
        m_combinedTrigger->setTarget(padPath(trigger));
    if (m_combinedShiftTrigger)
        m_combinedShiftTrigger->setTarget(padPath(shift));
    if (m_combinedState)
        m_combinedState->setTarget(padPath(state));
}

// The redirect changes its target and copies no colour, so a muted pad has its own colour back as
// soon as it is unmuted.
void BPCPadControl::updatePadColor()
{
    if (m_combinedColor)
        m_combinedColor->setTarget(isOn(m_mute.get()) ? QString::fromLatin1(kSchemeMuted)
                                                      : padPath("PadColor"));
}

void BPCPadControl::updatePatternColor()
{
    // An active pattern wins over one that merely has steps. If the scheme has no valid colour for
    // the case, the last colour stays.
    Property* scheme = isOn(m_patternActive.get()) ? m_schemeActive.get()
                       : isOn(m_hasSteps.get())    ? m_schemePattern.get()
                                                   : m_schemeMuted.get();
    if (scheme && color(scheme).isValid())
        setColor(m_patternColor.get(), color(scheme));
}

// Rebuilds the pattern in the render units and then asks for the rendering. It does nothing unless
// all four units exist and the render sequencer reports itself ready.
void BPCPadControl::renderPattern()
{
    if (!m_sequencer || !m_drums || !m_renderSequencer || !m_renderDrums)
        return;
    int size = 0;
    const void* ready = m_renderSequencer->getChunk(151, size);
    if (!ready || size != 1 || *static_cast<const uint8_t*>(ready) == 0)
        return;
    for (int lane = 0; lane < Lanes; ++lane) {
        const uint32_t id = FirstLaneChunk + uint32_t(8 * m_pad + lane);
        const void* bytes = m_sequencer->getChunk(id, size);
        if (bytes && size == LaneBytes)
            m_renderSequencer->setChunk(id, bytes, size);
    }
    for (int k = 0; k < 8; ++k)
        m_renderSequencer->setParameterValue(MuteParameter + k,
                                             m_sequencer->getParameterValue(MuteParameter + k));
    // A pattern may use each of the eight pads, so all their mutes and samples go over, but only
    // this pad's lanes.
    for (int k = 0; k < 8; ++k) {
        const uint32_t chunk = SamplePathChunk + uint32_t(15 * k);
        const auto* path = static_cast<const char*>(m_drums->getChunk(chunk, size));
        // The path is copied into a string, which gives it a closing zero even if the chunk had
        // none. That zero is counted in the size. An empty path clears the slot, so no sample from
        // an earlier rendering remains.
        const std::string copy =
            path && size > 0 ? std::string(path, strnlen(path, size_t(size))) : std::string();
        m_renderDrums->setChunk(chunk, copy.empty() ? nullptr : copy.c_str(),
                                copy.empty() ? 0 : int(copy.size() + 1));
        for (int offset : {9, 39, 13, 6})
            m_renderDrums->setParameterValue(DrumModule::PadRows * k + offset,
                                             m_drums->getParameterValue(DrumModule::PadRows * k + offset));
    }
    m_renderSequencer->setParameterValue(StepsParameter + m_pad,
                                         m_sequencer->getParameterValue(StepsParameter + m_pad));
    m_renderSequencer->setParameterValue(8, m_sequencer->getParameterValue(8));
    const int32_t pad = m_pad;
    // Naming the pad comes last, when lanes, sounds and step count are in place.
    m_renderSequencer->setChunk(149, &pad, 4);
}

// The lanes are emptied through their properties without m_readingLane, so stateChanged treats
// this as an edit and passes the empty lanes to the sequencer.
void BPCPadControl::zeroLanes()
{
    for (const auto& lane : m_lanes)
        if (lane)
            lane->setState(emptyLane());
}

void BPCPadControl::resetToDefaults(bool clearStrings)
{
    // The base class goes first and the pad's own defaults follow, so name and pattern name end
    // with their numbers. clearStrings matters only to the base class; the texts below are reset
    // either way.
    RefcountedStateNode::resetToDefaults(clearStrings);
    setText(m_newSamplePath.get(), QString());
    setText(m_name.get(), m_defaultName);
    setColor(m_padColor.get(), QColor(Qt::transparent));
    setText(m_patternName.get(), QStringLiteral("Pattern %1").arg(m_pad + 1));
    if (m_clearLanesOnReset)
        zeroLanes();
}
