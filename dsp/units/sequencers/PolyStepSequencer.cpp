/*
 * Runs a drum pattern of independent lanes, chosen by pads, in step with the host or on its own
 * clock. Each running lane keeps one step in the queue: scheduleLaneStep queues it, silent or not,
 * and dispatchDueEvent plays it and schedules the next. start, stop and resyncLanes set the lane
 * clocks in m_lanePhase, which process moves on after the block. Parameter changes and view
 * actions mostly leave request flags that blockStart takes up before the next block, and recording
 * writes hits straight into the playing pattern.
 */
#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/PolyStepSequencerDetail.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Before C++17 a static constexpr member needs this definition once it is bound to a reference, as
// in copying a step from it.
constexpr PolyStepSequencer::PolyStep PolyStepSequencer::DefaultStep;

namespace {

// Parameter numbers are row numbers of the unit table. A row without a type gives index 0.
int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::PolyStepSequencer.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

} // namespace

// The order matters at the end: the random base copies pattern 0, which must be set up by then.
PolyStepSequencer::PolyStepSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PolyStepSequencer);
    for (int p = 0; p < NumPatterns; ++p) {
        emptyPattern(m_patterns[p], 8.0f, 64);
        emptyPattern(m_savedPatterns[p], 4.0f, 32);
        m_loopStartBeats[p] = 0.0f;
        m_loopEndBeats[p] = 8.0f;
    }
    std::memset(m_laneNames, 0, sizeof m_laneNames);
    std::strcpy(m_laneNames[0], "Kick");
    std::strcpy(m_laneNames[1], "Snare");
    std::strcpy(m_laneNames[2], "Clsd HH");
    for (int l = 3; l < NumLanes; ++l)
        std::snprintf(m_laneNames[l], NameSize, "Lane %d", l + 1);
    for (int l = 0; l < NumLanes; ++l) {
        // -100 marks a lane clock that is not running; the code tests for it with > -99, which
        // leaves room for positions slightly below zero.
        m_lanePhase[l] = -100.0;
        m_lastStep[l] = -1;
    }
    for (auto& h : m_history)
        h = std::make_unique<SnapshotHistory>(30, static_cast<int>(sizeof(PolyPattern)));
    m_randomHistory = std::make_unique<SnapshotHistory>(10, static_cast<int>(sizeof(PolyPattern)));
    // The built-in groove lanes: one bar of 32 straight or 24 triplet steps repeated, with
    // beats accented, from sparse to busy.
    m_grooveLanes.reset(new PolyLane[2 * GrooveLanes]);
    for (int g = 0; g < 2 * GrooveLanes; ++g) {
        const bool triplet = g >= GrooveLanes;
        const int i = g % GrooveLanes;
        const int perBeat = triplet ? 6 : 8;
        const int bar = 4 * perBeat;
        PolyLane& lane = m_grooveLanes[g];
        lane.stepLength = triplet ? kTripletStep : 0.125f;
        lane.loopStart = 0;
        lane.loopEnd = triplet ? 96 : 128;
        lane.loopSteps = lane.loopEnd;
        lane.active = 1;
        lane.fineSteps = 1;
        static const int periods[6] = {8, 4, 2, 6, 3, 12};
        // Periods are written for 8 steps a beat and scaled to 6 for triplets: 8 becomes 6, 4
        // becomes 3 and 3 becomes 2. Integer division could reach 0 for a small period, and the
        // modulo below needs at least 1.
        const int period = std::max(1, periods[i % 6] * perBeat / 8);
        // After every six lanes the same periods return, shifted by 2 more steps for straight
        // lanes or 1 for triplets.
        const int offset = (i / 6) * (perBeat / 4 > 0 ? perBeat / 4 : 1);
        for (int k = 0; k < NumSteps; ++k) {
            PolyStep st = DefaultStep;
            const int b = k % bar;
            // Adding the bar before subtracting the offset keeps the left side of the modulo from
            // going negative for offsets up to a bar.
            if (k < lane.loopEnd && ((b + bar - offset) % bar) % period == 0) {
                st.flags = 1;
                // In a straight lane step 0 of a beat gets 120, step 4 (the half beat) 90 and the
                // others 60.
                st.velocity = b % perBeat == 0 ? 120 : b % (perBeat / 2) == 0 ? 90 : 60;
            }
            lane.steps[k] = st;
        }
        laneFeatures(lane, m_grooveFeatures[g]);
    }
    m_randomBase = m_patterns[0];
    readStream();
}

bool PolyStepSequencer::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    readStream();
    return true;
}

// The speed is folded into both rates: at speed 2 a beat takes half the samples and a sample
// covers twice the beats, so the rest of the code can count in pattern beats. Rates that are not
// positive leave the former ones in place.
void PolyStepSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->samplesPerBeat() > 0.0 && info->beatsPerSample() > 0.0) {
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
    }
    m_beatsPerBar = x7FoldBar(info->barLength(), 4.0);
}

