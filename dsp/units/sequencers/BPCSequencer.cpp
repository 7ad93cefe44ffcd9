/*
 * Plays eight-lane drum patterns in time with the host, records pads into them and turns panel
 * changes, pattern notes and chunks into transport actions. While the deck plays, a lane keeps one
 * step waiting in the inherited event queue: emitLaneStep queues it, and dispatchDueEvent sounds
 * it and queues the next. resyncLanes throws the queue away and starts these chains afresh
 * whenever position, tempo or pattern jumps. Parameters and incoming MIDI mostly leave requests or
 * queue slots behind, which processBlock picks up in a fixed order at the start of a block.
 * Positions refer to the start of the block until advanceBlock moves them on, so processBlock,
 * event dispatch and advanceBlock have to run in that order.
 */
#include "dsp/units/sequencers/BPCSequencer.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <QtGlobal>

#include <cmath>
#include <cstring>

namespace {

// These tags travel in the same event field as lane numbers, so they have to stay outside the lane
// range. dispatchDueEvent tests for them before it takes a tag as a lane.
constexpr int kTagRepeat = 0x61;
constexpr int kTagOneShot = 0x69;
// Swing of the ticks within a beat, before the groove depth.
const double kStraightSwing[9] = {0, 1.0 / 24, 1.0 / 12, 1.0 / 24, 0, 1.0 / 24, 1.0 / 12, 1.0 / 24, 0};
// Six ticks fill a beat; the seventh entry stands for the next beat's first tick, because
// resyncLanes scans up to and including the tick count.
const double kTripletSwing[7] = {0, 1.0 / 18, 1.0 / 18, 0, 1.0 / 18, 1.0 / 18, 0};
// Grid sizes in pattern steps. At an eighth of a beat per step, 1, 2, 4 and 8 give grids of 1/8,
// 1/4, 1/2 and 1 beat.
const int kStraightResolutions[4] = {1, 2, 4, 8};
const int kTripletResolutions[3] = {1, 2, 6};

// The result is clamped to 0..count-1, so callers can use it as an array index unchecked; a row
// without a type gives 0.
int indexOf(int parameter, float v, int count)
{
    const wzParameterType* type = UnitTables::BPCSequencer.rows[parameter].type;
    const int i = type ? type->toIndex(v) : 0;
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

// Truncates to whole frames after a small nudge, so that a product such as 2999.99995, short by
// rounding alone, gives 3000 and not 2999. Zero, negative and NaN inputs give 0, which makes an
// overdue event due at once.
int32_t framesFor(double frames)
{
    return frames > 0.0 ? static_cast<int32_t>(frames + 1e-4) : 0;
}

} // namespace

BPCSequencer::BPCSequencer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::BPCSequencer);
    for (Pattern& p : m_patterns) {
        p.lengthBeats = 4.0f;
        p.flags = 0;
        p.stepBeats = 0.125f;
        // Four beats at an eighth of a beat per step make 32 steps; length, step size and count
        // have to agree, since wrapping a lane uses both the length and the count.
        p.stepCount = 32;
        for (auto& lane : p.cells)
            for (Cell& c : lane)
                c = {0, 100};
    }
    for (int l = 0; l < NumLanes; ++l) {
        // A position of -100 and a next step of -1 mark a parked lane, the same state that stop()
        // leaves behind.
        m_lanePosition[l] = -100.0;
        m_nextStep[l] = -1;
        m_lastStep[l] = -1;
    }
    // Storing a row's own value again runs the side effects that fill the cached members. Rows 0
    // and 3 are left out because setting them posts a start, stop or pattern request.
    for (int i = 0; i < UnitTables::BPCSequencer.rowCount; ++i)
        if (i != 0 && i != 3)
            setParameterValue(i, getParameterValue(i));
    // Comes after the loop because the timing has the speed from row 9 folded in.
    updateTiming();
}

// Mode 0 plays everything at 127 and mode 1 has three levels, so 42 becomes 30, 43 becomes 65 and
// 86 becomes 127. Zero stays zero in each mode, which note repeat relies on as its off value.
int BPCSequencer::mapVelocity(int v) const
{
    if (v <= 0)
        return 0;
    switch (m_velocityMode) {
    case 0:
        return 127;
    case 1:
        return v < 43 ? 30 : v <= 85 ? 65 : 127;
    default:
        return v > 127 ? 127 : v;
    }
}

// Refreshes the cached tempo figures from the stream. Without a stream, or with an unusable tempo,
// the derived values keep their last state, and m_timingInvalid then stops new steps from being
// queued.
void BPCSequencer::updateTiming()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    m_tempo = info->tempo();
    const double spb = info->samplesPerBeat();
    // The tempo test is written as a negation so that NaN fails it too.
    m_timingInvalid = !(m_tempo >= 0.1) || !std::isfinite(spb) || !(spb > 0.0);
    if (m_timingInvalid)
        return;
    // Speed is folded in here, so beats elsewhere are deck beats. At 44100 Hz and 120 BPM a beat
    // has 22050 samples; double speed makes that 11025.
    m_samplesPerBeat = spb / m_speed;
    m_beatsPerSample = info->beatsPerSample() * m_speed;
    m_beatsPerMs = m_tempo / 60000.0;
}

