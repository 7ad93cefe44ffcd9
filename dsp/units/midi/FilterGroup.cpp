/*
 * Lets MIDI through to its children depending on up to three conditions, such as key range,
 * velocity, pedals, knobs or keyswitch, and scales notes by how far they lie inside the fades.
 * midiEvent classifies an event, has evaluate refresh the weights it concerns, then combines them
 * through eventWeight and passes. In the release modes it holds back note-ons and builds a new
 * note from the note-off. process runs the clocks that those steps read and feeds knob and
 * keyswitch changes back into midiEvent. setChunk takes the patch's settings and can copy its
 * tuning, routing and ranges into the group's own record.
 */
#include "dsp/units/midi/FilterGroup.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// conditionScale converts interval bounds with this same type, so the shown range and the compared
// range agree.
wzParameterTypeInt legatoInterval("%+d", nullptr, -24, 24, 12);
wzParameterTypeInt heldNotes("%d", nullptr, 0, 10);
wzParameterTypeInt keyswitch("%d", nullptr, 1, 32, 10);

// Condition list entries ("Key|Velocity|...|Keyswitch") whose ranges are counted.
constexpr int LegatoInterval = 6;
constexpr int HeldNotes = 7;
constexpr int Keyswitch = 15;

// The order must match the numbers formOf returns, which also index the last dimension of
// m_ranges.
const wzParameterType* const kRangeTypes[] = {&legatoInterval, &heldNotes, &keyswitch};

// The natural logarithm of 5: releaseLevel falls to one fifth over one decay time.
constexpr float kLn5 = 1.6094379f;

// Returns the place in kRangeTypes for a condition with counted bounds, or -1 where the table's
// own type serves.
int formOf(int condition)
{
    switch (condition) {
    case LegatoInterval:
        return 0;
    case HeldNotes:
        return 1;
    case Keyswitch:
        return 2;
    default:
        return -1;
    }
}

// Each condition's rows begin with its type, so bound 0 (low) is one row further and bound 1
// (high) two.
int rangeRow(int condition, int bound)
{
    return FilterGroup::FirstConditionRow + FilterGroup::ConditionStride * condition + 1 + bound;
}

int stepOf(int index, float v)
{
    const wzParameterType* type = UnitTables::FilterGroup.rows[index].type;
    return type ? type->toIndex(v) : 0;
}

float shownOf(int index, float v)
{
    const wzParameterType* type = UnitTables::FilterGroup.rows[index].type;
    return type ? type->fromNormalized(v) : v;
}

// A note-on with velocity 0 counts as a note-off, whatever its channel.
bool isNoteOff(const uint8_t* e)
{
    return (e[0] & 0xF0) == 0x80 || ((e[0] & 0xF0) == 0x90 && e[2] == 0);
}

} // namespace