// Each call marks the view for redrawing and then works with the value as the base class stored
// it. Changes that touch the running schedule only set a request, which blockStart carries out.
void PolyStepSequencer::setParameterValue(int index, float v)
{
    m_viewDirty.store(true, std::memory_order_release);
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_padControl = on;
        break;
    case 1:
        m_latch = on;
        // Latch was the last thing keeping the pattern running: no pad is held and the transport
        // stands still.
        if (!on && m_playing && m_held.count == 0 && !m_transportRunning)
            m_stopRequest.store(true);
        break;
    case 2:
        m_intensity = (v - 0.5f) * 2.0f;
        break;
    case 3: {
        // Zero means no thinning, but any value above it starts well up the curve: 0 gives 0, 0.01
        // gives about 0.44, 0.5 about 0.93 and 1 gives 1.
        const float u = 1.0f - (v > 0.0f ? (v + 0.2f) * 0.8333333f : v);
        m_simplify = 1.0f - u * u * u;
        break;
    }
    case 4:
        m_grooveMode = clampInt(indexOf(index, v), 0, 7);
        m_grooveDirty.store(true);
        break;
    case 5:
        m_grooveDepth = v;
        m_grooveDirty.store(true);
        break;
    case 8:
        m_microTiming = v;
        break;
    case 9: {
        static const double speeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
        const double speed = speeds[clampInt(indexOf(index, v), 0, 4)];
        if (speed != m_speed) {
            m_speed = speed;
            // Steps already queued were timed at the old speed, so the rates are refreshed and the
            // lanes scheduled anew.
            readStream();
            m_restartRequest.store(true);
        }
        break;
    }
    case 10:
        m_syncMode = clampInt(indexOf(index, v), 0, 3);
        break;
    case 66:
        m_editPattern = clampInt(static_cast<int>(std::lround(v * 11.0f)), 0, NumPatterns - 1);
        m_randomSnapshotTaken = false;
        // While stopped, the pattern being edited is also the one that will play; while playing,
        // the choice is left to the pads.
        if (!m_playing)
            m_playPattern = m_editPattern;
        break;
    case 67:
        m_viewPage = clampInt(indexOf(index, v), 0, 6);
        break;
    case 68:
        m_viewBar = clampInt(indexOf(index, v), 0, 3);
        break;
    case 71:
        m_viewLane = clampInt(static_cast<int>(std::lround(v * 6.0f)), 0, 6);
        break;
    case 82:
        m_editTool = clampInt(indexOf(index, v), 0, 2);
        break;
    case 69:
        m_keyFollow = on;
        break;
    case 81:
        m_noteRange = clampInt(indexOf(index, v), 0, 2);
        // Only note range 1 transposes, so another range must not keep an old shift.
        if (m_noteRange != 1)
            m_transpose = 0;
        break;
    default:
        // Parameters 16 to 27 are loop starts and 28 to 39 loop ends, one per pattern, in whole
        // beats from 0 to 16. Next come 40 to 51 for solo and 52 to 63 for mute.
        if (index >= 16 && index < 40) {
            const int p = (index - 16) % NumPatterns;
            const float beats = std::round(v * 16.0f);
            (index < 28 ? m_loopStartBeats : m_loopEndBeats)[p] = beats;
            applyLoop(p);
            if (p == m_playPattern)
                m_restartRequest.store(true);
        } else if (index >= 40 && index < 64) {
            updateMuteSolo();
            m_restartRequest.store(true);
        }
        break;
    }
}

// Folds the solo and mute switches into one state per lane: 0 plain, 1 soloed, 2 muted, 3 silenced
// by another lane's solo, 4 soloed but muted. The scheduler lets only states below 2 sound, so
// mute wins over solo.
void PolyStepSequencer::updateMuteSolo()
{
    bool anySolo = false;
    for (int l = 0; l < NumLanes; ++l)
        anySolo = anySolo || getParameterValue(40 + l) > 0.5f;
    for (int l = 0; l < NumLanes; ++l) {
        const bool solo = getParameterValue(40 + l) > 0.5f;
        const bool mute = getParameterValue(52 + l) > 0.5f;
        m_laneState[l] = anySolo ? (solo ? (mute ? 4 : 1) : (mute ? 2 : 3)) : (mute ? 2 : 0);
    }
}

// Converts the loop in beats into steps lane by lane, since straight and triplet lanes have
// different step lengths: 8 beats are 64 steps of 0.125.
void PolyStepSequencer::applyLoop(int p)
{
    float start = m_loopStartBeats[p];
    float end = m_loopEndBeats[p];
    // An empty or inverted range would leave the lanes nothing to loop over.
    if (end <= start)
        end = start + 1.0f > 16.0f ? 16.0f : start + 1.0f;
    // Reached when the start is at beat 16 and the end could not move past it: 16 to 16 becomes 15
    // to 16.
    if (end <= start)
        start = end - 1.0f;
    PolyPattern& pattern = m_patterns[p];
    pattern.length = end - start;
    for (auto& lane : pattern.lanes) {
        lane.loopStart = clampInt(static_cast<int>(std::lround(start / lane.stepLength)), 0, NumSteps);
        lane.loopEnd = clampInt(static_cast<int>(std::lround(end / lane.stepLength)), 0, NumSteps);
        lane.loopSteps = lane.loopEnd - lane.loopStart;
    }
}

