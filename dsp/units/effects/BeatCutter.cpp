/*
 * Slices the input on the beat grid. The process method copies the whole block into a ring, then
 * alternates between render, which runs both voices up to the next boundary, and stepDecision,
 * which draws how a step sounds and starts a voice for it. stepDecision ends in placeBoundary,
 * which sets m_nextBoundary and already moves m_currentStep on to the step that will start there.
 * The ring fills from high to low indices, so a larger index is an older frame and a voice plays
 * forwards by reading downwards. Parameter changes are only noted by setParameterValue; apply
 * turns them into working values inside process.
 */
#include "dsp/units/effects/BeatCutter.h"

#include "dsp/units/blocks/Groove.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
// The order must match the rows of UnitTables::BeatCutter, since apply uses one number for both
// value() and descriptors(). Published is the count that bounds the loops.
enum Row
{
    Speed,
    Repeat,
    RepeatNow,
    Reorder,
    ReorderNow,
    Gate,
    GateNow,
    GateTime,
    AutoPan,
    Scratch,
    ScratchNow,
    ScratchType,
    Freeze,
    FreezeNow,
    Rate,
    RandomRate,
    Sweep,
    RandomSweep,
    Published
};
// Scratch1 has to stay last: scratch types 0 to 5 are stored as Scratch1 + type, and the
// difference indexes kScratchDepth.
enum Mode
{
    Plain,
    FreezeMode,
    OctUp,
    OctDown,
    Scratch1
};
// How far the speed falls during a scratch that starts at 1: a depth of 0.4 ends at speed 0.6,
// while 2.8 ends at -1.8, so the voice turns round and plays backwards.
constexpr float kScratchDepth[6] = {0.4f, 1.1f, 1.52f, 1.3f, 2.8f, 1.3f};
} // namespace

BeatCutter::BeatCutter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::BeatCutter);
    // 240 means a weight of exactly 1, because stepDecision divides by 240.
    std::memset(m_weights, 240, sizeof m_weights);
}

float BeatCutter::randomUnit()
{
    return m_random.unit();
}

void BeatCutter::apply(int index)
{
    const float x = value(index);
    auto listIndex = [this, x](int row) {
        const wzParameterType* t = descriptors()[row].type;
        return t ? t->toIndex(x) - t->indexOffset() : 0;
    };
    switch (index) {
    case Speed: {
        const int i = listIndex(Speed);
        static const double beats[4] = {0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0};
        const int k = i < 0 ? 0 : i > 3 ? 3 : i;
        m_beatsPerStep = beats[k];
        // Straight and triplet grids span the same time: 16 steps of 0.5 or 0.25 beat and 12 steps
        // of 2/3 or 1/3 beat both make 8 or 4 beats.
        m_stepsPerPattern = k < 2 ? 16 : 12;
        break;
    }
    case Repeat:
        // Squaring spreads out the low end: a value of 0.5 gives a probability of 0.25.
        m_repeatP = x * x;
        break;
    case RepeatNow:
        m_repeatNow = x >= 0.5f;
        break;
    case Reorder:
        m_reorderP = x * x;
        break;
    case ReorderNow:
        m_reorderNow = x >= 0.5f;
        break;
    case Gate:
        m_gateP = x * x;
        break;
    case GateNow:
        m_gateNow = x >= 0.5f;
        break;
    case GateTime:
        m_gateTime = x;
        break;
    case AutoPan:
        m_autoPan = x * x * 0.5f;
        break;
    case Scratch:
        m_scratchP = x * x;
        break;
    case ScratchNow:
        m_scratchNow = x >= 0.5f;
        break;
    case ScratchType: {
        const int i = listIndex(ScratchType);
        m_scratchType = i < 0 ? 0 : i > 8 ? 8 : i;
        break;
    }
    case Freeze:
        m_freezeP = x * x;
        break;
    case FreezeNow:
        m_freezeNow = x >= 0.5f;
        break;
    case Rate:
        // Loop length in samples, from 68 ms at 0 down to 2 ms at 1; at 44100 Hz a value of 0.5
        // gives 35 ms, or 1543.5 samples.
        m_loopRate = (68.0f - 66.0f * x) * 0.001f * sampleRate();
        break;
    case RandomRate:
        m_randomRate = x;
        break;
    case Sweep:
        m_sweep = 2.0f * x - 1.0f;
        break;
    case RandomSweep:
        m_randomSweep = x * x;
        break;
    default:
        break;
    }
}

void BeatCutter::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Published && descriptors())
        noteParameterChange();
}