// A triangle that repeats every half beat: it climbs from 0 to about 1/12 beat at the quarter and
// falls back to 0. At 0.125 it gives 1/24, matching the tick table that resyncLanes scans, and the
// two have to stay in step.
double BPCSequencer::swing(double t) const
{
    const double x = std::fmod(t, 0.5);
    const int k = static_cast<int>(std::floor(4.0 * x));
    if (k == 0)
        return 4.0 * x * 0.08333325;
    if (k == 1)
        return (1.0 - 4.0 * (x - 0.25)) * 0.08333325;
    // Reached for negative times, since fmod keeps the sign and k is then below zero.
    return 0.0;
}

// Gives the deck position that matches the host, in one of two forms. The relative form is the
// place within a beat or bar; the other keeps the beat or bar lane 0 is in and takes the place
// inside it from the host.
double BPCSequencer::syncPosition(bool relative) const
{
    wzStreamInfo* info = streamInfo();
    const double host = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    const Pattern& p = m_patterns[m_current];
    const double q = m_beatQuantum ? 1.0 : 4.0;
    if (relative) {
        // Just before a boundary the result turns negative, so that a start there counts as
        // slightly early. With four-beat bars and 0.125 steps the window is 0.11875, and host beat
        // 3.9 gives -0.1.
        const double w = 0.95 * p.stepBeats;
        const double f = x7PositiveMod(host, q);
        return f > q - w ? f - q : f;
    }
    // A lane waiting for the first step of its next pass has a negative position; adding the
    // length puts it back at the pattern's end before the bar is worked out.
    double lane0 = m_lanePosition[0];
    if (lane0 < 0.0)
        lane0 += p.lengthBeats;
    // With lane 0 at 9.2, four-beat bars and the host at 13.5, this gives 8 + 1.5 = 9.5.
    return std::floor(lane0 / q) * q + x7PositiveMod(host, q);
}

// Empties the event queue, aligns the lanes to lane 0 and queues the first step at or after the
// current place for each. offsetBeats is how far into the block the caller is; shifted is set for
// a pattern switch, which has to land in the new pattern's first bar.
void BPCSequencer::resyncLanes(bool shifted, double offsetBeats)
{
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const Pattern& pat = m_patterns[m_current];
    const double length = pat.lengthBeats;
    // Read before the loop, which overwrites lane 0's position on its first round.
    const double p = m_playing ? m_lanePosition[0] : -100.0;
    const bool straight = pat.stepBeats == 0.125f;
    const int ticks = straight ? 8 : 6;
    const double* table = straight ? kStraightSwing : kTripletSwing;
    for (int l = 0; l < NumLanes; ++l) {
        double position = x7PositiveMod(p, length);
        if (shifted) {
            // Whole bars are taken off until the place lies just around the new pattern's start. A
            // switch at 11.98 with 0.125 steps comes down to -0.02, and in a 16-beat pattern is
            // then held as 15.98, from where the wrap below leads to step 0.
            const double low = -2.0 * pat.stepBeats, high = 4.0 - 2.0 * pat.stepBeats;
            while (position > high)
                position -= 4.0;
            while (position < low)
                position += 4.0;
            if (position < 0.0)
                position += length;
        }
        m_lanePosition[l] = position;
        // The offset goes into the search alone; the stored position stays at the block's start,
        // because due times are counted from there.
        double d = position + offsetBeats;
        if (d < 0.0)
            d = 0.0;
        const double whole = std::floor(d);
        const double fraction = d - whole;
        int k = -1;
        // Looks for the first tick whose swung time is not yet past. Position 2.3 without groove
        // has fraction 0.3, so tick 3 at 0.375 wins and the step is 2 * 8 + 3 = 19.
        for (int t = 0; t <= ticks; ++t)
            if (t * pat.stepBeats + m_groove * table[t] >= fraction - 1e-9) {
                k = t;
                break;
            }
        // The last tick is a full beat, beyond any fraction, so k stays negative when the
        // comparison itself fails, as for a position that is NaN.
        if (k < 0) {
            stop();
            return;
        }
        int next = static_cast<int>(whole) * ticks + k;
        // Past the last step the lane aims at step 0 of the next pass, and its position goes back
        // one length so that step 0 lies ahead. In a four-beat pattern 3.95 becomes -0.05.
        if (next >= pat.stepCount) {
            m_lanePosition[l] -= length;
            next = 0;
        }
        m_nextStep[l] = next;
        emitLaneStep(l);
    }
    m_globalPosition = m_lanePosition[0];
}