FilterGroup::FilterGroup(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    for (int c = 0; c < Conditions; ++c)
        for (int bound = 0; bound < 2; ++bound)
            for (int form = 0; form < CountedForms; ++form) {
                // Each variant is a copy of the table row with another type, so the shared table
                // stays unchanged when parameterInfo swaps the display.
                wzParameterDescription& row = m_ranges[c][bound][form];
                row = UnitTables::FilterGroup.rows[rangeRow(c, bound)];
                row.type = kRangeTypes[form];
            }
    // 50 seconds is the ceiling that process applies, so a key not yet played looks long held.
    std::fill(std::begin(m_holdTime), std::end(m_holdTime), 50.0);
    std::fill(std::begin(m_speed), std::end(m_speed), 50.0);
    m_router.level = 1.0f;
    m_router.pan = 0.5f;
    m_router.outputsEnabled = true;
    installUnitTable(*this, UnitTables::FilterGroup);
    for (int i = 0; i < UnitTables::FilterGroup.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    // A group starts filtering whatever its table says; a document sets it as it was saved.
    m_filtering = true;
    if (m_patch)
        m_settings = &m_patch->settings();
}

// The low and high rows change their display with the chosen condition type. The result may point
// into this object, so it must not outlive the group, and it has to be fetched again after the
// type changes.
const wzParameterDescription* FilterGroup::parameterInfo(int index)
{
    const int offset = index - FirstConditionRow;
    const int bound = offset % ConditionStride - 1;
    if (offset >= 0 && offset < Conditions * ConditionStride && (bound == 0 || bound == 1)) {
        const int c = offset / ConditionStride;
        const int conditionRow = FirstConditionRow + ConditionStride * c;
        const wzParameterType* list = UnitTables::FilterGroup.rows[conditionRow].type;
        const int form = list ? formOf(list->toIndex(value(conditionRow))) : -1;
        if (form >= 0)
            return &m_ranges[c][bound][form];
    }
    return X7MidiPart::parameterInfo(index);
}

void FilterGroup::updateCombineMode()
{
    // Two ranges of one kind are alternatives (a split); a third condition of its own kind
    // opens the group by itself; otherwise every active condition must hold.
    const Condition& a = m_conditions[0];
    const Condition& b = m_conditions[1];
    const Condition& c = m_conditions[2];
    // This test comes first: key ranges on A and B give mode 1 even when C has another type. Key
    // on A, velocity on B and an active sustain on C give mode 2.
    if (a.active && b.active && a.type == b.type)
        m_combineMode = 1;
    else if (c.active && c.type != a.type && c.type != b.type)
        m_combineMode = 2;
    else
        m_combineMode = 0;
}

void FilterGroup::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // The value is read back so that the cached fields follow what the base class holds.
    v = getParameterValue(index);
    if (index >= FirstConditionRow && index < FirstConditionRow + Conditions * ConditionStride) {
        Condition& c = m_conditions[(index - FirstConditionRow) / ConditionStride];
        switch ((index - FirstConditionRow) % ConditionStride) {
        case 0:
            c.type = stepOf(index, v);
            break;
        case 1:
            // Bounds and fades stay normalized here; conditionGain scales them by the condition's
            // type, so a later type change needs no conversion.
            c.low = v;
            break;
        case 2:
            c.high = v;
            break;
        case 3:
            c.lowFade = v;
            break;
        case 4:
            c.highFade = v;
            break;
        case 5:
            c.active = v >= 0.5f;
            break;
        default:
            c.customCC = stepOf(index, v);
            break;
        }
        updateCombineMode();
        return;
    }
    switch (index) {
    case Filtering:
        m_filtering = v >= 0.5f;
        break;
    case SendNoteOn:
        m_triggerMode = stepOf(index, v);
        break;
    case NoteOnVelocity:
        m_velocitySource = stepOf(index, v);
        break;
    case HoldTimeToLevel:
        m_levelDecay = shownOf(index, v);
        break;
    case HoldTimeToVelocity:
        m_velocityDecay = shownOf(index, v);
        break;
    case HoldTimeKeytrack:
        m_keytrack = v;
        break;
    case Octave:
    case Transpose:
        // Both rows are read again whichever one changed: octave -1 with transpose 3 gives -9
        // semitones.
        m_transpose = 12 * stepOf(Octave, value(Octave)) + stepOf(Transpose, value(Transpose));
        break;
    case FineTune:
        m_fineTune = shownOf(index, v) * 0.01f;
        break;
    case BendRangeUp:
        // Zero keeps the patch's own bend range; midiEvent subtracts one from other steps.
        m_bendUp = stepOf(index, v);
        break;
    case BendRangeDown:
        m_bendDown = stepOf(index, v);
        break;
    default:
        if (index >= Level && index < Level + 15)
            applyRouter();
        break;
    }
}