void BeatCutter::tempoChanged(unsigned flags)
{
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return;
    if (flags & BarLengthChange)
        m_stepsPerBar = static_cast<int>(s->barLength() * 4.0 + 0.1);
    // Pulling the boundary to the current beat makes the next rendered block start a step at once
    // instead of waiting for a boundary placed from the old position.
    if (flags & (0x04 | 0x08))
        m_nextBoundary = s->beatPosition();
}

bool BeatCutter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // apply indexes descriptors() without a check, so the set-up must stop here while there is no
    // table.
    if (!descriptors())
        return true;
    const float rate = sampleRate();
    const int block = info && info->blockSize() > 0 ? info->blockSize() : 512;
    if (info)
        m_stepsPerBar = static_cast<int>(info->barLength() * 4.0 + 0.1);
    // Counted in floats, two per frame. The extra block is there because process writes a full
    // block before a voice reads from it.
    m_length = 2 * (static_cast<int>(4.0f * rate) + block);
    // The two spare words mirror the first frame, so sample can interpolate past the last frame
    // without wrapping.
    m_ring.allocate(m_length, 2);
    // m_write stays odd, as it starts odd and moves by two: left goes to m_write and right to the
    // even index below it.
    m_write = m_length - 1;
    m_samplesPerMs = static_cast<int>(rate * 0.001f);
    if (m_samplesPerMs < 1)
        m_samplesPerMs = 1;
    m_dcCoefficient = 100.0f / rate;
    for (Voice& v : m_voices) {
        v = Voice();
        v.fadeStep = 1.0f / static_cast<float>(m_samplesPerMs);
    }
    m_panState = 0.5f;
    // Lies before any non-negative beat position, so the first rendered block opens with a
    // decision.
    m_nextBoundary = -1.0;
    m_voiceIndex = 0;
    m_currentStep = 0;
    m_historyIndex = m_historyCount = 0;
    m_repeats = 0;
    markParameterChangesTaken();
    for (int i = 0; i < Published; ++i)
        apply(i);
    return true;
}

// Ring index of the left word of a frame in the current block, given where the block's writing
// began; later frames lie lower and wrap to the top.
int BeatCutter::positionOf(int startWrite, int frame) const
{
    int w = startWrite - 2 * frame;
    while (w < 0)
        w += m_length;
    return w;
}

float BeatCutter::sample(int read, float fraction, int channel) const
{
    // Right at the read index, left just above it; the next older frame is two floats on.
    const float* d = m_ring.data() + read + (channel == 0 ? 1 : 0);
    return d[0] + fraction * (d[2] - d[0]);
}

// Finds the grid step that follows beat p by stepBeats and returns its beat, shifted by the
// groove. A stretched scratch or a doubled freeze passes a larger stepBeats and so skips the
// boundaries in between.
double BeatCutter::placeBoundary(double p, double stepBeats)
{
    const wzStreamInfo* s = streamInfo();
    const double b = s ? s->beatsPerSample() : 0.0;
    // The grid is moved 1 ms early, which lets the crossfade finish on the beat.
    const double q = (s ? s->startBeat() : 0.0) - b * m_samplesPerMs;
    // The 0.1 absorbs a boundary that the groove placed up to a tenth of a step early. With q at 0
    // and quarter-beat steps, p = 0.98 gives 4.92 + 0.1, so step 5 is found and not step 4 again.
    const double n = std::floor((p + stepBeats - q) / m_beatsPerStep + 0.1);
    const double B = n * m_beatsPerStep;
    long long step = static_cast<long long>(n) % m_stepsPerPattern;
    if (step < 0)
        step += m_stepsPerPattern;
    m_currentStep = static_cast<int>(step);
    const double C = 4.0 * B;
    const double Cf = std::floor(C);
    long long idx = static_cast<long long>(Cf);
    if (m_stepsPerBar > 0) {
        idx %= m_stepsPerBar;
        if (idx < 0)
            idx += m_stepsPerBar;
    }
    idx &= 15;
    // The groove table is in sixteenths, so triplet steps fall between entries: beat 1/3 is C =
    // 1.33, a third of the way from entry 1 to entry 2. Entry 16 exists for idx 15.
    const double groove = m_groove[idx] + (m_groove[idx + 1] - m_groove[idx]) * (C - Cf);
    const double boundary = B + groove + q;
    return boundary > p + 0.05 ? boundary : p + 0.05;
}