// Queues the lane's next step and moves the step counter on. Silent steps are queued as well:
// their dispatch keeps the chain going, and lane 0's step numbers time the pattern switches.
void BPCSequencer::emitLaneStep(int lane)
{
    const Pattern& pat = m_patterns[m_current];
    if (!m_playing || m_timingInvalid || pat.stepCount <= 0 || lane < 0 || lane > 99 || lane >= NumLanes)
        return;
    const int s = m_nextStep[lane];
    if (s < 0)
        return;
    // Counted here, logged from the control side: the audio thread never logs.
    if (++m_blockEvents > MaxEventsPerBlock && m_blockEvents > m_overLimit.load(std::memory_order_relaxed))
        m_overLimit.store(m_blockEvents, std::memory_order_relaxed);
    const double position = s * static_cast<double>(pat.stepBeats);
    const double time = position + m_groove * swing(position);
    // Held by reference, since recording changes the stored cell below.
    Cell& cell = m_patterns[m_current].cells[lane][s < MaxSteps ? s : MaxSteps - 1];
    const bool onGrid = s % resolution() == 0;
    const int repeat = m_repeatVelocity[lane];
    bool sounds;
    int velocity;
    if (!m_recording && repeat != 0 && onGrid) {
        // Note repeat plays the grid whatever the cells hold.
        sounds = audible(lane);
        velocity = repeat;
    } else {
        // While recording, the lane's delete switch wipes cells as they pass; otherwise a held
        // repeat is written into the grid cells. It is stored without the fresh mark, so it sounds
        // on this pass.
        if (m_recording) {
            if (m_deleteWhileRepeat[lane])
                cell.flags = 0;
            else if (repeat != 0 && onGrid)
                cell = {1, repeat};
        }
        // Bit 0 says the cell holds a hit; bit 1 marks one that recordHit has just stored.
        sounds = (cell.flags & 1u) && !(cell.flags & 2u) && audible(lane);
        velocity = cell.velocity;
        // Hits recorded before this step was read sound from the next pass on; one recorded
        // ahead onto this very step does not sound twice.
        if (m_recording)
            for (Cell& c : m_patterns[m_current].cells[lane])
                c.flags &= ~2u;
    }
    // Kept at 1 or more because velocity 0 would read as a note-off.
    velocity = velocity < 1 ? 1 : velocity > 127 ? 127 : velocity;
    uint8_t event[44] = {};
    event[0] = PartEvent::kEventSliceTrigger;
    // Note 0 marks a silent step, which dispatchDueEvent passes over before it queues the next
    // one.
    event[1] = static_cast<uint8_t>(sounds ? 48 + lane : 0);
    event[2] = static_cast<uint8_t>(sounds ? velocity : 0);
    const int32_t step = s & 0xFF;
    std::memcpy(event + 20, &step, 4);
    // Frames from the start of the block. With the lane at 0.3, a step at 0.375 and 22050 samples
    // per beat, the event is due after 1653 frames.
    const int32_t due = framesFor((time - m_lanePosition[lane]) * m_samplesPerBeat);
    std::memcpy(event + 32, &due, 4);
    const int32_t tag = lane;
    std::memcpy(event + 36, &tag, 4);
    X7MidiPartArp::midiEvent(event);
    // After the last step the lane position drops by a whole pattern, so that step 0 of the next
    // pass is measured ahead: 3.9 in a four-beat pattern becomes -0.1.
    if (++m_nextStep[lane] >= pat.stepCount) {
        m_nextStep[lane] = 0;
        m_lanePosition[lane] -= pat.lengthBeats;
    }
}

// Sends straight through X7MidiPart. This class's own midiEvent would put the note into the input
// queue as if it had been played from outside.
void BPCSequencer::sendNote(int note, int velocity)
{
    // Sequencer notes carry neutral pan, cutoff and decay.
    uint8_t record[48] = {};
    record[0] = PartEvent::kEventNoteStart;
    record[1] = static_cast<uint8_t>(note);
    record[2] = static_cast<uint8_t>(velocity);
    const float gain = 1.0f, pan = 0.5f, cutoff = 1.0f, decay = 1.0f;
    std::memcpy(record + 12, &gain, 4);
    std::memcpy(record + 16, &pan, 4);
    std::memcpy(record + 20, &cutoff, 4);
    std::memcpy(record + 24, &decay, 4);
    X7MidiPart::midiEvent(record);
}

// Handles the event at the head of the queue, offset frames into the block. The special tags come
// first, then a pending pattern switch, then an ordinary lane step.
void BPCSequencer::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event) || event[0] != PartEvent::kEventSliceTrigger)
        return;
    int32_t tag, step;
    std::memcpy(&tag, event + 36, 4);
    std::memcpy(&step, event + 20, 4);
    const double seconds = offset / m_sampleRate;
    // Lane velocities are read here and not when the tick was queued, so a repeat released in
    // between stays silent.
    if (tag == kTagRepeat) {
        for (int l = 0; l < NumLanes; ++l)
            if (audible(l) && m_repeatVelocity[l] != 0) {
                sendNote(48 + l, m_repeatVelocity[l]);
                m_played[l] = 1;
            }
        return;
    }
    if (tag == kTagOneShot) {
        const int lane = event[1];
        if (lane < NumLanes) {
            // Steps and one-shots share a guard key per lane, so a pad hit and a programmed step
            // that fall close together give one note.
            if (m_guard.trigger(lane * 100, event[2], seconds) == TriggerGuard::New) {
                sendNote(48 + lane, event[2]);
                m_played[lane] = 1;
            }
            m_oneShot[lane] = 0;
            if (m_recording && m_playing) {
                // m_globalPosition still holds the block's start. It is moved to the event's place
                // for the recording and put back, because advanceBlock adds the whole block later.
                const double global = m_globalPosition;
                m_globalPosition += offset * m_beatsPerSample;
                recordHit(lane, event[2]);
                m_globalPosition = global;
            }
        }
        return;
    }
    // The switch replaces lane 0's step: the old pattern's cell is not played, and resyncLanes
    // queues the new pattern's steps, so this branch returns without calling emitLaneStep.
    if (tag == 0 && m_pendingPattern >= 0 && step == (m_switchStep & 0xFF) && m_switchStep >= 0) {
        m_current = m_pendingPattern;
        m_pendingPattern = -1;
        m_switchStep = -1;
        if (m_playing)
            resyncLanes(true, offset * m_beatsPerSample);
        return;
    }
    if (tag < 0 || tag >= NumLanes)
        return;
    m_lastStep[tag] = step;
    if (event[1] != 0 && m_guard.trigger(tag * 100, event[2], seconds) == TriggerGuard::New) {
        sendNote(event[1], event[2]);
        m_played[tag] = 1;
    }
    // Runs for silent and guarded steps too; a lane that skipped it would stay quiet until the
    // next resync.
    if (m_playing)
        emitLaneStep(tag);
}

