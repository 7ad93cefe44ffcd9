/*
 * Simulates a tape loop with one record head and several playback heads. Parameter writes compute
 * atomic targets, and process glides its own copies towards them. For a sample it reads the heads
 * from the tape, filters and mixes them, sends their feedback with the input through saturation
 * and the record filter, and then moves the tape by a speed that wow and flutter disturb. The
 * delays hang together: Sync leads to Time, Time to tempoChanged, and that to the Delay row of the
 * heads. setStreamInfo has to run first, because the targets depend on the rate and the tape
 * length.
 */
#include "dsp/units/effects/TapeDelay.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Sync,
    Time,
    Speed,
    Input,
    Output,
    Feedback,
    Highpass,
    Lowpass,
    FlutRate,
    Flutter,
    WowRate,
    Wow,
    Mix,
    // Rows 13 to 32 hold four heads with five fields each, so Preset follows at 33.
    FirstHead = 13,
    Preset = 33,
};

// Per head: On, Delay, Mix, Pan, Feedback.
enum HeadRow
{
    On,
    Delay,
    HeadMix,
    Pan,
    Fbk
};

// Head 1, Fbk is 13 + 5 + 4 = row 22; the default case of setParameterValue does the reverse.
int headRow(int head, int field)
{
    return FirstHead + 5 * head + field;
}

// Synced delay lengths in beats, shortest first to agree with the note values shown for Time.
constexpr double kBeats[17] = {0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5,
                               2.0,  8.0 / 3.0, 3.0,   4.0, 5.0,       6.0,  7.0, 8.0};

// Each line holds the 20 head values in row order, five per head. They are handed out by getChunk;
// the Preset row itself changes no sound parameter.
const float kPresets[5][20] = {
    {0, 0.25f, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1},
    {0, 0.25f, 1, 0.5f, 0.5f, 1, 0.67f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1},
    {1, 0.25f, 1, 0, 0.5f, 1, 0.5f, 1, 0.3f, 0.5f, 1, 0.75f, 1, 0.7f, 0.5f, 1, 1, 1, 1, 1},
    {1, 0.37f, 1, 0.9f, 1, 1, 0.41f, 1, 0.3f, 1, 1, 0.79f, 1, 0.7f, 1, 1, 1, 1, 0.1f, 1},
    {1, 0.362f, 1, 0.5f, 0.6f, 1, 0.69f, 1, 0.5f, 0.6f, 1, 1, 1, 0.5f, 1, 0, 1, 1, 0.1f, 0.5f},
};

// Returns the increment per sample for the coming block. When the step would fall below 1e-6 it
// sets current to the target and returns 0, so a glide ends exactly.
float ramp(float& current, float target, float k)
{
    const float d = (target - current) * k;
    if (std::fabs(d) < 1e-6f) {
        current = target;
        return 0.0f;
    }
    return d;
}

} // namespace

TapeDelay::TapeDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row1(UnitTables::TapeDelay, Time, &NoteValues::shortestFirst)
{
    // Start with silent heads at the shortest delay, so the targets hold defined values before
    // parameters are applied.
    for (int k = 0; k < Heads; ++k) {
        m_delayT[k].store(1.0f);
        m_gainT[k].store(0.0f);
        m_panT[k].store(0.5f);
        m_fbT[k].store(0.0f);
    }
    installUnitTable(*this, UnitTables::TapeDelay);
    if (streamInfo && streamInfo->sampleRate() > 0.0f) {
        // Must be the same rule as in setStreamInfo, or the length would differ there: 96 kHz is
        // halved to 48 kHz and gives 192000 cells.
        float r = streamInfo->sampleRate();
        while (r > 65000.0f)
            r *= 0.5f;
        // Sized here, off the audio thread; the stream set-up then only clears it.
        m_tape.allocate(static_cast<int>(std::floor(4.0f * r)), 2);
    }
}

