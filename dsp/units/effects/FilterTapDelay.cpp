/*
 * Converts parameter rows into targets held in relaxed atomics, which the audio side loads and
 * glides or crossfades towards. Some rows feed others: the master delay recomputes the tap delays
 * and the feedback delay, the mix recomputes tap levels, and the master resonance recomputes tap
 * damping and cutoff. setStreamInfo() sizes both delay lines, replays the rows and snaps the
 * running state to the targets. process() writes a whole block into the main line, then
 * renderTap() goes over the same positions again for each tap and adds to the dry output. Both
 * lines are written downwards, so a delay is added to the write position.
 */
#include "dsp/units/effects/FilterTapDelay.h"

#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/types/UnitParameterTypes.h>

#include <algorithm>
#include <cmath>

namespace {
wzParameterTypeFloat pitchDepth("%+.2f", nullptr, -12.0f, 12.0f);
constexpr int PitchMode = 5; // "Off|Sine|Square|S&H|Saw|Pitch"

enum Row
{
    Sync,
    MasterDelay,
    Feedback,
    FeedbackDelay,
    LowCut,
    HighCut,
    ModMode,
    ModRate,
    ModDepth,
    MasterCutoff,
    CutoffRate,
    CutoffDepth,
    MasterReso,
    Mix,
    FirstTap,
};

enum Mode
{
    Off,
    Sine,
    Square,
    SampleHold,
    Saw,
    Pitch,
};

enum Field
{
    On,
    TapDelay,
    Level,
    Phase,
    Pan,
    Filter,
    Cutoff,
    Reso,
};

enum Type
{
    NoFilter,
    Lowpass,
    Bandpass,
    Highpass,
};

// Delay lengths in beats, in rising order. The 17 entries match a parameter split into steps of
// 1/16: x = 0.5 selects entry 8, which is 1.5 beats.
constexpr double kBeats[17] = {0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5,
                               2.0,  8.0 / 3.0, 3.0,   4.0, 5.0,       6.0,  7.0, 8.0};

// Tap rows follow the 14 global ones in groups of eight: the Cutoff of tap 2 is 14 + 16 + 6 = 36.
int row(int tap, int field)
{
    return FirstTap + 8 * tap + field;
}

// Returns the step to add per sample. Once that step falls below 1e-6 the caller's state is set to
// the target itself, which ends the glide instead of letting it creep on.
float increment(float& current, float target, float k)
{
    const float d = (target - current) * k;
    if (std::fabs(d) < 1e-6f) {
        current = target;
        return 0.0f;
    }
    return d;
}

} // namespace

FilterTapDelay::FilterTapDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_delay(UnitTables::FilterTapDelay, 1, &NoteValues::shortestFirst),
      m_feedbackDelay(UnitTables::FilterTapDelay, 3, &NoteValues::shortestFirstLinked),
      m_modDepth(UnitTables::FilterTapDelay, 8, &pitchDepth)
{
    installUnitTable(*this, UnitTables::FilterTapDelay);
}

const wzParameterDescription* FilterTapDelay::parameterInfo(int index)
{
    const bool synced = value(0) >= 0.5f;
    if (index == 1)
        return m_delay.show(synced);
    if (index == 3)
        return m_feedbackDelay.show(synced);
    if (index == 8) {
        const wzParameterType* mode = UnitTables::FilterTapDelay.rows[6].type;
        const bool pitch = mode && mode->toIndex(value(6)) == PitchMode;
        return m_modDepth.show(pitch);
    }
    return X7Effect::parameterInfo(index);
}

// A row without a type counts as entry 0.
int FilterTapDelay::listIndex(int r) const
{
    const wzParameterType* t = UnitTables::FilterTapDelay.rows[r].type;
    return t ? t->toIndex(value(r)) : 0;
}