// Ends playback and drops waiting starts, switches and one-shots. It clears the fresh marks in the
// current pattern, so it has to run before m_current changes, as startRender does.
void BPCSequencer::stop()
{
    m_playing = false;
    m_stopPending.store(false);
    m_pendingPattern = -1;
    m_switchStep = -1;
    m_startMode = -1;
    for (auto& lane : m_patterns[m_current].cells)
        for (Cell& c : lane)
            c.flags &= ~2u;
    for (int l = 0; l < NumLanes; ++l) {
        m_oneShot[l] = 0;
        m_lanePosition[l] = -100.0;
        m_nextStep[l] = -1;
    }
    m_guard.clear();
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const uint8_t off[3] = {0xB0, 123, 0};
    // Goes out through the base part, since this class's midiEvent would take controller 123 as
    // another stop request.
    X7MidiPart::midiEvent(off);
}

// Used when a waiting start reaches its beat or bar. It sets positions and leaves the queueing of
// steps to the timing refresh, which processBlock handles further down in the same block.
void BPCSequencer::start()
{
    m_playing = true;
    const double p = syncPosition(true);
    for (double& position : m_lanePosition)
        position = p;
    m_timingRefresh.store(true);
}

// Stopped, the deck starts at once if the host is just at a boundary and otherwise waits for one.
// Playing, it notes the step on which dispatchDueEvent is to change patterns; a later pattern note
// replaces that choice.
void BPCSequencer::patternNote(int pattern, int velocity)
{
    // A pattern note cancels a stop asked for before it. Cleared first: the control side asks
    // for a stop once it sees the deck playing, which may be before this note is through.
    m_stopPending.store(false);
    m_lastPatternVelocity = velocity;
    if (!m_playing) {
        m_current = pattern;
        const double p = syncPosition(true);
        // A position of -0.1 starts now with the first step slightly ahead, while 1.5 has to wait.
        if (p > -m_patterns[m_current].stepBeats && p < 0.001) {
            m_playing = true;
        } else {
            // For a waiting start, the non-negative pattern number tells processBlock to start and
            // not stop at the boundary. The switch step stays -1, so no lane event acts on it.
            m_pendingPattern = m_current;
            m_switchStep = -1;
            m_startMode = m_quantiseMode;
        }
        for (double& position : m_lanePosition)
            position = p;
        if (m_playing)
            resyncLanes(false, 0.0);
    } else {
        const Pattern& pat = m_patterns[m_current];
        const int ticks = pat.stepBeats == 0.125f ? 8 : 6;
        const int last = m_lastStep[0] < 0 ? 0 : m_lastStep[0];
        // Rounds up to the next beat or four-beat bar. After step 13 at 8 ticks a beat, mode 1
        // gives 16 and mode 2 gives 32, which in a 32-step pattern wraps to 0.
        int at = m_quantiseMode == 1 ? ticks * (last / ticks + 1) : ticks * 4 * (last / (4 * ticks) + 1);
        if (at >= pat.stepCount)
            at = 0;
        m_pendingPattern = pattern;
        m_switchStep = at;
        m_startMode = -1;
    }
}

// Runs on the block's side for messages that midiEvent has queued. Pads play, choke or arm a
// one-shot, and pattern notes go to patternNote; a note-on with velocity 0 counts as a release.
void BPCSequencer::handleMidi(const uint8_t* m)
{
    const int kind = m[0] & 0xF0;
    const int note = m[1];
    const bool on = (kind == 0x90 || kind == 0x10) && m[2] > 0;
    const bool off = kind == 0x80 || ((kind == 0x90 || kind == 0x10) && m[2] == 0);
    if (kind == 0xB0) {
        if (note == 120 || note == 123)
            m_stopPending.store(true);
        const uint8_t cc[3] = {m[0], m[1], m[2]};
        X7MidiPart::midiEvent(cc);
        return;
    }
    if (note >= PadBase && note < PadBase + NumLanes) {
        const int lane = note - PadBase;
        if (off) {
            if (audible(lane) && m_noteOffResponse && !m_oneShots) {
                // Velocity 0x80 asks the drum synthesiser to choke the pad.
                const uint8_t choke[3] = {0x80, static_cast<uint8_t>(48 + lane), 0x80};
                X7MidiPart::midiEvent(choke);
            }
        } else if (on && audible(lane)) {
            // Without one-shots the pad sounds immediately and is then recorded. With them it is
            // only marked 2, for processBlock to place on the grid, and further hits are ignored
            // until that one has been dispatched.
            if (!m_oneShots) {
                sendNote(48 + lane, mapVelocity(m[2]));
                m_played[lane] = 1;
                if (m_playing && m_recording && !m_deleteWhileRepeat[lane])
                    recordHit(lane, mapVelocity(m[2]));
            } else if (m_oneShot[lane] == 0) {
                m_oneShot[lane] = 2;
                m_oneShotVelocity[lane] = mapVelocity(m[2]);
            }
        }
        return;
    }
    if (on && note >= PatternBase && note < PatternBase + NumPatterns)
        patternNote(note - PatternBase, m[2]);
}