// Rates how important a step is, from 0 to about 1, out of its velocity, its place in the bar and
// a small scatter. The weights add up to 2.3, and 0.43477 brings that back to 1. The result
// depends only on the step, so the same steps drop out on each pass of the loop.
float PolyStepSequencer::stepScore(const PolyLane& lane, int i)
{
    static const float accent32[32] = {1.0f,  0.18f, 0.4f,  0.23f, 0.6f,  0.2f,  0.45f, 0.26f,
                                       0.8f,  0.14f, 0.32f, 0.19f, 0.48f, 0.16f, 0.37f, 0.22f,
                                       0.9f,  0.16f, 0.36f, 0.21f, 0.54f, 0.18f, 0.41f, 0.24f,
                                       0.81f, 0.15f, 0.33f, 0.2f,  0.41f, 0.17f, 0.38f, 0.23f};
    static const float accent24[24] = {1.0f,  0.18f, 0.4f,  0.23f, 0.6f,  0.2f,  0.8f,  0.14f,
                                       0.32f, 0.19f, 0.48f, 0.16f, 0.9f,  0.16f, 0.36f, 0.21f,
                                       0.54f, 0.18f, 0.81f, 0.15f, 0.33f, 0.2f,  0.41f, 0.17f};
    if (i < 0)
        return 0.0f;
    const float v = static_cast<float>(lane.steps[i % NumSteps].velocity);
    const float a = lane.stepLength == 0.125f ? accent32[i % 32] : accent24[i % 24];
    // Bits of the float's pattern, not its value: a cheap repeatable scatter.
    const float p = (v / 127.0f) * a * static_cast<float>(i);
    uint32_t bits;
    std::memcpy(&bits, &p, 4);
    const int h = static_cast<int>((bits >> 8) & 0xFF);
    return ((h * 0.3f) / 255.0f + v / 127.0f + a) * 0.43477f;
}

// Sets the bar a step must clear at full simplify: the mean score of the lane's set steps plus
// half their standard deviation. Scores 0.4 and 0.8 give mean 0.6, deviation 0.2 and rating 0.7,
// so only the second would stay. A lane without hits gets 0.5.
void PolyStepSequencer::updateSimplifyThresholds(PolyPattern& p)
{
    for (int l = 0; l < NumLanes; ++l) {
        const PolyLane& lane = p.lanes[l];
        const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
        double sum = 0.0, squares = 0.0;
        int n = 0;
        for (int k = start; lane.active && k < end; ++k) {
            if (!(lane.steps[k].flags & 1))
                continue;
            const double w = stepScore(lane, k);
            sum += w;
            squares += w * w;
            ++n;
        }
        if (n == 0) {
            p.rating[l] = 0.5f;
            continue;
        }
        const double mean = sum / n;
        // Rounding can push the difference slightly below zero when the scores are equal, and its
        // root would not be a number.
        const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
        p.rating[l] = static_cast<float>(mean + 0.5 * spread);
    }
}

// Finds where the pattern should stand, in pattern beats, from the host's position h. Mode 0
// follows the host through the whole loop, mode 1 within the bar, mode 2 within the beat, and the
// default ignores the host. With restart false, modes 1 and 2 keep the bar or beat already counted
// and correct only the part inside it.
double PolyStepSequencer::syncStartPosition(bool restart) const
{
    wzStreamInfo* info = streamInfo();
    const double h = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    const double ls = m_loopStartBeats[m_playPattern];
    const double le = m_loopEndBeats[m_playPattern];
    const double b = m_beatsPerBar;
    auto wrap = [](double x, double m) {
        const double r = std::fmod(x, m);
        return r < 0.0 ? r + m : r;
    };
    switch (m_syncMode) {
    case 0: {
        // A loop shorter than a bar is followed as if it were one bar long; resyncLanes later
        // folds the position into the real loop.
        const double l = le - ls >= b && le - ls <= 16.0 ? le - ls : b;
        // A position within 0.02 beats of the end counts as just before the start, so the first
        // step is not skipped: in an 8-beat loop from 0, host beat 15.99 wraps to 7.99 and becomes
        // -0.01.
        double p = ls + wrap(h, l);
        if (p > ls + l - 0.02)
            p -= l;
        return p;
    }
    case 1:
        if (restart) {
            double p = ls + wrap(h, b);
            return p > ls + b - 0.02 ? p - b : p;
        }
        // With 4-beat bars, a counter at 9.3 and the host 1.5 beats into its bar, this gives 2 * 4
        // + 1.5 = 9.5.
        return static_cast<int>(m_beatCounter / b) * b + wrap(h, b);
    case 2:
        if (restart) {
            double p = ls + wrap(h, 1.0);
            return p > ls + 0.98 ? p - 1.0 : p;
        }
        return static_cast<int>(m_beatCounter) + wrap(h, 1.0);
    default:
        return restart ? ls : m_beatCounter;
    }
}