bool FilterTapDelay::setChunk(uint32_t id, const void*, int)
{
    if (id != x7Tag("X7zz"))
        return false;
    // Lowers the target and leaves the row's value alone: 1.0 becomes 0.9 and 0.5 stays. The next
    // write of the Feedback row, including the replay in setStreamInfo(), puts the stored value
    // back in force.
    m_fbT.store(std::min(m_fbT.load(std::memory_order_relaxed), 0.9f), std::memory_order_relaxed);
    return true;
}

// Free-running delays do not depend on tempo. When synced, writing the master delay back to itself
// runs applyDelay(), which also renews the tap and feedback delays.
void FilterTapDelay::tempoChanged(unsigned flags)
{
    if (flags && m_sync.load(std::memory_order_relaxed))
        setParameterValue(MasterDelay, value(MasterDelay));
}

void FilterTapDelay::applyDelay()
{
    const float fs = sampleRate();
    const float x = value(MasterDelay);
    double M;
    if (m_sync.load(std::memory_order_relaxed)) {
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        // No tempo: the taps stay where they are.
        if (!std::isfinite(spb) || !(spb > 0.0))
            return;
        M = spb * kBeats[std::clamp(static_cast<int>(std::floor(x * 16.0f + 0.5f)), 0, 16)];
        // Halving keeps the result a musical fraction while fitting the line: at 44100 Hz and
        // 44100 samples per beat, 8 beats are 352800 samples and become 176400, exactly four
        // seconds.
        while (M > 4.0 * fs)
            M *= 0.5;
    } else {
        // Exponential from 50 ms at x = 0 to 4 s at x = 1, with about 447 ms in the middle.
        M = fs * 0.05 * std::pow(80.0, x);
    }
    // Stored before the loop, because tap delays are fractions of it and a linked feedback delay
    // copies it. The tap rows keep their values, but their lengths in samples change, so they are
    // written again and the observer is told.
    m_M.store(static_cast<float>(M), std::memory_order_relaxed);
    for (int t = 0; t < Taps; ++t) {
        setParameterValue(row(t, TapDelay), value(row(t, TapDelay)));
        if (wzObserver* o = observer())
            o->notify(this, 2, row(t, TapDelay), value(row(t, TapDelay)), 0, 0);
    }
    applyFeedbackDelay();
}

void FilterTapDelay::applyFeedbackDelay()
{
    const float fs = sampleRate();
    const float x = value(FeedbackDelay);
    const double M = m_M.load(std::memory_order_relaxed);
    double d;
    if (m_sync.load(std::memory_order_relaxed)) {
        // One step more than the master delay has: entry 17 lies past the table and means "same as
        // the master delay". That entry needs no tempo, so the check below exempts it.
        const int k = std::clamp(static_cast<int>(std::floor(x * 17.0f + 0.5f)), 0, 17);
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        if (k != 17 && (!std::isfinite(spb) || !(spb > 0.0)))
            return;
        d = k == 17 ? M : spb * kBeats[k];
        while (d > 4.0 * fs)
            d *= 0.5;
    } else {
        // The top of the range links to the master delay here too.
        d = x > 0.99f ? M : fs * 0.05 * std::pow(80.0, x);
    }
    m_fbDelayT.store(static_cast<int>(d), std::memory_order_relaxed);
}

void FilterTapDelay::applyTapLevel(int t)
{
    float g = 0.0f;
    if (value(row(t, On)) >= 0.5f) {
        const float x = value(row(t, Level));
        const float b = x * x * m_wet.load(std::memory_order_relaxed);
        const float p = value(row(t, Pan)) - 0.5f;
        // renderTap() splits the gain linearly between the sides, and this factor evens out the
        // power. Centred, p is 0 and each side gets 0.5 * b; hard panned, p * p is 0.25 and one
        // side gets 0.7071 * b, the same total power.
        g = b - 1.1716f * b * p * p;
        if (value(row(t, Phase)) >= 0.5f)
            g = -g;
    }
    m_tap[t].gainT.store(g, std::memory_order_relaxed);
}

