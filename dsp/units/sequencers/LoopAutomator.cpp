/*
 * Plays twelve looping lanes of control points in time with the tempo and sends their values to
 * the patch's assignments. Parameter changes, chunks and edits mostly leave request bits behind;
 * process() takes these up at the start of a block, lines lanes up with the host's sequence, then
 * runs the base class and moves the phases on. A running lane keeps itself going through the event
 * queue: resync() queues a step, dispatchDueEvent() plays it, and tick() queues the one after.
 * Edits change the pattern between openEdit() and commit(), which record the states for undo.
 */
#include "dsp/units/sequencers/LoopAutomator.h"

#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/patch/X7Assignment.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using LA = LoopAutomator;

// Step lengths in beats, indexed by a lane's rate. The default index 2 gives a quarter of a beat,
// so that 16 steps fill four beats.
constexpr double kRates[7] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0};
// Stands in the lane field of a queued event. It lies outside 0 to 11, so cancelling a lane's
// events does not touch the restart, and the reverse.
constexpr int kRestartLane = 33;
constexpr int kRestartLead = 5;

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A NaN fails both comparisons and comes out as 0, so that a damaged value lands on the neutral
// middle of the range.
float clampValue(float v)
{
    return v >= -100.0f ? (v <= 100.0f ? v : 100.0f) : (v < -100.0f ? -100.0f : 0.0f);
}

// A parameter without a type in the table gives index 0.
int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::LoopAutomator.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

// Clearing the whole lane also clears the point flags, so a default lane has no points and does
// not play until one is set.
void defaultLane(LA::Lane& lane)
{
    std::memset(&lane, 0, sizeof lane);
    lane.rate = 2;
    lane.loopEnd = 16;
}

void resetLaneTiming(LA::Lane& lane)
{
    lane.rate = 2;
    lane.glide = 0;
    lane.loopStart = 0;
    lane.loopEnd = 16;
}

// A lane whose glide, rate or loop could not come from the editor gets the default timing;
// its points and mode bits stay. A loop of no steps would never advance.
void validateLane(LA::Lane& lane)
{
    if (lane.glide < 0 || lane.glide > 1 || lane.rate < 0 || lane.rate > 6 || lane.loopStart < 0 ||
        lane.loopStart >= lane.loopEnd || lane.loopEnd > LA::NumPoints)
        resetLaneTiming(lane);
    // Bit 0 of a point's flags marks it as set. hasPoints is worked out again from these bits, so
    // the value stored with the lane has no effect.
    int any = 0;
    for (auto& p : lane.points) {
        p.value = clampValue(p.value);
        any |= p.flags & 1;
    }
    lane.hasPoints = any;
}

float normalised(float value)
{
    return value * 0.005f + 0.5f;
}

} // namespace

LoopAutomator::LoopAutomator(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    for (auto& lane : m_pattern.lanes)
        defaultLane(lane);
    m_reference = m_pattern;
    m_clipboard = m_pattern;
    m_snapshot = m_pattern;
    m_moveSnapshot = m_pattern;
    m_copyOut = m_pattern;
    std::memset(m_names, 0, sizeof m_names);
    for (int n = 0; n < NumLanes; ++n) {
        std::snprintf(m_names[n], NameSize, "Param %d", n + 1);
        // A phase of -100 means that the lane has no position yet; resync() tests for anything
        // below -99 and then looks for one.
        m_phase[n] = -100.0;
        m_laneActive[n] = true;
        m_laneKey[n] = n + 12;
        m_displaySteps[n] = -1;
        m_shownCursor[n] = -1;
    }
    m_history = std::make_unique<SnapshotHistory>(30, int(sizeof(Pattern)));
    installUnitTable(*this, UnitTables::LoopAutomator);
    for (int n = 0; n < NumLanes; ++n)
        updateLoop(n);
    fillDisplayModel();
}

// Looks for the unit whose sequence this automator follows: the part around it first, then the
// patch, then the plain parent. The result may be null, and callers check for that.
wzDSP* LoopAutomator::host() const
{
    // In pre-order, the nearest element before this one whose subtree reaches it is the
    // part that plays it.
    const X7PartSlot* own = ownEntry();
    if (m_patch && own) {
        if (const X7PartTable* table = m_patch->currentTable()) {
            const auto begin = reinterpret_cast<std::uintptr_t>(table->elements);
            const auto at = reinterpret_cast<std::uintptr_t>(own);
            // The entry may belong to another table than the current one, so its address is
            // checked before an index is made of it. The addresses are compared as integers
            // because ordering pointers into different arrays has no defined result.
            if (at >= begin && at < begin + sizeof(X7PartSlot) * std::size_t(table->size)) {
                const int index = static_cast<int>((at - begin) / sizeof(X7PartSlot));
                for (int i = index - 1; i >= 0; --i) {
                    const X7PartSlot& slot = table->elements[i];
                    // An element at i covers the descendants that follow it: with i = 2 and three
                    // descendants it reaches indices 3 to 5.
                    if (i + slot.descendants >= index) {
                        if (slot.record && slot.record->unit)
                            return slot.record->unit;
                        // The nearest enclosing element settles the search even when it has no
                        // unit; the patch is then used instead of an element further out.
                        break;
                    }
                }
            }
        }
    }
    if (m_patch)
        return m_patch;
    return dynamic_cast<wzDSP*>(parentDsp());
}

// Succeeds only for exactly four bytes holding a finite number. A value that is not finite has
// already been written to out when false is returned, so out may be used only after true.
bool LoopAutomator::hostFloat(uint32_t tag, float& out) const
{
    wzDSP* h = host();
    int size = 0;
    const void* p = h ? h->getChunk(tag, size) : nullptr;
    if (!p || size != 4)
        return false;
    std::memcpy(&out, p, 4);
    return std::isfinite(out);
}

bool LoopAutomator::hostInt(uint32_t tag, int32_t& out) const
{
    wzDSP* h = host();
    int size = 0;
    const void* p = h ? h->getChunk(tag, size) : nullptr;
    if (!p || size != 4)
        return false;
    std::memcpy(&out, p, 4);
    return true;
}

// Returns the shift in beats for a step at beat t. The curve has four entries to the beat, so t =
// 1.25 reads entry 5, and a time between two entries gets a mix of both. Without a curve of 64
// bytes the shift is 0.
double LoopAutomator::grooveOffset(double t) const
{
    wzDSP* h = host();
    int size = 0;
    const void* p = h ? h->getChunk(x7Tag("grve"), size) : nullptr;
    if (!p || size != 64)
        return 0.0;
    float curve[16];
    std::memcpy(curve, p, sizeof curve);
    double x = std::fmod(std::fmod(t, m_barBeats) * 4.0, 16.0);
    // Written as a negated test so that a NaN, as fmod gives for a bar of zero length, also
    // becomes 0 before the cast to int.
    if (!(x >= 0.0))
        x = 0.0;
    const int i = clampInt(static_cast<int>(x), 0, 15);
    const double f = x - i;
    // The last entry blends into the first, so the curve has no jump where it repeats.
    const double g = (1.0 - f) * curve[i] + f * curve[(i + 1) % 16];
    // A groove moves a step by parts of a beat; anything else is not a groove.
    return std::isfinite(g) ? (g < -1.0 ? -1.0 : g > 1.0 ? 1.0 : g) : 0.0;
}