// Decides the step that starts at beat p, which is the given frame of the current block. The
// choices run in the order gate, repeat or re-order, then scratch or freeze, because the later
// ones change the length and offset set by the earlier ones. The number of random draws depends on
// the path taken.
void BeatCutter::stepDecision(double p, int frame, int startWrite)
{
    const wzStreamInfo* s = streamInfo();
    const double bps = s ? s->beatsPerSample() : 0.0;
    const double samplesPerBeat = bps > 0.0 ? 1.0 / bps : 0.0;
    const float w = m_weights[m_currentStep] * (1.0f / 240.0f);
    const int L = static_cast<int>(samplesPerBeat * m_beatsPerStep);

    // With nothing remaining, the old voice fades out in render while the new one fades in.
    m_voices[m_voiceIndex ^ 1].remaining = 0;
    Voice& previous = m_voices[m_voiceIndex ^ 1];
    Voice& v = m_voices[m_voiceIndex];
    m_voiceIndex ^= 1;

    bool gated = false;
    float pan = 0.5f;
    // An ungated voice gets more than its step, so no gap opens before the next decision ends it.
    int length = 4 * L;
    if (m_gateTime < 0.995f) {
        const float r = randomUnit();
        // A pan state below 0.49 forces another gated step, so a step panned left is answered by
        // one on the right.
        gated = m_gateNow || r < w * m_gateP || m_panState < 0.49f;
        if (gated) {
            // Mirrors the last position and widens it on the left side only. With m_autoPan at
            // 0.125, successive gated steps go 0.375, 0.625, 0.25, 0.75 and so on, until they
            // alternate between 0 and 1.
            pan = 1.0f - m_panState;
            length = static_cast<int>(static_cast<float>(L) * m_gateTime);
            if (m_autoPan == 0.0f)
                m_panState = 0.5f;
            else if (pan > 0.5f)
                m_panState = pan;
            else
                m_panState = pan - m_autoPan > 0.0f ? pan - m_autoPan : 0.0f;
        } else {
            m_panState = 0.5f;
        }
    } else {
        m_panState = 0.5f;
    }

    int k = 0;
    const bool odd = (m_currentStep & 1) != 0;
    const float r2 = randomUnit();
    if (m_repeats < 1 && ((m_repeatNow && odd) || r2 < w * m_repeatP)) {
        m_repeats = (m_repeats + 1) % 8;
        k = m_repeats;
    } else {
        // Never two repeats in a row: a step after a repeat may only be re-ordered.
        m_repeats = 0;
        const float r3 = randomUnit();
        if (m_reorderNow || r3 < w * m_reorderP)
            k = static_cast<int>(r3 * 10000.0f) % 8;
    }
    m_playedStep = ((m_currentStep - k) % m_stepsPerPattern + m_stepsPerPattern) % m_stepsPerPattern;
    const int here = positionOf(startWrite, frame);
    int offset = 0;
    // Looks up where the step k decisions ago began. Older entries have higher indices, so the
    // wrapped difference halved is the delay in frames. If the history is still too short, the
    // offset stays 0 and the live signal plays.
    if (k > 0 && k <= m_historyCount) {
        const int entry = m_history[(m_historyIndex - k + 8) % 8];
        int d = entry - here;
        if (d < 0)
            d += m_length;
        offset = d / 2;
    }
    m_history[m_historyIndex] = here;
    m_historyIndex = (m_historyIndex + 1) % 8;
    if (m_historyCount < 8)
        ++m_historyCount;

    int mode = Plain;
    double stepBeats = m_beatsPerStep;
    const float r4 = randomUnit();
    if (m_scratchNow || r4 < w * m_scratchP) {
        // The speed ramp is spread over the voice's length, so the four-step default has to be cut
        // to one step first.
        if (length > L)
            length = L;
        if (m_scratchType == 7) {
            mode = OctUp;
            // The double-speed voice must stay behind the writer for its whole length.
            if (offset < L + m_samplesPerMs)
                offset = L + m_samplesPerMs;
        } else if (m_scratchType == 8) {
            mode = OctDown;
        } else {
            const int type = m_scratchType == 6 ? static_cast<int>(r4 * 10000.0f) % 6 : m_scratchType;
            mode = Scratch1 + type;
            const int stretch = type == 3 || type == 4 ? 2 : type == 5 ? 4 : 1;
            length *= stretch;
            stepBeats *= stretch;
        }
    } else {
        const float r5 = randomUnit();
        if (m_freezeNow || r5 < w * m_freezeP) {
            mode = FreezeMode;
            const float nextWeight = m_weights[(m_currentStep + 1) % m_stepsPerPattern] * (1.0f / 240.0f);
            // Reusing r5 makes at most half of the freeze range last two steps, and only if the
            // next step's weight is more than half of this one's.
            if (r5 < m_freezeP * 0.5f && nextWeight > w * 0.5f) {
                length = 2 * (gated ? length : L);
                stepBeats *= 2.0;
            }
        }
    }
    m_lastOffset = offset;

    v.active = true;
    v.remaining = length;
    // here is the odd left index, so subtracting 1 gives the even frame start that sample expects;
    // two floats per frame of offset go back in time.
    int start = here + 2 * offset - 1;
    while (start >= m_length)
        start -= m_length;
    while (start < 0)
        start += m_length;
    v.loopStart = v.read = start;
    v.fraction = 0.0f;
    v.fade = 0.0f;
    v.fadeStep = 1.0f / static_cast<float>(m_samplesPerMs);
    v.speed = 1.0f;
    v.speedIncrement = 0.0f;
    v.loopSpeed = 1.0f;
    v.loopLength = 0;
    v.rateFactor = 1.0f;
    float gain = 1.3333f;
    if (mode == FreezeMode) {
        // The random factor lies between 0 and 2 and is kept in the voice, so each later pass of
        // the loop has the same deviation.
        v.rateFactor = 1.0f + m_randomRate * randomBipolar();
        v.loopLength = static_cast<int>(v.rateFactor * m_loopRate);
        if (v.loopLength < m_samplesPerMs)
            v.loopLength = m_samplesPerMs;
        // Short loops are turned down: before the common 1.3333, a 68 ms loop gets 0.908 and a 2
        // ms loop 0.512.
        gain =
            (static_cast<float>(v.loopLength) / static_cast<float>(m_samplesPerMs) * 0.006f + 0.5f) * 1.3333f;
        const float span = static_cast<float>(v.remaining - v.loopLength);
        // Divides the sweep among the passes, as exp(0.693 x) is about 2 to the x. With a sweep of
        // 1 and a span of ten loops, each pass speeds up by 1.072, reaching double speed after
        // ten.
        const float sw = span > 0.0f ? (m_sweep + m_randomSweep * (randomBipolar() - m_sweep)) *
                                           static_cast<float>(v.loopLength) / span
                                     : 0.0f;
        v.loopSpeed = std::exp(sw * 0.693f);
    } else if (mode == OctUp) {
        v.speed = 2.0f;
    } else if (mode == OctDown) {
        v.speed = 0.5f;
    } else if (mode >= Scratch1) {
        v.speedIncrement =
            v.remaining > 0 ? -kScratchDepth[mode - Scratch1] / static_cast<float>(v.remaining) : 0.0f;
    }
    // At the centre, 0.5, both sides give 0.75, which the 1.3333 brings back to 1; at 0 only the
    // left sounds and at 1 only the right.
    v.gainL = (1.0f - m_panState * m_panState) * gain;
    v.gainR = (2.0f * m_panState - m_panState * m_panState) * gain;
    // Taking over the old voice's offset estimate spares the new one a settling thump.
    v.dc[0] = previous.dc[0];
    v.dc[1] = previous.dc[1];

    m_nextBoundary = placeBoundary(p, stepBeats);
}

