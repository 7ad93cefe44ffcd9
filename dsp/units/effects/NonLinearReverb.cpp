/*
 * Feeds a filtered mono sum of the input through allpass sections and, in gated mode, a comb, then
 * adds the result to a delayed copy of the dry input. The control side leaves targets and
 * coefficients in atomics and raises pending flags; process acts on a flag only once the path
 * concerned has faded below 0.01. render then runs in the form that the last rebuild chose. Both
 * lines are written backwards, so older samples lie at higher indices. setStreamInfo has to size
 * the lines before anything is rendered.
 */
#include "dsp/units/effects/NonLinearReverb.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Row
{
    DryDelay,
    PreDelay,
    RevTime,
    Diffusion,
    LowCut,
    HighCut,
    Width,
    Shape,
    Mix,
};

// Gated comb layouts by length class: k, then the five tap distances.
constexpr int kGatedRows[7][6] = {
    {1, 1512, 378, 252, 216, 168}, {1, 1680, 336, 280, 240, 210}, {1, 2520, 504, 360, 315, 280},
    {1, 3465, 693, 495, 385, 315}, {2, 2520, 504, 360, 315, 280}, {2, 3465, 693, 495, 385, 315},
    {3, 2520, 504, 360, 315, 280},
};
constexpr int kDiffusion[6] = {659, 971, 1433, 2113, 3119, 4603};
constexpr int kDiffusionShort[6] = {3, 4, 7, 10, 15, 23};
constexpr int kReverse[17] = {479,  719,  1069, 1567, 2309, 503,  757,  1123, 1657,
                              2447, 3607, 659,  967,  1433, 2113, 3119, 4603};

// Shared by every instance in the process. The PTCC chunk raises it and nothing lowers it again.
std::atomic<bool> s_fullyWet{false};

// Returns the per-sample step of a straight ramp, the fraction k of the distance still to go: 0 to
// 0.06 with k = 0.001 gives 0.00006. A step below 1e-6 snaps current to the target and returns 0,
// which render takes as the end of the ramp.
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

NonLinearReverb::NonLinearReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_wetMixRow(UnitTables::NonLinearReverb.rows[Mix])
{
    m_wetMixRow.defaultValue = 1.0f;
    installUnitTable(*this, UnitTables::NonLinearReverb);
}

bool NonLinearReverb::fullyWetByDefault()
{
    return s_fullyWet.load(std::memory_order_relaxed);
}

const wzParameterDescription* NonLinearReverb::parameterInfo(int index)
{
    // The class-wide default lives beside the table: the table itself is shared and constant.
    if (index == Mix && totalCount() > Mix && fullyWetByDefault())
        return &m_wetMixRow;
    return X7Effect::parameterInfo(index);
}

bool NonLinearReverb::setChunk(uint32_t id, const void* data, int size)
{
    if (id != x7Tag("PTCC"))
        return X7Effect::setChunk(id, data, size);
    // The tag alone is the message; data and size are not read.
    s_fullyWet.store(true, std::memory_order_relaxed);
    setParameterValue(Mix, 1.0f);
    return true;
}

