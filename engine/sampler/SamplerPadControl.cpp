/*
 * Ties one sampler pad's state properties to its slots in the sampler unit, in both directions.
 * Property changes arrive in stateChanged(), which sorts them by what they need (nothing, the
 * unit, or the unit on the channel) and writes parameters or chunks. Unit reports come back
 * through parameterNotification(), and idle() polls the play state for display. Tempo and bar
 * length depend on each other, so their handlers compare before writing, which ends the echo
 * between property and unit. attachUnit() has to run before the pad can play; two helpers at the
 * end serve state ids and the root folder.
 */
#include "engine/sampler/SamplerPadControl.h"
#include "engine/sampler/PadTestLoading.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/sampler/PadDeckTempo.h"

#include <dsp/units/dj/DJSampler.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <dsp/framework/wzDSP.h>

#include <QFileInfo>

#include <QColor>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace deckprops;

namespace {

// Equal within float resolution or one part in 100 000 of the larger magnitude.
bool nearlyEqual(float a, float b)
{
    // The absolute test catches values around zero, where the relative one is too strict. Around
    // 120 BPM a difference of 0.001 counts as equal (about 8e-6 of the value), while 0.01 does not
    // (about 8e-5).
    const float difference = std::fabs(a - b);
    if (difference < 1.1920929e-7f)
        return true;
    const float larger = std::max(std::fabs(a), std::fabs(b));
    return larger > 0.0f && difference / larger <= 1e-5f;
}

} // namespace

SamplerPadControl::SamplerPadControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int padIndex,
                                     const vey::refptr<DJSamplerControl>& sampler, const void* dsp,
                                     const vey::refptr<ITrackDataFactory>& factory,
                                     const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Pad" + std::to_string(padIndex + 1), stateMap), X7ParamWrapper(this),
      m_base(padIndex), m_dsp(dsp), m_sampler(sampler), m_factory(factory), m_timer(timer)
{
    // The limits are read before the properties are made because OriginalTempo takes them as its
    // range. The handlers below clamp and compare against these copies, not against the
    // preferences.
    const PadDeckTempoRange tempoRange = padDeckTempoRange(stateMap.get());
    m_tempoMin = tempoRange.min;
    m_tempoMax = tempoRange.max;
    m_play = createProperty("Play", StateValue::makeIntegerWithDefault(0, 0, 127), Observe);
    m_playState = createProperty("PlayState", StateValue::makeTwoStateValue("Stop", "Play", false), 0);
    m_filled = createProperty("Filled", StateValue::makeTwoStateValue("No", "Yes", false), 0);
    m_rejected = createProperty("RejectedContentFlash", StateValue::makeActionTriggerValue("Off", "On"), 0);
    m_stop = createProperty("Stop", StateValue::makeActionTriggerValue("Off", "On"), Observe);
    // Marks the pad for the sampler's next "GlobalPlay"; the sampler observes it.
    createProperty("PreparePlay", StateValue::makeActionTriggerValue("Off", "On"), 0);
    m_newSamplePath = createProperty("NewSamplePath", StateValue::makeString(""), Observe);
    m_loadSomething = createProperty("LoadSomething", StateValue::makeActionTriggerValue("NOOP", "Clear"),
                                     Observe | Deferred);
    // The pad's own values are kept: they make up the pad in the deck's set files.
    m_padColor = createProperty("PadColor", StateValue::makeColor(QColor(Qt::transparent)), Keep);
    m_originalTempo = createProperty(
        "OriginalTempo",
        StateValue::makeNormalizedFloat("%.2f", 0, 0, 0.5f, 0.5f, m_tempoMin, m_tempoMax, 0.01f),
        Observe | Keep);
    m_doubleTempo =
        createProperty("DoubleOriginalTempo", StateValue::makeActionTriggerValue("", ""), Observe);
    m_halveTempo = createProperty("HalveOriginalTempo", StateValue::makeActionTriggerValue("", ""), Observe);
    // Bars of the sample, 0..64; the unit holds bars / 64.
    m_barLength = createProperty(
        "BarLength", StateValue::makeNormalizedFloat("%.4f", 0, 0, 0.015625f, 0.015625f, 0.0f, 64.0f, 0.0f),
        Observe | ForceDefault);
    m_length = createProperty("Length", StateValue::makeString(""), 0);
    m_samplePath = createProperty("SamplePath", StateValue::makeString(""), Observe | Keep);
    m_oneshotTriggerMode = createProperty(
        "OneshotTriggerMode", StateValue::fromQStringListWithIndex(0, 0, {"Retrigger", "Hold"}, false),
        Observe | Keep);
    m_loopTriggerMode =
        createProperty("LoopTriggerMode",
                       StateValue::fromQStringListWithIndex(0, 0, {"Toggle", "Hold"}, false), Observe | Keep);
    m_eject =
        createProperty("Eject", StateValue::makeActionTriggerValue("NOOP", "Clear"), Observe | ForceDefault);
    m_samplePathFull = createProperty("SamplePathFull", StateValue::makeString(""), ForceDefault);
    m_stretchAlgorithm = createProperty(
        "TimeStretchAlgorithm",
        StateValue::fromQStringListWithIndex(1, 1, {"Elastique", "Drums/Perc", "Vocals/Solo"}, false),
        Observe | Keep);
    m_keylock = createProperty("Keylock", StateValue::makeTwoStateValueOn("Off", "On"), Observe | Keep);
    if (stateMap) {
        m_defaultStretch = stateMap->findProperty("/Client/Preferences/DefaultLoopStretchMethod");
        // The path counts decks from 1 while deckIndex() counts from 0, hence the + 1. Without a
        // sampler the pad watches the first deck's property.
        m_busExclusive = stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Sampler/BusExclusive")
                                                    .arg(sampler ? sampler->deckIndex() + 1 : 1));
        if (m_busExclusive)
            m_busExclusive->addObserver(this);
    }
}

