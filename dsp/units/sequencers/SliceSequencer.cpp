/*
 * Plays loops of sliced samples, each variation being a list of slices ordered by position in
 * beats. One trigger waits in the event queue at a time: realignPosition picks the next slice and
 * triggerSlice queues it, then dispatchDueEvent sounds it, moves on and queues the one after.
 * m_position is the play position in pattern beats at the start of the block, and process advances
 * it once the block is done. Parameter changes post requests in atomics that handleNotes runs at
 * the next block, and changes travel back through m_changed to forwardToObserver.
 */
#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/SliceSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// Seventeen entries for sixteen steps: the last repeats the first, so reading entry i + 1 stays
// inside the table at step 15 and the curve joins up with itself.
const float kLaidBack[17] = {0.4f, 0.3f,  0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f,
                             0.3f, 0.15f, 0.25f, 0.3f,  0.2f, 0.0f, 0.2f, 0.4f};
const float kAhead[17] = {0.4f, 0.35f, 0.1f, 0.3f, 0.3f,  0.3f, 0.2f, 0.3f, 0.2f,
                          0.3f, 0.1f,  0.3f, 0.3f, 0.35f, 0.2f, 0.3f, 0.4f};
const double kSpeeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
const double kGrids[4] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0};
// In beats, like the grids above; 0 records notes where they fall, with no snapping.
const double kEditGrids[7] = {0.0, 0.0625, 0.125, 0.25, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0};
const double kSwingUnits[5] = {0.0, 0.125, 0.25, 0.5, 1.0};

// Returns an index in 0 to count - 1 whatever the value, so callers may index their tables with it
// directly; a row with no type gives 0.
int indexOf(int parameter, float v, int count)
{
    const wzParameterType* type = UnitTables::SliceSequencer.rows[parameter].type;
    const int i = type ? type->toIndex(v) : 0;
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

// A 16-entry curve over one 4-beat cycle, read between entries.
float curveAt(const float* curve, double position)
{
    // Position 3.875 gives t = 15.5, halfway between entry 15 and entry 0: the curve wraps round.
    const double t = x7PositiveMod(position, 4.0) * 4.0;
    const int i = static_cast<int>(t) % 16;
    const float f = static_cast<float>(t - std::floor(t));
    return curve[i] + (curve[(i + 1) % 16] - curve[i]) * f;
}

// Bits collected in m_changed until forwardToObserver takes them, so several changes in between
// give a single notification.
constexpr uint32_t kChangedSlice = 1;     // 'crev'
constexpr uint32_t kChangedTransport = 2; // 'tran'
constexpr uint32_t kChangedVariation = 4; // 'patt'

} // namespace

SliceSequencer::SliceSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SliceSequencer);
    for (int i = 0; i < NumVariations; ++i) {
        emptyVariation(m_variations[i]);
        emptyVariation(m_reference[i]);
        m_history[i] = std::make_unique<SnapshotHistory>(HistorySteps, static_cast<int>(sizeof(Variation)));
    }
    emptyVariation(m_randomBase);
    emptyVariation(m_work);
    // Pasting before any copy finds an empty clipboard, not whatever the memory held.
    emptyVariation(m_clipboard);
    std::memset(m_display, 0, sizeof m_display);
    if (X7Patch* patch = x7PatchOf(parent))
        m_cache = patch->contentCache();
    // The defaults reach the unit's own state, as a restore would.
    for (int i = 0; i <= 28; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    // The loop above reads the stream only when the speed changes, so this call is needed for a
    // speed that already matched.
    readStream();
}

// Rates of zero or less are ignored and the last good ones kept, since positions and delays are
// worked out by dividing by them. m_samplesPerBeat counts pattern beats, not host beats: at 22050
// samples per host beat and speed 2 it is 11025, and the loop runs twice as fast.
void SliceSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->samplesPerBeat() > 0.0)
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
    m_beatsPerBar = x7FoldBar(info->barLength(), m_beatsPerBar);
}

bool SliceSequencer::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i <= 28; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    readStream();
    if (m_running)
        stop();
    // Starts the prediction from the new stream, so that process does not take the change of
    // stream for a jump in the host's position.
    if (wzStreamInfo* s = streamInfo())
        m_expectedBeat = s->beatPosition();
    return ok;
}

// Only marks the position as out of date; process recomputes it and queues the trigger again at
// the next block.
void SliceSequencer::tempoChanged(unsigned flags)
{
    const double before = m_samplesPerBeat;
    readStream();
    if (flags & PositionJump)
        m_relocate = true;
    // Queued triggers were timed with the old tempo.
    if (m_running && before != m_samplesPerBeat)
        m_relocate = true;
}