void FilterGroup::applyRouter()
{
    const float level = value(Level);
    // The square law gives a gain of 1 at level 0.5 and 4 at level 1.
    m_router.level = 4.0f * level * level;
    m_router.pan = value(Pan);
    m_router.outputBus = stepOf(OutputBus, value(OutputBus));
    for (int s = 0; s < 4; ++s) {
        // Each of the four sends takes three rows in a row: on, pre and level. The last send uses
        // 44, 45 and 46.
        m_router.sendOn[s] = value(35 + 3 * s) >= 0.5f;
        m_router.sendPre[s] = value(36 + 3 * s) >= 0.5f;
        m_router.sendLevel[s] = value(37 + 3 * s);
    }
    m_router.updateGains();
}

bool FilterGroup::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    wzStreamInfo* stream = streamInfo();
    const float rate = stream && stream->sampleRate() > 0.0f ? stream->sampleRate() : 44100.0f;
    m_inverseRate = 1.0f / rate;
    for (Condition& c : m_conditions)
        c.last = -1.0f;
    // Applying every parameter again rebuilds the cached fields and the router gains before they
    // are snapped below.
    for (int i = 0; i < UnitTables::FilterGroup.totalCount; ++i)
        setParameterValue(i, getParameterValue(i));
    float ramp = 32.0f / rate;
    const int block = stream ? std::max(stream->blockSize(), 1) : 1;
    // Keeps the ramp over one block at 1 or less. At 44100 Hz a block of 512 gives about 0.37 and
    // keeps the step, while 2048 would give about 1.49, so the step becomes 1/2048.
    if (ramp * block > 1.0f)
        ramp = 1.0f / block;
    m_router.rampStep = ramp;
    if (m_patch) {
        m_router.streamManager = m_patch->router().streamManager;
        m_router.directOutput = m_patch->router().directOutput;
    }
    m_router.snapToTargets();
    m_down.clear();
    m_sustained.clear();
    return true;
}

// Turns a normalized bound into the unit that evaluate measures. A key bound of 0.5 becomes 64,
// and a speed bound of 0.5 becomes 0.01 * 100 = 1 second. Types not named here, such as knobs and
// random, stay between 0 and 1.
float FilterGroup::conditionScale(int type, float x)
{
    if (type >= KeyCondition && type <= SoftPedalCondition)
        return std::trunc(127.0f * x + 0.5f);
    if (type == SpeedCondition)
        return x < 0.01f ? 0.0f : 0.01f * std::pow(10000.0f, x);
    if (type == IntervalCondition)
        return static_cast<float>(legatoInterval.toIndex(x));
    if (type == HeldNotesCondition)
        return std::trunc(10.0f * x + 0.5f);
    if (type == KeyswitchCondition)
        return 32.0f * x;
    return x;
}

// Gives 1 inside the range, a linear slope in the fades and 0 outside. With scaled points 40, 50,
// 70 and 80, a value of 45 gives 0.5, 60 gives 1 and 75 gives 0.5. Without a fade the bounds
// themselves belong to the range; with one, the outer bound gives 0.
float FilterGroup::conditionGain(const Condition& c, float f)
{
    const float b = conditionScale(c.type, c.low);
    const float d = conditionScale(c.type, std::min(1.0f, c.low + c.lowFade));
    const float e = conditionScale(c.type, std::max(0.0f, c.high - c.highFade));
    const float top = conditionScale(c.type, c.high);
    // A low bound above the high one selects the outside of the gap: with bounds 102 and 25 and no
    // fades, keys 110 and 10 pass and 60 does not.
    if (c.low <= c.high) {
        if (f >= d && f <= e)
            return 1.0f;
    } else if (f >= d || f <= e) {
        return 1.0f;
    }
    // Asking for d > b, and top > e below, also keeps a fade of zero width from dividing by zero.
    if (f >= b && f <= d && d > b)
        return (f - b) / (d - b);
    if (f >= e && f <= top && top > e)
        return (top - f) / (top - e);
    return 0.0f;
}