// Takes the clock of the first active lane that is running, and lane 0's if there is none. Lane
// clocks can differ by a loop length, because a lane is set back as soon as its last step is
// queued. Returns -100 when there is no position.
double PolyStepSequencer::currentPosition()
{
    if (!m_playing)
        return -100.0;
    const PolyPattern& p = m_patterns[m_playPattern];
    for (int l = 0; l < NumLanes; ++l)
        if (p.lanes[l].active && m_lanePhase[l] > -99.0)
            return m_lanePhase[l];
    return m_lanePhase[0] > -99.0 ? m_lanePhase[0] : -100.0;
}

// Throws the queue away and schedules each active lane again from one common position. Needed
// after changes to pattern, loop, speed or the set of running lanes, since steps already queued no
// longer fit.
void PolyStepSequencer::resyncLanes()
{
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    // The tails these flags stand for went with the queue.
    for (bool& pending : m_cancelPending)
        pending = false;
    const double a = currentPosition();
    const PolyPattern& p = m_patterns[m_playPattern];
    const double ls = m_loopStartBeats[m_playPattern];
    const double le = ls + p.length;
    for (int l = 0; l < NumLanes; ++l) {
        const PolyLane& lane = p.lanes[l];
        if (!lane.active || lane.loopSteps <= 0 || a <= -99.0) {
            m_lanePhase[l] = a <= -99.0 ? -100.0 : a;
            continue;
        }
        double position = a;
        // Folds the position into the loop but leaves up to 0.02 beats before the start, which
        // syncStartPosition returns on purpose. The pattern length must be above zero or these
        // loops would not end.
        while (position < ls - 0.02)
            position += p.length;
        while (position >= le)
            position -= p.length;
        const double q = (position > 0.0 ? position : 0.0) / lane.stepLength;
        int next = static_cast<int>(q);
        // Picks the next step not yet passed, with a tolerance of 0.02 steps: q = 10.4 goes on to
        // step 11, while q = 10.01 still plays step 10.
        if (q - next > 0.02)
            ++next;
        if (next < lane.loopStart)
            next = lane.loopStart;
        // Past the last step the lane waits for the next round. In a loop of 8 beats, position
        // 7.95 gives step 64, so step 0 is taken with the clock at -0.05 and falls due 0.05 beats
        // later.
        if (next >= lane.loopEnd) {
            next = lane.loopStart;
            position -= p.length;
        }
        m_lanePhase[l] = position;
        m_nextStep[l] = next;
        scheduleLaneStep(l);
    }
}

// Returns the delay in beats for pattern position x; the caller scales it with the groove depth.
// Mode 0 reads the patch's own curve, 1 to 4 swing on a grid, 5 and 6 use the fixed feels, and any
// other mode draws at random.
double PolyStepSequencer::grooveOffset(double x) const
{
    // Feel curves over the bar's sixteenths (only the first 17 entries are reached).
    static const float laidBack[32] = {
        0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f,
        0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f};
    static const float ahead[32] = {0.4f, 0.35f, 0.1f,  0.3f, 0.3f, 0.3f, 0.2f,  0.3f,  0.2f, 0.3f, 0.1f,
                                    0.3f, 0.3f,  0.35f, 0.2f, 0.3f, 0.4f, 0.35f, 0.1f,  0.3f, 0.3f, 0.3f,
                                    0.2f, 0.3f,  0.2f,  0.3f, 0.1f, 0.3f, 0.3f,  0.35f, 0.2f, 0.3f};
    static const double grids[5] = {0.0, 0.125, 0.25, 0.5, 1.0};
    // Position in sixteenths within the bar. The negated test below also catches a value that is
    // not a number.
    double y = std::fmod(std::fmod(x, m_beatsPerBar) * 4.0, 16.0);
    if (!(y >= 0.0))
        y = 0.0;
    const int k = clampInt(static_cast<int>(y), 0, 15);
    const double f = y - k;
    switch (m_grooveMode) {
    case 0: {
        int size = 0;
        const void* data = m_patch ? m_patch->getChunk(x7Tag("mgrv"), size) : nullptr;
        // The curve must be exactly 16 floats; without it there is no groove.
        if (!data || size != 64)
            return 0.0;
        float g[16];
        std::memcpy(g, data, sizeof g);
        return f * g[(k + 1) % 16] + (1.0 - f) * g[k];
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        const double g = grids[m_grooveMode];
        const double r = std::fmod(x, 2.0 * g);
        // The delay rises from 0 on the grid line to a third of the grid at the next one and falls
        // back by the line after. On a grid of 0.5 the off-beat at 0.5 moves by 0.167 to 0.667,
        // the triplet position.
        return r < g ? r / 3.0 : (1.0 - (r - g) / g) * g / 3.0;
    }
    case 5:
    case 6: {
        const float* t = m_grooveMode == 5 ? laidBack : ahead;
        return 0.2 * (f * t[(k + 1) % 32] + (1.0 - f) * t[k]);
    }
    default:
        // Drawn anew for each step scheduled, so passes of the loop differ.
        return 0.05 * x7RandomUnit();
    }
}