// Maps 0..1 to 40 Hz..16 kHz after adding the master offset, then derives the filter coefficient.
// Q acts as damping here, so a smaller value resonates more. With Q near zero F approaches 2 *
// sin(pi * v). Above 0.4 of the sample rate E is held at its value for 0.4. F depends on Q, so a
// change of either has to come through here.
void FilterTapDelay::applyTapCutoff(int t)
{
    const float x = value(row(t, Cutoff)) + m_cutOffset.load(std::memory_order_relaxed);
    const float f = 40.0f * std::pow(400.0f, x);
    const float v = f / sampleRate();
    const float E = v > 0.4f ? 1.8090171f : 1.0f - std::cos(6.2831855f * v);
    const float P = 0.5f * m_tap[t].Q.load(std::memory_order_relaxed) * E;
    m_tap[t].F.store(std::sqrt(P * P + 2.0f * E) - P, std::memory_order_relaxed);
}

// Stores the row, then derives the targets from the value read back. Several cases call this
// method again for dependent tap rows, so one write of a global row can update all eight taps.
void FilterTapDelay::setParameterValue(int index, float x)
{
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Sync:
        m_sync.store(x >= 0.5f, std::memory_order_relaxed);
        applyDelay();
        if (wzObserver* o = observer())
            o->notify(this, 2, MasterDelay, value(MasterDelay), 0, 0);
        break;
    case MasterDelay:
        applyDelay();
        break;
    case Feedback:
        m_fbT.store(x, std::memory_order_relaxed);
        break;
    case FeedbackDelay:
        applyFeedbackDelay();
        break;
    case LowCut:
        m_cL.store(onePoleCoefficient(20.0f * std::pow(50.0f, x) / fs), std::memory_order_relaxed);
        break;
    case HighCut:
        // A coefficient of 1 makes the one-pole follow its input exactly, which takes the high cut
        // out of the path.
        m_cH.store(x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::pow(20.0f, x) / fs),
                   std::memory_order_relaxed);
        break;
    case ModMode:
        m_mode.store(std::clamp(listIndex(ModMode), 0, 5), std::memory_order_relaxed);
        break;
    case ModRate: {
        const wzParameterType* t = UnitTables::FilterTapDelay.rows[ModRate].type;
        m_modInc.store((t ? t->fromNormalized(x) : 0.0f) / fs, std::memory_order_relaxed);
        break;
    }
    case ModDepth: {
        // w is the pitch ratio at one end of the modulation and 1 / w at the other: x = 1 gives w
        // = 0.5, x = 0.5 gives 1 and no shift. process() moves the read offset by 1 - w when the
        // shape is 0 and by 1 - 1 / w when it is 1.
        const float w = std::exp((0.5f - x) * 1.38629f);
        m_oneMinusW.store(1.0f - w, std::memory_order_relaxed);
        m_wMinusInv.store(w - 1.0f / w, std::memory_order_relaxed);
        // The vibrato depth is zero in the middle and grows to one second at either end; the
        // fourth power leaves fine control near the centre. At x = 0.25 it is 0.0625 s.
        const float d = 1.0f - 2.0f * x;
        m_depthT.store(d * d * d * d * fs, std::memory_order_relaxed);
        break;
    }
    case MasterCutoff: {
        const float u = x - 0.5f;
        m_cutOffset.store(4.0f * u * std::fabs(u), std::memory_order_relaxed);
        for (int t = 0; t < Taps; ++t)
            applyTapCutoff(t);
        break;
    }
    case CutoffRate: {
        const wzParameterType* t = UnitTables::FilterTapDelay.rows[CutoffRate].type;
        m_cutInc.store(2.0f * (t ? t->fromNormalized(x) : 1.0f) / fs, std::memory_order_relaxed);
        break;
    }
    case CutoffDepth:
        m_cutDepth.store(3.45f * x * x, std::memory_order_relaxed);
        break;
    case MasterReso: {
        const float u = x - 0.5f;
        // Neutral in the middle at 1, rising to 2 at x = 0 and falling to 0 at x = 1. Tap damping
        // is this value minus 0.95 * x, clamped to 0.05..1, so a higher master setting resonates
        // more.
        m_reso.store(1.0f - 4.0f * u * std::fabs(u), std::memory_order_relaxed);
        for (int t = 0; t < Taps; ++t)
            setParameterValue(row(t, Reso), value(row(t, Reso)));
        break;
    }
    case Mix:
        m_mix.store(x, std::memory_order_relaxed);
        // The wet factor is part of each tap's gain target, so the levels must be recomputed after
        // it is stored.
        m_wet.store(4.0f * (2.0f * x - x * x), std::memory_order_relaxed);
        for (int t = 0; t < Taps; ++t)
            applyTapLevel(t);
        break;
    default: {
        const int t = (index - FirstTap) / 8;
        switch ((index - FirstTap) % 8) {
        case TapDelay: {
            // Before a stream is set m_N is 0 and tap delays are held at 0; setStreamInfo()
            // replays the rows once the line has its length.
            const int most = m_N > 1 ? m_N - 1 : 0;
            m_tap[t].delayT.store(
                std::clamp(static_cast<int>(x * m_M.load(std::memory_order_relaxed)), 0, most),
                std::memory_order_relaxed);
            break;
        }
        case Pan:
            m_tap[t].panT.store(x, std::memory_order_relaxed);
            applyTapLevel(t);
            break;
        case Filter:
            m_tap[t].typeT.store(std::clamp(listIndex(index), 0, 3), std::memory_order_relaxed);
            break;
        case Cutoff:
            applyTapCutoff(t);
            break;
        case Reso:
            m_tap[t].Q.store(std::clamp(m_reso.load(std::memory_order_relaxed) - 0.95f * x, 0.05f, 1.0f),
                             std::memory_order_relaxed);
            applyTapCutoff(t);
            break;
        default:
            applyTapLevel(t);
            break;
        }
        break;
    }
    }
}