float FilterGroup::releaseLevel(int note, double seconds) const
{
    // Key tracking shortens the decay for higher keys: at full tracking k is 1 at note 60, 0.5 at
    // 72 and 2 at 48. With a decay of 2 seconds, note 72 reaches one fifth after 1 second.
    const double k = std::pow(1.0 - 0.5 * m_keytrack, (note - 60) / 12.0);
    return static_cast<float>(std::exp(-kLn5 * seconds / (k * std::max(m_levelDecay, 0.001f))));
}

// Falls in a straight line to 0, unlike the exponential level: velocity 100 with a decay of 2
// seconds gives 50 after 1 second at note 60.
int FilterGroup::releaseVelocity(int note, int velocity, double seconds) const
{
    const double k = std::pow(1.0 - 0.5 * m_keytrack, (note - 60) / 12.0);
    return static_cast<int>(velocity *
                            std::max(0.0, 1.0 - seconds / (k * std::max(m_velocityDecay, 0.001f))));
}

// Sorts an event by what the conditions can read from it. v receives the note number for notes,
// the value for controllers and 0 for other events.
FilterGroup::Kind FilterGroup::classify(const uint8_t* e, int& v) const
{
    const int type = e[0] & 0xF0;
    v = 0;
    if (e[0] == 0x10 || (type == 0x90 && e[2] > 0)) {
        v = e[1];
        return NoteOnKind;
    }
    if (isNoteOff(e)) {
        v = e[1];
        return NoteOffKind;
    }
    if (type == 0xB0) {
        v = e[2];
        if (e[1] == 64)
            return SustainKind;
        if (e[1] == 67)
            return SoftKind;
        if (e[1] == 1)
            return WheelKind;
        // A further controller is filtered when an active condition names it; the rest stay
        // unclassified and pass freely.
        for (const Condition& c : m_conditions)
            if (c.active && c.customCC == e[1])
                return OtherKind;
        return Unclassified;
    }
    if (e[0] == 0x50)
        return KnobKind;
    if (e[0] == 0x51)
        return KeyswitchKind;
    return Unclassified;
}

// Refreshes a condition's weight when the event concerns it. Otherwise the earlier weight stands,
// so a pedal condition keeps its state while notes arrive.
void FilterGroup::evaluate(Condition& c, Kind kind, int v, int velocity)
{
    if (!c.active)
        return;
    float f = 0.0f;
    bool read = false;
    switch (c.type) {
    case KeyCondition:
        read = kind == NoteOnKind || kind == NoteOffKind;
        f = static_cast<float>(v);
        break;
    case VelocityCondition:
        read = kind == NoteOnKind;
        f = static_cast<float>(velocity);
        break;
    case ModWheelCondition:
        read = kind == WheelKind || kind == OtherKind;
        f = static_cast<float>(v);
        break;
    case SustainCondition:
        read = kind == SustainKind;
        f = static_cast<float>(v);
        break;
    case SoftPedalCondition:
        read = kind == SoftKind;
        f = static_cast<float>(v);
        break;
    case SpeedCondition:
        read = kind == NoteOnKind;
        // midiEvent resets this clock after evaluation, so it still holds the time since the
        // previous note-on.
        f = static_cast<float>(m_sinceNote);
        break;
    case IntervalCondition:
        read = kind == NoteOnKind;
        // The interval is measured from the last note that got a weight, limited to two octaves as
        // the bounds are. Without such a note it is 0.
        f = m_lastNote < 0 ? 0.0f : static_cast<float>(std::min(24, std::max(-24, v - m_lastNote)));
        break;
    case HeldNotesCondition:
        read = kind == NoteOnKind || kind == NoteOffKind;
        // The count is taken before midiEvent adds or removes the key: the first note of a chord
        // sees 0 and the third sees 2, while a note-off still counts its own key.
        f = static_cast<float>(m_down.count);
        break;
    case RandomCondition:
        // The number is read at the event that makes the sound: the note-on in normal mode, the
        // note-off in the release modes.
        read = (kind == NoteOnKind && m_triggerMode == OnNoteOn) ||
               (kind == NoteOffKind && m_triggerMode != OnNoteOn);
        f = m_random;
        break;
    case KeyswitchCondition:
        read = m_settings != nullptr;
        // Keyswitches are stored from 0, but the condition's range counts from 1.
        f = m_settings ? static_cast<float>(m_settings->currentKeyswitch + 1) : 0.0f;
        break;
    default:
        if (c.type >= FirstKnobCondition && c.type < KeyswitchCondition) {
            read = m_settings != nullptr;
            f = m_settings ? m_settings->edit[c.type - FirstKnobCondition] : 0.0f;
        }
        break;
    }
    if (!read)
        return;
    c.last = f;
    c.weight = conditionGain(c, f);
}