SamplerPadControl::~SamplerPadControl()
{
    // BusExclusive was looked up in the state map, not created by this pad, so it can outlive it.
    // The observer entry must go here, or the property would notify a destroyed pad.
    if (m_busExclusive)
        m_busExclusive->removeObserver(this);
}

// Used by Eject. The base class restores the defaults first, then Stop is pulsed on and off:
// stateChanged() lets Stop through even when the channel plays something else, so the unit is told
// to stop. Clearing NewSamplePath loads nothing, since an empty path is ignored there. The
// argument has no effect; the base is called with true.
void SamplerPadControl::resetToDefaults(bool)
{
    m_pendingTrigger = false;
    RefcountedStateNode::resetToDefaults(true);
    setOn(m_stop.get(), true);
    setOn(m_stop.get(), false);
    setText(m_newSamplePath.get(), QString());
    setColor(m_padColor.get(), QColor(Qt::transparent));
}

// Takes tempo, bar length and length text from the unit into the properties. Other kinds, other
// sources and other pads' indices are dropped, the last because parameter numbers are offset by
// m_base.
void SamplerPadControl::dspParameterChanged(const void* source, int kind, int index, float value,
                                            const QString& text)
{
    if (kind != 1 || source != m_dsp)
        return;
    if (index == m_base + TempoParameter) {
        const vey::refptr<DJSamplerControl> sampler = m_sampler.lock();
        // Right after a set restore the patch reports its old tempi.
        if (!sampler || sampler->restoreCountdown() > 0)
            return;
        // The unit keeps tempo in thousandths, so 0.12 is 120 BPM. The value is clamped to the
        // limits, and it is written only when it really differs, so that a tempo just sent to the
        // unit does not bounce back as a new change.
        const float tempo = std::max(std::min(value * 1000.0f, m_tempoMax), m_tempoMin);
        if (!nearlyEqual(unnormalized(m_originalTempo.get()), tempo))
            setUnnormalized(m_originalTempo.get(), tempo);
    } else if (index == m_base + BarLengthParameter) {
        // The unit's value is bars / 64, which is the property's own fraction of its 0 to 64
        // range, so it is passed on unscaled: 0.0625 means 4 bars.
        if (normalized(m_barLength.get()) != value)
            setNormalized(m_barLength.get(), value);
    } else if (index == m_base + LengthParameter) {
        setText(m_length.get(), text);
    }
}

// Replaces the track data for a new path; an empty path or a missing factory clears it. Called off
// the application's thread, it posts itself to the timer and returns, so the member is not yet
// updated when the caller goes on. With no timer left the request is dropped.
void SamplerPadControl::updateTrackData(const QString& path)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        const vey::refptr<TesselTimer> timer = m_timer.lock();
        if (!timer)
            return;
        // The pad may go before the call runs: it is held weakly.
        vey::WeakRef<SamplerPadControl> weak(this);
        timer->post([weak, path] {
            if (const vey::refptr<SamplerPadControl> pad = weak.lock())
                pad->updateTrackData(path);
        });
        return;
    }
    if (path.isEmpty() || !m_factory)
        m_trackData = nullptr;
    else
        m_trackData = m_factory->createTrackData(path);
}