bool FilterTapDelay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    const float fs = sampleRate();
    m_modLen = static_cast<int>(std::floor(fs));
    // The two extra samples take copies of the line's start, so interpolated reads can cross its
    // end.
    m_mod.allocate(m_modLen, 2);
    m_modW = 0;
    m_phase = m_randPrev = m_randNext = m_h = m_offset = 0.0f;
    m_w = 0;
    m_hState = m_lState = 0.0f;
    m_cutPhase = 0.0f;
    m_block = std::max(1, info->blockSize());
    m_N = m_block + static_cast<int>(std::floor(4.0f * fs));
    m_main.resizeAndClear(m_N);
    setTailLength(m_N + m_modLen);
    m_G = std::max(1, static_cast<int>(std::floor(0.033f * fs)));
    // Runs after m_N is set, since tap delays are clamped against it. Ascending order also puts
    // global rows before the tap rows that use them.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    // The signal entering the lines fades in from zero, while delays, depth, feedback and dry
    // level start at their targets without a glide.
    m_fade = 0.0f;
    m_fbOld = m_fbCur = m_fbDelayT.load(std::memory_order_relaxed);
    m_fbPos = 1.0f;
    m_depth = m_depthT.load(std::memory_order_relaxed);
    m_fb = m_fbT.load(std::memory_order_relaxed);
    const float m = m_mix.load(std::memory_order_relaxed);
    m_dry = 1.0f - m * m;
    for (Tap& t : m_tap) {
        t.low = t.band = t.prev = 0.0f;
        t.type = t.typeT.load(std::memory_order_relaxed);
        t.pan = t.panT.load(std::memory_order_relaxed);
        t.delayNew = t.delayOld = t.delayT.load(std::memory_order_relaxed);
        t.position = 1.0f;
        t.silent = false;
    }
    return true;
}