// Combines the stored weights into one gain for the event: the strongest active condition in mode
// 1, A times B with C as the fallback in mode 2, and the product of all three otherwise. Two fades
// of 0.5 in the last case give 0.25.
float FilterGroup::eventWeight() const
{
    // Condition A only gates when notes follow it; it adds no fade of its own then.
    auto gain = [this](int i) {
        const Condition& c = m_conditions[i];
        return !c.active || (i == 0 && m_triggerMode == WhileConditionA) ? 1.0f : c.weight;
    };
    switch (m_combineMode) {
    case 1: {
        float best = 0.0f;
        bool anyActive = false;
        for (int i = 0; i < Conditions; ++i) {
            anyActive = anyActive || m_conditions[i].active;
            if (m_conditions[i].active)
                best = std::max(best, gain(i));
        }
        return anyActive ? best : 1.0f;
    }
    case 2: {
        const float ab = gain(0) * gain(1);
        return ab > 0.0f ? ab : gain(2);
    }
    default:
        return gain(0) * gain(1) * gain(2);
    }
}

// Decides by the same three modes, but unlike eventWeight it makes no exception for condition A,
// so A at weight 0 still closes the group when notes follow it.
bool FilterGroup::passes() const
{
    auto ok = [](const Condition& c) { return !c.active || c.weight > 0.0f; };
    const Condition& a = m_conditions[0];
    const Condition& b = m_conditions[1];
    const Condition& c = m_conditions[2];
    switch (m_combineMode) {
    case 1: {
        bool any = false;
        bool anyActive = false;
        for (const Condition& x : m_conditions) {
            anyActive = anyActive || x.active;
            any = any || (x.active && x.weight > 0.0f);
        }
        return any || !anyActive;
    }
    case 2:
        return (ok(a) && ok(b)) || (c.active && c.weight > 0.0f);
    default:
        return ok(a) && ok(b) && ok(c);
    }
}

int FilterGroup::findSounding(int note) const
{
    for (int i = 0; i < m_soundingCount; ++i)
        if (m_sounding[i].note == note)
            return i;
    return -1;
}

void FilterGroup::removeSounding(int note)
{
    const int i = findSounding(note);
    if (i < 0)
        return;
    for (int k = i; k + 1 < m_soundingCount; ++k)
        m_sounding[k] = m_sounding[k + 1];
    // Once nothing sounds, the next note starts a new phrase and its interval reads 0.
    if (--m_soundingCount == 0)
        m_lastNote = -1;
}

// Transposition and weight apply to 0x10 note records, which must be 32 bytes long; other events
// go on unchanged. The fields are edited in a copy because the caller's event is read-only.
void FilterGroup::passOn(const uint8_t* event, float weight)
{
    if (event[0] != 0x10) {
        X7MidiPart::midiEvent(event);
        return;
    }
    uint8_t note[32];
    std::memcpy(note, event, sizeof note);
    int32_t transpose;
    float gain;
    std::memcpy(&transpose, note + 4, 4);
    std::memcpy(&gain, note + 12, 4);
    transpose += m_transpose;
    gain *= weight;
    std::memcpy(note + 4, &transpose, 4);
    std::memcpy(note + 12, &gain, 4);
    X7MidiPart::midiEvent(note);
}