// Binds the pad to a unit, or detaches it when null, in which case the properties stay as they
// are. The closing calls push the trigger mode and stretch settings into the unit, so they must
// come after Loop exists: applyTriggerMode() and updateStretchParameters() return early without
// it.
void SamplerPadControl::attachUnit(wzDSP* unit)
{
    m_unit = unit;
    setParameter(unit);
    if (!unit)
        return;
    // The unit's notifications are the pad's own from now on.
    m_dsp = unit;
    // Unit-bound values start from the unit's own defaults, or from a restored state.
    const int kept = Observe | Keep;
    m_velocitySensitive =
        createParameterState(VelocityParameter + m_base, "VelocitySensitive", kept, UnitDefault, true, OnOff);
    m_level = createParameterState(LevelParameter + m_base, "Level", kept, UnitDefault, true, Decibel);
    m_pitch = createParameterState(PitchParameter + m_base, "Pitch", kept, UnitDefault, true, Semitones24);
    m_playPosition = createParameterState(PlayPositionParameter + m_base, "PlayPosition",
                                          ReadOnly | ForceDefault | Observe, UnitDefault, true, Percent0);
    m_beatAlign = createParameterState(BeatAlignParameter + m_base, "BeatAlign", kept, UnitDefault, true,
                                       X7ParamWrapper::ValueList);
    m_oneshotQuantize = createParameterState(OneshotQuantizeParameter + m_base, "OneshotQuantize", kept,
                                             UnitDefault, true, X7ParamWrapper::ValueList);
    // Loop and Name are made once, at the first attachment; attaching again keeps them and their
    // values.
    if (!m_loop) {
        m_loop = createProperty("Loop", StateValue::makeTwoStateValueOn("Oneshot", "Loop"), Observe | Keep);
        m_name = createProperty("Name", StateValue::makeString(""), Keep);
    }
    applyTriggerMode();
    updateStretchParameters();
    updatePitchEditable();
}

// Type 0 for the pad's own unit drops the pointer, after which the handlers that need a unit
// return early. Type 1 for the tempo, bar length and length slots is handled here and kept from
// the wrapper, as these properties need scaling or text. Whatever remains, type 0 included, goes
// on to the wrapper.
void SamplerPadControl::parameterNotification(wzDSP* unit, int type, int index, float value)
{
    if (type == 0 && unit && unit == m_unit)
        m_unit = nullptr; // released with its patch: the pad plays nothing until attached again
    if (type == 1 && unit == m_dsp &&
        (index == m_base + TempoParameter || index == m_base + BarLengthParameter ||
         index == m_base + LengthParameter)) {
        dspParameterChanged(unit, type, index, value, parameterText(index, value));
        return;
    }
    X7ParamWrapper::parameterNotification(unit, type, index, value);
}

void SamplerPadControl::updateStretchParameters()
{
    if (!m_unit || !m_loop)
        return;
    const bool loop = isOn(m_loop.get());
    const int method = std::max(0, selectedIndex(m_stretchAlgorithm.get()));
    // One third per method, with 0.01 added to land just above the step: methods 0, 1 and 2 give
    // about 0.343, 0.677 and 1.0, the last capped from 1.01. One-shots and loops without keylock
    // send 0, whatever method is selected.
    const float algorithm =
        loop && isOn(m_keylock.get()) ? std::min(float(method + 1) / 3.0f + 0.01f, 1.0f) : 0.0f;
    m_unit->setParameterValue(TempoSyncParameter + m_base, loop ? 1.0f : 0.0f);
    m_unit->setParameterValue(AlgorithmParameter + m_base, algorithm);
}

// One-shots can be pitched in either keylock state, loops only with keylock on. Has to be called
// again whenever Loop or Keylock changes.
void SamplerPadControl::updatePitchEditable()
{
    // A repitched loop's pitch is the deck's tempo: it cannot be set apart.
    setEditableIfChanged(m_pitch.get(), isOn(m_keylock.get()) || !(m_loop && isOn(m_loop.get())));
}