// The base class stores the value first and it is read back, so the cases below work with what was
// stored. Anything that touches the event queue or the running loop is posted for handleNotes
// rather than done here.
void SliceSequencer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        m_latch = on;
        // With the latch off and no key down, no key release would ever come to end the loop.
        if (m_running && !on && !m_keyHeld)
            m_pendingStop.store(true);
        updateTransportState();
        break;
    case 2: {
        const double speed = kSpeeds[indexOf(index, v, 5)];
        if (speed != m_speed) {
            m_speed = speed;
            readStream();
            if (m_running)
                m_pendingRealign.store(true);
        }
        break;
    }
    case 3:
        m_syncMode = indexOf(index, v, 4);
        break;
    case 4:
        m_keytrack = v;
        break;
    case 5:
        m_grooveDepth = v;
        m_grooveChanged.store(true);
        break;
    case 6:
        m_grooveMode = indexOf(index, v, 8);
        m_swingUnit = m_grooveMode >= 1 && m_grooveMode <= 4 ? kSwingUnits[m_grooveMode] : 0.0;
        m_grooveChanged.store(true);
        break;
    case 7:
        m_quantizeDepth = v;
        break;
    case 8:
        m_quantizeGrid = kGrids[indexOf(index, v, 4)];
        break;
    case 11: {
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        int edit = type ? type->toIndex(v) : 0;
        edit = edit < 0 ? 0 : edit >= NumVariations ? NumVariations - 1 : edit;
        if (edit != m_edit) {
            m_randomBaseTaken.store(false);
            m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
        }
        m_edit = edit;
        // While stopped, the variation to play follows the one being edited; a running loop keeps
        // its own.
        if (!m_running)
            m_pendingVariation.store(edit);
        break;
    }
    case 13:
        // followZoom needs both zooms to keep the view's middle in place, so it has to run before
        // the zoom is set again: a second set overwrites the earlier value.
        m_previousZoom = m_zoom;
        m_zoom = v;
        break;
    case 15:
        m_viewParam = indexOf(index, v, 6);
        break;
    case 16:
        m_editGrid = kEditGrids[indexOf(index, v, 7)];
        break;
    case 17:
        m_keyFollow = on;
        break;
    case 18:
        m_posFollow = on;
        break;
    case 20:
        m_randDepth = v;
        break;
    case 21:
        m_randReorder = on;
        break;
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        m_randSwitch[index - 22] = on;
        break;
    case 28: {
        const int range = indexOf(index, v, 3);
        // In PlaySlices the keys from 48 up sound single slices and no longer hold the loop, so a
        // loop kept up by neither latch nor key is stopped.
        if (range != m_noteRange && range == PlaySlices && m_running && !m_latch && !m_keyHeld)
            m_pendingStop.store(true);
        m_noteRange = range;
        break;
    }
    default:
        if (m_running && (index == 12 || index == 14 || (index >= 29 && index <= 55)))
            m_pendingRealign.store(true);
        break;
    }
}

// Gives null and size 0 when the parent is not a wzDSP. The callers check for 64 bytes, sixteen
// floats, before they copy.
const void* SliceSequencer::askParent(uint32_t id, int& size) const
{
    size = 0;
    auto* parent = dynamic_cast<wzDSP*>(parentDsp());
    return parent ? parent->getChunk(id, size) : nullptr;
}

// The shift in beats for a slice at x, before the groove depth scales it. A missing or odd-sized
// curve from the parent means no shift.
double SliceSequencer::grooveOffset(double x)
{
    switch (m_grooveMode) {
    case 0: {
        int n = 0;
        const void* curve = askParent(x7Tag("mgrv"), n);
        if (!curve || n != 64)
            return 0.0;
        float values[16];
        std::memcpy(values, curve, sizeof values);
        return curveAt(values, x);
    }
    case 1:
    case 2:
    case 3:
    case 4:
        return x7SwingOffset(x, m_swingUnit);
    case 5:
    case 6: {
        const float* table = m_grooveMode == 5 ? kLaidBack : kAhead;
        // Four table steps per beat, counted from the bar's start. In a 4-beat bar, x = 1.125
        // gives t = 4.5, and the laid-back table gives 0.25 between 0.3 and 0.2, a shift of 0.05
        // beats.
        const double t = x7PositiveMod(x7PositiveMod(x, m_beatsPerBar) * 4.0, 16.0);
        const int i = static_cast<int>(t) % 16;
        const double f = t - std::floor(t);
        return 0.2 * (table[i] + (table[i + 1] - table[i]) * f);
    }
    case 7:
        // Each call steps the generator, so asking twice for the same position gives two different
        // shifts, both from 0 to just under 0.05 beats.
        m_random = m_random * 1664525u + 1013904223u;
        return 0.05 * static_cast<double>(m_random >> 8) / 16777216.0;
    default:
        return 0.0;
    }
}

double SliceSequencer::quantisedPosition(const Variation& v, int i) const
{
    const double x = v.slices[i].position;
    if (m_quantizeGrid < 0.1)
        return x;
    const double line = std::floor(x / m_quantizeGrid + 0.5) * m_quantizeGrid;
    return x + m_quantizeDepth * (line - x);
}

// A loop shorter than a bar or longer than 16 beats is synced by the bar instead.
double SliceSequencer::loopLength(const Variation& v) const
{
    const double l = v.end - v.start;
    return l >= m_beatsPerBar && l <= 16.0 ? l : m_beatsPerBar;
}