void FilterTapDelay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    // The line holds one declared block beyond the longest tap: longer calls run in pieces,
    // so that the taps never read what this call has just overwritten.
    if (m_block > 0 && frames > m_block) {
        for (int done = 0; done < frames; done += m_block)
            process(inputs, outputs, std::min(m_block, frames - done), flags, offset + done);
        return;
    }
    if (beginTail(frames, flags, false) == Tail::Skip)
        return;
    if (m_N <= 0)
        return; // no stream yet: the dry signal stays in place
    const float k = smoothingStep();
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const int N = m_N;
    const int L = m_modLen;
    float* main = m_main.data();
    float* mod = m_mod.data();

    m_cutPhase =
        std::fmod(m_cutPhase + static_cast<float>(frames) * m_cutInc.load(std::memory_order_relaxed), 2.0f);
    // A triangle shaped by a smooth curve into -1..1, then used as an exponent, so the sweep is
    // symmetric in pitch. At phase 0.5, b is 0.5, the curve gives 0 and the multiplier is 1. It is
    // updated once per call, not per sample.
    const float b = std::fabs(m_cutPhase - 1.0f);
    m_cutMul = std::exp(((6.0f - 4.0f * b) * b * b - 1.0f) * m_cutDepth.load(std::memory_order_relaxed));

    float dPos = 0.0f;
    const int fbT = m_fbDelayT.load(std::memory_order_relaxed);
    // A new feedback delay is taken up only when the previous crossfade has ended. Targets that
    // arrive meanwhile wait, and the latest one wins. Old and new positions are mixed by m_fbPos,
    // which closes in on 1 by a fraction of the remaining distance.
    if (m_fbPos >= 1.0f && fbT != m_fbCur) {
        m_fbOld = m_fbCur;
        m_fbCur = fbT;
        m_fbPos = 0.0f;
        dPos = k;
    } else if (m_fbPos < 1.0f) {
        dPos = k * (1.0f - m_fbPos);
        if (std::fabs(dPos) < 1e-6f) {
            m_fbPos = 1.0f;
            dPos = 0.0f;
        }
    }
    const float m = m_mix.load(std::memory_order_relaxed);
    const float dDry = increment(m_dry, 1.0f - m * m, k);
    const float dFb = increment(m_fb, m_fbT.load(std::memory_order_relaxed), k);
    const float dFade = increment(m_fade, 1.0f, k);
    const float dDepth = increment(m_depth, m_depthT.load(std::memory_order_relaxed), k);
    const float modInc = m_modInc.load(std::memory_order_relaxed);
    // With no modulation rate the phase rests at 0.5, where the Sine, Square and Pitch shapes
    // equal 1, so Pitch holds a constant ratio of 1 / w.
    if (modInc == 0.0f)
        m_phase = 0.5f;
    const int mode = m_mode.load(std::memory_order_relaxed);
    const float cH = m_cH.load(std::memory_order_relaxed), cL = m_cL.load(std::memory_order_relaxed);
    const float oneMinusW = m_oneMinusW.load(std::memory_order_relaxed);
    const float wMinusInv = m_wMinusInv.load(std::memory_order_relaxed);
    const float twoG = 2.0f * static_cast<float>(m_G);
    auto at = [N](int base, int d) {
        int i = base + d;
        return i >= N ? i - N : i;
    };
    // A modulation read: wrapped into the line, the depth held two samples short of it.
    auto modRead = [this, mod, L](float l) {
        l = std::clamp(l, 0.0f, static_cast<float>(L - 2));
        const int whole = static_cast<int>(l);
        int i = m_modW + whole;
        if (i >= L)
            i -= L;
        const float f = l - static_cast<float>(whole);
        return mod[i] + f * (mod[i + 1] - mod[i]);
    };
    // Kept because the loop moves m_w; the taps must start from the position of the block's first
    // sample.
    const int start = m_w;
    for (int i = 0; i < frames; ++i) {
        // Read before the outputs are written, so input and output may share a buffer.
        const float xl = inL[i], xr = inR[i];
        outL[i] = m_dry * xl;
        outR[i] = m_dry * xr;
        m_dry += dDry;
        const float oldS = main[at(m_w, m_fbOld)], newS = main[at(m_w, m_fbCur)];
        const float fb = oldS + m_fbPos * (newS - oldS);
        if (--m_modW < 0) {
            m_modW = L - 1;
            mod[L] = mod[0];
            mod[L + 1] = mod[1];
        }
        float signal;
        if (mode == Off) {
            // The modulation line is still fed while unused, so a later change of mode finds
            // recent input in it.
            mod[m_modW] = xl + xr;
            signal = m_fade * (xl + xr + m_fb * fb) + 1e-8f;
        } else {
            mod[m_modW] = (m_fb * fb + xl + xr) * m_fade;
            m_phase += modInc;
            if (m_phase >= 1.0f) {
                m_phase -= 1.0f;
                if (mode == SampleHold) {
                    m_randPrev = m_randNext;
                    m_randNext = x7RandomUnit();
                }
            }
            const float tri = m_phase < 0.5f ? 2.0f * m_phase : 2.0f - 2.0f * m_phase;
            switch (mode) {
            case SampleHold:
                m_h = m_randPrev + m_phase * (m_randNext - m_randPrev);
                break;
            case Saw:
                m_h = 1.0f - 4.0f * m_phase * (1.0f - m_phase);
                break;
            case Square:
                m_h = tri;
                break;
            default:
                m_h = tri * tri * (3.0f - 2.0f * tri);
                break;
            }
            float y;
            if (mode != Pitch) {
                m_depth += dDepth;
                y = modRead(m_depth * m_h);
            } else {
                // The read speed is 1 minus this step. With w = 0.5 and the shape at 1 the step is
                // 0.5 - 2 + 0.5 = -1, which reads at double speed. The wrap keeps the offset
                // within two head distances.
                m_offset += m_h * wMinusInv + oneMinusW;
                if (m_offset < 0.0f)
                    m_offset += twoG;
                else if (m_offset >= twoG)
                    m_offset -= twoG;
                const float h1 = modRead(m_offset);
                const float other = static_cast<int>(m_offset) < m_G ? m_offset + m_G : m_offset - m_G;
                const float h2 = modRead(other);
                // Crossfades two heads that sit m_G apart. At offset 0 or twoG, a is 1 and the
                // second head is heard alone, so the jump of the first goes unheard; at m_G, a is
                // 0 and the roles are swapped.
                const float a = std::fabs(m_offset / m_G - 1.0f);
                y = h1 + (h2 - h1) * a * a * (3.0f - 2.0f * a);
            }
            signal = y + 1e-8f;
        }
        // Two one-poles in series; their difference is the band between low cut and high cut. The
        // modulated modes store it with opposite polarity.
        m_hState += cH * (signal - m_hState);
        m_lState += cL * (m_hState - m_lState);
        main[m_w] = (mode == Off ? m_hState - m_lState : m_lState - m_hState) + 1e-8f;
        if (--m_w < 0)
            m_w = N - 1;
        m_fbPos += dPos;
        m_fb += dFb;
        m_fade += dFade;
    }
    if (m_fbPos > 1.0f)
        m_fbPos = 1.0f;
    for (Tap& tap : m_tap)
        renderTap(tap, outL, outR, start, frames);
    // Feedback can ring longer than the tail length set for the stream. While the input is silent
    // but the output is still audible, the tail is started again.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}