// Carries a new original tempo to the unit, and to the deck's BaseTempo when this is the only
// loaded pad. The halve and double buttons are updated first, even without a unit: at 100 BPM with
// limits 60 to 180 both are locked, since 50 and 200 fall outside.
void SamplerPadControl::originalTempoChanged()
{
    const float tempo = unnormalized(m_originalTempo.get());
    setEditableIfChanged(m_halveTempo.get(), tempo * 0.5f >= m_tempoMin);
    setEditableIfChanged(m_doubleTempo.get(), tempo * 2.0f <= m_tempoMax);
    if (!m_unit)
        return;
    const float current = 1000.0f * m_unit->getParameterValue(TempoParameter + m_base);
    if (!nearlyEqual(tempo, current) && tempo >= m_tempoMin && tempo <= m_tempoMax) {
        m_unit->setParameterValue(TempoParameter + m_base, tempo * 0.001f);
        // The unit's bar length is read back after the tempo is set, so the property shows what
        // the unit now holds. barLengthChanged() then finds both sides equal and writes nothing,
        // which ends the round trip.
        setNormalized(m_barLength.get(), m_unit->getParameterValue(BarLengthParameter + m_base));
    }
    // The only loaded pad sets the set's tempo.
    const vey::refptr<DJSamplerControl> sampler = m_sampler.lock();
    if (sampler && sampler->padLoaded(m_base) && sampler->noOtherPadLoaded(m_base) &&
        sampler->restoreCountdown() <= 0)
        if (Property* base = sampler->propertyByName("BaseTempo").get())
            if (!nearlyEqual(unnormalized(base), tempo))
                setUnnormalized(base, tempo);
}

// Keeps bar length and tempo consistent for a sample of fixed duration. A bar count that would
// push the tempo outside the limits is replaced by the nearest allowed one. That only rewrites the
// property; the unit is written when the corrected value comes through here again and reaches the
// last branch.
void SamplerPadControl::barLengthChanged()
{
    if (m_settling || !m_unit)
        return;
    // The length slot holds thousandths of a second times a million, no: it holds seconds / 1000,
    // like the tempo slot holds BPM / 1000. With no length known, 2 seconds are assumed so that
    // the limits below are not both zero.
    float seconds = 1000.0f * m_unit->getParameterValue(LengthParameter + m_base);
    if (seconds <= 0.0f)
        seconds = 2.0f;
    // Four-beat bars that keep the sample within the tempo limits.
    const float lo = seconds * m_tempoMin / 240.0f, hi = seconds * m_tempoMax / 240.0f;
    // Bars are seconds * BPM / 240, as four beats at 60 BPM last 4 seconds. An 8 second sample
    // with limits 60 to 180 may therefore have 2 to 6 bars.
    const float bars = unnormalized(m_barLength.get());
    if (bars < lo) {
        setUnnormalized(m_barLength.get(), lo);
    } else if (bars > hi) {
        setUnnormalized(m_barLength.get(), hi);
    } else if (bars > 0.0f && bars != 64.0f * m_unit->getParameterValue(BarLengthParameter + m_base)) {
        m_unit->setParameterValue(BarLengthParameter + m_base, bars * 0.015625f);
        setUnnormalized(m_originalTempo.get(), 1000.0f * m_unit->getParameterValue(TempoParameter + m_base));
    }
}

// Translates Loop and the matching trigger mode into the unit's start and stop modes. Only the
// mode property of the current kind counts. The initial values stand for a held one-shot, which
// starts from the top and is cut when let go; the branches cover the other three cases. Loops also
// switch velocity sensitivity off.
void SamplerPadControl::applyTriggerMode()
{
    if (!m_unit || !m_loop)
        return;
    const bool loop = isOn(m_loop.get());
    const int mode = selectedIndex(loop ? m_loopTriggerMode.get() : m_oneshotTriggerMode.get());
    // Start mode 0 Jump In, 1 From Start; stop mode 0 at once, 0.5 on the grid, 1 to the end.
    float start = 1.0f, stop = 0.0f;
    if (loop && mode == 0)
        stop = 0.5f; // toggled loops start from the top on the grid and stop on it
    else if (loop)
        start = 0.0f; // a held loop jumps in and stops when let go
    else if (mode == 0)
        stop = 1.0f; // a retriggered shot plays to its end
    m_unit->setParameterValue(StartModeParameter + m_base, start);
    m_unit->setParameterValue(StopModeParameter + m_base, stop);
    if (loop && m_velocitySensitive)
        setOn(m_velocitySensitive.get(), false);
}

