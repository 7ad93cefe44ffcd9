/*
 * Sums the input to mono, band-limits it and sends it through six allpass sections and a pre-delay
 * held in one circular buffer, then into four cross-fed delay lines whose taps form the stereo
 * output. setParameterValue() only publishes targets and coefficients through atomics, and
 * process() reads them once per block. Changes of Size or PreDelay raise a pending flag and a hold
 * time: process() fades the wet signal out, calls rebuild() once it is quiet, and opens it again
 * when the hold has run out. Delay lengths depend on the sample rate, so setStreamInfo() has to
 * allocate and rebuild first.
 */
#include "dsp/units/effects/EconomyReverb.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    PreDelay,
    RevTime,
    LowCut,
    HighCut,
    Damping,
    Size,
    Width,
    Mix,
};

// Shared by all instances, and nothing clears it once set.
std::atomic<bool> s_fullyWet{false};

// Returns a per-sample step towards the target, constant for the block. With k = 0.001, going from
// 0 to 1 steps by 0.001, so a 64-frame block ends at 0.064. A step under 1e-6 lands on the target
// at once, which ends an approach that would otherwise only creep closer.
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

EconomyReverb::EconomyReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_wetMixRow(UnitTables::EconomyReverb.rows[Mix])
{
    m_wetMixRow.defaultValue = 1.0f;
    installUnitTable(*this, UnitTables::EconomyReverb);
}

const wzParameterDescription* EconomyReverb::parameterInfo(int index)
{
    // The class-wide default lives beside the table: the table itself is shared and constant.
    if (index == Mix && totalCount() > Mix && s_fullyWet.load(std::memory_order_relaxed))
        return &m_wetMixRow;
    return X7Effect::parameterInfo(index);
}

bool EconomyReverb::setChunk(uint32_t id, const void* data, int size)
{
    if (id != x7Tag("PTCC"))
        return X7Effect::setChunk(id, data, size);
    s_fullyWet.store(true, std::memory_order_relaxed);
    // The flag only changes the default that parameterInfo() reports, so this instance's own value
    // is set directly.
    setParameterValue(Mix, 1.0f);
    return true;
}