// Adds one voice to the output for the frames from..to, leaving its state ready for the next call.
// A voice whose time is up keeps playing until its fade reaches 0, then goes inactive.
void BeatCutter::render(Voice& v, float* left, float* right, int from, int to)
{
    if (!v.active)
        return;
    for (int i = from; i < to; ++i) {
        if (--v.remaining < 1) {
            v.remaining = 0;
            v.fade -= v.fadeStep;
            if (v.fade <= 0.0f) {
                v.fade = 0.0f;
                v.active = false;
                return;
            }
        } else if (v.fade < 1.0f) {
            v.fade += v.fadeStep;
            if (v.fade > 1.0f)
                v.fade = 1.0f;
        }
        if (v.loopLength > 0 && --v.loopLength == 0) {
            // m_loopRate is read afresh on each pass, so a changed rate takes effect at the next
            // loop start, with at least 1 ms per loop.
            int next = static_cast<int>(m_loopRate * v.rateFactor);
            const int least = static_cast<int>(0.001f * sampleRate());
            v.loopLength = next > least ? next : (least > 0 ? least : 1);
            const float u0 = static_cast<float>(v.loopLength) / (0.02f * sampleRate());
            const float u = u0 < 1.0f ? u0 * u0 : 1.0f;
            // Shifts the offset estimate by the jump in the waveform, so that s - dc runs on
            // without a click. From 20 ms up the whole jump is absorbed; a 10 ms loop takes only a
            // quarter, as u is 0.5 squared.
            for (int c = 0; c < 2; ++c)
                v.dc[c] += u * (sample(v.loopStart, v.fraction, c) - sample(v.read, v.fraction, c));
            v.read = v.loopStart;
            v.speed *= v.loopSpeed;
            if (v.speed > 4.0f)
                v.speed = 4.0f;
        }
        v.speed += v.speedIncrement;
        const float s[2] = {sample(v.read, v.fraction, 0), sample(v.read, v.fraction, 1)};
        // Forward speed lowers the fraction and moves to newer frames; a negative speed raises it
        // past 1 and moves to older ones.
        v.fraction -= v.speed;
        while (v.fraction < 0.0f) {
            v.fraction += 1.0f;
            v.read -= 2;
            if (v.read < 0)
                v.read += m_length;
        }
        while (v.fraction >= 1.0f) {
            v.fraction -= 1.0f;
            v.read += 2;
            if (v.read >= m_length)
                v.read -= m_length;
        }
        // A slow average of the signal, subtracted below, acts as a high-pass at roughly 16 Hz.
        v.dc[0] += m_dcCoefficient * (s[0] - v.dc[0]);
        v.dc[1] += m_dcCoefficient * (s[1] - v.dc[1]);
        left[i] += v.fade * v.gainL * (s[0] - v.dc[0]);
        right[i] += v.fade * v.gainR * (s[1] - v.dc[1]);
    }
}