void SamplerPadControl::requestMaster()
{
    if (const vey::refptr<DJSamplerControl> sampler = m_sampler.lock())
        if (Property* request = sampler->propertyByName("RequestMaster").get())
            setOn(request, true);
}

// Needs an attached unit, as it does not check for one. Velocity 127 becomes 1.0 and 0 means stop.
void SamplerPadControl::triggerUnit(bool on, int velocity)
{
    m_unit->setParameterValue(PlayParameter + m_base, on ? float(velocity) / 127.0f : 0.0f);
    if (on && m_busExclusive && isOn(m_busExclusive.get())) {
        // Pads are numbered row by row, four to a row. With BusExclusive on, a start cancels the
        // same column in the other rows: pad index 5 is row 1, column 1, so indices 1, 9 and 13
        // are cancelled.
        const int row = m_base / 4;
        for (int r = 0; r < 4; ++r)
            if (r != row)
                m_unit->setChunk(CancelChunk + uint32_t(m_base % 4 + 4 * r), nullptr, 0);
    }
}

// Handles a press (velocity above 0) or a release (0). Hold acts on both, Toggle and Retrigger on
// presses only. An empty pad ignores both. The caller must have checked the unit, as
// stateChanged() does.
void SamplerPadControl::play(int v)
{
    const vey::refptr<DJSamplerControl> sampler = m_sampler.lock();
    if (!sampler || !sampler->padLoaded(m_base))
        return;
    // Read before the pad is triggered, so that it tells whether the sampler was already running.
    // Only a start from quiet asks for the deck to become master.
    const bool global = m_unit->getParameterValue(0) > 0.5f;
    // While the sampler is quiet a press on a prepared pad takes the mark back.
    if (v > 0 && !global && sampler->isPrepared(m_base)) {
        sampler->setPrepared(m_base, false);
        return;
    }
    const bool loop = m_loop && isOn(m_loop.get());
    const int mode = selectedIndex(loop ? m_loopTriggerMode.get() : m_oneshotTriggerMode.get());
    const bool playing = m_unit->getParameterValue(PlayParameter + m_base) > 0.5f;
    if (mode == 1) { // Hold, either mode
        triggerUnit(v > 0, v);
        if (v > 0 && !global)
            requestMaster();
        return;
    }
    if (v == 0)
        return;
    if (loop) { // Toggle
        triggerUnit(!playing, v);
        if (playing)
            sampler->setPrepared(m_base, false);
        else if (!global)
            requestMaster();
        return;
    }
    // Retrigger
    if (playing) {
        const int32_t velocity = v;
        // A pad that is already playing gets its own chunk with the velocity as a four-byte
        // integer, since the play parameter is on already; a silent pad goes through triggerUnit()
        // and so also cancels its column.
        m_unit->setChunk(RetriggerChunk + uint32_t(m_base), &velocity, 4);
    } else {
        triggerUnit(true, v);
    }
    if (!global)
        requestMaster();
}

// Refreshes PlayState and its flashing from the unit. Besides the regular pass, stateChanged()
// calls it right after Play and Stop so that the display need not wait.
void SamplerPadControl::idle()
{
    if (!m_unit)
        return;
    m_settling = false;
    // The pad's pending byte: a start or stop waits for its grid point.
    int size = 0;
    const void* data = m_unit->getChunk(PendingChunk + uint32_t(m_base), size);
    // Without a one-byte answer the pending state is unknown, and the display is left as it was.
    if (!data || size != 1)
        return;
    const bool pending = *static_cast<const uint8_t*>(data) != 0;
    bool state = pending, flash = pending;
    if (m_unit->getParameterValue(0) > 0.5f) {
        // The sampler plays: a running pad is on, one waiting for its beat flashes.
        state = m_unit->getParameterValue(RunningParameter + m_base) > 0.5f || pending ||
                m_unit->getParameterValue(PlayParameter + m_base) > 0.5f;
    } else {
        // Quiet: a pad marked for the next GlobalPlay flashes.
        const vey::refptr<DJSamplerControl> sampler = m_sampler.lock();
        const bool prepared = sampler && sampler->isPrepared(m_base);
        // A marked or pending pad is shown on and flashing; one whose play parameter alone is set
        // is shown on without flashing.
        state = flash = prepared || pending;
        state = state || m_unit->getParameterValue(PlayParameter + m_base) > 0.5f;
    }
    // State and flashing are written only when they differ, so an unchanged pad causes no property
    // traffic on the idle passes.
    if (isOn(m_playState.get()) != state)
        setOn(m_playState.get(), state);
    if (flashing(m_playState.get()) != flash)
        setFlashing(m_playState.get(), flash);
}