// Queues the event that dispatchDueEvent() turns into restartWithSequence(). The due time is in
// frames from the start of the current block, and one already past becomes 0.
void LoopAutomator::scheduleRestart(int32_t due)
{
    uint8_t record[16] = {};
    record[0] = PartEvent::kEventDelayedMidi;
    record[1] = 1;
    const int32_t lane = kRestartLane;
    if (due < 0)
        due = 0;
    std::memcpy(record + 8, &due, 4);
    std::memcpy(record + 12, &lane, 4);
    queueEvent(record);
}

void LoopAutomator::cancelRestart()
{
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(kRestartLane)};
    scheduleEvents(cancel);
}

// Runs once per block before events are played. It places the lanes when the host's position first
// becomes available, then keeps one restart event queued for the point where the host's sequence
// loops.
void LoopAutomator::followSequence(int frames)
{
    wzDSP* h = host();
    if (h && h != m_patch)
        h->setChunk(x7Tag("prer"), nullptr, 0);
    float position = 0.0f;
    if (!hostFloat(x7Tag("curp"), position)) {
        // With no position to follow, the queued restart goes too, and the next position found
        // counts as a fresh start.
        m_synced = false;
        if (m_pendingRestart != NoRestart)
            cancelRestart();
        m_pendingRestart = NoRestart;
        return;
    }
    if (!m_synced) {
        for (int n = 0; n < NumLanes; ++n) {
            const Lane& lane = m_pattern.lanes[n];
            if (!lane.hasPoints || !(lane.modeBits & RestartWithSequence))
                continue;
            double p = m_loopStartBeats[n] + position;
            // Folds the position back into the loop by whole loop lengths. For a loop from beat 1
            // to 3 and p = 6.5, ceil(3.5 / 2) = 2 lengths come off, which leaves 2.5.
            if (p > m_loopEndBeats[n] && m_loopLength[n] > 0.0)
                p -= std::ceil((p - m_loopEndBeats[n]) / m_loopLength[n]) * m_loopLength[n];
            m_phase[n] = p;
            m_reverse[n] = 0;
            // Without force, this moves lanes that already run and starts Constant ones; a stopped
            // key lane keeps the new phase but stays silent.
            if (m_playing)
                resync(n, false);
        }
        m_synced = true;
    }
    int32_t framesLeft = 0;
    if (!hostInt(x7Tag("lpfr"), framesLeft))
        return;
    // Frames from now until the restart event is due, which is kRestartLead frames ahead of the
    // loop point.
    const int32_t v = framesLeft - kRestartLead;
    // The lead time has already begun, so the restart is moved to the start of this block. Setting
    // the pending time to 0 keeps the next block from queuing it again.
    if (v < 0) {
        if (m_pendingRestart > 0) {
            cancelRestart();
            scheduleRestart(0);
            m_pendingRestart = 0;
        }
    } else if (v < m_pendingRestart && (v <= 19999 || v < 5 * frames)) {
        // As the loop point comes nearer, v falls below the pending time and the event is queued
        // afresh, counted from the current block. The old one is cancelled first so that the lanes
        // restart once. Loop points far ahead wait until they come within range.
        cancelRestart();
        scheduleRestart(v);
        m_pendingRestart = v;
    }
}

// Puts each lane with the RestartWithSequence bit back to its loop start. With offset 100 the
// sequence loops at frame 105, so the phase is set 105 frames before the loop start and reaches it
// exactly there.
void LoopAutomator::restartWithSequence(int offset)
{
    // Cleared first, so that followSequence() can queue the restart for the next time round.
    m_pendingRestart = NoRestart;
    for (int n = 0; n < NumLanes; ++n) {
        const Lane& lane = m_pattern.lanes[n];
        if (!lane.hasPoints || !(lane.modeBits & RestartWithSequence))
            continue;
        // The restart is queued kRestartLead frames before the sequence loops, and the phase
        // is kept against the block start: the loop starts where the sequence's does.
        m_phase[n] = m_loopStartBeats[n] - (offset + kRestartLead) * m_beatsPerSample;
        m_reverse[n] = 0;
        if (m_playing)
            resync(n, false);
    }
}

void LoopAutomator::setLaneRunning(int n, bool running)
{
    // Only a real change raises the flag; forwardToObserver() later turns it into a notification,
    // so nothing is sent to the observer from here.
    if (m_running[n] != running)
        m_laneStateChanged.store(true, std::memory_order_release);
    m_running[n] = running;
    // A stopped lane lets go of its targets; a started one drives them again.
    if (!m_patch)
        return;
    for (X7Assignment* a = m_patch->sources(X7Patch::AutoLaneSource, n); a; a = a->next)
        a->paused = !running;
}

// Walks backwards from step k to the nearest set point and returns its step, or -1 when the loop
// has none; distance receives the steps walked. With a loop of 0 to 16, k = 2 and a point at 14,
// it passes 1, 0 and 15 and returns 14 with distance 4. A lone point can be found from itself
// after one full loop.
int LoopAutomator::previousSetPoint(int n, int k, bool reverse, int& distance) const
{
    const Lane& lane = m_pattern.lanes[n];
    // A ping-pong lane looks the same backwards in time.
    if (lane.modeBits & PingPong)
        return nextSetPoint(n, k, !reverse, distance);
    distance = 0;
    const int steps = lane.loopEnd - lane.loopStart;
    for (int i = 0; i < steps; ++i) {
        if (--k < lane.loopStart)
            k = lane.loopEnd - 1;
        ++distance;
        if (lane.points[clampInt(k, 0, NumPoints - 1)].flags & 1)
            return k;
    }
    return -1;
}

// Used when resync() lands on an unset step of a gliding lane. No set point is about to start the
// glide there, so its current value is worked out from the points on both sides and the rest of it
// is queued.
void LoopAutomator::startMidRamp(int n)
{
    const Lane& lane = m_pattern.lanes[n];
    const int k = m_step[n];
    if (!lane.glide || (lane.points[k].flags & 1))
        return;
    int back = 0, ahead = 0;
    const int previous = previousSetPoint(n, k, m_reverse[n] != 0, back);
    const int next = nextSetPoint(n, k, m_reverse[n] != 0, ahead);
    const double d = stepLength(n);
    // Sixteen updates to the beat, cut to a whole number per step: 4 for a quarter of a beat, 2
    // for a sixth.
    const int updates = static_cast<int>(16.0 * d);
    if (previous < 0 || next < 0 || updates <= 0)
        return;
    // Where the glide from the previous point would stand now, and the rest of it.
    const float from = normalised(lane.points[previous].value);
    const float to = normalised(lane.points[next].value);
    // Example with quarter-beat steps, a point at -100 one step back and one at 100 three steps
    // ahead: 4 * 4 = 16 updates in all, an increment of 1/16, a value of 0.25 at this step, and 11
    // updates left after the first.
    const int total = (back + ahead) * updates;
    Ramp& r = m_ramp[n];
    r.increment = (to - from) / float(total);
    r.value = from + r.increment * float(back * updates);
    // Whole frames between updates: 0.25 * 22050 / 4 gives 1378.
    r.interval = static_cast<int32_t>(d * m_samplesPerBeat / updates);
    r.remaining = ahead * updates - 1;
    const double t = k * d;
    const double beats = m_reverse[n] ? m_phase[n] - t : t - m_phase[n];
    int32_t due = static_cast<int32_t>(beats * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    uint8_t record[24] = {};
    record[0] = PartEvent::kEventTimedPrivate;
    std::memcpy(record + 4, &due, 4);
    std::memcpy(record + 8, &n, 4);
    // Mode 2 only carries the glide on. The steps themselves are counted by the event that
    // scheduleStep() has queued for the same lane.
    record[12] = 2;
    std::memcpy(record + 16, &n, 4);
    std::memcpy(record + 20, &r.value, 4);
    queueEvent(record);
}

double LoopAutomator::stepLength(int n) const
{
    return kRates[clampInt(m_pattern.lanes[n].rate, 0, 6)];
}

// Keeps the loop's bounds in beats in line with its steps and rate: steps 4 to 12 at a quarter of
// a beat start at 1, end at 3 and last 2. It must run again after a change to the loop or rate,
// which resync() sees to.
void LoopAutomator::updateLoop(int n)
{
    const Lane& lane = m_pattern.lanes[n];
    const double d = stepLength(n);
    m_loopLength[n] = (lane.loopEnd - lane.loopStart) * d;
    m_loopStartBeats[n] = lane.loopStart * d;
    m_loopEndBeats[n] = lane.loopEnd * d;
}

void LoopAutomator::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    // The tempo values are taken together or not at all, so samples per beat and beats per sample
    // stay reciprocals of each other.
    if (info->tempo() > 0.0 && info->beatsPerSample() > 0.0 && info->samplesPerBeat() > 0.0) {
        m_barBeats = x7FoldBar(info->barLength(), 4.0);
        // Beats here are the pattern's own: at speed 2 a beat of 22050 samples lasts 11025, and
        // the phases advance twice as fast.
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
        m_tempo = info->tempo();
    }
}