// Hands notes and the two stop controllers to processBlock without a lock. The mask lets through
// 0x80 and 0x90 alone, so notes on other channels are accepted but have no effect.
int BPCSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t status = event[0];
    const bool note = (status & 0xEF) == 0x80 || status == PartEvent::kEventSliceTrigger;
    const bool reset = status == 0xB0 && (event[1] == 120 || event[1] == 123);
    if (!note && !reset)
        return 1;
    for (Queued& q : m_queue) {
        int expected = 0;
        // Slot states are 0 free, 1 being written and 2 ready. Claiming the slot by exchange keeps
        // two callers out of one slot, and the release store below makes the bytes visible before
        // the state turns 2.
        if (!q.state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            continue;
        // Free slots are taken in array order, not in order of arrival, so the reader needs this
        // number to restore the order.
        q.sequence = m_sequence.fetch_add(1, std::memory_order_relaxed);
        q.bytes[0] = status == PartEvent::kEventSliceTrigger ? 0x90 : status;
        q.bytes[1] = event[1] & 0x7F;
        q.bytes[2] = event[2] & 0x7F;
        q.bytes[3] = 0;
        q.state.store(2, std::memory_order_release);
        return 1;
    }
    return 1; // more than eight waiting: dropped
}

// Settles what happens in this block before audio is made. The order matters: boundary starts and
// MIDI come before the timing refresh that queues their steps, and a stop comes before a start
// request, so both in one block leave the deck playing.
void BPCSequencer::processBlock(int frames)
{
    m_blockFrames = frames;
    m_blockEvents = 0;
    wzStreamInfo* info = streamInfo();
    const double host = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;

    // With no pending pattern, the boundary test below reads the wait as a stop.
    if (m_quantisedStop.exchange(false) && m_playing) {
        m_pendingPattern = -1;
        m_startMode = m_quantiseMode;
    }
    // A start or a quantised stop waits for the next beat or bar.
    if (m_startMode == 1 || m_startMode == 2) {
        const double b0 = std::floor(host);
        const double b1 = std::floor(host + frames * m_beatsPerSample);
        // A block from 7.99 to 8.01 crosses beat 8, which is also a bar because 8 is divisible by
        // 4; crossing beat 7 would do for a beat start but not for a bar.
        const bool boundary = b0 < b1 && (m_startMode == 1 || m_beatQuantum || x7PositiveMod(b1, 4.0) == 0.0);
        if (boundary) {
            if (m_pendingPattern < 0) {
                m_stopPending.store(true);
            } else {
                start();
            }
            m_pendingPattern = -1;
            m_startMode = -1;
        }
    }
    // Live MIDI, in the order it came.
    for (;;) {
        Queued* first = nullptr;
        // The signed difference keeps the order right when the sequence counter wraps around:
        // number 0 counts as later than the largest value.
        for (Queued& q : m_queue)
            if (q.state.load(std::memory_order_acquire) == 2 &&
                (!first || static_cast<int32_t>(q.sequence - first->sequence) < 0))
                first = &q;
        if (!first)
            break;
        uint8_t message[4];
        // Copied out before the slot is freed, since a caller may refill it at once.
        std::memcpy(message, first->bytes, 4);
        first->state.store(0, std::memory_order_release);
        handleMidi(message);
    }
    const int request = m_patternRequest.exchange(-1);
    // On a stopped deck a request merely selects the pattern; on a playing one it becomes a timed
    // switch, like a pattern note.
    if (request >= 0) {
        if (!m_playing)
            m_current = request;
        else
            patternNote(request, m_lastPatternVelocity);
    }
    if (m_timingRefresh.exchange(false)) {
        updateTiming();
        if (m_playing)
            resyncLanes(false, 0.0);
    }
    // A waiting start is cancelled as well, not just a running pattern.
    if (m_stopPending.load() && (m_playing || m_startMode >= 0))
        stop();
    const int startPattern = m_startRequest.exchange(-1);
    if (startPattern >= 0 && !m_playing)
        patternNote(startPattern, m_lastPatternVelocity);
    if (m_playing) {
        const double q = m_beatQuantum ? 1.0 : 4.0;
        const double lane0 = m_lanePosition[0];
        // Compares lane 0 with the host and takes the nearest matching place. With lane 0 at 3.98
        // and the host 0.01 into its bar, the raw target 0.01 is raised to 4.01; the gap of 0.03
        // is tolerated, and the lanes are moved once it exceeds 0.05 beats.
        double target = std::floor(lane0 / q) * q + x7PositiveMod(host, q);
        if (target > lane0 + q / 2)
            target -= q;
        else if (target < lane0 - q / 2)
            target += q;
        if (std::fabs(target - lane0) > 0.05) {
            for (double& position : m_lanePosition)
                position = target;
            resyncLanes(false, 0.0);
        }
    }
    const Pattern& pat = m_patterns[m_current];
    const double grid = resolution() * static_cast<double>(pat.stepBeats);
    bool repeating = false;
    for (int32_t v : m_repeatVelocity)
        repeating = repeating || v != 0;
    // Note repeat on a stopped deck has no lane steps to ride on, so its grid ticks are laid out
    // here block by block. With a grid of 0.5 and the host at 3.9, the first tick is 0.1 beats
    // ahead.
    if (!m_playing && repeating && grid > 0.0 && !m_timingInvalid) {
        const double into = x7PositiveMod(host, grid);
        double ahead = into < 0.00001 ? 0.0 : grid - into;
        const double blockBeats = frames * m_beatsPerSample;
        // The cap bounds the events queued when a block covers a great many grid ticks.
        for (int n = 0; n < 64; ++n, ahead += grid) {
            const double tick = host + ahead;
            const double shifted = ahead + m_groove * swing(tick);
            if (shifted >= blockBeats)
                break;
            uint8_t event[44] = {};
            event[0] = PartEvent::kEventSliceTrigger;
            event[2] = 100;
            const int32_t due = framesFor(shifted * m_samplesPerBeat);
            std::memcpy(event + 32, &due, 4);
            const int32_t tag = kTagRepeat;
            std::memcpy(event + 36, &tag, 4);
            X7MidiPartArp::midiEvent(event);
        }
    }
    for (int l = 0; l < NumLanes && grid > 0.0; ++l) {
        if (m_oneShot[l] != 2)
            continue;
        const double gridSwing = m_groove * swing(host + grid - x7PositiveMod(host, grid));
        const double toNext = grid - x7PositiveMod(host, grid) + gridSwing;
        // A hit that comes just after a grid point plays now instead of waiting nearly a whole
        // grid. With a 0.5 grid, 120 BPM, normal speed and 50 ms of tolerance, a hit 0.05 beats
        // late is due at once, while one 0.3 late waits 0.2 beats.
        const double late = grid + gridSwing - m_toleranceMs * m_beatsPerMs;
        const int32_t due = toNext > late ? 0 : framesFor(toNext * m_samplesPerBeat);
        uint8_t event[44] = {};
        event[0] = PartEvent::kEventSliceTrigger;
        // Holds the bare lane here, not note 48 + lane as in step events; dispatchDueEvent adds
        // the 48.
        event[1] = static_cast<uint8_t>(l);
        event[2] = static_cast<uint8_t>(m_oneShotVelocity[l]);
        std::memcpy(event + 32, &due, 4);
        const int32_t tag = kTagOneShot;
        std::memcpy(event + 36, &tag, 4);
        X7MidiPartArp::midiEvent(event);
        // State 1 means queued, so the next block does not queue the same hit again.
        m_oneShot[l] = 1;
    }
}

void BPCSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // The render copy of the deck is driven by its render thread only. Counted before the flags
    // are read, so that a render starting meanwhile knows whether to wait for this block.
    m_blocksBegun.fetch_add(1);
    if (!m_suspended.load() && m_renderState.load() != 1) {
        processBlock(frames);
        X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
        advanceBlock(frames);
    }
    // Counted for skipped blocks as well, because startRender waits until the ended count reaches
    // the begun count.
    m_blocksEnded.fetch_add(1);
}

// Has to follow the dispatch of the block's events, whose due frames are measured from the old
// positions. Lane positions are not wrapped here, as emitLaneStep does that; the trigger guard's
// clock runs on even while stopped.
void BPCSequencer::advanceBlock(int frames)
{
    if (m_playing) {
        const double beats = frames * m_beatsPerSample;
        for (double& position : m_lanePosition)
            position += beats;
        const double length = m_patterns[m_current].lengthBeats;
        m_globalPosition = x7PositiveMod(m_globalPosition + beats, length);
    }
    m_guard.advance(frames / m_sampleRate);
}

void BPCSequencer::forwardToObserver()
{
    reportRender();
    const int count = m_overLimit.exchange(0, std::memory_order_relaxed);
    if (count > MaxEventsPerBlock)
        qWarning("ERROR BPC: TOO MANY EVENTS PER CALLBACK: %d", count);
    // The transport's own changes reach the Play and CurrentPattern values here.
    const float play = m_playing ? 1.0f : 0.0f;
    // The base setter is called because this class's own would turn the report into a new start or
    // stop request.
    if (getParameterValue(0) != play)
        wzDSP::setParameterValue(0, play);
    const float pattern = m_current / 7.0f;
    if (getParameterValue(3) != pattern)
        wzDSP::setParameterValue(3, pattern);
    X7MidiPartArp::forwardToObserver();
}

// Grid size in steps, not beats; triplet steps of 1/6 beat are the ones longer than 0.125.
int BPCSequencer::resolution() const
{
    return m_patterns[m_current].stepBeats <= 0.125f ? m_straightResolution : m_tripletResolution;
}

// Rounds the hit to the nearest grid slot and stores it with the fresh mark, so the step does not
// sound on top of the pad just heard. During a count-in, where the position is negative, nothing
// is recorded.
void BPCSequencer::recordHit(int lane, int velocity)
{
    if (lane < 0 || lane >= NumLanes || m_globalPosition < 0.0)
        return;
    Pattern& pat = m_patterns[m_current];
    double position = m_globalPosition;
    // A hit heard now was played half a block ago on average.
    if (!m_oneShots)
        position -= m_blockFrames / 2.0 * m_beatsPerSample;
    if (position < 0.0)
        position += pat.lengthBeats;
    const int r = resolution();
    const double grid = r * static_cast<double>(pat.stepBeats);
    const int slots = pat.stepCount / r;
    if (slots <= 0 || !(grid > 0.0))
        return;
    // Rounding can reach one past the last slot, and the modulo brings that to the loop's start:
    // 3.95 on a 0.25 grid rounds to 16, which with 16 slots is slot 0.
    int index = static_cast<int>(std::floor(position / grid + 0.5)) % slots;
    if (index < 0)
        index += slots;
    const int step = r * index;
    if (step >= MaxSteps)
        return;
    pat.cells[lane][step] = {3, velocity};
    updateHasSteps(m_current);
}