// With simplify at 0 the threshold is 0, and no step scores below that.
bool PolyStepSequencer::passesSimplify(const PolyPattern& p, int lane, int i) const
{
    return p.rating[lane] * m_simplify <= stepScore(p.lanes[lane], i);
}

// Queues the lane's next step and moves the lane on by one. A step that makes no sound is queued
// too, as note 0, since it is the dispatch of this record that schedules the following step. A
// lane that is inactive or has no loop steps queues nothing and so drops out until resyncLanes
// takes it up again.
void PolyStepSequencer::scheduleLaneStep(int l)
{
    if (!m_playing)
        return;
    PolyPattern& p = m_patterns[m_playPattern];
    PolyLane& lane = p.lanes[l];
    if (!lane.active || lane.loopSteps <= 0)
        return;
    const int i = clampInt(m_nextStep[l], 0, NumSteps - 1);
    const PolyStep& step = lane.steps[i];
    const double s = lane.stepLength;
    double t = i * s;
    bool erased = false;
    // Holding a lane's pad in erase mode wipes steps as they come up. step refers to the same
    // memory, so what follows already sees the default step. If that was the lane's last hit,
    // timing and groove are left out.
    if (eraseMode() && m_recordHold[l]) {
        lane.steps[i] = DefaultStep;
        updateLaneActivity(l, l + 1);
        m_viewDirty.store(true, std::memory_order_release);
        erased = !lane.active;
    }
    if (!erased) {
        // Micro timing moves the step by a fraction of its own length, and the groove is then
        // looked up at the moved position.
        t = (i + m_microTiming * step.timing) * s;
        t += m_grooveDepth * grooveOffset(t);
    }
    int note = (step.flags & 1) ? 48 + l : 0;
    // Odd steps stay silent while the lane is not set to fine steps.
    if ((i & 1) && lane.fineSteps < 1)
        note = 0;
    int velocity = 0;
    float tuning = 0.0f;
    if (m_laneState[l] < 2 && note != 0) {
        if (m_cancelPending[l]) {
            // The previous hit's queued tail must not ring into this one.
            const uint8_t cut[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(100 + l)};
            scheduleEvents(cut);
            m_cancelPending[l] = false;
        }
    }
    if (m_laneState[l] < 2 && note != 0 && passesSimplify(p, l, i)) {
        const int v = step.velocity > 0 ? step.velocity : 100;
        // Positive intensity closes part of the gap to 127, negative intensity takes away part of
        // the velocity: 100 becomes 113 at 0.5 and 50 at -0.5. A stored velocity of 0 plays as
        // 100.
        velocity = clampInt(static_cast<int>(v + (m_intensity < 0.0f ? v : 127 - v) * m_intensity), 0, 127);
        // Cut to whole semitones towards zero: pitch 0.3 gives 7.2 and plays as 7.
        tuning = static_cast<float>(static_cast<int>(step.pitch * 24.0f));
    } else {
        note = 0;
    }
    // Counted from the start of the block, which is where the lane clock stands until process
    // moves it. A step already late is played at once.
    int32_t due = static_cast<int32_t>((t - m_lanePhase[l]) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    uint8_t record[44] = {};
    record[0] = PartEvent::kEventSliceTrigger;
    record[1] = static_cast<uint8_t>(note);
    record[2] = static_cast<uint8_t>(velocity);
    record[3] = 1;
    std::memcpy(record + 8, &tuning, 4);
    const float one = 1.0f;
    std::memcpy(record + 12, &one, 4);
    record[16] = 1;
    // The step number travels with the record because m_nextStep has moved on by the time it is
    // dispatched.
    record[20] = static_cast<uint8_t>(i);
    std::memcpy(record + 32, &due, 4);
    const int32_t tag = l;
    std::memcpy(record + 36, &tag, 4);
    queueEvent(record);
    m_lastStep[l] = i;
    m_nextStep[l] = i + 1;
    if (m_nextStep[l] >= lane.loopEnd) {
        // The clock is set back as soon as the loop's last step is queued, so the first step lies
        // ahead of it: with length 8, 7.8 becomes -0.2 and step 0 is due 0.2 beats later.
        m_lanePhase[l] -= p.length;
        m_nextStep[l] = lane.loopStart;
    }
}

// Velocity and tuning come from the record, fixed when the step was queued. Pan, filter and decay
// are read from the pattern now, and the transposition is added now, so late changes to these
// still reach the note.
void PolyStepSequencer::sendStepNote(const uint8_t* record, int lane, int step)
{
    const PolyStep& s = m_patterns[m_playPattern].lanes[lane].steps[step];
    // The instrument note: tuning in semitones, pan as 0..1, filter and decay as stored.
    uint8_t note[48] = {};
    note[0] = PartEvent::kEventNoteStart;
    note[1] = record[1];
    note[2] = record[2];
    note[3] = 1;
    float tuning;
    std::memcpy(&tuning, record + 8, 4);
    tuning += static_cast<float>(m_transpose);
    const float gain = 1.0f;
    const float pan = s.pan * 0.5f + 0.5f;
    std::memcpy(note + 8, &tuning, 4);
    std::memcpy(note + 12, &gain, 4);
    std::memcpy(note + 16, &pan, 4);
    std::memcpy(note + 20, &s.filter, 4);
    std::memcpy(note + 24, &s.decay, 4);
    X7MidiPart::midiEvent(note);
}

// Handles the lanes' own trigger records and leaves other kinds to the base class. The tag tells
// the two uses apart: below 100 it is a lane's scheduled step, from 100 on something belonging to
// the sounding hit of lane tag - 100.
void PolyStepSequencer::dispatchDueEvent(int offset)
{
    if (numEvents() <= 0)
        return;
    if (slot(0)[0] != PartEvent::kEventSliceTrigger) {
        X7MidiPartArp::dispatchDueEvent(offset);
        return;
    }
    uint8_t record[SlotSize];
    takeHeadEvent(record);
    const int code = x7ReadInt32(record + 36);
    const int lane = code >= 100 ? code - 100 : code;
    if (lane < 0 || lane >= NumLanes)
        return;
    const int step = record[20] % NumSteps;
    const int note = record[1];
    const int velocity = record[2];
    bool sounded = false;
    if (note != 0) {
        // A set step can arrive with velocity 0, for instance when intensity is at its lowest; it
        // then ends the note instead of starting one.
        if (velocity == 0) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0x80};
            X7MidiPart::midiEvent(off);
        } else {
            // The guard decides whether this hit is new, replaces one still sounding, which is
            // ended first, or comes too close and is dropped. Its clock is in seconds from the
            // start of the block.
            switch (m_guard.trigger(lane * 100 + step, velocity, offset / m_sampleRate)) {
            case TriggerGuard::New:
                sendStepNote(record, lane, step);
                sounded = true;
                break;
            case TriggerGuard::Retrigger: {
                const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0};
                X7MidiPart::midiEvent(off);
                sendStepNote(record, lane, step);
                sounded = true;
                break;
            }
            case TriggerGuard::Blocked: {
                // A dropped hit is only noted here and logged later in forwardToObserver. The
                // entry is written before the counter is released, so a reader that sees the count
                // also sees the entry.
                const int w = m_blockedWritten.load(std::memory_order_relaxed);
                m_blocked[w % BlockedRing] = {m_playPattern, lane};
                m_blockedWritten.store(w + 1, std::memory_order_release);
                break;
            }
            }
        }
    }
    // Only the scheduled step calls for the next one. If a hit's tail did so too, the lane would
    // run twice.
    if (code < 100) {
        scheduleLaneStep(lane);
        // From here on, anything still queued under 100 + lane is this hit's tail.
        if (sounded)
            m_cancelPending[lane] = true;
    }
}