bool LoopAutomator::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    requestStop(-1);
    readStream();
    // Setting each parameter to its own value runs its side effects again, such as the resync
    // request of parameter 0 when playback is on.
    for (int i = 0; i < 56; ++i)
        if (i != 14 && i != 15)
            setParameterValue(i, getParameterValue(i));
    return true;
}

// Queued events hold their due times in frames, which no longer fit after a tempo change. The
// forced resync cancels them and queues the current step again at the new length.
void LoopAutomator::tempoChanged(unsigned flags)
{
    readStream();
    if ((flags & 4u) && m_playing)
        for (int n = 0; n < NumLanes; ++n)
            if (m_laneActive[n] && (m_running[n] || m_laneMode[n] == Constant))
                resync(n, true);
}

// The position in beats at which a lane joins when no other lane can lend it one: the host's
// position, or else the place in the current bar.
double LoopAutomator::currentPosition() const
{
    float position = 0.0f;
    if (hostFloat(x7Tag("curp"), position))
        return position;
    wzStreamInfo* info = streamInfo();
    if (!info)
        return 0.0;
    const double beats = (info->beatPosition() - info->startBeat()) * m_speed;
    const double p = std::fmod(beats, m_barBeats);
    // fmod keeps the sign of its input, so half a beat before the start of a four-beat bar gives
    // -0.5 and becomes 3.5.
    return p < 0.0 ? p + m_barBeats : p;
}

void LoopAutomator::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Everything below works from the value as stored, not as passed in.
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    if (index == 0) {
        m_playing = on;
        if (on)
            requestResync(-1);
        else
            requestStop(-1);
    } else if (index >= 1 && index <= 12) {
        const int n = index - 1;
        m_laneActive[n] = on;
        // A lane whose key is down is left running when it is switched off. A lane in a key mode
        // that is switched on waits for its key; only a Constant one starts by itself.
        if (!on && !m_keyHeld[n])
            requestStop(n);
        else if (on && m_laneMode[n] == Constant)
            requestResync(n);
    } else if (index == 13) {
        // Index 2 is normal speed; lower indices run faster, higher ones slower. readStream() then
        // folds the speed into the beat lengths.
        static const double speeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
        m_speed = speeds[clampInt(indexOf(index, v), 0, 4)];
        readStream();
    } else if (index >= 16 && index <= 27) {
        const int n = index - 16;
        m_laneMode[n] = clampInt(indexOf(index, v), 0, 2);
        if (m_laneMode[n] == Constant)
            requestResync(n);
        else if (!m_keyHeld[n])
            requestStop(n);
    } else if (index >= 28 && index <= 39) {
        // The index of 0 to 11 becomes a note number from 12 to 23, which midiEvent() compares
        // with incoming notes.
        m_laneKey[index - 28] = clampInt(indexOf(index, v), 0, 11) + 12;
    } else if (index == 53) {
        // The display shows four lanes, so the first of them can be at most 8, which puts lane 11
        // in the last row.
        m_viewLane = clampInt(static_cast<int>(std::lround(v * 8.0f)), 0, 8);
        m_displayDirty.store(true, std::memory_order_release);
    } else if (index == 54) {
        m_editTool = clampInt(indexOf(index, v), 0, 2);
        m_displayDirty.store(true, std::memory_order_release);
    }
}

// Carries out the requests that other calls have left. Each set of bits is exchanged for zero, so
// a request is handled once and one that arrives meanwhile waits for the next block. Stops come
// first, so a lane asked both to stop and to start ends up started.
void LoopAutomator::takeRequests()
{
    const uint32_t stops = m_stopRequests.exchange(0, std::memory_order_acq_rel);
    const uint32_t positions = m_positionRequests.exchange(0, std::memory_order_acq_rel);
    const uint32_t starts = m_startRequests.exchange(0, std::memory_order_acq_rel);
    const uint32_t resyncs = m_resyncRequests.exchange(0, std::memory_order_acq_rel);
    if ((stops | positions | starts | resyncs) == 0)
        return;
    // All twelve bits together mean a full stop, which also empties the event queue and drops a
    // pending restart; the loop then skips the single stops.
    if (stops == 0xFFFu)
        stopLane(-1);
    for (int n = 0; n < NumLanes; ++n) {
        const uint32_t bit = 1u << n;
        if ((stops & bit) && stops != 0xFFFu)
            stopLane(n);
        if (positions & bit) {
            m_phase[n] = m_requestedPosition.load(std::memory_order_relaxed);
            m_reverse[n] = 0;
        }
        if (!(starts & bit) && !((resyncs | positions) & bit))
            continue;
        // A lane that has lost its last point has nothing to play, so a start or resync request
        // stops it if it still runs.
        if (!m_pattern.lanes[n].hasPoints) {
            if (m_running[n])
                stopLane(n);
            continue;
        }
        // Only a start request is forced. A resync or a new position affects lanes that run
        // already or are Constant.
        resync(n, (starts & bit) != 0);
    }
}

void LoopAutomator::sendValue(int n, float value)
{
    if (!m_patch)
        return;
    X7Assignment* list = m_patch->sources(X7Patch::AutoLaneSource, n);
    if (!list)
        return;
    // A running lane drives its targets even when another automator of the patch let go
    // of the same source.
    if (m_running[n])
        for (X7Assignment* a = list; a; a = a->next)
            a->paused = false;
    m_patch->applySource(list, value);
}

// Stops one lane, or with a negative n clears the whole event queue and then stops each lane.
void LoopAutomator::stopLane(int n)
{
    if (n < 0) {
        const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
        scheduleEvents(flush);
        // The flush removes the restart event as well, so the record of it has to go too.
        m_pendingRestart = NoRestart;
        for (int i = 0; i < NumLanes; ++i)
            stopLane(i);
        return;
    }
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(n)};
    scheduleEvents(cancel);
    const bool was = m_running[n];
    m_phase[n] = -100.0;
    m_reverse[n] = 0;
    m_ramp[n] = {};
    // Returns the targets to the middle value. This comes before the lane is marked as stopped
    // because sendValue() lifts the pause on assignments only for a running lane; setLaneRunning()
    // then pauses them.
    if (was)
        sendValue(n, 0.5f);
    setLaneRunning(n, false);
}