int FilterGroup::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    int v = 0;
    if ((m_triggerMode == OnNoteOff || m_triggerMode == OnKeyUp) && isNoteOff(event)) {
        // With the pedal down, the release is put off: the key is remembered and the sustain
        // branch below replays its note-off when the pedal rises. Its hold time keeps running
        // meanwhile.
        if (m_triggerMode == OnNoteOff && m_sustainDown) {
            const Kind kind = classify(event, v);
            for (Condition& c : m_conditions)
                evaluate(c, kind, v, event[2]);
            m_sustained.add(event[1]);
            return 1;
        }
        if (m_triggerMode == OnKeyUp && findSounding(event[1]) < 0) {
            const Kind kind = classify(event, v);
            for (Condition& c : m_conditions)
                evaluate(c, kind, v, event[2]);
            return 0;
        }
    }
    m_previousWeightA = m_conditions[0].weight;
    if (event[0] == 0x30) {
        // The patch's tuning, with the group's own fine tune and bend ranges.
        uint8_t tuning[32] = {};
        std::memcpy(tuning, event, 12);
        float pitch;
        std::memcpy(&pitch, tuning + 8, 4);
        pitch += m_fineTune;
        std::memcpy(tuning + 8, &pitch, 4);
        // The parameter is one above the range it sends: 0 keeps the patch's value, 1 sends 0 and
        // 3 sends 2.
        if (m_bendUp != 0)
            tuning[1] = static_cast<uint8_t>(m_bendUp - 1);
        if (m_bendDown != 0)
            tuning[2] = static_cast<uint8_t>(m_bendDown - 1);
        return X7MidiPart::midiEvent(tuning);
    }
    // With filtering off, notes are still transposed but skip the conditions and the lists of
    // sounding and held keys.
    if (!m_filtering) {
        passOn(event, 1.0f);
        return 1;
    }
    const Kind kind = classify(event, v);
    if (kind == NoteOnKind) {
        // One draw per note-on, made before evaluation, so all random conditions see the same
        // number for that note. Dividing by 2 to the 24th power keeps it below 1.
        m_seed = m_seed * 1664525u + 1013904223u;
        m_random = static_cast<float>(m_seed >> 8) / 16777216.0f;
    }
    // Conditions must be evaluated before the lists and clocks change further down, since speed,
    // interval and held-note conditions read the state before this event.
    for (Condition& c : m_conditions)
        evaluate(c, kind, v, event[2]);
    const float weight = eventWeight();
    const bool allOff = (event[0] & 0xF0) == 0xB0 && (event[1] == 120 || event[1] == 123);
    if (allOff) {
        m_soundingCount = 0;
        m_lastNote = -1;
        m_down.clear();
        m_sustained.clear();
    }
    if (kind == Unclassified) {
        passOn(event, 1.0f);
        return 1;
    }
    Sounding removed{-1, 0, 0.0f};
    switch (kind) {
    case NoteOffKind:
        // The entry is copied before it is removed, because the release note below needs its
        // velocity and weight.
        if (const int i = findSounding(event[1]); i >= 0)
            removed = m_sounding[i];
        removeSounding(event[1]);
        m_down.remove(event[1]);
        break;
    case NoteOnKind: {
        const int note = event[1];
        // A key played again updates its entry instead of adding a second one. When the list is
        // full the note is not recorded but can still sound.
        if (weight > 0.0f) {
            const int i = findSounding(note);
            if (i >= 0) {
                m_sounding[i].velocity = event[2];
                m_sounding[i].weight = weight;
            } else if (m_soundingCount < MaxSounding) {
                m_sounding[m_soundingCount++] = {note, event[2], weight};
            }
            m_lastNote = note;
        }
        m_holdTime[note & 127] = 0.0;
        m_sinceNote = 0.0;
        m_down.add(note);
        break;
    }
    case SustainKind:
        if (event[1] == 64) {
            // The flag must change before the loop: the replayed note-offs come back through
            // midiEvent and would be put off again while it is set. Keys are released from the end
            // of the list.
            m_sustainDown = event[2] > 63;
            if (!m_sustainDown) {
                if (m_triggerMode == OnNoteOff) {
                    while (m_sustained.count > 0) {
                        const uint8_t note = m_sustained.notes[m_sustained.count - 1];
                        m_sustained.remove(note);
                        const uint8_t off[3] = {0x90, note, 0};
                        midiEvent(off);
                    }
                } else {
                    m_sustained.clear();
                }
            }
        }
        break;
    default:
        break;
    }
    if (!passes()) {
        if (kind == NoteOffKind && m_triggerMode == OnNoteOn) {
            // Notes must not hang: their note-off always gets through.
            const uint8_t off[3] = {0x80, event[1], event[2]};
            X7MidiPart::midiEvent(off);
        }
        return 1;
    }
    switch (m_triggerMode) {
    case OnNoteOff:
    case OnKeyUp:
        if (kind == NoteOnKind)
            return 1; // sounds at its release
        if (kind == NoteOffKind) {
            const int note = event[1];
            const double held = m_holdTime[note & 127];
            // Source 1 takes the velocity of the note-off; otherwise the note-on's velocity is
            // used, or 100 if that note was not recorded.
            const int velocity =
                m_velocitySource == 1 ? event[2] : (removed.note >= 0 ? removed.velocity : 100);
            // The weight the note had at its note-on is preferred, so a condition that moved since
            // then does not alter the release fade.
            const float gain = releaseLevel(note, held) * (removed.note >= 0 ? removed.weight : weight);
            const int out = releaseVelocity(note, velocity, held);
            if (gain <= 0.0f || out <= 0)
                return 1;
            // The release sounds as a fresh note record that carries the group's transposition and
            // the decayed gain; its other fields stay zero.
            uint8_t record[32] = {0x10, static_cast<uint8_t>(note), static_cast<uint8_t>(std::min(out, 127))};
            const int32_t transpose = m_transpose;
            std::memcpy(record + 4, &transpose, 4);
            std::memcpy(record + 12, &gain, 4);
            X7MidiPart::midiEvent(record);
            return 1;
        }
        break;
    default:
        break;
    }
    if (weight > 0.0f)
        passOn(event, weight);
    return 1;
}