// Works out the lanes together, because one solo changes the state of the others: a lane with
// neither switch set is Normal until some lane is soloed, and then becomes Silenced.
void BPCSequencer::updateLaneStates()
{
    bool anySolo = false;
    for (int l = 0; l < NumLanes; ++l)
        anySolo = anySolo || getParameterValue(17 + l) > 0.5f;
    for (int l = 0; l < NumLanes; ++l) {
        const bool solo = getParameterValue(17 + l) > 0.5f;
        const bool mute = getParameterValue(25 + l) > 0.5f;
        if (!anySolo)
            m_laneStates[l] = mute ? Muted : Normal;
        else
            m_laneStates[l] = solo ? (mute ? SoloedMuted : Soloed) : (mute ? Muted : Silenced);
    }
}

// Keeps bit 0 of the pattern's flags in line with its cells; startRender refuses a pattern without
// it. Cells beyond the current step count are not looked at.
void BPCSequencer::updateHasSteps(int pattern)
{
    Pattern& p = m_patterns[pattern];
    bool any = false;
    for (int l = 0; l < NumLanes && !any; ++l)
        for (int s = 0; s < p.stepCount && s < MaxSteps && !any; ++s)
            any = (p.cells[l][s].flags & 1u) != 0;
    p.flags = any ? (p.flags | 1u) : (p.flags & ~1u);
    wzDSP::setParameterValue(57 + pattern, any ? 1.0f : 0.0f);
}

// Stores the value, then updates the member derived from it. Transport rows post requests for
// processBlock, so the queue and lane positions are not touched from here.
void BPCSequencer::setParameterValue(int index, float v)
{
    // The transport's own values are reported from forwardToObserver, through the base.
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        if (on && !m_playing)
            m_startRequest.store(m_current);
        else if (!on && m_playing)
            m_stopPending.store(true);
        break;
    case 1:
        if (on)
            m_quantisedStop.store(true);
        break;
    case 2:
        m_recording = on;
        for (auto& lane : m_patterns[m_current].cells)
            for (Cell& c : lane)
                c.flags &= ~2u;
        break;
    case 3:
        m_patternRequest.store(indexOf(index, v, NumPatterns));
        break;
    case 8:
        m_groove = v;
        break;
    // The guard window halves as the speed doubles, from 20 ms at half speed to 5 ms at double.
    // The refresh is needed because the cached samples per beat contain the speed.
    case 9: {
        static const double speeds[3] = {0.5, 1.0, 2.0};
        static const double windows[3] = {0.02, 0.01, 0.005};
        const int i = indexOf(index, v, 3);
        m_speed = speeds[i];
        m_guard.setWindow(windows[i]);
        m_timingRefresh.store(true);
        break;
    }
    case 11:
        m_velocityMode = indexOf(index, v, 3);
        break;
    case 12: {
        const int i = indexOf(index, v, 2);
        m_quantiseMode = i + 1;
        m_beatQuantum = i == 0;
        break;
    }
    case 13:
        m_oneShots = on;
        break;
    case 14: {
        const wzParameterType* type = UnitTables::BPCSequencer.rows[14].type;
        // The extra hundredth of a millisecond keeps a setting of 0 usable: a hit exactly on the
        // grid still passes the late test and plays at once instead of a whole grid later.
        m_toleranceMs = (type ? type->fromNormalized(v) : 50.0f * v) + 0.01;
        break;
    }
    case 15:
        m_straightResolution = kStraightResolutions[indexOf(index, v, 4)];
        break;
    case 16:
        m_tripletResolution = kTripletResolutions[indexOf(index, v, 3)];
        break;
    case 73:
        m_noteOffResponse = on;
        break;
    default:
        if (index >= 17 && index <= 32) {
            updateLaneStates();
        } else if (index >= 33 && index <= 40) {
            const wzParameterType* type = UnitTables::BPCSequencer.rows[index].type;
            // Takes the velocity mode in force now; since the mode's row comes earlier, reapplying
            // the rows in index order gives the right mapping.
            m_repeatVelocity[index - 33] = mapVelocity(type ? type->toIndex(v) : 0);
        } else if (index >= 41 && index <= 48) {
            m_deleteWhileRepeat[index - 41] = on;
        } else if (index >= 49 && index <= 56) {
            const int c = indexOf(index, v, 6);
            Pattern& p = m_patterns[index - 49];
            // Choices 0 to 2 are 4, 8 and 16 beats in straight steps, and 3 to 5 the same lengths
            // in triplets. Choice 4 therefore gives 8 beats of 6 steps, 48 in total.
            const int beats = c % 3 == 2 ? 16 : (c % 3 + 1) * 4;
            const bool triplet = c >= 3;
            p.lengthBeats = static_cast<float>(beats);
            p.stepBeats = triplet ? 1.0f / 6.0f : 0.125f;
            p.stepCount = beats * (triplet ? 6 : 8);
            if (index - 49 == m_current)
                m_timingRefresh.store(true);
        }
        break;
    }
}