// Finds the step a lane should play next from its phase and queues it. Without force, a stopped
// lane is left alone unless it is Constant. Playback must be on, the lane active and at least one
// point set.
void LoopAutomator::resync(int n, bool force)
{
    if (!m_playing || !m_laneActive[n])
        return;
    const Lane& lane = m_pattern.lanes[n];
    if (!lane.hasPoints)
        return;
    if (!force && !m_running[n] && m_laneMode[n] != Constant)
        return;
    // Events still queued for this lane go first; otherwise two chains of steps would run side by
    // side and advance it twice as fast.
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(n)};
    scheduleEvents(cancel);
    m_ramp[n] = {};
    updateLoop(n);
    double p = m_phase[n];
    if (p < -99.0) {
        m_reverse[n] = 0;
        // A lane without a position takes that of the first other running lane, so the two run in
        // step with each other.
        for (int o = 0; o < NumLanes; ++o)
            if (o != n && m_running[o] && m_phase[o] > -99.0) {
                p = m_phase[o];
                break;
            }
        if (p < -99.0)
            p = currentPosition();
    }
    const double d = stepLength(n);
    const int loopSteps = lane.loopEnd - lane.loopStart;
    auto stepAt = [&](double q) {
        // Forwards this gives the next step to come, and a step missed by up to a hundredth of its
        // length still counts as due: with d = 0.25, 0.5 gives step 2 and 0.51 gives step 3.
        // Backwards it gives the step at or below q.
        return static_cast<int>(m_reverse[n] ? std::trunc(q / d) : std::trunc((q + 0.99 * d) / d));
    };
    int k = stepAt(p);
    if (k >= lane.loopEnd) {
        // Takes off whole loops until the step lies inside. For a loop of 0 to 16 and k = 18,
        // ceil(3 / 16) = 1 loop goes and step 2 remains; k = 16 gives step 0.
        p -= std::ceil((k - lane.loopEnd + 1) / double(loopSteps)) * m_loopLength[n];
        k = stepAt(p);
    }
    if (k < lane.loopStart) {
        // The same from below: in a loop of 4 to 12, step 1 moves up by ceil(3 / 8) = 1 loop to
        // step 9.
        p += std::ceil((lane.loopStart - k) / double(loopSteps)) * m_loopLength[n];
        k = stepAt(p);
    }
    if (k < 0 || k >= NumPoints) {
        stopLane(-1);
        return;
    }
    m_phase[n] = p;
    m_step[n] = k;
    // The order matters: scheduleStep() returns at once for a lane that is not running, and both
    // calls after it read the phase and step stored just above.
    setLaneRunning(n, true);
    scheduleStep(n);
    startMidRamp(n);
}

// Walks in playing order from step k to the next set point, counting the steps in distance, and
// returns -1 if there is none. It must turn and wrap just as tick() does, or glides would end at
// the wrong time.
int LoopAutomator::nextSetPoint(int n, int k, bool reverse, int& distance) const
{
    const Lane& lane = m_pattern.lanes[n];
    const bool pingPong = lane.modeBits & PingPong;
    distance = 0;
    // Enough for a ping-pong lane to cover all 32 steps in both directions, so a set point inside
    // the loop is found from any step in it.
    for (int i = 0; i < 2 * NumPoints + 2; ++i) {
        if (!reverse) {
            if (++k >= lane.loopEnd) {
                if (pingPong) {
                    reverse = true;
                    // The last step plays twice at a turn: in a loop of 0 to 4, the step after 3
                    // is 3 again, now going backwards.
                    k = lane.loopEnd - 1;
                } else {
                    k = lane.loopStart;
                }
            }
        } else if (--k < lane.loopStart) {
            reverse = false;
            k = lane.loopStart;
        }
        ++distance;
        if (lane.points[clampInt(k, 0, NumPoints - 1)].flags & 1)
            return k;
    }
    return -1;
}

// Queues the event for the lane's current step. A set point gets an event that carries its value;
// an unset step gets a bare one that only keeps the lane moving.
void LoopAutomator::scheduleStep(int n)
{
    if (!m_running[n])
        return;
    const Lane& lane = m_pattern.lanes[n];
    const int k = clampInt(m_step[n], 0, NumPoints - 1);
    double t = k * stepLength(n);
    t += grooveOffset(t);
    // The distance still to go, in the direction of play. With phase 1.75 and step 8 at beat 2, a
    // quarter of a beat remains, or 5512 frames at 22050 samples a beat.
    const double beats = m_reverse[n] ? m_phase[n] - t : t - m_phase[n];
    int32_t due = static_cast<int32_t>(beats * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    const int32_t tag = n;
    if (lane.points[k].flags & 1) {
        uint8_t record[24] = {};
        record[0] = PartEvent::kEventTimedPrivate;
        std::memcpy(record + 4, &due, 4);
        std::memcpy(record + 8, &tag, 4);
        // The mode read by dispatchDueEvent(): 1 starts a glide from this point, 0 holds its
        // value.
        record[12] = lane.glide ? 1 : 0;
        record[13] = static_cast<uint8_t>(k);
        std::memcpy(record + 16, &tag, 4);
        const float value = normalised(lane.points[k].value);
        std::memcpy(record + 20, &value, 4);
        queueEvent(record);
    } else {
        uint8_t record[16] = {};
        record[0] = PartEvent::kEventDelayedMidi;
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &tag, 4);
        queueEvent(record);
    }
}

// Moves a lane on by one step after the current one has played, then queues the new step.
void LoopAutomator::tick(int n)
{
    if (!m_running[n] || !m_playing || !m_pattern.lanes[n].hasPoints)
        return;
    const Lane& lane = m_pattern.lanes[n];
    const double d = stepLength(n);
    // The phase is kept against the block start. A turn mirrors the timeline about the
    // turning step's own time, so that the step plays again exactly one step later.
    if (m_reverse[n]) {
        if (--m_step[n] < lane.loopStart) {
            m_reverse[n] = 0;
            m_step[n] = lane.loopStart;
            // For a loop from 0 with quarter-beat steps, a phase of 0 becomes -0.25, so step 0
            // comes again a quarter of a beat later, now forwards.
            m_phase[n] = 2.0 * lane.loopStart * d - d - m_phase[n];
        }
    } else if (++m_step[n] >= lane.loopEnd) {
        // A KeyTrig lane plays its loop once and stops here. The test comes before the ping-pong
        // one, so such a lane does not turn back at the end.
        if (m_laneMode[n] == KeyTrig) {
            stopLane(n);
            return;
        }
        if (lane.modeBits & PingPong) {
            m_reverse[n] = 1;
            m_step[n] = lane.loopEnd - 1;
            // For a loop of 0 to 4 with quarter-beat steps, a phase of 0.75 becomes 1.5 + 0.25 -
            // 0.75 = 1. Step 3 at 0.75 is then a quarter of a beat away going backwards.
            m_phase[n] = 2.0 * (lane.loopEnd - 1) * d + d - m_phase[n];
        } else {
            // The phase drops by one loop so that the first step follows the last at the usual
            // distance: after step 15 of a four-beat loop, 3.75 becomes -0.25.
            m_phase[n] -= m_loopLength[n];
            m_step[n] = lane.loopStart;
        }
    }
    m_step[n] = clampInt(m_step[n], 0, NumPoints - 1);
    scheduleStep(n);
}