void FilterTapDelay::renderTap(Tap& tap, float* outL, float* outR, int start, int n)
{
    const float k = smoothingStep();
    const int N = m_N;
    const float* main = m_main.data();
    const float gT = tap.gainT.load(std::memory_order_relaxed);
    // A tap that is silent and stays so costs nothing. Its filter state and positions go stale
    // meanwhile, so the first call after that clears them and jumps to the targets; the gain still
    // glides up.
    if (std::fabs(gT) + std::fabs(tap.gain) < 1e-8f) {
        tap.silent = true;
        return;
    }
    if (tap.silent) {
        tap.silent = false;
        tap.low = tap.band = tap.prev = 0.0f;
        tap.type = tap.typeT.load(std::memory_order_relaxed);
        tap.pan = tap.panT.load(std::memory_order_relaxed);
        tap.delayNew = tap.delayOld = tap.delayT.load(std::memory_order_relaxed);
        tap.position = 1.0f;
    }
    float g = gT;
    const int typeT = tap.typeT.load(std::memory_order_relaxed);
    if (typeT != tap.type) {
        if (std::fabs(tap.gain) < 0.01f)
            tap.type = typeT;
        else
            g = 0.0f; // fade out first, switch, fade back in
    }
    const float Q = tap.Q.load(std::memory_order_relaxed);
    // The recursion below is stable while R * R + 2 * Q * R stays under 4. The cap keeps it there
    // even when the sweep multiplies the cutoff: Q = 1 allows R = 1.1, which gives 3.41.
    const float R = std::min(m_cutMul * tap.F.load(std::memory_order_relaxed), 1.9f - 0.8f * Q);
    switch (tap.type) {
    case Lowpass:
    case Bandpass:
        // Less damping means a louder peak, so the gain drops with Q. The factor 0.5 offsets the
        // filter input below, which adds the current and previous sample and so doubles slow
        // signals.
        g *= (0.8f * Q + 0.2f) * 0.5f;
        break;
    case Highpass:
        g *= (0.8f * Q + 0.2f) * (1.0f - 0.2f * R * R);
        break;
    default:
        break;
    }
    // Clears tiny leftovers so that a decaying filter does not run into denormals.
    if (tap.type != NoFilter)
        for (float* s : {&tap.low, &tap.band, &tap.prev})
            if (std::fabs(*s) < 1e-8f)
                *s = 0.0f;
    const int dT = tap.delayT.load(std::memory_order_relaxed);
    // Same rule as for the feedback delay: a running crossfade finishes before another delay is
    // taken up, so at most two positions are read.
    if (tap.position >= 1.0f && dT != tap.delayNew) {
        tap.delayOld = tap.delayNew;
        tap.delayNew = dT;
        tap.position = 0.0f;
    }
    const float panT = tap.panT.load(std::memory_order_relaxed);
    float dPos = tap.position < 1.0f ? k * (1.0f - tap.position) : 0.0f;
    if (std::fabs(dPos) < 1e-6f && tap.position < 1.0f) {
        tap.position = 1.0f;
        dPos = 0.0f;
    }
    const float dGain = increment(tap.gain, g, k);
    const float dPan = increment(tap.pan, panT, k);
    const int type = tap.type;
    int r = start;
    for (int i = 0; i < n; ++i) {
        int a = r + tap.delayNew;
        if (a >= N)
            a -= N;
        float x = main[a];
        if (dPos != 0.0f) {
            int o = r + tap.delayOld;
            if (o >= N)
                o -= N;
            x = main[o] + tap.position * (x - main[o]);
        }
        float y = x;
        if (type == Highpass) {
            // The high-pass output is the input minus the damped band and the low state, taken
            // before both are updated. The low state uses the new band value; this order is part
            // of what the limit on R relies on.
            const float hp = x - (tap.band * Q + tap.low);
            tap.band += R * hp;
            tap.low += R * tap.band;
            y = hp;
        } else if (type != NoFilter) {
            const float v = x + tap.prev - tap.low - Q * tap.band;
            tap.band += R * v;
            tap.low += R * tap.band;
            tap.prev = x;
            y = type == Lowpass ? tap.low : tap.band;
        }
        outL[i] += (1.0f - tap.pan) * tap.gain * y;
        outR[i] += tap.pan * tap.gain * y;
        tap.position += dPos;
        tap.gain += dGain;
        tap.pan += dPan;
        // Steps down as the writer did, so sample i of the tap lines up with sample i of the
        // block.
        if (--r < 0)
            r = N - 1;
    }
    // Adding a fixed step per sample can overshoot; the mix must not go past the new position.
    if (tap.position > 1.0f)
        tap.position = 1.0f;
    if (dGain == 0.0f)
        tap.gain = g;
    if (dPan == 0.0f)
        tap.pan = panT;
}