void FilterGroup::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    const double seconds = frames * static_cast<double>(m_inverseRate);
    // The clocks move in whole blocks and stop at 50 seconds.
    for (double& t : m_holdTime)
        t = std::min(50.0, t + seconds);
    m_sinceNote = std::min(50.0, m_sinceNote + seconds);
    if (m_filtering && m_settings) {
        // Knob and keyswitch conditions follow the patch between events.
        bool knobs = false;
        for (int k = 0; k < 6; ++k) {
            if (m_settings->edit[k] != m_knobs[k]) {
                m_knobs[k] = m_settings->edit[k];
                knobs = true;
            }
        }
        // One event serves any number of changed knobs, since evaluate reads each knob straight
        // from the settings. It is sent before the children are processed, so the new weights hold
        // for this block.
        if (knobs) {
            const uint8_t knob[3] = {0x50, 0, 0};
            midiEvent(knob);
        }
        if (m_settings->currentKeyswitch != m_keyswitch) {
            m_keyswitch = m_settings->currentKeyswitch;
            const uint8_t key[3] = {0x51, 0, 0};
            midiEvent(key);
        }
    }
    X7MidiPart::process(inputs, outputs, frames, flags, offset);
}

// Writes the values kept in m_received into this group's part record through the patch. Filtering
// starts off and is turned on again if the key or velocity range is narrower than full.
void FilterGroup::applyReceived()
{
    const X7PartSlot* own = ownEntry();
    if (!own || !own->record || !m_patch)
        return;
    X7PartRecord& record = *own->record;
    auto set = [&](int index, float v) {
        m_patch->setPartParameter(record, static_cast<uint32_t>(index), v);
    };
    set(Filtering, 0.0f);
    // Octave, Transpose, FineTune, BendRangeUp, BendRangeDown: the live transposition stays.
    set(Octave, m_received[0]);
    set(Transpose, m_received[1]);
    set(FineTune, m_received[3]);
    set(BendRangeUp, m_received[4]);
    set(BendRangeDown, m_received[5]);
    for (int i = 0; i < 15; ++i)
        set(Level + i, m_received[6 + i]);
    const float* key = m_received + 21;
    const float* vel = m_received + 25;
    // A range is full when it spans 0 to 1 and both fades are zero; its condition is then switched
    // off. The received order is low, low fade, high, high fade, so the middle two change places
    // when written.
    auto full = [](const float* w) { return w[0] == 0.0f && w[2] == 1.0f && w[1] == 0.0f && w[3] == 0.0f; };
    if (full(key)) {
        set(6, 0.0f);
    } else {
        set(Filtering, 1.0f);
        set(6, 1.0f);
        set(1, 0.0f);
        set(2, key[0]);
        set(3, key[2]);
        set(4, key[1]);
        set(5, key[3]);
    }
    if (full(vel)) {
        set(13, 0.0f);
    } else {
        set(Filtering, 1.0f);
        set(8, 0.069f);
        set(13, 1.0f);
        set(9, vel[0]);
        set(10, vel[2]);
        set(11, vel[1]);
        set(12, vel[3]);
    }
}