// Takes the next event off the queue and plays it. A bare step event has its lane at byte 12, a
// value event at byte 8. After a set point or an unset step, tick() queues what follows; offset is
// the frame in the block at which the event falls.
void LoopAutomator::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    if (event[0] == PartEvent::kEventDelayedMidi) {
        const int n = x7ReadInt32(event + 12);
        if (n == kRestartLane)
            restartWithSequence(offset);
        else if (n >= 0 && n < NumLanes)
            tick(n);
        return;
    }
    if (event[0] != PartEvent::kEventTimedPrivate)
        return;
    const int n = x7ReadInt32(event + 8);
    if (n < 0 || n >= NumLanes)
        return;
    const int mode = event[12];
    float value;
    std::memcpy(&value, event + 20, 4);
    sendValue(n, value);
    if (mode == 1) {
        // A glide to the next set point, a sixteenth of a beat per update.
        m_activity = 10;
        const Lane& lane = m_pattern.lanes[n];
        int distance = 0;
        const int next = nextSetPoint(n, event[13] % NumPoints, m_reverse[n] != 0, distance);
        const double d = stepLength(n);
        const int updates = static_cast<int>(16.0 * d);
        if (next >= 0 && updates > 0) {
            Ramp& r = m_ramp[n];
            r.value = value;
            // The change is spread evenly over the updates up to the next point: from 0.5 to 1
            // over two steps of four updates, each adds 0.0625.
            r.increment = (normalised(lane.points[next].value) - value) / float(distance * updates);
            r.interval = static_cast<int32_t>(d * m_samplesPerBeat / updates);
            // The last update is the next point itself.
            r.remaining = distance * updates - 1;
        }
    } else if (mode == 0) {
        m_activity = 10;
    }
    // Each update queues the one after it, counted from its own frame, until none remain. A glide
    // that has just started falls through to here to queue its first.
    if (mode == 1 || mode == 2) {
        Ramp& r = m_ramp[n];
        if (r.remaining > 0 && r.interval > 0) {
            --r.remaining;
            r.value += r.increment;
            uint8_t record[24] = {};
            record[0] = PartEvent::kEventTimedPrivate;
            const int32_t due = offset + r.interval;
            std::memcpy(record + 4, &due, 4);
            std::memcpy(record + 8, &n, 4);
            record[12] = 2;
            std::memcpy(record + 16, &n, 4);
            std::memcpy(record + 20, &r.value, 4);
            queueEvent(record);
        }
    }
    // A glide update must not tick, or the lane would move on a step with every update instead of
    // with every step.
    if (mode == 0 || mode == 1)
        tick(n);
}

// The order counts: requests and the host's position settle the phases first, and the base class
// then runs with them.
void LoopAutomator::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    takeRequests();
    followSequence(frames);
    // Counts down, in frames, the pause that edit() sets after a scroll of the view.
    const int guard = m_scrollGuard.load(std::memory_order_relaxed);
    if (guard > 0)
        m_scrollGuard.store(guard > frames ? guard - frames : 0, std::memory_order_relaxed);
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_playing) {
        // Added only now because phases are measured from the start of a block; events played in
        // this one needed the old value. A lane going backwards counts down.
        const double span = frames * m_beatsPerSample;
        for (int n = 0; n < NumLanes; ++n)
            if (m_running[n] && m_pattern.lanes[n].hasPoints)
                m_phase[n] += m_reverse[n] ? -span : span;
    }
}

// Starts and stops lanes by their keys. Constant lanes ignore keys, and with playback off no key
// is noted.
int LoopAutomator::midiEvent(const uint8_t* event)
{
    const uint8_t status = event[0];
    if (m_playing) {
        const bool noteOn =
            ((status & 0xF0) == 0x90 && event[2] > 0) || status == PartEvent::kEventSliceTrigger;
        const bool noteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && event[2] == 0);
        for (int n = 0; n < NumLanes && (noteOn || noteOff); ++n) {
            if (m_laneMode[n] == Constant || event[1] != m_laneKey[n])
                continue;
            if (noteOn) {
                m_keyHeld[n] = true;
                // A lane that is already running is not restarted. One that starts has its phase
                // cleared, so resync() joins it to the other running lanes instead of using an old
                // position.
                if (!m_running[n]) {
                    m_phase[n] = -100.0;
                    resync(n, true);
                }
            } else {
                m_keyHeld[n] = false;
                // Releasing the key stops only KeyHeld lanes; a KeyTrig lane plays on to the end
                // of its loop.
                if (m_laneMode[n] == KeyHeld && m_running[n])
                    stopLane(n);
            }
        }
    }
    return X7MidiPart::midiEvent(event);
}

bool LoopAutomator::setChunk(uint32_t id, const void* data, int size)
{
    m_displayDirty.store(true, std::memory_order_release);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (id == 40) {
        // Two sizes are accepted: the present layout and an older one. Anything else leaves the
        // pattern unchanged.
        if (!bytes || (size != int(sizeof(Pattern)) && size != OldPatternSize))
            return false;
        if (size == int(sizeof(Pattern))) {
            std::memcpy(&m_pattern, bytes, sizeof m_pattern);
        } else {
            for (int n = 0; n < NumLanes; ++n) {
                // An old lane takes 796 bytes: a 28-byte head and 32 points of 24 bytes, with the
                // flags at the start of each point and the value 20 bytes in.
                const uint8_t* src = bytes + n * 796;
                Lane& lane = m_pattern.lanes[n];
                std::memcpy(&lane, src, 28);
                for (int k = 0; k < NumPoints; ++k) {
                    std::memcpy(&lane.points[k].flags, src + 28 + 24 * k, 4);
                    std::memcpy(&lane.points[k].value, src + 28 + 24 * k + 20, 4);
                }
            }
        }
        for (auto& lane : m_pattern.lanes)
            validateLane(lane);
        // The reference is the pattern as loaded and checked, so that a revert cannot bring
        // back a lane timing the check refused.
        m_reference = m_pattern;
        // The recorded states belong to the pattern just replaced. Resetting m_openSerial makes
        // the next edit record its starting state anew.
        m_history->reset();
        m_openSerial = -1;
        m_rectCount = 0;
        requestResync(-1);
        return true;
    }
    if (id >= 41 && id <= 52) {
        if (bytes && size > 0) {
            // The name need not end in a zero byte, as the search stops at size. A name longer
            // than 61 characters is ignored and the old one stays.
            const auto length = strnlen(reinterpret_cast<const char*>(bytes), std::size_t(size));
            if (length <= 61) {
                std::memcpy(m_names[id - 41], bytes, length);
                m_names[id - 41][length] = 0;
            }
        }
        return true;
    }
    switch (id) {
    case 55:
        // Only noted here; forwardToObserver() sets the view and tool parameters back.
        m_resetRequested.store(true);
        return true;
    case 57:
        if (!bytes || size < 64)
            return false;
        std::memcpy(m_scratch, bytes, sizeof m_scratch);
        return true;
    case 58: {
        int32_t m[7] = {};
        // Takes whole integers only and leaves the rest at zero: 22 bytes are cut to 20, which
        // fills five of the seven fields.
        if (bytes && size >= 12)
            std::memcpy(m, bytes, std::size_t(size < 28 ? size : 28) & ~std::size_t(3));
        if (bytes && size >= 12)
            edit(m);
        return true;
    }
    case 63: {
        if (!bytes || size < 4)
            return false;
        const int n = x7ReadInt32(bytes);
        if (!(n == 100 || (n >= 0 && n < NumLanes)))
            return true;
        // For 100, which addresses all lanes, the state of lane 0 decides, so the Constant lanes
        // all start or all stop together instead of each being flipped.
        const bool wasRunning = m_running[n == 100 ? 0 : n];
        for (int i = 0; i < NumLanes; ++i) {
            if ((n != 100 && i != n) || m_laneMode[i] != Constant)
                continue;
            if (wasRunning) {
                requestStop(i);
                setParameterValue(1 + i, 0.0f);
            } else {
                requestStart(i);
                setParameterValue(1 + i, 1.0f);
            }
        }
        return true;
    }
    case 64:
        return true;
    default:
        break;
    }
    if (id == x7Tag("edit"))
        return setChunk(58, data, size);
    if (id == x7Tag("X7zz")) {
        requestStop(-1);
        return true;
    }
    if (id == x7Tag("strt")) {
        if (!bytes || size != 4)
            return false;
        float position;
        std::memcpy(&position, bytes, 4);
        if (!std::isfinite(position))
            return false;
        // Stored before the request bits are set. Their release and the acquire in takeRequests()
        // make sure that the position is seen along with the bits.
        m_requestedPosition.store(position, std::memory_order_relaxed);
        uint32_t mask = 0;
        for (int n = 0; n < NumLanes; ++n)
            if (m_laneActive[n])
                mask |= 1u << n;
        m_positionRequests.fetch_or(mask, std::memory_order_acq_rel);
        return true;
    }
    return X7MidiPartArp::setChunk(id, data, size);
}