// Works out where the loop should be from the host's beat. With restart the loop begins afresh;
// without it, the beat modes keep the part of m_position that the host's phase cannot tell. It
// reads m_play, so a new variation has to be set before the call.
double SliceSequencer::computePhase(bool restart) const
{
    const Variation& v = m_variations[m_play];
    wzStreamInfo* info = streamInfo();
    const double t = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    const double start = v.start;
    switch (m_syncMode) {
    case SyncBar: {
        const double l = loopLength(v);
        // Just before the loop's end counts as just before its start, so that a start pressed
        // slightly early still catches the first slice: in a loop from 0 to 4, 3.99 becomes -0.01.
        double x = start + x7PositiveMod(t, l);
        if (x > start + l - 0.02)
            x -= l;
        return x;
    }
    case SyncBeat: {
        const double bar = m_beatsPerBar;
        double phase = x7PositiveMod(t, bar);
        if (restart) {
            if (phase > bar - 0.02)
                phase -= bar;
            return start + phase;
        }
        // Keeps the bar the loop is in and takes the place within the bar from the host: with
        // 4-beat bars and start 0, position 5.3 and host phase 1.5 give 5.5.
        return start + std::floor((m_position - start) / bar) * bar + phase;
    }
    case SyncSixteenth: {
        double phase = x7PositiveMod(t, 1.0);
        if (restart) {
            if (phase > 0.98)
                phase -= 1.0;
            return start + phase;
        }
        // Keeps the whole beat and takes only the fraction from the host: 2.4 with phase 0.45
        // becomes 2.45.
        return std::floor(m_position) + phase;
    }
    default:
        return restart ? start : m_position;
    }
}

// Relies on the slices being in order of position, so the first match is the earliest in the loop.
// -1 means the loop range holds none.
int SliceSequencer::startIndex(const Variation& v) const
{
    for (int i = 0; i < v.numSlices; ++i)
        if (v.slices[i].position >= v.start - 0.01f && v.slices[i].position < v.end)
            return i;
    return -1;
}