// The order of the tests matters. SamplePath and LoadSomething come before the unit check, so a
// path still updates the track data and full path while no unit is attached. Loop, stretch method
// and keylock need the unit but not the channel. The rest, apart from Stop, also needs the channel
// to be running the sampler.
void SamplerPadControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_samplePath.get()) {
        const QString path = text(property);
        updateTrackData(path);
        static const QString imported = QStringLiteral("$ImportedAudio");
        QString full = path;
        // The location as it is now: a drive chosen since the pad was made counts.
        const QString folder =
            stateMap() ? text(stateMap()->findProperty("/Client/Locations/ImportedAudioPath").get())
                       : QString();
        // Only the leading placeholder is replaced: with the folder "D:/Audio",
        // "$ImportedAudio/a.wav" becomes "D:/Audio/a.wav". With no folder set, the path is shown
        // as stored.
        if (path.startsWith(imported) && !folder.isEmpty())
            full = folder + path.mid(imported.size());
        setText(m_samplePathFull.get(), full);
        loadSamplePath(path);
        return;
    }
    if (property == m_loadSomething.get()) {
        if (!isOn(property))
            return;
        const QString path = padTestLoading::pickSample(padTestLoading::clipDeckFolder());
        if (!path.isEmpty())
            setText(m_newSamplePath.get(), path);
        // The trigger is released even when no sample was found, so it can be used again. The
        // change to off ends at the isOn() test above.
        setOn(property, false);
        return;
    }
    if (!m_unit)
        return;
    // How the pad plays acts whatever the channel plays, so the pad is ready when it is back.
    if (property == m_loop.get()) {
        m_unit->setParameterValue(LoopParameter + m_base, isOn(property) ? 1.0f : 0.0f);
        applyTriggerMode();
        updateStretchParameters();
        updatePitchEditable();
        return;
    }
    if (property == m_stretchAlgorithm.get()) {
        updateStretchParameters();
        return;
    }
    if (property == m_keylock.get()) {
        updatePitchEditable();
        updateStretchParameters();
        return;
    }
    // Off the channel only the stop acts.
    const vey::refptr<DJSamplerControl> owner = m_sampler.lock();
    if (property != m_stop.get() && owner && !owner->isSource())
        return;
    if (property == m_play.get()) {
        play(integer(property));
        idle();
    } else if (property == m_loopTriggerMode.get() || property == m_oneshotTriggerMode.get()) {
        applyTriggerMode();
        // Switching to Hold with nothing held stops the pad.
        const bool loop = m_loop && isOn(m_loop.get());
        // Only the mode of the pad's current kind may stop it: setting the one-shot mode to Hold
        // leaves a playing loop alone.
        if ((property == m_loopTriggerMode.get()) == loop && selectedIndex(property) == 1 &&
            integer(m_play.get()) == 0)
            m_unit->setParameterValue(PlayParameter + m_base, 0.0f);
    } else if (property == m_stop.get()) {
        if (isOn(property)) {
            m_unit->setChunk(StopChunk + uint32_t(m_base), nullptr, 0);
            idle();
        }
    } else if (property == m_newSamplePath.get()) {
        const QString path = text(property);
        if (path.isEmpty())
            return;
        const QByteArray bytes = path.toUtf8();
        // The size includes the terminating NUL. The unit's answer decides what follows:
        // SamplePath, Name and the play settings change only if it accepted the sample.
        if (m_unit->setChunk(NewSampleChunk + uint32_t(m_base), bytes.constData(), bytes.size() + 1)) {
            setText(m_samplePath.get(), path);
            setOn(m_filled.get(), true);
            if (m_name)
                setText(m_name.get(), QFileInfo(path).completeBaseName());
            // A new sample plays looped, toggled or retriggered again.
            for (Property* mode : {m_loopTriggerMode.get(), m_oneshotTriggerMode.get()})
                if (selectedIndex(mode) != 0)
                    setSelectedIndex(mode, 0);
            // A short sample only plays as a one-shot.
            int size = 0;
            const void* mayLoop = m_unit->getChunk(DJSampler::PadMayLoop + uint32_t(m_base), size);
            // Only a one-byte answer of zero forbids looping; a missing answer or one of another
            // size counts as loopable.
            const bool loopable = !mayLoop || size != 1 || *static_cast<const uint8_t*>(mayLoop) != 0;
            if (m_loop && isOn(m_loop.get()) != loopable)
                setOn(m_loop.get(), loopable);
            setEditableIfChanged(m_loop.get(), loopable);
            applyTriggerMode();
            // Without the preference, or with an index outside the three methods, the last one,
            // "Vocals/Solo", is chosen.
            const int method = m_defaultStretch ? selectedIndex(m_defaultStretch.get()) : 2;
            setSelectedIndex(m_stretchAlgorithm.get(), method >= 0 && method <= 2 ? method : 2);
            setOn(m_keylock.get(), true);
            if (m_oneshotQuantize && selectedIndex(m_oneshotQuantize.get()) != 0)
                setSelectedIndex(m_oneshotQuantize.get(), 0);
            // Sent after loop, method and keylock have their new values, because the algorithm is
            // worked out from the three together.
            updateStretchParameters();
        } else {
            // The pad keeps what it had; the screen flashes why nothing changed.
            setOn(m_rejected.get(), true);
            setOn(m_rejected.get(), false);
            setText(m_newSamplePath.get(), QString());
        }
    } else if (property == m_originalTempo.get()) {
        originalTempoChanged();
    } else if (property == m_doubleTempo.get() || property == m_halveTempo.get()) {
        if (isOn(property)) {
            const float factor = property == m_doubleTempo.get() ? 2.0f : 0.5f;
            // Changing the property is enough: originalTempoChanged() passes the result to the
            // unit and sets anew which of the two buttons can be used. At 80 BPM, doubling gives
            // 160 and then locks the double button if the upper limit is 180.
            setUnnormalized(m_originalTempo.get(), unnormalized(m_originalTempo.get()) * factor);
            setOn(property, false);
        }
    } else if (property == m_barLength.get()) {
        barLengthChanged();
    } else if (property == m_eject.get()) {
        if (isOn(property)) {
            resetToDefaults(true);
            setOn(property, false);
        }
    } else {
        // What is left are the values bound directly to unit parameters, such as Level or Pitch,
        // which the wrapper handles.
        parameterChanged(property);
    }
}