// Stores the value through the base class, then derives the figures the audio side uses. The old
// value is read before the store for the jitter test, and x is read back after it so that the
// derived figures match what was stored.
void NonLinearReverb::setParameterValue(int index, float x)
{
    const float p = index >= 0 && index < totalCount() ? value(index) : 0.0f;
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case DryDelay:
        m_dryPending.store(true, std::memory_order_release);
        break;
    case PreDelay:
    case RevTime:
    case Shape:
        // Tiny moves, as a knob's jitter gives, would fade the wet path for nothing.
        if (std::fabs(x - p) > 0.001f) {
            // A time change also holds the wet path shut for a while: x = 0.5 at 48 kHz gives 0.6
            // s, about 28800 samples.
            if (index == RevTime)
                m_hold.store(static_cast<int>(x * 1.2f * fs), std::memory_order_relaxed);
            m_rebuildPending.store(true, std::memory_order_release);
        }
        break;
    case LowCut:
        // An exponential sweep from 20 Hz to 1 kHz; x = 0.5 lands near 141 Hz.
        m_l.store(onePoleCoefficient(20.0f * std::pow(50.0f, x) / fs), std::memory_order_relaxed);
        break;
    case HighCut:
        // Sweeps 1 kHz to 20 kHz. Above 0.99 the coefficient is 1, which lets the one-pole stages
        // pass the signal unchanged.
        m_h.store(x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::pow(20.0f, x) / fs),
                  std::memory_order_relaxed);
        break;
    case Width:
        m_widthTarget.store(0.5f - 0.5f * x, std::memory_order_relaxed);
        // The wet target depends on Width too, so Mix is set to its own value to work it out
        // again.
        setParameterValue(Mix, value(Mix));
        break;
    case Mix: {
        m_dryTarget.store(1.0f - x * x, std::memory_order_relaxed);
        // The square law and the straight line meet at 0.5. Mix 1 with Width 1 gives a wet target
        // of 0.06 and a dry target of 0.
        const float shape = x < 0.5f ? 2.0f * x * x : x;
        m_wetTarget.store((0.1f - 0.04f * value(Width)) * shape, std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
}

// Turns the parameter into an offset on the interleaved line: 0.5 at 48 kHz is 375 ms, 18000
// frames, so 36000. The offset must stay even, or left and right would swap.
void NonLinearReverb::applyDryDelay()
{
    const float v = value(DryDelay);
    m_dryDelay = 2 * static_cast<int>(std::floor(1500.0f * v * v * 0.001f * sampleRate()));
    m_dryDelay = std::clamp(m_dryDelay, 0, std::max(0, m_A.length() - 2));
}

void NonLinearReverb::rebuild()
{
    // Lowered before the values are read, so that a change arriving during the rebuild can raise
    // it again instead of being wiped at the end.
    m_rebuildPending.store(false, std::memory_order_relaxed);
    const float fs = sampleRate();
    const float pre = value(PreDelay);
    m_preDelay = 2 * static_cast<int>(std::floor(250.0f * pre * pre * 0.001f * fs));
    m_preDelay = std::clamp(m_preDelay, 0, std::max(0, m_A.length() - 2));
    m_reverse = value(Shape) >= 0.5f;
    const float x = value(RevTime);
    const int wrapAt = m_n + 1;
    auto follow = [wrapAt](int from, int distance) {
        int p = from + distance;
        while (p >= wrapAt)
            p -= wrapAt;
        return p;
    };
    if (!m_reverse) {
        const double d = 0.716 * x * x * fs;
        const int whole = static_cast<int>(std::floor(d));
        int k;
        const int* G;
        // At 48 kHz x = 0.5 gives d = 8592, so k = 3 and the longest comb distance is 3 * 2520 =
        // 7560. x = 0.4 gives about 5499, which picks row 4 and 2 * 2520 = 5040.
        if (d > 7560.0) {
            k = whole / 2520;
            G = kGatedRows[2] + 1;
        } else {
            const int row = std::min(whole / 1100, 6);
            k = kGatedRows[row][0];
            G = kGatedRows[row] + 1;
        }
        float b = static_cast<float>(k) * 0.1f * fs / 48000.0f;
        const bool tiny = b < 0.005f;
        m_P[0] = 0;
        for (int i = 0; i < 6; ++i)
            m_P[i + 1] =
                follow(m_P[i], tiny ? kDiffusionShort[i] : static_cast<int>(std::floor(b * kDiffusion[i])));
        for (int i = 0; i < 5; ++i)
            m_P[i + 7] = follow(m_P[i + 6], k * G[i]);
        for (int i = 12; i < Positions; ++i)
            m_P[i] = m_P[11];
        m_next = 0;
        m_gateOpen = false;
    } else {
        // The lower bound of 0.004 keeps the shortest distance at one sample at 48 kHz: 479 *
        // 0.004 = 1.9, rounded down.
        const float b = fs * (x < 0.04f ? 0.004f : 2.5f * x * x) / 48000.0f;
        for (int i = 0; i < 17; ++i)
            m_P[i + 1] = follow(m_P[i], static_cast<int>(std::floor(b * kReverse[i])));
        m_next = 0;
        // P[0] keeps its running place in this mode, so the layout may straddle the end of the
        // line and the lowest position, the first to wrap, has to be searched for.
        for (int i = 1; i < Positions; ++i)
            if (m_P[i] < m_P[m_next])
                m_next = i;
    }
}

bool NonLinearReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    const float fs = sampleRate();
    // 1.65 s leaves room for the longest dry delay of 1.5 s.
    m_n = static_cast<int>(std::floor(1.65f * fs));
    m_B.resizeAndClear(m_n + 1);
    std::fill(std::begin(m_P), std::end(m_P), 0);
    m_A.resizeAndClear(2 * m_n + 2);
    m_m = 1;
    setTailLength(2 * m_n + 1);
    m_R1 = m_R2 = m_C = 0.0f;
    // Setting a value to itself refreshes filters and gains, but the jitter test sees no movement
    // and asks for no new layout; hence the direct call of rebuild below.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_width = m_widthTarget.load(std::memory_order_relaxed);
    rebuild();
    m_hold.store(0, std::memory_order_relaxed);
    // The line has just been cleared, so the comb has no old samples to wait out.
    m_gateOpen = true;
    applyDryDelay();
    m_dryPending.store(false, std::memory_order_relaxed);
    return true;
}

void NonLinearReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool rebuildPending = m_rebuildPending.load(std::memory_order_acquire);
    const bool dryPending = m_dryPending.load(std::memory_order_acquire);
    if (beginTail(frames, flags, rebuildPending || dryPending) == Tail::Skip)
        return;
    if (m_n <= 0)
        return; // no stream yet: the dry signal stays in place
    if (dryPending && m_dry < 0.01f) {
        applyDryDelay();
        m_dryPending.store(false, std::memory_order_relaxed);
    }
    if (rebuildPending && m_wet < 0.01f)
        rebuild();
    const int hold = m_hold.load(std::memory_order_relaxed);
    if (hold > 0)
        m_hold.store(std::max(0, hold - frames), std::memory_order_relaxed);
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    if (m_reverse)
        render<true>(inL, inR, outL, outR, frames);
    else
        render<false>(inL, inR, outL, outR, frames);
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}

template <bool Reverse>
void NonLinearReverb::render(const float* inL, const float* inR, float* outL, float* outR, int frames)
{
    const float k = smoothingStep();
    float widthT = m_widthTarget.load(std::memory_order_relaxed);
    if (Reverse)
        widthT = 0.33f - 0.66f * widthT;
    const float dryT =
        m_dryPending.load(std::memory_order_relaxed) ? 0.0f : m_dryTarget.load(std::memory_order_relaxed);
    // The flags are read afresh: one that process has just served is down by now, and the fade
    // back in can begin in this same block.
    const bool wetClosed =
        m_rebuildPending.load(std::memory_order_relaxed) || m_hold.load(std::memory_order_relaxed) > 0;
    const float wetT = wetClosed ? 0.0f : m_wetTarget.load(std::memory_order_relaxed);
    const float dWidth = increment(m_width, widthT, k);
    const float dDry = increment(m_dry, dryT, k);
    const float dWet = increment(m_wet, wetT, k);
    const float h = m_h.load(std::memory_order_relaxed);
    const float l = m_l.load(std::memory_order_relaxed);
    const float w = 0.4f + 0.6f * value(Diffusion);
    const float g[6] = {0.69f * w, 0.59f * w, 0.49f * w, 0.39f * w, 0.29f * w, 0.19f * w};
    const float e[6] = {0.64f * w, 0.54f * w, 0.44f * w, 0.34f * w, 0.24f * w, 0.14f * w};

    float* A = m_A.data();
    float* B = m_B.data();
    const int lenA = 2 * m_n + 2;
    const int last = Reverse ? 17 : 11;
    int m = m_m;
    int t = m + m_dryDelay;
    if (t >= lenA)
        t -= lenA;
    int r = m + m_preDelay;
    if (r >= lenA)
        r -= lenA;
    int* P = m_P;
    float R1 = m_R1, R2 = m_R2, C = m_C;
    float wet = m_wet, dry = m_dry, width = m_width;
    for (int i = 0; i < frames; ++i) {
        A[m] = inL[i];
        A[m - 1] = inR[i];
        const float s = A[r] + A[r - 1];
        const float x = (Reverse ? 8.0f : 2.0f) * s + 1e-8f;
        R1 += h * (x - R1);
        R2 += h * (R1 - R2);
        C += l * (R2 - C);
        const float y = R2 - C + 1e-8f;
        float X, Y;
        // One allpass section: it reads its delayed sample at the next position and writes its own
        // cell. The following section overwrites the cell just read, so sections have to run in
        // rising order.
        auto section = [B, P](int at, float gain, float u) {
            const float o = B[P[at + 1]] - gain * u;
            B[P[at]] = u + gain * o;
            return o;
        };
        if (!Reverse) {
            float a = y;
            for (int j = 0; j < 6; ++j)
                a = section(j, g[j], a);
            if (m_gateOpen) {
                // These loops feed back at unity gain and end only because c subtracts the input
                // delayed by the row's first distance, an exact multiple of the other four. With
                // 1512 and 378 that leaves four equal echoes, then silence; a row without whole
                // ratios would ring on. All five reads come first because the writes below reuse
                // four of the cells.
                const float b7 = B[P[7]], b8 = B[P[8]], b9 = B[P[9]], b10 = B[P[10]], b11 = B[P[11]];
                const float c = a - b7;
                B[P[6]] = a;
                B[P[7]] = c + b8;
                B[P[8]] = c + b9;
                B[P[9]] = c + b10;
                B[P[10]] = c + b11;
                X = c + b8 - b9 + b11;
                Y = c + b8 - b9 + b10;
            } else {
                // Writes zeros ahead of the taps while the gate is shut. Anything left from the
                // former layout would circulate in the unity loops without decaying.
                B[P[6]] = 0.0f;
                X = Y = 0.0f;
            }
        } else {
            float a4 = y, a5 = y;
            for (int j = 0; j < 5; ++j) {
                a4 = a5;
                a5 = section(j, g[j], a5);
            }
            float a = a5;
            for (int j = 0; j < 6; ++j)
                a = section(5 + j, e[j], a);
            // The left chain has already read this cell, so it can now take the input of the
            // second chain, which becomes Y.
            B[P[11]] = a4 + g[0] * a5;
            float z = B[P[12]] - g[0] * a5;
            for (int j = 0; j < 5; ++j)
                z = section(12 + j, g[1 + j], z);
            X = a;
            Y = z;
        }
        for (int j = 0; j <= last; ++j)
            --P[j];
        // One test per sample is enough because the positions keep their order around the line.
        // This relies on no two moving positions sharing a cell.
        if (P[m_next] < 0) {
            P[m_next] = m_n;
            m_next = m_next == last ? 0 : m_next + 1;
            if (!Reverse && m_next == 11)
                m_gateOpen = true;
        }
        wet += dWet;
        dry += dDry;
        width += dWidth;
        if (!Reverse) {
            outL[i] = dry * A[t] + wet * (X - width * (X - Y));
            outR[i] = dry * A[t - 1] + wet * (Y + width * (X - Y));
        } else {
            outL[i] = dry * A[t] + wet * (X - width * Y);
            outR[i] = dry * A[t - 1] + 1.155f * wet * (X + width * Y);
        }
        m -= 2;
        if (m < 0)
            m = lenA - 1;
        t -= 2;
        if (t < 0)
            t = lenA - 1;
        r -= 2;
        if (r < 0)
            r = lenA - 1;
    }
    m_m = m;
    m_R1 = R1, m_R2 = R2, m_C = C;
    // A ramp that has not ended keeps its place; one that ended rests on its target.
    m_wet = dWet == 0.0f ? wetT : wet;
    m_dry = dDry == 0.0f ? dryT : dry;
    m_width = dWidth == 0.0f ? widthT : width;
}