void EconomyReverb::setParameterValue(int index, float x)
{
    // The old value has to be fetched before the base class stores the new one, because the Size
    // and PreDelay rows compare the two.
    const float p = index >= 0 && index < totalCount() ? value(index) : 0.0f;
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case PreDelay:
    case Size:
        if (std::fabs(x - p) > 0.001f) {
            // The hold keeps the wet path shut while the old contents drain: 24000 samples for
            // Size and 9600 for PreDelay at 48 kHz. It is stored before the release store of the
            // flag, so a block that sees the flag also sees the hold.
            m_hold.store(static_cast<int>((index == Size ? 0.5f : 0.2f) * fs), std::memory_order_relaxed);
            m_rebuildPending.store(true, std::memory_order_release);
        }
        break;
    case RevTime: {
        // The feedback c stays below 1, so the network decays: x = 1 gives about 0.918. The last
        // two allpass gains follow it, to about 0.83 and 0.78 there.
        const float c = 1.0f - std::exp(-2.5f * x);
        const float e = c + 0.5f * (c - c * c);
        m_c.store(c, std::memory_order_relaxed);
        m_q5.store(0.35f + 0.5f * e, std::memory_order_relaxed);
        m_q6.store(0.3f + 0.5f * e, std::memory_order_relaxed);
        break;
    }
    case LowCut:
        m_l.store(onePoleCoefficient(20.0f * std::pow(50.0f, x) / fs), std::memory_order_relaxed);
        break;
    case HighCut:
    case Damping: {
        // Near the top the coefficient becomes exactly 1, which makes the one-pole pass its input
        // unchanged.
        const float w = x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::pow(20.0f, x) / fs);
        (index == HighCut ? m_h : m_dmp).store(w, std::memory_order_relaxed);
        break;
    }
    case Width:
        m_widthTarget.store(0.5f - 0.5f * x, std::memory_order_relaxed);
        // The wet target also depends on Width, so Mix is applied again with its present value.
        setParameterValue(Mix, value(Mix));
        break;
    case Mix: {
        m_dryTarget.store(1.0f - x * x, std::memory_order_relaxed);
        // The two halves meet at 0.5, where both give 0.5.
        const float shape = x < 0.5f ? 2.0f * x * x : x;
        m_wetTarget.store((0.37f - 0.1f * value(Width)) * shape, std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
}

void EconomyReverb::rebuild()
{
    // Cleared first, so a change made while the positions are worked out asks for another rebuild.
    m_rebuildPending.store(false, std::memory_order_relaxed);
    const float a = value(Size);
    // Size scales the longest delay from 0.45 to 0.99 of the line length; staying below m_N keeps
    // every tap inside the lines.
    m_S = (0.45f + 0.54f * (2.0f * a - a * a)) * static_cast<float>(m_N);
    const float u = 0.181f * m_S;
    const float pre = value(PreDelay);
    const int len = m_D.length();
    // Distances between neighbouring positions in the diffusion buffer. At 48 kHz with Size and
    // PreDelay at 1 they add up to about 17000, less than the 24001-sample buffer, so the last
    // position never laps the first. The + 1 keeps the pre-delay read a sample away from the write
    // at P[6], even at zero pre-delay.
    const int steps[7] = {static_cast<int>(std::floor(0.1706f * u)),
                          static_cast<int>(std::floor(0.2586f * u)),
                          static_cast<int>(std::floor(0.3344f * u)),
                          static_cast<int>(std::floor(0.4271f * u)),
                          static_cast<int>(std::floor(0.7309f * u)),
                          static_cast<int>(std::floor(u)),
                          static_cast<int>(std::floor(250.0f * pre * pre * 0.001f * sampleRate())) + 1};
    for (int i = 0; i < 7; ++i) {
        int q = m_P[i] + steps[i];
        while (q >= len)
            q -= len;
        m_P[i + 1] = q;
    }
    // All positions move down together, so the lowest wraps first, and the others follow in index
    // order because they lie one after another around the buffer.
    m_next = 0;
    for (int i = 1; i < Positions; ++i)
        if (m_P[i] < m_P[m_next])
            m_next = i;
}

bool EconomyReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    const float fs = sampleRate();
    std::fill(std::begin(m_P), std::end(m_P), 0);
    const int half = static_cast<int>(std::floor(0.5f * fs));
    m_D.resizeAndClear(half + 1);
    m_f = 0;
    setTailLength(half);
    m_N = static_cast<int>(std::floor(0.2f * fs));
    for (FloatBuffer& line : m_L)
        line.resizeAndClear(m_N);
    std::fill(std::begin(m_s), std::end(m_s), 0.0f);
    m_H = m_C = 0.0f;
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_width = m_widthTarget.load(std::memory_order_relaxed);
    // Setting a row to the value it already has requests no rebuild, so the positions are laid out
    // here. The hold is cleared to let the wet signal start open.
    rebuild();
    m_hold.store(0, std::memory_order_relaxed);
    return true;
}

void EconomyReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool pending = m_rebuildPending.load(std::memory_order_acquire);
    if (beginTail(frames, flags, pending) == Tail::Skip)
        return;
    if (m_N <= 0)
        return; // no stream yet: the dry signal stays in place
    // Moving the read positions under a sounding tail would click, so the rebuild waits until the
    // wet gain has faded below 0.01.
    if (pending && m_wet < 0.01f)
        rebuild();
    const int hold = m_hold.load(std::memory_order_relaxed);
    if (hold > 0)
        m_hold.store(std::max(0, hold - frames), std::memory_order_relaxed);

    const int N = m_N;
    auto readIndex = [this, N](float d) {
        int r = m_f - static_cast<int>(std::floor(d));
        while (r < 0)
            r += N;
        return r;
    };
    // Tap distances shrink by fixed ratios: a size of 9504 gives about 7508, 5931, 4686, 3374 and
    // 2665. The first four feed the network; d5 and d6 serve only the stereo taps.
    const float d1 = m_S, d2 = 0.79f * d1, d3 = 0.79f * d2, d4 = 0.79f * d3, d5 = 0.72f * d4, d6 = 0.79f * d5;
    int r1 = readIndex(d1), r2 = readIndex(d2), r3 = readIndex(d3), r4 = readIndex(d4), r5 = readIndex(d5),
        r6 = readIndex(d6);

    const float k = smoothingStep();
    // Read again after a possible rebuild, which clears the flag; the remaining hold can still
    // keep the wet target at zero.
    const bool closed =
        m_rebuildPending.load(std::memory_order_relaxed) || m_hold.load(std::memory_order_relaxed) > 0;
    const float wetT = closed ? 0.0f : m_wetTarget.load(std::memory_order_relaxed);
    const float dryT = m_dryTarget.load(std::memory_order_relaxed);
    const float widthT = m_widthTarget.load(std::memory_order_relaxed);
    const float dWet = increment(m_wet, wetT, k);
    const float dDry = increment(m_dry, dryT, k);
    const float dWidth = increment(m_width, widthT, k);
    const float h = m_h.load(std::memory_order_relaxed), l = m_l.load(std::memory_order_relaxed);
    const float dmp = m_dmp.load(std::memory_order_relaxed), c = m_c.load(std::memory_order_relaxed);
    const float q5 = m_q5.load(std::memory_order_relaxed), q6 = m_q6.load(std::memory_order_relaxed);
    const float g[6] = {0.5f, 0.5f, 0.5f, 0.5f, q5, q6};

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* B = m_D.data();
    float* L1 = m_L[0].data();
    float* L2 = m_L[1].data();
    float* L3 = m_L[2].data();
    float* L4 = m_L[3].data();
    const int top = m_D.length() - 1;
    int* P = m_P;
    float s1 = m_s[0], s2 = m_s[1], s3 = m_s[2], s4 = m_s[3];
    float H = m_H, C = m_C, wet = m_wet, dry = m_dry, width = m_width;
    int f = m_f;
    for (int i = 0; i < frames; ++i) {
        const float xl = inL[i], xr = inR[i];
        const float x = xl + xr + 1e-8f;
        H += h * (x - H);
        C += l * (H - C);
        // The difference of the two low-passes leaves the band between LowCut and HighCut.
        float a = H - C + 1e-8f;
        // Each section reads its delayed sample at P[j + 1] before the next pass overwrites that
        // slot, so the order of the sections matters. What is written at P[j] reaches P[j + 1]
        // once the positions have moved down by their distance.
        for (int j = 0; j < 6; ++j) {
            const float o = B[P[j + 1]] - g[j] * a;
            B[P[j]] = a + g[j] * o;
            a = o;
        }
        B[P[6]] = a;
        const float w = B[P[7]];
        for (int j = 0; j < Positions; ++j)
            --P[j];
        // One test per sample is enough because the positions are distinct, so no two can wrap at
        // the same time.
        if (P[m_next] < 0) {
            P[m_next] = top;
            m_next = m_next == Positions - 1 ? 0 : m_next + 1;
        }
        // Each line gets the input plus c times half the sum of all four outputs less its own.
        // With outputs 1, 0, 0, 0 and c = 0.8, the lines receive -0.4, 0.4, 0.4 and 0.4: the
        // energy is 0.64, just c squared, so the mixing itself adds none.
        const float z = w + 0.5f * c * (s1 + s2 + s3 + s4);
        L1[f] = z - c * s1;
        L2[f] = z - c * s2;
        L3[f] = z - c * s3;
        L4[f] = z - c * s4;
        if (++f >= N)
            f = 0;
        for (int* r : {&r1, &r2, &r3, &r4, &r5, &r6})
            if (++*r >= N)
                *r = 0;
        s1 += dmp * (L1[r1] - s1);
        s2 += dmp * (L2[r2] - s2);
        s3 += dmp * (L3[r3] - s3);
        s4 += dmp * (L4[r4] - s4);
        // Subtracting two taps of the same line cancels any constant offset it holds.
        const float R = L3[r6] - L3[r3];
        const float Lt = L4[r4] - L4[r5];
        wet += dWet;
        dry += dDry;
        width += dWidth;
        // A width of 0 keeps the side signals apart; at 0.5 both channels get their average.
        outL[i] = dry * xl + wet * (w + Lt + width * (R - Lt));
        outR[i] = dry * xr + wet * (w + R - width * (R - Lt));
    }
    m_f = f;
    m_s[0] = s1, m_s[1] = s2, m_s[2] = s3, m_s[3] = s4;
    m_H = H, m_C = C;
    m_wet = dWet == 0.0f ? wetT : wet;
    m_dry = dDry == 0.0f ? dryT : dry;
    m_width = dWidth == 0.0f ? widthT : width;
    // The decay can outlast the half-second tail length, so the tail is renewed while the output
    // is still audible after the input has gone silent.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