// Brings the unit in line with SamplePath and sets Filled from the result. An accepted drop
// arrives here too, as stateChanged() sets SamplePath for it.
void SamplerPadControl::loadSamplePath(const QString& path)
{
    if (!m_unit)
        return;
    // The sample the unit holds already (a dropped one) is not loaded twice; any other path, a
    // restored set's above all, is loaded keeping the pad's settings.
    int size = 0;
    const char* held = static_cast<const char*>(m_unit->getChunk(SamplePathChunk + uint32_t(m_base), size));
    // The chunk may carry its terminating NUL, so the text ends at the first NUL or at the
    // reported size, whichever comes first.
    const QString current =
        held && size > 0 ? QString::fromUtf8(held, int(qstrnlen(held, uint(size)))) : QString();
    bool loaded = current == path;
    if (!loaded) {
        const QByteArray bytes = path.toUtf8();
        loaded = m_unit->setChunk(SamplePathChunk + uint32_t(m_base), bytes.constData(), bytes.size() + 1);
    }
    // An empty path clears Filled even when the unit accepted it. A refused path clears it too.
    setOn(m_filled.get(), loaded && !path.isEmpty());
}

// Returns the 36 characters after the first brace that follows the last "UniqueStateID" in the
// text. The fallback is returned when the key is missing or stands at the very start, when no
// brace follows, or when fewer than 36 characters are left.
QString extractUniqueStateId(const QString& text, const QString& fallback)
{
    static const QString key = QStringLiteral("UniqueStateID");
    const int at = text.lastIndexOf(key);
    if (at <= 0)
        return fallback;
    // The key has 13 characters, so the search begins 6 past its end. With the key at 10 it starts
    // at 29; a brace at 30 then needs a text of at least 67 characters.
    const int brace = text.indexOf(QLatin1Char('{'), at + 19);
    if (brace < 0 || text.size() - (brace + 1) < 36)
        return fallback;
    return text.mid(brace + 1, 36);
}

QDir rootDirectory()
{
    return QDir::root();
}