bool FilterGroup::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("X7ps")) {
        if (!data || size < static_cast<int>(sizeof(X7PatchSettings)))
            return true;
        // The pointer is kept, not the contents, so the settings must stay alive while the group
        // uses them; process compares against them in every block.
        m_settings = static_cast<const X7PatchSettings*>(data);
        m_router.set(15, m_settings->partSendsGain);
        m_router.outputsEnabled = m_settings->partOutputsGain >= 0.5f;
        if (m_router.outputsEnabled) {
            m_router.updateGains();
            m_router.gainA = m_settings->levelGain;
            m_router.updateGains();
            m_router.gainB = m_settings->masterGain;
            m_router.updateGains();
        } else {
            // With the part outputs off, the targets go to zero, while both gains are still stored
            // for later use.
            m_router.targetLeft = m_router.targetCentre = m_router.targetRight = 0.0f;
            m_router.gainA = m_settings->levelGain;
            m_router.gainB = m_settings->masterGain;
        }
        return true;
    }
    if (id == x7Tag("reci") || id == 49) {
        // Here data is the patch object itself. Its values are copied at once, 6 for tuning, 15
        // for routing and 8 for the ranges, so the pointer is not needed afterwards.
        auto* patch = static_cast<X7Patch*>(const_cast<void*>(data));
        if (!patch)
            return true;
        static const int kTuning[6] = {X7Patch::Octave,   X7Patch::Transpose,   X7Patch::LiveTranspose,
                                       X7Patch::FineTune, X7Patch::BendRangeUp, X7Patch::BendRangeDown};
        for (int i = 0; i < 6; ++i)
            m_received[i] = patch->getParameterValue(kTuning[i]);
        for (int i = 0; i < 15; ++i)
            m_received[6 + i] = patch->getParameterValue(X7Patch::Level + i);
        // The output bus is not taken over from the patch; the group gets 0.
        m_received[6 + (X7Patch::OutputBus - X7Patch::Level)] = 0.0f;
        for (int i = 0; i < 8; ++i)
            m_received[21 + i] = patch->getParameterValue(X7Patch::KeyLow + i);
        m_pending = true;
        return true;
    }
    if (id == x7Tag("X7pc")) {
        // The base class handles the chunk first, so the received values are written after it.
        // Clearing the flag then makes them apply once.
        X7MidiPart::setChunk(id, data, size);
        if (!m_pending)
            return true;
        applyReceived();
        m_pending = false;
        return true;
    }
    return X7MidiPart::setChunk(id, data, size);
}