void BeatCutter::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Published; ++i)
            apply(i);
    const bool skip = beginTail(frames, flags, false) == Tail::Skip;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* ring = m_ring.data();
    const int startWrite = m_write;
    // The block is stored before the outputs are cleared, so inputs and outputs may be the same
    // buffers.
    for (int i = 0; i < frames; ++i) {
        ring[m_write] = skip ? 0.0f : inL[i];
        ring[m_write - 1] = skip ? 0.0f : inR[i];
        m_write -= 2;
        if (m_write < 0) {
            m_write = m_length - 1;
            ring[m_length] = ring[0];
            ring[m_length + 1] = ring[1];
        }
    }
    const wzStreamInfo* s = streamInfo();
    const double b = s ? s->beatsPerSample() : 0.0;
    double p = s ? s->beatPosition() : 0.0;
    if (skip) {
        // While skipping, the step numbers still follow the transport, and the history is dropped
        // because its positions no longer match recorded steps.
        const double q = (s ? s->startBeat() : 0.0) - b * m_samplesPerMs;
        const double n = std::floor((p + m_beatsPerStep - q) / m_beatsPerStep + 0.1);
        long long step = static_cast<long long>(n) % m_stepsPerPattern;
        if (step < 0)
            step += m_stepsPerPattern;
        m_currentStep = static_cast<int>(step);
        m_playedStep = (m_currentStep + m_stepsPerPattern - 1) % m_stepsPerPattern;
        m_historyCount = 0;
        m_historyIndex = 0;
        return;
    }
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    std::memset(outL, 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(outR, 0, sizeof(float) * static_cast<size_t>(frames));
    const double e = p + frames * b;
    const double samplesPerBeat = b > 0.0 ? 1.0 / b : 0.0;
    int done = 0;
    // Bounded: every decision moves the boundary at least 0.05 beat on.
    for (int guard = 0; m_nextBoundary < e && guard < 64; ++guard) {
        // A boundary already passed gives 0, so the decision falls on the current frame without
        // rendering first.
        int upTo = m_nextBoundary > p ? static_cast<int>((m_nextBoundary - p) * samplesPerBeat) : 0;
        upTo = upTo < 0 ? 0 : upTo > frames - done ? frames - done : upTo;
        render(m_voices[0], outL, outR, done, done + upTo);
        render(m_voices[1], outL, outR, done, done + upTo);
        done += upTo;
        p += upTo * b;
        stepDecision(m_nextBoundary > p ? m_nextBoundary : p, done, startWrite);
    }
    render(m_voices[0], outL, outR, done, frames);
    render(m_voices[1], outL, outR, done, frames);
}

bool BeatCutter::setChunk(uint32_t id, const void* data, int size)
{
    if (id != 18 || size != 16 || !data)
        return false;
    std::memcpy(m_weights, data, 16);
    return true;
}

const void* BeatCutter::getChunk(uint32_t id, int& size)
{
    if (id == 18) {
        size = 16;
        return m_weights;
    }
    if (id == 20) {
        // Copied into a member because the caller receives a pointer that must outlive this call.
        m_chunkValue = m_playedStep;
        size = 4;
        return &m_chunkValue;
    }
    size = 0;
    return nullptr;
}

void BeatCutter::idle()
{
    if (observer())
        forwardToObserver();
    // The countdown starts at 1, so the very first call already fetches the groove.
    if (--m_idleCountdown > 0)
        return;
    m_idleCountdown = 10;
    x7FetchGroove(parentDsp(), m_groove);
}