// The pointers returned lead to members of this object, so their contents can change with a later
// call.
const void* LoopAutomator::getChunk(uint32_t id, int& size)
{
    if (id == 40) {
        m_copyOut = m_pattern;
        size = sizeof m_copyOut;
        return &m_copyOut;
    }
    if (id >= 41 && id <= 52) {
        size = int(std::strlen(m_names[id - 41])) + 1;
        return m_names[id - 41];
    }
    switch (id) {
    case 55:
        size = 1;
        return &m_zero;
    case 59:
        fillDisplayModel();
        size = sizeof m_display;
        return &m_display;
    case 60:
        size = 16 * m_rectCount;
        return m_rects;
    case 61:
        size = 4;
        return &m_rectCount;
    case 62:
        for (int n = 0; n < NumLanes; ++n)
            m_displaySteps[n] = m_running[n] ? m_step[n] : -1;
        size = sizeof m_displaySteps;
        return m_displaySteps;
    case 65:
        for (int n = 0; n < NumLanes; ++n)
            m_runningBytes[n] = m_running[n] ? 1 : 0;
        size = sizeof m_runningBytes;
        return m_runningBytes;
    case 66:
        m_modelState[0] = canUndo();
        m_modelState[1] = canRedo();
        size = sizeof m_modelState;
        return m_modelState;
    default:
        break;
    }
    if (id == x7Tag("CADi")) {
        size = sizeof m_cadi;
        return m_cadi;
    }
    // Reading has an effect: each read counts the activity down by one, so it fades to zero when
    // no new points play.
    if (id == x7Tag("CADs")) {
        m_cads = m_activity;
        if (m_activity > 0)
            --m_activity;
        size = 4;
        return &m_cads;
    }
    size = 0;
    return nullptr;
}

// ---- editing (control side) ----

void LoopAutomator::notifyTag(const char (&tag)[5])
{
    if (wzObserver* o = observer())
        o->notify(this, 5, static_cast<int>(x7Tag(tag)), 0.0f, 0, 0);
}

// Must run before the pattern is changed, since it records the pattern as it stands. Further calls
// within the same stroke do nothing.
void LoopAutomator::openEdit()
{
    // The state before a stroke's first change, untimed so that the stroke is always a step of
    // its own after it.
    if (m_openSerial == m_serial)
        return;
    m_openSerial = m_serial;
    m_history->push(&m_pattern, SnapshotHistory::FirstStateGroup, 0, true);
}

void LoopAutomator::commit()
{
    // The commits of one stroke share its number and merge however long it takes; strokes
    // that follow each other quickly merge too.
    m_history->push(&m_pattern, m_serial);
}

void LoopAutomator::fillDisplayModel()
{
    // Cleared before the copying starts, so that a change arriving during it sets the flag again
    // and leads to another refresh.
    m_displayDirty.store(false, std::memory_order_release);
    m_display.pattern = m_pattern;
    m_display.viewLane = m_viewLane;
    m_display.editTool = m_editTool;
    m_display.selectionCount = m_rectCount;
    m_display.runningLanes = 0;
    for (int n = 0; n < NumLanes; ++n)
        if (m_running[n])
            m_display.runningLanes |= 1 << n;
    for (int r = 0; r < 4; ++r) {
        const int n = m_viewLane + r;
        // Rows that fall past the last lane, and lanes that are not running, show -1.
        m_display.shownSteps[r] = n < NumLanes && m_running[n] ? m_step[n] : -1;
    }
}

// Gathers what has changed since the last call and passes it to the observer, so that several
// changes in between lead to one notification of each kind.
void LoopAutomator::forwardToObserver()
{
    if (m_resetRequested.exchange(false)) {
        setParameterValue(53, 0.0f);
        setParameterValue(54, 0.0f);
    }
    if (m_displayDirty.load(std::memory_order_acquire))
        fillDisplayModel();
    if (m_laneStateChanged.exchange(false, std::memory_order_acq_rel))
        notifyTag("lnct");
    // The cursor: the step each running lane outputs next, as the display last showed it.
    bool moved = false;
    for (int n = 0; n < NumLanes; ++n) {
        const int32_t step = m_running[n] ? m_step[n] : -1;
        if (step != m_shownCursor[n]) {
            m_shownCursor[n] = step;
            moved = true;
        }
    }
    if (moved)
        notifyTag("crst");
    X7MidiPartArp::forwardToObserver();
}

bool LoopAutomator::undoPattern()
{
    // The next change, even within the same stroke, has to record its starting state again,
    // because the pattern no longer matches the one recorded.
    m_openSerial = -1;
    if (!m_history->undo(&m_pattern))
        return false;
    m_rectCount = 0;
    requestResync(-1);
    return true;
}

bool LoopAutomator::redoPattern()
{
    if (!m_history->redo(&m_pattern))
        return false;
    m_openSerial = -1;
    m_rectCount = 0;
    requestResync(-1);
    return true;
}

// Ends are exclusive: a rectangle from step 4 to 8 holds steps 4 to 7. Rectangles may overlap.
bool LoopAutomator::selected(int lane, int step) const
{
    for (int i = 0; i < m_rectCount; ++i) {
        const Rect& r = m_rects[i];
        if (step >= r.stepStart && step < r.stepEnd && lane >= r.laneStart && lane < r.laneEnd)
            return true;
    }
    return false;
}

// The corner nearest to lane 0 and step 0 over all rectangles, taken separately for each axis, so
// it need not be a selected cell itself. Without a selection it is lane 0, step 0.
void LoopAutomator::selectionOrigin(int& lane, int& step) const
{
    lane = 0;
    step = 0;
    for (int i = 0; i < m_rectCount; ++i) {
        if (i == 0 || m_rects[i].laneStart < lane)
            lane = m_rects[i].laneStart;
        if (i == 0 || m_rects[i].stepStart < step)
            step = m_rects[i].stepStart;
    }
}

void LoopAutomator::setViewLane(int index)
{
    // Parameter 53 holds the lane divided by 8 and setParameterValue() multiplies it back, so lane
    // 3 is stored as 0.375. Steps past either end stay at the end.
    setParameterValue(53, clampInt(index, 0, 8) / 8.0f);
}

// Run after a point of one lane was set or cleared, and before commit(), so that the recorded
// state has the right hasPoints. It acts only when the lane gains its first point or loses its
// last.
void LoopAutomator::laneCheck(int n, int command)
{
    Lane& lane = m_pattern.lanes[n];
    const int had = lane.hasPoints;
    int any = 0;
    for (const auto& p : lane.points)
        any |= p.flags & 1;
    lane.hasPoints = any;
    if (had && !any) {
        requestStop(n);
        notifyTag("lnct");
    } else if (!had && any) {
        requestResync(n);
        if (command == SetPoint)
            notifyTag("lnct");
    }
}