void PolyStepSequencer::forwardToObserver()
{
    if (m_viewDirty.exchange(false))
        buildGridSprites();
    const int written = m_blockedWritten.load(std::memory_order_acquire);
    // The ring has been overrun, so the entries overwritten meanwhile are skipped and only the
    // newest BlockedRing ones are printed.
    if (written - m_blockedRead > BlockedRing)
        m_blockedRead = written - BlockedRing;
    for (; m_blockedRead < written; ++m_blockedRead) {
        const Blocked& b = m_blocked[m_blockedRead % BlockedRing];
        x7DebugPrintf(X7DebugLevel::Sequencer,
                      "DrumSeq: double trigger detected and blocked [ patt %d, lane %d ]", b.pattern, b.lane);
    }
    X7MidiPartArp::forwardToObserver();
}

// m_playing has to be set first, since currentPosition and scheduleLaneStep do nothing without it,
// and the lane clocks must be set before resyncLanes reads them.
void PolyStepSequencer::start()
{
    m_playing = true;
    m_guard.clear();
    const double p = syncStartPosition(true);
    for (double& phase : m_lanePhase)
        phase = p;
    m_songPosition = p;
    reportPlay(1);
    if (m_patch) {
        const float position = static_cast<float>(p);
        m_patch->setChunk(x7Tag("strt"), &position, 4);
    }
    resyncLanes();
}

void PolyStepSequencer::reportPlay(uint8_t state)
{
    // Kept in a member so that the address handed over stays valid after the call.
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}

// The array type accepts only tags of four characters plus the terminating zero. Without an
// observer nothing happens.
void PolyStepSequencer::notifyTag(const char (&tag)[5])
{
    if (wzObserver* o = observer())
        o->notify(this, 5, static_cast<int>(x7Tag(tag)), 0.0f, 0, 0);
}

// A request made while nothing plays stays set until playing blocks take it up or stop clears it.
void PolyStepSequencer::restartIfPlaying()
{
    m_restartRequest.store(true);
}