// True means the id is known, not that the data was used: payloads of the wrong size or out of
// range are dropped and still answered with true.
bool BPCSequencer::setChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (id >= 79 && id <= 142) {
        if (!bytes || size != static_cast<int>(sizeof(Cell) * MaxSteps))
            return true;
        // Lanes are numbered within patterns: id 100 is offset 21, which is pattern 2, lane 5,
        // both counted from 0.
        const int pattern = static_cast<int>(id - 79) / NumLanes;
        const int lane = static_cast<int>(id - 79) % NumLanes;
        Cell* cells = m_patterns[pattern].cells[lane];
        std::memcpy(cells, bytes, sizeof(Cell) * MaxSteps);
        // Fresh marks belong to a running recording; loaded with the cells, they would keep hits
        // silent.
        for (int s = 0; s < MaxSteps; ++s)
            cells[s].flags &= ~2u;
        updateHasSteps(pattern);
        return true;
    }
    switch (id) {
    case 144:
        if (bytes && size == 4) {
            int32_t pattern;
            std::memcpy(&pattern, bytes, 4);
            // Pattern numbers come from outside: only the eight there are.
            if (pattern >= 0 && pattern < NumPatterns) {
                for (auto& lane : m_patterns[pattern].cells)
                    for (Cell& c : lane)
                        c = {0, 100};
                updateHasSteps(pattern);
            }
        }
        return true;
    case 154:
    case 155:
    case 156:
    case 157:
    case 158:
    case 159:
    case 160:
    case 161:
        if (bytes && size > 1)
            m_patternNames[id - 154].assign(reinterpret_cast<const char*>(bytes),
                                            strnlen(reinterpret_cast<const char*>(bytes), size_t(size)));
        return true;
    case x7Tag("X7zz"):
        m_stopPending.store(true);
        return true;
    case 146:
    case 147:
        return true;
    case 148:
        if (bytes && size >= 1)
            m_suspended.store(bytes[0] != 0);
        return true;
    case 149:
        // startRender refuses unless the deck is suspended, so chunk 148 with a nonzero byte has
        // to come first.
        if (bytes && size == 4) {
            int32_t pattern;
            std::memcpy(&pattern, bytes, 4);
            if (pattern >= 0 && pattern < NumPatterns)
                startRender(pattern);
        }
        return true;
    case 150:
        if (bytes && size > 1)
            m_setName.assign(reinterpret_cast<const char*>(bytes),
                             strnlen(reinterpret_cast<const char*>(bytes), size_t(size)));
        return true;
    case 152: {
        setRenderPath(reinterpret_cast<const char*>(bytes), size);
        if (wzObserver* o = observer())
            o->notify(this, 5, 152, 0.0f, 0, 0);
        return true;
    }
    case x7Tag("X7pc"):
        return X7MidiPartArp::setChunk(id, data, size);
    default:
        return false;
    }
}

// Answers point into this object, so they stay owned by it, and a later call for the same id may
// change what they point to.
const void* BPCSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 79 && id <= 142) {
        size = static_cast<int>(sizeof(Cell) * MaxSteps);
        return m_patterns[(id - 79) / NumLanes].cells[(id - 79) % NumLanes];
    }
    switch (id) {
    case 78:
        size = sizeof m_laneStates;
        return m_laneStates;
    case 145:
        // Reading clears the flags, so a caller sees a lane once per batch of hits; the copy keeps
        // the answer intact after the clearing.
        std::memcpy(m_playedChunk, m_played, sizeof m_played);
        std::memset(m_played, 0, sizeof m_played);
        size = sizeof m_playedChunk;
        return m_playedChunk;
    case x7Tag("crPs"): {
        double p = m_playing ? m_lanePosition[0] : 0.0;
        // In the lead-in to a pass the position is negative and is shown as the end of the
        // pattern.
        if (p < 0.0)
            p += m_patterns[m_current].lengthBeats;
        m_float = p < -10.0 ? 0.0f : static_cast<float>(p);
        size = 4;
        return &m_float;
    }
    case x7Tag("pdpl"):
        // Also true while a start is requested or waiting for its boundary, unlike the plain play
        // state below.
        m_word = m_playing || m_startMode >= 0 || m_startRequest.load() >= 0;
        size = 1;
        return &m_word;
    case x7Tag("play"):
        m_word = m_playing;
        size = 1;
        return &m_word;
    case 151:
        m_renderIdle = m_renderState.load() == 0 ? 1 : 0;
        size = 1;
        return &m_renderIdle;
    case 152: {
        std::lock_guard<std::mutex> lock(m_renderPathLock);
        // Copied under the lock, so the returned text stays valid when the render thread replaces
        // the path afterwards.
        m_renderPathAnswer = m_renderPath;
        size = m_renderPathAnswer.empty() ? 0 : int(m_renderPathAnswer.size() + 1);
        return size ? m_renderPathAnswer.c_str() : nullptr;
    }
    case 153:
        size = 4;
        return &m_renderTempo;
    default:
        size = 0;
        return nullptr;
    }
}

// Drops MIDI still waiting from the old stream, then reapplies the rows and timing against the new
// one. Rows 0 and 3 are skipped so that a change of stream does not start or stop the deck.
bool BPCSequencer::setStreamInfo(wzStreamInfo* info)
{
    for (Queued& q : m_queue)
        q.state.store(0);
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i < UnitTables::BPCSequencer.rowCount; ++i)
        if (i != 0 && i != 3)
            setParameterValue(i, getParameterValue(i));
    updateTiming();
    return ok;
}

void BPCSequencer::tempoChanged(unsigned flags)
{
    // Saved first, because updateTiming overwrites m_tempo and the comparison would find no
    // change.
    const double before = m_tempo;
    m_blockEvents = 0;
    updateTiming();
    if (m_playing && (m_tempo != before || (flags & PositionJump))) {
        // The non-relative form keeps the current bar within the pattern, so a tempo change does
        // not throw a long pattern back to its first bar. The resync is needed because queued
        // steps carry due times worked out at the old tempo.
        const double p = syncPosition(false);
        for (double& position : m_lanePosition)
            position = p;
        resyncLanes(false, 0.0);
    }
}