// Closes a command that may have changed many lanes. It compares the old hasPoints with the new
// flags, so callers must leave hasPoints as it was; lanes are then started, stopped or resynced,
// and the result is committed.
void LoopAutomator::bulkCompletion()
{
    for (int n = 0; n < NumLanes; ++n) {
        Lane& lane = m_pattern.lanes[n];
        const int had = lane.hasPoints;
        int any = 0;
        for (const auto& p : lane.points)
            any |= p.flags & 1;
        lane.hasPoints = any;
        if (!had && any) {
            notifyTag("lnct");
            requestStart(n);
        } else if (!any) {
            requestStop(n);
        } else if (m_laneMode[n] == Constant) {
            requestResync(n);
        }
    }
    commit();
}

// Carries out one editor command. The message holds the command, a lane counted from the top of
// the view, a step, a value and three flags; row 2 with the view at 4 means lane 6.
void LoopAutomator::edit(const int32_t* m)
{
    const int command = m[0];
    const int L = m[1] + m_viewLane;
    const int t = m[2];
    const int v = m[3];
    const int flagA = m[4], flagB = m[5], flagC = m[6];
    if (t < 0 || command < 1 || command > 47)
        return;
    // Commands that name a cell need it inside the pattern (a loop end may sit at 32).
    const bool namesCell =
        (command >= 1 && command <= 7) || (command >= 11 && command <= 15) || command == 17 || command == 18;
    if (namesCell && (L < 0 || L >= NumLanes || t > (command == LoopEnd ? NumPoints : NumPoints - 1)))
        return;
    Lane* lane = namesCell ? &m_pattern.lanes[L] : nullptr;

    auto forSelectedPoints = [&](auto&& f) {
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k)
                if ((m_pattern.lanes[n].points[k].flags & 1) && selected(n, k))
                    f(m_pattern.lanes[n].points[k]);
    };

    switch (command) {
    case Erase:
        // The point set last in this stroke is spared, so one stroke does not erase what it has
        // just set.
        if ((lane->points[t].flags & 1) && t != m_lastToggled) {
            openEdit();
            lane->points[t].flags &= ~1;
            laneCheck(L, command);
            commit();
        }
        break;
    case SetPoint:
        if (!(lane->points[t].flags & 1)) {
            openEdit();
            lane->points[t].flags |= 1;
            m_lastToggled = t;
            laneCheck(L, command);
            commit();
        }
        break;
    case ClearPoint:
        if (lane->points[t].flags & 1) {
            openEdit();
            lane->points[t].flags &= ~1;
            laneCheck(L, command);
            commit();
        }
        break;
    case EndStroke:
        m_lastToggled = -1;
        // A new number ends the stroke: the next change records its own starting state and makes
        // its own undo step.
        ++m_serial;
        break;
    case TogglePingPong:
    case ToggleRestart:
        openEdit();
        lane->modeBits ^= command == TogglePingPong ? PingPong : RestartWithSequence;
        commit();
        break;
    case ToggleGlide:
        openEdit();
        lane->glide = lane->glide ? 0 : 1;
        commit();
        break;
    case ViewUp:
        setViewLane(m_viewLane - 1);
        break;
    case ViewDown:
        setViewLane(m_viewLane + 1);
        break;
    case ViewTo:
        // Uses the raw field, since L already has the view's position added.
        setViewLane(m[1]);
        break;
    case DragValue: {
        openEdit();
        if (m_dragSelection) {
            const double k = flagC > 0 ? 0.43 : 1.93;
            for (int n = 0; n < NumLanes; ++n)
                for (int s = 0; s < NumPoints; ++s) {
                    Point& p = m_pattern.lanes[n].points[s];
                    if (!(p.flags & 1) || !selected(n, s))
                        continue;
                    // Worked out from the values at the grab, so repeated drag messages do not add
                    // up. The change is in proportion to the value: from 50, a distance of 10 at
                    // 1.93 takes off trunc(9.65) = 9 and leaves 41, while a point at 0 stays
                    // there.
                    const float from = m_snapshot.lanes[n].points[s].value;
                    p.value =
                        flagA ? 0.0f : clampValue(from - std::trunc((v - m_grabValue) * from * 0.01 * k));
                }
        } else {
            const double k = flagC ? 0.43 : 1.93;
            // A larger v lowers the value: from 20, a v of 10 at the coarse factor gives 20 - 19.3
            // = 0.7.
            lane->points[t].value = flagA ? 0.0f : clampValue(float(m_dragStart - v * k));
        }
        commit();
        break;
    }
    case Grab:
        ++m_serial;
        if (selected(L, t)) {
            m_dragSelection = true;
            m_snapshot = m_pattern;
            m_grabValue = v;
        } else if (flagB) {
            // The order is first step, first lane, end step, end lane, so this covers one whole
            // lane.
            m_rects[0] = {0, L, NumPoints, L + 1};
            m_rectCount = 1;
            notifyTag("disp");
            m_dragSelection = true;
            m_snapshot = m_pattern;
            m_grabValue = v;
        } else {
            m_dragSelection = false;
            m_dragStart = lane->points[t].value;
        }
        break;
    case SetValue: {
        openEdit();
        m_dragSelection = false;
        lane->points[t].value = clampValue(float(v));
        // Kept as the base for a drag that follows, which then goes on from the value just set.
        m_dragStart = lane->points[t].value;
        if (!(lane->points[t].flags & 1)) {
            lane->points[t].flags |= 1;
            m_lastToggled = t;
            laneCheck(L, command);
        }
        commit();
        break;
    }
    case LoopStart:
    case LoopEnd:
    case Rate:
        if (command == Rate && (v < 0 || v > 6))
            return; // the rate table has seven entries
        openEdit();
        // Start and end hold each other off so that at least one step remains: with the end at 8,
        // a start of 10 becomes 7.
        if (command == LoopStart)
            lane->loopStart = clampInt(t < lane->loopEnd - 1 ? t : lane->loopEnd - 1, 0, NumPoints - 1);
        else if (command == LoopEnd)
            lane->loopEnd = clampInt(t > lane->loopStart ? t : lane->loopStart + 1, 1, NumPoints);
        else
            lane->rate = v;
        commit();
        // The current step may now lie outside the loop or at another time, so a running lane has
        // to find its place again.
        if (m_running[L])
            requestResync(L);
        break;
    case SelectRect: {
        // Width and height are packed in the two low bytes: 0x0304 means four steps by three
        // lanes. If either is zero, the selection is dropped.
        const int w = v & 0xFF, h = (v >> 8) & 0xFF;
        if (w && h) {
            m_rects[0] = {t, L, t + w, L + h};
            m_rectCount = 1;
        } else {
            m_rectCount = 0;
        }
        notifyTag("disp");
        break;
    }
    case ScrollView:
        if (m_scrollGuard.load(std::memory_order_relaxed) <= 0) {
            setViewLane(v < 1 ? m_viewLane - 1 : m_viewLane + 1);
            // A tenth of a second in frames, which process() counts down; until then further
            // scroll messages are ignored.
            m_scrollGuard.store(static_cast<int>(m_sampleRate * 0.1), std::memory_order_relaxed);
        }
        break;
    case MoveSelection: {
        // Bit 7 is a plain sign and the other bits the size, not two's complement: 0x83 means -3.
        auto signedOf = [](int bits) { return (bits & 0x80) ? -(bits & 0x7F) : (bits & 0x7F); };
        const int dx = signedOf(v & 0xFF), dy = signedOf((v >> 8) & 0xFF);
        openEdit();
        Rect shifted[MaxRects];
        for (int i = 0; i < m_movedCount; ++i) {
            const Rect& r = m_movedRects[i];
            shifted[i] = {clampInt(r.stepStart + dx, 0, NumPoints), clampInt(r.laneStart + dy, 0, NumLanes),
                          clampInt(r.stepEnd + dx, 0, NumPoints), clampInt(r.laneEnd + dy, 0, NumLanes)};
        }
        auto inRects = [](const Rect* rs, int count, int n, int k) {
            for (int i = 0; i < count; ++i)
                if (k >= rs[i].stepStart && k < rs[i].stepEnd && n >= rs[i].laneStart && n < rs[i].laneEnd)
                    return true;
            return false;
        };
        // Every message starts again from the pattern at BeginMove, so a drag does not leave
        // copies along its way. hasPoints keeps its present value because bulkCompletion()
        // compares against it.
        for (int n = 0; n < NumLanes; ++n) {
            const int32_t has = m_pattern.lanes[n].hasPoints;
            m_pattern.lanes[n] = m_moveSnapshot.lanes[n];
            m_pattern.lanes[n].hasPoints = has;
        }
        // Clears the target area, and the source area too unless flagA asks for a copy.
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k)
                if (inRects(shifted, m_movedCount, n, k) ||
                    (!flagA && inRects(m_movedRects, m_movedCount, n, k)))
                    m_pattern.lanes[n].points[k].flags &= ~1;
        // Reads from the snapshot, so source and target may overlap. Points that would land
        // outside the pattern are dropped.
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k) {
                const Point& p = m_moveSnapshot.lanes[n].points[k];
                const int tn = n + dy, tk = k + dx;
                if ((p.flags & 1) && inRects(m_movedRects, m_movedCount, n, k) && tn >= 0 && tn < NumLanes &&
                    tk >= 0 && tk < NumPoints)
                    m_pattern.lanes[tn].points[tk] = p;
            }
        for (int i = 0; i < m_movedCount; ++i)
            m_rects[i] = shifted[i];
        m_rectCount = m_movedCount;
        bulkCompletion();
        break;
    }
    case BeginMove:
        // MoveSelection works from this pattern and these rectangles, so this command has to come
        // before it.
        m_moveSnapshot = m_pattern;
        std::memcpy(m_movedRects, m_rects, sizeof m_rects);
        m_movedCount = m_rectCount;
        break;
    case Revert:
        ++m_serial;
        openEdit();
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k)
                if (m_rectCount == 0 || selected(n, k))
                    m_pattern.lanes[n].points[k] = m_reference.lanes[n].points[k];
        bulkCompletion();
        break;
    case ValuesToZero:
    case Randomise:
    case ToMean:
    case Expand:
    case Compress:
    case RampUp:
    case RampDown: {
        ++m_serial;
        openEdit();
        double sum = 0.0;
        int count = 0;
        // A first pass over the points, because the mean has to be known before any value changes.
        forSelectedPoints([&](Point& p) {
            sum += p.value;
            ++count;
        });
        const float mean = count ? float(sum / count) : 0.0f;
        int j = 0;
        forSelectedPoints([&](Point& p) {
            switch (command) {
            case ValuesToZero:
                p.value = 0.0f;
                break;
            case Randomise:
                p.value = x7RandomUnit() * 200.0f - 100.0f;
                break;
            case ToMean:
                p.value = mean;
                break;
            case Expand:
            case Compress:
                // Moves each value away from the mean or towards it: with a mean of 20, Expand
                // takes 60 to 20 + 40 * 1.5 = 80.
                p.value = clampValue(mean + std::trunc((p.value - mean) * (command == Expand ? 1.5f : 0.7f)));
                break;
            default:
                // Spreads the points evenly from one end of the range to the other: five points
                // going up get -100, -50, 0, 50 and 100. The count runs on from lane to lane, and
                // a single point is left alone because the step would divide by zero.
                if (count >= 2) {
                    const float step = 200.0f / float(count - 1);
                    p.value = command == RampUp ? -100.0f + step * j : 100.0f - step * j;
                }
                ++j;
                break;
            }
        });
        bulkCompletion();
        break;
    }
    case SelectAll:
        m_rects[0] = {0, 0, NumPoints, NumLanes};
        m_rectCount = 1;
        notifyTag("disp");
        break;
    case TidySelection: {
        // One rectangle per run of selected cells in a lane, runs of equal extent in
        // neighbouring lanes merged; at most 16.
        Rect out[MaxRects];
        int count = 0;
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints;) {
                if (!selected(n, k)) {
                    ++k;
                    continue;
                }
                int e = k;
                while (e < NumPoints && selected(n, e))
                    ++e;
                bool merged = false;
                for (int i = 0; i < count && !merged; ++i)
                    if (out[i].stepStart == k && out[i].stepEnd == e && out[i].laneEnd == n) {
                        out[i].laneEnd = n + 1;
                        merged = true;
                    }
                if (!merged && count < MaxRects)
                    out[count++] = {k, n, e, n + 1};
                k = e;
            }
        std::memcpy(m_rects, out, sizeof(Rect) * std::size_t(count));
        m_rectCount = count;
        notifyTag("disp");
        break;
    }
    case ClearSelection:
        m_rectCount = 0;
        notifyTag("disp");
        break;
    case Copy: {
        for (int n = 0; n < NumLanes; ++n) {
            m_clipboard.lanes[n] = m_pattern.lanes[n];
            for (int k = 0; k < NumPoints; ++k) {
                Point& p = m_clipboard.lanes[n].points[k];
                // Bit 1 marks a copied cell. Unset cells inside the selection carry it too, so
                // pasting them clears their targets, while cells outside leave theirs alone.
                if (selected(n, k))
                    p.flags |= 2;
                else
                    p = {0, 0.0f};
            }
        }
        selectionOrigin(m_clipLane, m_clipStep);
        break;
    }
    case Paste: {
        ++m_serial;
        openEdit();
        int lane0, step0;
        selectionOrigin(lane0, step0);
        // The shift between the two corners: copied from lane 2, step 4 and pasted at lane 5, step
        // 0, each cell moves by 3 lanes and -4 steps.
        const int dy = lane0 - m_clipLane, dx = step0 - m_clipStep;
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k) {
                const Point& p = m_clipboard.lanes[n].points[k];
                const int tn = n + dy, tk = k + dx;
                if (!(p.flags & 2) || tn < 0 || tn >= NumLanes || tk < 0 || tk >= NumPoints)
                    continue;
                // The copy mark is taken off, so that it stays out of the pattern.
                m_pattern.lanes[tn].points[tk] =
                    (p.flags & 1) ? Point{p.flags & ~2, p.value} : Point{0, 0.0f};
            }
        bulkCompletion();
        break;
    }
    case ClearSelected:
        ++m_serial;
        openEdit();
        for (int n = 0; n < NumLanes; ++n)
            for (int k = 0; k < NumPoints; ++k)
                if (selected(n, k))
                    m_pattern.lanes[n].points[k] = {0, 0.0f};
        bulkCompletion();
        break;
    default:
        // Twelve commands in a row, one for each lane, select the whole lane wherever the view
        // stands.
        if (command >= SelectLane1 && command < SelectLane1 + NumLanes) {
            const int n = command - SelectLane1;
            m_rects[0] = {0, n, NumPoints, n + 1};
            m_rectCount = 1;
            notifyTag("disp");
        }
        break;
    }
}