// Rebuilds the queue from m_position. It has to follow a change of position, variation or slice
// list while running, because the queued trigger carries a delay and an index from before the
// change.
void SliceSequencer::realignPosition()
{
    const Variation& v = m_variations[m_play];
    if (v.numSlices <= 0) {
        stop();
        return;
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const double len = v.end - v.start;
    // The position runs below the start once the cycle's last slice has been sent; folding brings
    // it back, -0.5 in a loop from 0 to 4 becoming 3.5. Up to 0.02 below the start is left alone,
    // as computePhase puts an early start there.
    if (m_position >= v.end || m_position < v.start - 0.02)
        m_position = v.start + x7PositiveMod(m_position - v.start, len);
    m_next = -1;
    for (int i = 0; i < v.numSlices; ++i) {
        const double q = quantisedPosition(v, i);
        // A slice up to 0.02 beats behind the position is still taken; triggerSlice then plays it
        // without delay.
        if (q > m_position - 0.02 && q < v.end) {
            m_next = i;
            break;
        }
    }
    // No slice is left in this cycle, so the first of the next one is taken and the position goes
    // back by one loop: from 3.5 to -0.5 in a 4-beat loop, which leaves half a beat to a slice at
    // 0. With no slice in range m_next stays -1 and triggerSlice waits.
    if (m_next < 0) {
        m_next = startIndex(v);
        if (m_next >= 0)
            m_position -= len;
    }
    triggerSlice();
}

// A parent without an accent curve gives 1, which is full velocity.
float SliceSequencer::accentAt(double position) const
{
    int n = 0;
    const void* curve = askParent(x7Tag("acnt"), n);
    if (!curve || n != 64)
        return 1.0f;
    float values[16];
    std::memcpy(values, curve, sizeof values);
    const float a = curveAt(values, position);
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

// Queues the slice at m_next as a single delayed event; dispatchDueEvent calls this again for the
// one after. An index outside the list sets m_waiting, and process then tries again each block.
void SliceSequencer::triggerSlice()
{
    if (!m_running)
        return;
    const Variation& v = m_variations[m_play];
    if (v.numSlices <= 0) {
        stop();
        return;
    }
    const int a = m_next;
    if (a < 0 || a >= v.numSlices) {
        m_waiting = true;
        return;
    }
    m_waiting = false;
    m_current = a;
    const double c = quantisedPosition(v, a);
    // The distance is measured from the start of the block: from 0.9 to a slice at 1.0 is 2205
    // samples at 22050 per beat. Groove or a late realign can put the slice in the past, hence the
    // floor at 0.
    int32_t due = framesFor(((c + m_grooveDepth * grooveOffset(c)) - m_position) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    int velocity = static_cast<int>(accentAt(m_position) * 127.0f);
    velocity = velocity < 1 ? 1 : velocity > 127 ? 127 : velocity;
    uint8_t event[44] = {};
    event[0] = PartEvent::kEventSliceTrigger;
    event[2] = static_cast<uint8_t>(velocity);
    std::memcpy(event + 32, &due, 4);
    // The index and the variation travel with the trigger, so that dispatchDueEvent can tell when
    // either has changed since it was queued.
    const int32_t tag = a;
    std::memcpy(event + 36, &tag, 4);
    const int32_t variation = m_play;
    std::memcpy(event + 40, &variation, 4);
    X7MidiPartArp::midiEvent(event);
}

void SliceSequencer::sendSlice(const Slice& s, int velocity, float reverseBeats)
{
    // Note bytes above 127 would reach the instrument as status bytes: such a slice is not
    // sent, and the pattern's time goes on.
    if (s.slice < 0 || s.slice > 79)
        return;
    if (s.flags & Muted)
        return;
    velocity = static_cast<int>(velocity * (s.level < 0.0f ? 0.0f : s.level > 1.0f ? 1.0f : s.level) + 0.5f);
    if (velocity <= 0)
        return;
    velocity = velocity > 127 ? 127 : velocity;
    // The slice player reads a slice's own settings only from a note with step values, in the
    // engine's note record: fine tune, gain, pan, cutoff factor, decay factor, duration (beats
    // to the end of a reversed slice, 0 forward) and the slice number + 1, which picks the
    // slice whatever the note.
    uint8_t event[NoteRecordBytes] = {};
    event[0] = PartEvent::kEventNoteStart;
    // The slice check above keeps this at 48 + 79 = 127 or below.
    event[1] = static_cast<uint8_t>(48 + s.slice);
    event[2] = static_cast<uint8_t>(velocity);
    const auto put = [&event](int at, float v) { std::memcpy(event + at, &v, 4); };
    // A value that is not finite becomes the upper limit. For pan that would be one side, so pan
    // has its own fallback to 0.5 below.
    const auto clamp = [](float v, float lo, float hi) {
        return finite(v) ? (v < lo ? lo : v > hi ? hi : v) : hi;
    };
    // Pitch 1 is 24 semitones: 0.5 gives 12, and the transposition from the played key is added on
    // top.
    const int32_t semitones = static_cast<int32_t>(clamp(s.pitch, -1.0f, 1.0f) * 24.0f + 0.5f) + m_transpose;
    put(NoteEvent::FineAt, static_cast<float>(semitones));
    put(NoteEvent::GainAt, 1.0f);
    put(NoteEvent::PanAt, finite(s.pan) ? clamp(s.pan, 0.0f, 1.0f) : 0.5f);
    put(NoteEvent::CutoffAt, (clamp(s.filter, -1.0f, 1.0f) + 1.0f) / 2.0f);
    put(NoteEvent::DecayAt, clamp(s.decay, 0.0f, 1.0f));
    put(NoteEvent::DurationAt, reverseBeats > 0.0f ? reverseBeats : 0.0f);
    const int32_t number = s.slice + 1;
    std::memcpy(event + SliceNumberAt, &number, 4);
    // Goes to X7MidiPart directly, past the X7MidiPartArp level that triggerSlice queues through.
    X7MidiPart::midiEvent(event);
}

// The position stays 0 and the flags are clear; callers that store the slice or need another level
// set those themselves.
SliceSequencer::Slice SliceSequencer::defaultSlice(int slice)
{
    Slice s = {};
    s.slice = slice;
    s.level = DefaultLevel;
    s.filter = 1.0f;
    s.decay = 1.0f;
    s.pan = 0.5f;
    return s;
}

// Has to be called while m_position still belongs to the slice's own cycle, before the wrap in
// dispatchDueEvent; after it the result would be one loop too long.
float SliceSequencer::reverseBeats(const Variation& v, int index, int offset)
{
    if (!(v.slices[index].flags & Reversed))
        return 0.0f;
    // A reversed slice ends where the next one starts, as the pattern's groove and quantize
    // place it; the last one ends at the first of the next cycle.
    double t = index + 1 < v.numSlices ? double(v.slices[index + 1].position)
                                       : double(v.slices[0].position) + (v.end - v.start);
    t += m_grooveDepth * grooveOffset(t);
    if (m_quantizeGrid >= 0.1)
        t += m_quantizeDepth * (std::floor(t / m_quantizeGrid + 0.5) * m_quantizeGrid - t);
    // m_position is the block's start, so the offset of the event within the block is added.
    const double beats = t - (m_position + offset / m_samplesPerBeat);
    return beats > 0.0 ? static_cast<float>(beats) : 0.0f;
}

// One step of the loop: takes the due trigger, sounds its slice, then queues the next. Events of
// other kinds are left to the base class.
void SliceSequencer::dispatchDueEvent(int offset)
{
    if (numEvents() <= 0)
        return;
    if (slot(0)[0] != PartEvent::kEventSliceTrigger) {
        X7MidiPartArp::dispatchDueEvent(offset);
        return;
    }
    uint8_t event[SlotSize];
    takeHeadEvent(event);
    const int32_t tag = x7ReadInt32(event + 36);
    const int32_t variation = x7ReadInt32(event + 40);
    // A trigger left over from a stopped loop or another variation is dropped without a successor;
    // a switch of variation while running has already queued its own.
    if (!m_running || variation != m_play)
        return;
    const Variation& v = m_variations[m_play];
    // The list has shrunk since the trigger was queued, so the index no longer names a slice and
    // the next one is searched for from the position.
    if (tag < 0 || tag >= v.numSlices) {
        realignPosition();
        return;
    }
    // eraseSlice has already queued the next slice or stopped the loop, so going on would queue a
    // second trigger.
    if (eraseSlice(tag))
        return;
    // A blocked trigger only loses its sound; the loop moves on to the next slice as usual.
    if (m_guard.trigger(tag, variation, offset / m_sampleRate) != TriggerGuard::Blocked)
        sendSlice(v.slices[tag], event[2], reverseBeats(v, tag, offset));
    // The slice whose turn came last, shown by displayData; m_current is already the one waiting
    // in the queue.
    m_lastPlayed = tag;
    int next = tag + 1;
    if (next >= v.numSlices || quantisedPosition(v, next) >= v.end) {
        next = startIndex(v);
        // Going back by one loop keeps the distance to the next slice positive: after a slice at 3
        // in a 4-beat loop the position becomes -1, and a slice at 0 is one beat away.
        m_position -= v.end - v.start;
    }
    m_next = next;
    triggerSlice();
}

void SliceSequencer::allNotesOff()
{
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
}

void SliceSequencer::reportPlay(uint8_t state)
{
    x7ReportToHost(*this, x7Tag("play"), &state, 1);
}

// The latch wins over a held key: 2 latched, 1 held by a key, 0 neither.
void SliceSequencer::updateTransportState()
{
    m_transportState = m_latch ? 2 : m_keyHeld ? 1 : 0;
}

// Does nothing on an empty variation. m_running has to be set before realignPosition, because
// triggerSlice returns at once while it is false, and the position has to be computed before the
// first slice is looked for.
void SliceSequencer::start()
{
    if (m_variations[m_play].numSlices <= 0)
        return;
    m_running = true;
    m_guard.clear();
    m_position = computePhase(true);
    reportPlay(1);
    realignPosition();
    updateTransportState();
    m_changed.fetch_or(kChangedTransport, std::memory_order_relaxed);
}

// May be called when already stopped: the host is told only on a real change. The queue is flushed
// so that no waiting trigger outlives the loop. Held keys are not cleared here; callers that want
// that do it first.
void SliceSequencer::stop()
{
    m_randomBaseTaken.store(false);
    if (m_running) {
        m_running = false;
        reportPlay(0);
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    allNotesOff();
    m_current = -1;
    m_lastPlayed = -1;
    m_next = -1;
    m_waiting = false;
    updateTransportState();
    m_changed.fetch_or(kChangedSlice | kChangedTransport, std::memory_order_relaxed);
}

// Runs the posted requests at the start of a block, each taken once by the exchange. The order
// matters: the variation is settled before a start uses it, and a stop comes before a start, so
// both posted together restart the loop.
void SliceSequencer::handleNotes()
{
    const int variation = m_pendingVariation.exchange(-1);
    if (variation >= 0 && variation != m_play) {
        m_play = variation;
        m_changed.fetch_or(kChangedVariation, std::memory_order_relaxed);
        if (m_running)
            realignPosition();
    }
    if (m_pendingStop.exchange(false) && m_running) {
        m_held.clear();
        m_keyHeld = false;
        stop();
    }
    if (m_pendingStart.exchange(false) && !m_running)
        start();
    // Passed on to process, which recomputes the phase once even when a tempo change or a jump
    // asks for it too.
    if (m_pendingRealign.exchange(false) && m_running)
        m_relocate = true;
    // A key pressed since the request was posted keeps the loop going.
    if (m_pendingRelease.exchange(false) && m_running && !m_latch && m_held.count == 0) {
        m_keyHeld = false;
        stop();
    }
    const int sliceNumber = m_pendingAuditionSlice.exchange(-1);
    if (sliceNumber >= 0)
        sendSlice(defaultSlice(sliceNumber), 127);
    const int audition = m_pendingAudition.exchange(-1);
    // The index is checked again here, since the list may have become shorter after the request.
    if (audition >= 0 && audition < m_variations[m_edit].numSlices)
        sendSlice(m_variations[m_edit].slices[audition], 127);
}

// Scrolls the view after the play position, a sixteenth of the visible span per block, so it
// glides rather than jumps. The visible span is 16 beats at zoom 0 and about 0.81 at zoom 1. The
// new value is only posted; forwardToObserver stores it.
void SliceSequencer::followPosition()
{
    const Variation& v = m_variations[m_play];
    const double len = v.end - v.start;
    // After the cycle's last slice the position is below zero; adding the loop gives the place the
    // listener hears.
    double q = m_position < 0.0 ? m_position + len : m_position;
    q = x7PositiveMod(q, 16.0);
    const double z = m_zoom;
    const double s = getParameterValue(12);
    const double w = 0.050416667 + 0.94958335 * z * z;
    const double left = (1.0 - 0.050416667 / w) * 16.0 * s;
    const double span = 0.8066667 / w;
    double shift = s;
    if (q > left + span + 0.1)
        shift = s + span * 0.0625 > 1.0 ? 1.0 : s + span * 0.0625;
    else if (q < left - 0.1)
        shift = s - span * 0.0625 < 0.0 ? 0.0 : s - span * 0.0625;
    if (shift != s)
        m_followShift.store(static_cast<float>(shift));
}

void SliceSequencer::forwardToObserver()
{
    const int edit = m_followEdit.exchange(-1);
    if (edit >= 0) {
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        // Without a type the twelve variations are spread evenly over 0 to 1, so the divisor is
        // 11.
        setParameterValue(11, type ? type->fromIndex(edit) : edit / 11.0f);
    }
    // Straight to the stored value: scrolling the view along must not realign the loop.
    const float shift = m_followShift.exchange(-1.0f);
    if (shift >= 0.0f)
        wzDSP::setParameterValue(12, shift);
    // Taken in one exchange, so a bit set while the notifications go out is kept for the next
    // call.
    const uint32_t changed = m_changed.exchange(0, std::memory_order_relaxed);
    if (wzObserver* o = changed ? observer() : nullptr) {
        if (changed & kChangedSlice)
            o->notify(this, 5, static_cast<int>(x7Tag("crev")), 0.0f, 0, 0);
        if (changed & kChangedTransport)
            o->notify(this, 5, static_cast<int>(x7Tag("tran")), 0.0f, 0, 0);
        if (changed & kChangedVariation)
            o->notify(this, 5, static_cast<int>(x7Tag("patt")), 0.0f, 0, 0);
        if (changed & kChangedView) {
            o->notify(this, 5, static_cast<int>(x7Tag("vwpt")), 0.0f, 0, 0);
            o->notify(this, 5, static_cast<int>(x7Tag("rand")), 0.0f, 0, 0);
        }
    }
    X7MidiPartArp::forwardToObserver();
}

// Returns 1 for keys it uses up. The checks run in order of priority: recording, single slices,
// variation keys, then any other key, which starts the loop and may transpose it.
int SliceSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    // Keys come from the patch as note starts (0x10) and as plain note-offs.
    const int kind = event[0] & 0xF0;
    if (!m_active || (kind != 0x10 && kind != 0x90 && kind != 0x80 && kind != 0xB0))
        return X7MidiPartArp::midiEvent(event);
    const int note = event[1] & 0x7F;
    const int velocity = event[2] & 0x7F;
    if (kind == 0xB0) {
        // All sound off and all notes off end the loop even when it is latched, and are still
        // passed on.
        if (note == 120 || note == 123) {
            m_held.clear();
            m_keyHeld = false;
            if (m_running)
                stop();
        }
        return X7MidiPartArp::midiEvent(event);
    }
    // A note-on with velocity 0 counts as a release.
    const bool on = (kind == 0x90 || kind == 0x10) && velocity > 0;
    // Recorded keys never reach m_held, so they do not hold the loop or stop it on release.
    if (m_recording.load(std::memory_order_relaxed) && kind != 0xB0 && note >= BaseNote) {
        recordKey(note, on);
        return 1;
    }
    // Releases are used up here too, since these keys were never added to m_held.
    if (m_noteRange == PlaySlices && note >= 48) {
        // Single slices: key 48 + n plays slice n of the loop as it stands.
        if (on) {
            Slice s = defaultSlice(note - 48);
            s.level = 1.0f;
            sendSlice(s, velocity);
        }
        return 1;
    }
    if (on && note >= BaseNote && note < BaseNote + NumVariations) {
        // The twelve keys from the base note pick the variation to play; a switch while
        // playing keeps the loop's phase.
        const int w = note - BaseNote;
        m_held.add(note);
        m_keyHeld = true;
        m_velocity = velocity;
        m_lastTriggered = w;
        // The key is the newest choice: an older one from the screen does not undo it.
        m_pendingVariation.store(-1);
        // The editor shows what the key picked; its parameter is set on the control side.
        if (m_keyFollow && w != m_edit)
            m_followEdit.store(w);
        // Pressing the key of the variation already playing leaves the loop undisturbed.
        if (w != m_play) {
            m_play = w;
            m_changed.fetch_or(kChangedVariation, std::memory_order_relaxed);
            if (m_running) {
                m_position = computePhase(false);
                realignPosition();
            }
        }
        if (!m_running)
            start();
        updateTransportState();
        return 1;
    }
    if (on) {
        m_held.add(note);
        m_keyHeld = true;
        m_velocity = velocity;
        // Key 72 gives +12 at key tracking 1 and +6 at 0.5; key 60 is the original pitch. It
        // applies from the next slice sent.
        if (m_noteRange == TransposeLoop)
            m_transpose = static_cast<int>(std::lround((note - 60) * m_keytrack));
        if (!m_running)
            start();
        updateTransportState();
        return 1;
    }
    m_held.remove(note);
    // The loop ends with the last held key, not with the first one released.
    if (m_held.count == 0) {
        m_keyHeld = false;
        if (m_running && !m_latch)
            stop();
        updateTransportState();
    }
    return 1;
}

void SliceSequencer::recordKey(int note, bool on)
{
    // The last variation key erases while held: its release has to end that, or every slice
    // passing the play position after it would go.
    if (note == BaseNote + NumVariations - 1) {
        m_erasing = on;
        return;
    }
    const int number = note - 48;
    if (!on || number < 0 || number >= MaxSlices)
        return;
    Variation& w = m_variations[m_edit];
    const double len = w.end - w.start;
    // While stopped, the note goes where a start at this moment would place the loop.
    double p = m_running ? m_position : computePhase(true);
    // The position is below the start while the loop waits for the first slice of the next cycle;
    // the note belongs to the end of the present one.
    if (p < w.start)
        p += len;
    p = p < w.start ? w.start : p > w.end - 0.05 ? w.end - 0.05 : p;
    if (m_editGrid > 0.0) {
        // Rounds to the nearest grid line: 1.3 on a 0.25 grid becomes 1.25.
        p = m_editGrid * std::floor((p + m_editGrid / 2.0) / m_editGrid);
        // Snapped onto the loop's end, the note belongs to the start of the next turn.
        if (p >= w.end - 0.02)
            p -= len;
        if (p < w.start)
            p = w.start;
    }
    Slice s = defaultSlice(number);
    s.position = static_cast<float>(p);
    s.carried = m_sliceTags[number];
    // The slice sounds at once; the pattern plays it from the next turn on.
    sendSlice(s, 127);
    // With a full list the slice has still sounded; it is just not stored.
    if (w.numSlices >= MaxSlices)
        return;
    int at = w.numSlices;
    // Keeps the list in order of position, which the search for the next slice depends on. A slice
    // at an equal position goes after those already there.
    while (at > 0 && w.slices[at - 1].position > s.position)
        --at;
    for (int i = w.numSlices; i > at; --i)
        w.slices[i] = w.slices[i - 1];
    w.slices[at] = s;
    ++w.numSlices;
    m_changed.fetch_or(kChangedView | kChangedSlice, std::memory_order_relaxed);
    if (m_edit != m_play)
        return;
    // The insertion shifts the indices behind it, so the queued trigger may now name another slice
    // and has to be replaced.
    if (!m_running)
        start();
    else
        realignPosition();
    // The realign may have picked the new slice itself, which has already sounded above, so it is
    // passed over for this turn.
    if (m_running && m_current == at)
        skipPast(at);
}

// Moves on as dispatchDueEvent does, but without sounding the slice: the trigger queued for it is
// flushed first.
void SliceSequencer::skipPast(int index)
{
    const Variation& v = m_variations[m_play];
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    int next = index + 1;
    if (next >= v.numSlices || quantisedPosition(v, next) >= v.end) {
        next = startIndex(v);
        m_position -= v.end - v.start;
    }
    m_next = next;
    triggerSlice();
}

// True means the slice is gone and the loop has been taken care of, so the caller must not queue
// anything. It applies only while recording with the erase key down and when the playing variation
// is the edited one.
bool SliceSequencer::eraseSlice(int index)
{
    Variation& v = m_variations[m_play];
    if (!m_recording.load(std::memory_order_relaxed) || !m_erasing || m_play != m_edit || index < 0 ||
        index >= v.numSlices)
        return false;
    for (int i = index; i + 1 < v.numSlices; ++i)
        v.slices[i] = v.slices[i + 1];
    --v.numSlices;
    m_changed.fetch_or(kChangedView | kChangedSlice, std::memory_order_relaxed);
    if (v.numSlices <= 0) {
        stop();
        return true;
    }
    // The slice that followed the erased one now holds its index.
    if (index >= v.numSlices || quantisedPosition(v, index) >= v.end) {
        m_next = startIndex(v);
        m_position -= v.end - v.start;
    } else {
        m_next = index;
    }
    triggerSlice();
    return true;
}

// The position is brought in line with the host before the base class runs, and advanced only
// after it, because triggers falling due in the block measure from the block's start.
void SliceSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    readStream();
    handleNotes();
    wzStreamInfo* info = streamInfo();
    if (m_running && info) {
        // A host beat more than 0.01 from the predicted one means the transport has moved, so the
        // phase is computed afresh.
        const double jump = info->beatPosition() - m_expectedBeat;
        if (m_relocate || std::fabs(jump) > 0.01) {
            m_position = computePhase(false);
            realignPosition();
        } else if (m_waiting) {
            triggerSlice();
        }
    }
    // Cleared while stopped as well, since start computes its own position.
    m_relocate = false;
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_running) {
        m_position += frames / m_samplesPerBeat;
        // Not while the DJ drags a slice: the lane would move under the finger.
        if (m_posFollow && m_dragIndex < 0)
            followPosition();
    }
    // Predicted in host beats, without the speed factor, because it is compared with the host's
    // own position.
    if (info)
        m_expectedBeat = info->beatPosition() + frames * info->beatsPerSample();
    m_guard.advance(frames / m_sampleRate);
}

// The edit variation as the screen draws it: a header of five words (count, end, start, the
// setting shown, the slice playing in it or -1) and 208 rows of five words (position, slice,
// flags with bit 8 set outside the loop, the shown setting from 0 to 1, the length up to the
// next event).
const void* SliceSequencer::displayData(int& size)
{
    const Variation& v = m_variations[m_edit];
    std::memset(m_display, 0, sizeof m_display);
    // Keeps the rows within the buffer, which holds 20 + 208 x 20 = 4180 bytes.
    const int count = v.numSlices < 0 ? 0 : v.numSlices > MaxSlices ? MaxSlices : v.numSlices;
    const int32_t playing = m_running && m_edit == m_play ? m_lastPlayed : -1;
    const int32_t shown = m_viewParam;
    std::memcpy(m_display, &count, 4);
    std::memcpy(m_display + 4, &v.end, 4);
    std::memcpy(m_display + 8, &v.start, 4);
    std::memcpy(m_display + 12, &shown, 4);
    std::memcpy(m_display + 16, &playing, 4);
    for (int i = 0; i < count; ++i) {
        const Slice& s = v.slices[i];
        uint8_t* row = m_display + 20 + i * 20;
        int32_t flags = s.flags & (Muted | Reversed);
        if (s.position < v.start - 0.01f || s.position >= v.end)
            flags |= 0x100;
        float value;
        switch (m_viewParam) {
        case 0:
            value = s.level;
            break;
        case 1:
            value = (s.pitch + 1.0f) / 2.0f;
            break;
        case 2:
            value = (s.filter + 1.0f) / 2.0f;
            break;
        case 3:
            value = s.decay;
            break;
        case 4:
            value = s.pan;
            break;
        default:
            value = s.flags & Reversed ? 1.0f : 0.0f;
            break;
        }
        value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        // The last row runs to the loop's end; a slice beyond the end gets 0 rather than a
        // negative length.
        const float length = std::fmax(0.0f, (i + 1 < count ? v.slices[i + 1].position : v.end) - s.position);
        std::memcpy(row, &s.position, 4);
        std::memcpy(row + 4, &s.slice, 4);
        std::memcpy(row + 8, &flags, 4);
        std::memcpy(row + 12, &value, 4);
        std::memcpy(row + 16, &length, 4);
    }
    // The size is the same for any count, with unused rows zero. The buffer belongs to the unit
    // and is rewritten by the next call.
    size = DisplayBytes;
    return m_display;
}

void SliceSequencer::followZoom()
{
    // The lane shows span = 0.8066667 / w beats from left = 16 (1 - 0.050416667 / w) x shift,
    // w = 0.050416667 + 0.94958335 zoom^2: the new shift keeps the middle of the view where it was.
    const auto w = [](double z) { return 0.050416667 + 0.94958335 * z * z; };
    const auto e = [&w](double z) { return 16.0 * (1.0 - 0.050416667 / w(z)); };
    const double z0 = m_previousZoom;
    // At zoom 0 the whole range is visible and e would be 0, which cannot be divided by; a tiny
    // zoom stands in for it.
    const double z1 = m_zoom == 0.0f ? 1e-5 : m_zoom;
    const double s = getParameterValue(12);
    if (e(z1) <= 0.0)
        return;
    // 0.40333334 / w is half the visible span, so this sets left edge plus half span equal before
    // and after. From zoom 0, with the middle at beat 8, to zoom 1 it gives (8 - 0.4033) / 15.193
    // = 0.5.
    double shift = (e(z0) * s + 0.40333334 / w(z0) - 0.40333334 / w(z1)) / e(z1);
    shift = shift < 0.0 ? 0.0 : shift > 1.0 ? 1.0 : shift;
    setParameterValue(12, static_cast<float>(shift));
}

void SliceSequencer::fitZoomToLength()
{
    // The zoom at which the whole edit variation fits the editor's lane.
    const double end = m_variations[m_edit].end;
    // The w of followZoom at which the visible span equals the end position, solved for the zoom
    // below. An end of 4 gives 0.2017 and a zoom of about 0.4; an end of 16 or more gives the
    // lowest zoom, 0.01.
    const double a = end > 0.0 ? 484.0 / (end * 600.0) : 1.0;
    const double zoom = a < 0.050416667 ? 0.01 : std::sqrt((a - 0.050416667) / 0.94958335);
    setParameterValue(13, static_cast<float>(zoom < 0.01 ? 0.01 : zoom > 1.0 ? 1.0 : zoom));
}