const wzParameterDescription* TapeDelay::parameterInfo(int index)
{
    if (index == Time && totalCount() > Time)
        return m_row1.show(value(Sync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

TapeDelay::Head TapeDelay::headTarget(int k) const
{
    return {m_delayT[k].load(std::memory_order_relaxed), m_gainT[k].load(std::memory_order_relaxed),
            m_panT[k].load(std::memory_order_relaxed), m_fbT[k].load(std::memory_order_relaxed)};
}

void TapeDelay::applyFeedbacks()
{
    float b[Heads], S = 0.0f;
    for (int k = 0; k < Heads; ++k) {
        // The centre means no feedback, and lower values invert it.
        b[k] = 2.0f * value(headRow(k, Fbk)) - 1.0f;
        S += std::fabs(b[k]);
    }
    // The heads share one limit, so that all of them at full never run away.
    float f = 0.7f * value(Feedback);
    // Four heads at full give S = 4 and 0.7 / 4 = 0.175 each. S covers the whole set, so a change
    // at one head stores new values for the others too.
    if (S > 1.0f)
        f /= S;
    for (int k = 0; k < Heads; ++k)
        m_fbT[k].store(f * b[k], std::memory_order_relaxed);
}

void TapeDelay::applyHeadGain(int k)
{
    const float p = value(headRow(k, Pan));
    const float m = value(headRow(k, On)) >= 0.5f ? value(headRow(k, HeadMix)) : 0.0f;
    m_panT[k].store(p, std::memory_order_relaxed);
    // The pan term is 1 at the centre and 0.7071 at the ends, where process sends the head to one
    // side with weight 1 instead of 0.5 to both. A switched-off head gets gain 0, and process then
    // skips it together with its feedback.
    m_gainT[k].store(m * m * m_wetGain.load(std::memory_order_relaxed) * (0.7071f + 1.1716f * p * (1.0f - p)),
                     std::memory_order_relaxed);
}

void TapeDelay::setParameterValue(int index, float x)
{
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    // Go on with the stored value rather than the argument.
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Sync: {
        const bool was = m_sync.load(std::memory_order_relaxed);
        m_sync.store(x >= 0.5f, std::memory_order_relaxed);
        // The same Time value now means beats or seconds, so the delays are derived again. The new
        // m_sync has to be stored first, as tempoChanged reads it.
        setParameterValue(Time, value(Time));
        if (was != (x >= 0.5f))
            if (wzObserver* o = observer())
                o->notify(this, 2, Time, value(Time), 0, 0);
        break;
    }
    case Time:
        // The flag 32 is the one tempoChanged acts on.
        tempoChanged(32);
        break;
    case Speed:
        // The speed counts tape cells per sample. At 96 kHz m_r is 48000, so full speed moves half
        // a cell per sample and the tape still holds four seconds.
        m_speedT.store(x * m_r / fs, std::memory_order_relaxed);
        break;
    case Input:
        m_inputT.store(4.0f * x * x, std::memory_order_relaxed);
        break;
    case Output:
    case Mix: {
        const float out = value(Output), mix = value(Mix);
        const float G = 4.0f * out * out;
        if (mix < 0.5f) {
            m_dryT.store(1.0f, std::memory_order_relaxed);
            m_wetGain.store(G * mix * mix, std::memory_order_relaxed);
        } else {
            m_dryT.store(2.0f * (1.0f - mix), std::memory_order_relaxed);
            m_wetGain.store(0.5f * G, std::memory_order_relaxed);
        }
        // The head gains contain m_wetGain, so they have to follow it.
        for (int k = 0; k < Heads; ++k)
            applyHeadGain(k);
        break;
    }
    case Feedback:
        applyFeedbacks();
        break;
    case Highpass:
        // An exponential cutoff from 20 Hz to 2 kHz, with 200 Hz at the centre.
        m_l.store(onePoleCoefficient(20.0f * std::pow(100.0f, x) / fs), std::memory_order_relaxed);
        break;
    case Lowpass:
        // From about 0.044 to 0.7; process multiplies it by the tape speed, so a slower tape also
        // sounds duller.
        m_c.store(0.7f * std::exp(2.77f * (x - 1.0f)), std::memory_order_relaxed);
        break;
    case FlutRate:
        m_flutterCoef.store(2.0f * 10.0f * std::pow(100.0f, x) / fs, std::memory_order_relaxed);
        // The flutter depth depends on the rate as well: at the highest rate 0.3 of the depth
        // remains.
        [[fallthrough]];
    case Flutter: {
        const float rate = value(FlutRate);
        m_flutterDepth.store(value(Flutter) * 0.5f * (0.3f + 0.7f * (1.0f - rate) * (1.0f - rate)),
                             std::memory_order_relaxed);
        break;
    }
    case WowRate: {
        const wzParameterDescription* row = X7Effect::parameterInfo(WowRate);
        const float hz = row && row->type ? row->type->fromNormalized(x) : 1.0f;
        m_wowInc.store(hz / fs, std::memory_order_relaxed);
        break;
    }
    case Wow:
        m_wowDepth.store(0.15f * x * x, std::memory_order_relaxed);
        break;
    case Preset:
        break;
    default: {
        // Row 24 is 11 behind the first head row: head 2, field 1, its Delay.
        const int k = (index - FirstHead) / 5;
        switch ((index - FirstHead) % 5) {
        case Delay: {
            const float M = m_M.load(std::memory_order_relaxed);
            // Every head stays inside the tape, whatever the main delay.
            const float most = m_L > 3 ? static_cast<float>(m_L - 3) : 1.0f;
            m_delayT[k].store(std::clamp(1.0f + x * M, 1.0f, most), std::memory_order_relaxed);
            break;
        }
        case Fbk:
            applyFeedbacks();
            break;
        default:
            applyHeadGain(k);
            break;
        }
        break;
    }
    }
}

void TapeDelay::tempoChanged(unsigned flags)
{
    // Calls without this flag leave the delays alone.
    if (!(flags & 32))
        return;
    const float v = value(Time);
    double D;
    if (m_sync.load(std::memory_order_relaxed)) {
        const int i = std::clamp(static_cast<int>(std::floor(v * 16.0f + 0.5f)), 0, 16);
        const double tempo = streamInfo() ? streamInfo()->tempo() : 120.0;
        // No tempo, no beat: the heads stay where they are.
        if (!(tempo > 0.0) || !std::isfinite(tempo))
            return;
        // One beat at 120 BPM and 44.1 kHz is 22050 cells.
        D = kBeats[i] * m_r * 60.0 / tempo;
        if (m_L > 0)
            while (D >= m_L)
                D *= 0.5;
    } else {
        // The square gives fine control over short times: 1 ms at 0, about 1 s at the centre, 4 s
        // at 1.
        D = (0.001 + 3.999 * static_cast<double>(v) * v) * m_r;
    }
    // Stored before the loop, because the Delay case below reads it for each head.
    m_M.store(static_cast<float>(D - 3.0), std::memory_order_relaxed);
    for (int k = 0; k < Heads; ++k)
        setParameterValue(headRow(k, Delay), value(headRow(k, Delay)));
}

const void* TapeDelay::getChunk(uint32_t id, int& size)
{
    if (id != PresetId) {
        size = 0;
        return nullptr;
    }
    const wzParameterDescription* row = X7Effect::parameterInfo(Preset);
    // Without a row type the first preset is used; the clamp keeps the index inside the five
    // lines.
    const int i = std::clamp(row && row->type ? row->type->toIndex(value(Preset)) : 0, 0, 4);
    size = static_cast<int>(sizeof kPresets[i]);
    return kPresets[i];
}

bool TapeDelay::setChunk(uint32_t id, const void*, int)
{
    if (id != x7Tag("X7zz"))
        return false;
    // Lowers the targets and leaves the parameters as they are; the next applyFeedbacks computes
    // the targets from the parameters again.
    for (auto& f : m_fbT)
        f.store(std::min(f.load(std::memory_order_relaxed), 0.25f), std::memory_order_relaxed);
    return true;
}

// Skips the glide, so a fresh stream or the end of a silence starts at the current settings
// instead of sweeping there from old ones.
void TapeDelay::snapToTargets()
{
    m_speed = m_speedT.load(std::memory_order_relaxed);
    m_input = m_inputT.load(std::memory_order_relaxed);
    m_dry = m_dryT.load(std::memory_order_relaxed);
    for (int k = 0; k < Heads; ++k)
        m_heads[k] = headTarget(k);
}

bool TapeDelay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_r = sampleRate();
    while (m_r > 65000.0f)
        m_r *= 0.5f;
    m_L = static_cast<int>(std::floor(4.0f * m_r));
    setTailLength(m_L);
    m_tape.allocate(m_L, 2);
    m_j = 0;
    m_phi = 0.0f;
    m_F = 1.0f;
    m_Z = 0.0f;
    m_R[0] = m_R[1] = m_R[2] = 0.0f;
    m_Hrec = m_HL = m_HR = 0.0f;
    // The filter frequency in process is not negative, so this forces it to be set in the first
    // block.
    m_lastFrequency = -1.0;
    for (X7CrossoverFilter* f : {&m_recFilter, &m_leftFilter, &m_rightFilter, &m_fbFilter})
        f->reset();
    // The targets contain the sample rate, m_r or m_L, so they are derived again once those are
    // known, and snapToTargets has to come after.
    for (int i = 0; i < Preset; ++i)
        setParameterValue(i, value(i));
    snapToTargets();
    return true;
}

// A lowpass followed by a highpass: H follows the slow part of the lowpassed signal and is
// subtracted from it. H belongs to the caller, one per signal path.
float TapeDelay::filterTapeSample(float x, X7CrossoverFilter& f, float& H)
{
    const float low = f.process(x);
    const float y = low - H;
    H += m_l.load(std::memory_order_relaxed) * (low - H);
    return y;
}

void TapeDelay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (beginTail(frames, flags, false) == Tail::Skip) {
        snapToTargets();
        return;
    }
    if (m_L <= 0)
        return; // no stream yet: the dry signal stays in place
    const float k = smoothingStep();
    // Speed and head delays glide at 0.3 of the usual step, since both bend the pitch while they
    // move.
    const float dSpeed = 0.3f * ramp(m_speed, m_speedT.load(std::memory_order_relaxed), k);
    const float dInput = ramp(m_input, m_inputT.load(std::memory_order_relaxed), k);
    const float dDry = ramp(m_dry, m_dryT.load(std::memory_order_relaxed), k);
    Head inc[Heads];
    for (int h = 0; h < Heads; ++h) {
        const Head t = headTarget(h);
        inc[h].delay = 0.3f * ramp(m_heads[h].delay, t.delay, k);
        inc[h].gain = ramp(m_heads[h].gain, t.gain, k);
        inc[h].pan = ramp(m_heads[h].pan, t.pan, k);
        inc[h].feedback = ramp(m_heads[h].feedback, t.feedback, k);
    }
    const double e = static_cast<double>(m_speed) * m_c.load(std::memory_order_relaxed);
    // Set the filters again only when speed or lowpass has changed; they keep one frequency for
    // the block.
    if (e != m_lastFrequency) {
        m_lastFrequency = e;
        for (X7CrossoverFilter* f : {&m_recFilter, &m_leftFilter, &m_rightFilter, &m_fbFilter})
            f->setFrequency(e);
    }
    const float l = m_l.load(std::memory_order_relaxed);
    const float wowInc = m_wowInc.load(std::memory_order_relaxed),
                wowDepth = m_wowDepth.load(std::memory_order_relaxed);
    const float fc = m_flutterCoef.load(std::memory_order_relaxed),
                fd = m_flutterDepth.load(std::memory_order_relaxed);
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* tape = m_tape.data();
    const int L = m_L;
    for (int n = 0; n < frames; ++n) {
        float sumL = 0.0f, sumR = 0.0f, sumF = 0.0f;
        for (int h = 0; h < Heads; ++h) {
            Head& head = m_heads[h];
            // Added before the test, so that a silent head with a rising gain gets past it.
            head.gain += inc[h].gain;
            if (head.gain <= 0.0f)
                continue;
            // The record position m_j runs downwards, so older sound lies at higher cells. m_phi
            // is the part of a cell left until the next write; with it the read point moves
            // smoothly although m_j jumps by whole cells.
            const float p = head.delay + m_phi;
            const int whole = static_cast<int>(p);
            int i = m_j + whole;
            if (i >= L)
                i -= L;
            const float t = tape[i] + (p - static_cast<float>(whole)) * (tape[i + 1] - tape[i]);
            sumL += (1.0f - head.pan) * head.gain * t;
            sumR += head.pan * head.gain * t;
            // Taken before the head gain, so the head's mix level does not change its feedback.
            sumF += head.feedback * t;
            head.delay += inc[h].delay;
            head.pan += inc[h].pan;
            head.feedback += inc[h].feedback;
        }
        const float xl = inL[n], xr = inR[n];
        outL[n] = filterTapeSample(sumL, m_leftFilter, m_HL) + m_dry * xl;
        outR[n] = filterTapeSample(sumR, m_rightFilter, m_HR) + m_dry * xr;
        const float fb = m_fbFilter.process(sumF);

        float v = m_input * (xl + xr) + fb - 0.3f;
        // Doubles v and limits it to -2 to 2.
        v = std::fabs(v + 1.0f) - std::fabs(v - 1.0f);
        // The offset undoes the bias of -0.3: silence gives v = -0.6, and -0.6 + 0.57809 + 0.0219
        // is about 0. The bias makes the curve uneven, with limits of about 1.85 and -0.70.
        const float w = v + 0.57809f + v * v * v * (-0.1025f + 0.002914f * v * v) + 1e-8f;
        const float low = m_recFilter.process(w);
        const float rec = low - m_Hrec;
        m_Hrec += l * (low - m_Hrec);
        // The write below interpolates between the last three record samples, newest first.
        m_R[2] = m_R[1];
        m_R[1] = m_R[0];
        m_R[0] = rec;

        m_Z += wowInc;
        if (m_Z > 1.0f)
            m_Z -= 2.0f;
        // Random values smoothed around 1, so the flutter varies the speed without shifting its
        // mean setting.
        m_F += fc * (1.0f + fd * x7RandomBipolar() - m_F);
        const float a = m_speed * (m_F + wowDepth * (m_Z - m_Z * m_Z * m_Z));
        m_phi -= a;
        // A stopped tape records nothing; a reversed advance cannot happen but must not loop.
        while (m_phi < 0.0f && a > 0.0f) {
            // Tells how far back within the sample step the tape reached the cell: with a = 0.5
            // and m_phi = -0.1, t = 0.2 takes 0.8 of the newest sample and 0.2 of the one before.
            // If a exceeds 1, two cells can be due, the older one first.
            const float t = -m_phi / a;
            // t can reach 1, and the limit keeps kk + 1 inside m_R.
            const int kk = std::min(static_cast<int>(t), 1);
            const float s = m_R[kk] + (t - static_cast<float>(kk)) * (m_R[kk + 1] - m_R[kk]);
            tape[m_j] = s;
            m_phi += 1.0f;
            // Cells 0 and 1 are repeated behind the end, so that a head reading cell L - 1 finds
            // its neighbour without a wrap.
            if (m_j <= 1)
                tape[m_j + L] = s;
            if (m_j == 0)
                m_j = L;
            --m_j;
        }
        if (m_phi < 0.0f)
            m_phi = 0.0f;
        m_speed += dSpeed;
        m_input += dInput;
        m_dry += dDry;
    }
    if (dSpeed == 0.0f)
        m_speed = m_speedT.load(std::memory_order_relaxed);
    // The tail was set to m_L samples, but feedback can repeat longer, so audible output starts it
    // again.
    if (*flags & InputSilent) {
        // A stopped tape keeps its sound: it must still be there when the tape starts again.
        if (m_speedT.load(std::memory_order_relaxed) == 0.0f ||
            !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
            reloadTail();
    }
}