// Ending a recording also stops the pattern if neither Latch nor the transport keeps it going. The
// recorded hits have changed the scores, so the simplify thresholds are worked out again.
void PolyStepSequencer::setRecording(bool on)
{
    const bool was = m_recording;
    m_recording = on;
    for (bool& held : m_recordHold)
        held = false;
    notifyTag("tran");
    if (on) {
        newUndoStep();
        beginUndoStep(m_editPattern);
    } else {
        if (was && !m_latch && !m_transportRunning)
            m_stopRequest.store(true);
        if (was) {
            updateSimplifyThresholds(m_patterns[m_playPattern]);
            pushUndoStep(m_editPattern);
        }
    }
}

void PolyStepSequencer::recordHit(int note, int velocity)
{
    // A hit lands on the nearest step of its lane at the lane's current position.
    const int l = note % NumLanes;
    if (velocity <= 0) {
        m_recordHold[l] = false;
        return;
    }
    // The hold flag also marks the lane for wiping in scheduleLaneStep while erase mode is on;
    // velocity 0 takes it back.
    m_recordHold[l] = true;
    // The pads only hold their lane; while erasing, no key writes a hit it would then wipe.
    if (note < 48 || eraseMode() || !m_playing)
        return;
    PolyPattern& p = m_patterns[m_playPattern];
    PolyLane& lane = p.lanes[l];
    const int loopSteps = lane.loopEnd - lane.loopStart;
    if (loopSteps <= 0)
        return;
    // A silent lane's clock stands still: the position is that of the first running lane.
    double position = m_songPosition;
    for (int i = 0; i < NumLanes; ++i)
        if (p.lanes[i].active && m_lanePhase[i] > -99.0) {
            position = m_lanePhase[i];
            break;
        }
    int k = static_cast<int>(std::lround(position / lane.stepLength));
    // The double modulo brings positions before the loop start back into range: in a loop of 64
    // steps from 0, step -1 becomes 63.
    k = lane.loopStart + (((k - lane.loopStart) % loopSteps) + loopSteps) % loopSteps;
    if (k < 0 || k >= NumSteps)
        return;
    PolyStep& step = lane.steps[k];
    step.flags |= 1;
    step.velocity = clampInt(velocity, 1, 127);
    step.timing = 0.0f;
    const bool joined = !lane.active;
    lane.active = 1;
    // Without fine steps the scheduler would mute this odd step.
    if (k & 1)
        lane.fineSteps = 1;
    if (joined)
        m_restartRequest.store(true); // a lane that was silent joins the schedule
}

// Ends playing at once and resets the clocks, the queue and the requests that belong to the run.
// The held pads are not cleared here. Controller 123, all notes off, ends what still sounds.
void PolyStepSequencer::stop()
{
    m_restartRequest.store(false);
    if (m_playing)
        reportPlay(0);
    m_playing = false;
    m_pendingStop = false;
    m_guard.clear();
    for (double& phase : m_lanePhase)
        phase = -100.0;
    m_songPosition = 0.0;
    m_beatCounter = 0.0;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    for (bool& pending : m_cancelPending)
        pending = false;
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    m_padMode = m_latch ? 2 : m_transportRunning ? 1 : 0;
}

int PolyStepSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    if (!m_padControl)
        return X7MidiPart::midiEvent(event);
    return padHandling(event);
}

// Notes from m_baseNote on are pads that choose the pattern; what lies above them transposes in
// note range 1 or goes to the instrument in range 2. While recording, notes become hits instead.
// Most notes taken here return 1 without reaching the instrument.
int PolyStepSequencer::padHandling(const uint8_t* event)
{
    const int status = event[0];
    const int kind = status & 0xF0;
    const int n = event[1];
    const int velocity = event[2];
    const int lastPadNote = m_baseNote + NumPatterns - 1;
    if (kind == 0xB0) {
        if (n == 120 || n == 123)
            stop();
        return X7MidiPart::midiEvent(event);
    }
    if ((kind == 0x90 || kind == 0x10) && velocity > 0) {
        if (m_recording && m_pendingPadOn.load() < 0 && n >= m_baseNote) {
            recordHit(n, velocity);
            // A key from 48 up is also heard while recording, folded into the octave from 48: 62
            // gives 50. The copy reads 44 bytes, so an event of this kind must be that long.
            if (n >= 48 && kind == 0x10) {
                uint8_t copy[44];
                std::memcpy(copy, event, sizeof copy);
                copy[1] = static_cast<uint8_t>(48 + n % 12);
                return X7MidiPart::midiEvent(copy);
            }
            return 1;
        }
        if (n < m_baseNote)
            return 1;
        if (n > lastPadNote && m_noteRange == 2)
            return X7MidiPart::midiEvent(event);
        m_padVelocity = velocity;
        if (!m_transportRunning)
            m_held.add(n);
        const int before = m_playPattern;
        if (n > lastPadNote) {
            // The note 24 above the base leaves the pitch alone; one 26 above it shifts up by 2
            // semitones.
            m_transpose = m_noteRange == 1 ? n - m_baseNote - 24 : 0;
        } else {
            m_playPattern = n - m_baseNote;
            if (m_keyFollow) {
                m_editPattern = m_playPattern;
                // Calls the base class directly so that parameter 66 shows the new pattern without
                // running this unit's own reaction to it.
                wzDSP::setParameterValue(66, m_playPattern / 11.0f);
            }
        }
        if (!m_playing) {
            start();
        } else if (m_playPattern != before) {
            m_randomSnapshotTaken = false;
            // Status 0x91 switches patterns at the running song position; other starts line up
            // again by the sync mode.
            const double p = status == 0x91 ? m_songPosition : syncStartPosition(false);
            for (double& phase : m_lanePhase)
                phase = p;
            resyncLanes();
        } else {
            // The pattern already plays, so the press only takes back a stop that a release has
            // asked for but no block has carried out yet.
            m_pendingStop = false;
        }
        return 1;
    }
    if (kind == 0x80 || kind == 0x90 || kind == 0x10) {
        if (n < m_baseNote)
            return 1;
        if (m_recording && m_pendingPadOff.load() < 0) {
            recordHit(n, 0);
            return 1;
        }
        if (n > lastPadNote && m_noteRange == 2)
            return X7MidiPart::midiEvent(event);
        m_held.remove(n);
        if (m_held.count > 0)
            return 1;
        if ((m_latch || m_transportRunning) && !m_stopOnRelease)
            return 1;
        m_stopOnRelease = false;
        if (m_playing)
            m_pendingStop = true;
        return 1;
    }
    return X7MidiPartArp::midiEvent(event);
}

// Takes up the requests left since the last block, each by an exchange so that it acts once. Stops
// come before pad presses, so a pad pressed in the same interval starts afresh instead of being
// stopped.
void PolyStepSequencer::blockStart()
{
    readStream();
    if (m_stopRequest.exchange(false)) {
        m_held.clear();
        stop();
    }
    if (m_playing && m_restartRequest.exchange(false))
        resyncLanes();
    if (m_pendingStop)
        stop();
    // -1 means no request. The press is handled before the release, so a click shorter than a
    // block still starts the pattern; its release then asks for a stop in the next block.
    const int on = m_pendingPadOn.exchange(-1);
    if (on >= 0) {
        const uint8_t e[3] = {0x90, static_cast<uint8_t>(m_baseNote + on),
                              static_cast<uint8_t>(m_padVelocity)};
        padHandling(e);
        m_lastPad = on;
    }
    const int off = m_pendingPadOff.exchange(-1);
    if (off >= 0) {
        const uint8_t e[3] = {0x80, static_cast<uint8_t>(m_baseNote + off), 0};
        padHandling(e);
    }
    const int audition = m_auditionNote.exchange(-1);
    if (audition >= 0 && audition < NumLanes) {
        const uint8_t e[3] = {0x90, static_cast<uint8_t>(48 + audition), 100};
        // Goes straight to the instrument, so listening to a lane neither switches patterns nor
        // records.
        X7MidiPart::midiEvent(e);
    }
}

// The requests come first, so that their effects are scheduled in this same block. The clocks move
// only afterwards, because due times within the block are counted from its start.
void PolyStepSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    blockStart();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_playing) {
        const double beats = frames * m_beatsPerSample;
        const PolyPattern& p = m_patterns[m_playPattern];
        // Inactive lanes stand still; recordHit therefore takes its position from a running lane.
        for (int l = 0; l < NumLanes; ++l)
            if (p.lanes[l].active)
                m_lanePhase[l] += beats;
        m_songPosition += beats;
        m_beatCounter += beats;
    }
    // Runs while stopped as well, so the guard's time goes on between runs.
    m_guard.advance(frames / m_sampleRate);
}

// A lane is active when at least one of its steps has bit 0 of its flags set. The whole lane is
// looked at, including steps outside the loop.
void PolyStepSequencer::updateLaneActivity(PolyPattern& p)
{
    for (auto& lane : p.lanes) {
        int active = 0;
        for (const auto& s : lane.steps)
            active |= s.flags & 1;
        lane.active = active;
    }
}

// Works on the playing pattern only, with the lane range cut to what exists.
void PolyStepSequencer::updateLaneActivity(int firstLane, int endLane)
{
    PolyPattern& p = m_patterns[m_playPattern];
    for (int l = std::max(firstLane, 0); l < std::min(endLane, int(NumLanes)); ++l) {
        PolyLane& lane = p.lanes[l];
        int active = 0;
        for (const auto& s : lane.steps)
            active |= s.flags & 1;
        const bool silenced = lane.active && !active;
        lane.active = active;
        // The lane has just lost its last hit, so no later step of it will cut the tail still
        // queued under 100 + l; it is cancelled here.
        if (silenced && m_playing && m_cancelPending[l]) {
            const uint8_t cut[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(100 + l)};
            scheduleEvents(cut);
            m_cancelPending[l] = false;
        }
    }
}
