/*
 * Each channel passes through a resonator for the mid band, one-pole filters for the two shelves
 * and an output gain, all in one loop. A parameter change is only noted; the next process call
 * turns the rows into target coefficients, and each block moves the current ones towards them. The
 * chunk calls set a point count and return an approximate curve, which is computed from the
 * parameter values and not from the filter coefficients.
 */
#include "dsp/units/effects/ThreeBandEQ.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
enum Row
{
    LowGain,
    LowFreq,
    MidGain,
    MidFreq,
    MidQ,
    HighGain,
    HighFreq,
    Output,
};
} // namespace

ThreeBandEQ::ThreeBandEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ThreeBandEQ);
    applyAll();
    // The first block starts at the settings instead of gliding up from zero.
    std::copy(m_target, m_target + Values, m_value);
    m_changed = false;
}

void ThreeBandEQ::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < 8)
        noteParameterChange();
}

void ThreeBandEQ::applyAll()
{
    const float fs = sampleRate();
    auto hz = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    // The full shelf gain is a squared: at 1, a is exp(0.8625) = 2.37 and the gain 5.61, about 15
    // dB. The stored gain is halved because run() feeds it the sum of two samples.
    const float a = std::exp((value(LowGain) - 0.5f) * 1.725f);
    m_target[GL] = (a * a - 1.0f) / 2.0f;
    m_target[M] = hz(LowFreq) * 13.0f / (fs * a);
    const float A = std::exp((value(MidGain) - 0.5f) * 3.45f);
    m_target[GM] = (A - 1.0f) / 2.0f;
    float q = 1.75f - 1.7f * value(MidQ);
    // A cut doubles the damping, so 0.9 at the middle setting becomes 1.8. This must be settled
    // before e is derived from it.
    if (m_target[GM] < 0.0f)
        q *= 2.0f;
    m_target[Q] = q;
    const float c = std::cos(2.0f * 3.14159265f * hz(MidFreq) / fs);
    const float e = (1.0f - c) * q / 2.0f;
    // Positive root of F * F + 2 * e * F = 2 * (1 - c), so the tuning allows for the damping;
    // without damping it is 2 * sin(pi * f / fs).
    m_target[F] = std::sqrt(e * e + 2.0f * (1.0f - c)) - e;
    const float ah = std::exp((value(HighGain) - 0.5f) * 1.725f);
    m_target[GH] = (ah * ah - 1.0f) / 2.0f;
    const float w = hz(HighFreq) / fs;
    const float u = 3.14f * w - 2.0f * w * w;
    m_target[H] = std::min(1.0f, (0.7f * u * (1.0f - ah) + ah) * u);
    // 0, 0.5 and 1 give gains of 0.1, 1 and 10, which is -20, 0 and +20 dB.
    m_target[Out] = std::exp(4.6052f * value(Output) - 2.3026f);
    m_changed = true;
}

bool ThreeBandEQ::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // With no stream info, coefficients and filter memory stay as they are.
    if (!info)
        return true;
    // Everything is applied here, so pending changes count as taken and the next block has nothing
    // to glide.
    markParameterChangesTaken();
    applyAll();
    m_ch[0] = m_ch[1] = Channel{};
    m_changed = false;
    std::copy(m_target, m_target + Values, m_value);
    return true;
}

bool ThreeBandEQ::midStateClear() const
{
    return m_ch[0].s1 == 0.0f && m_ch[0].s2 == 0.0f && m_ch[1].s1 == 0.0f && m_ch[1].s2 == 0.0f;
}

template <bool Glide, bool WithMid>
void ThreeBandEQ::run(float* const* in, float* const* out, int frames, const float* step)
{
    float v[Values];
    for (int c = 0; c < 2; ++c) {
        // Both channels start from the same values and so follow the same ramp; the second one's
        // end point is stored after the loop.
        std::copy(m_value, m_value + Values, v);
        Channel& s = m_ch[c];
        for (int i = 0; i < frames; ++i) {
            const float x = in[c][i];
            float vv = x;
            if (WithMid) {
                float d = v[Q];
                if (Glide) {
                    // While the coefficients move the damping is held where the resonator stays stable.
                    const float y = 1.98f - v[F];
                    // With v[F] at 1, y is 0.98 and the limit about 1.40, so a damping of 1.75 is
                    // held back.
                    d = std::min(v[Q], y + y * y * y * (0.3f + 0.15f * y * y));
                }
                // The tiny constant keeps the memory off denormal numbers in silence. s2 uses the
                // s1 just updated, so the order of these two steps is part of the filter.
                s.s1 += v[F] * (((x + s.xp) * v[GM] + 1e-8f - s.s1) * d - s.s2);
                s.s2 += v[F] * s.s1;
                vv = x + s.s1;
                s.xp = x;
            }
            s.lo += v[M] * ((vv + s.vp) * v[GL] - s.lo);
            s.hi += v[H] * (vv + s.vp - s.hi);
            // A steady input settles hi at twice vv, which cancels the high term; an input
            // alternating in sign leaves hi near zero and gets the full 1 + 2 * GH.
            out[c][i] = (vv + s.lo + v[GH] * (2.0f * vv - s.hi)) * v[Out];
            s.vp = vv;
            if (Glide)
                for (int k = 0; k < Values; ++k)
                    v[k] += step[k];
        }
    }
    if (Glide)
        std::copy(v, v + Values, m_value);
}

void ThreeBandEQ::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    const Tail tail = beginTail(frames, flags, m_changed);
    if (tail == Tail::Skip)
        return;
    if (tail == Tail::Ramp)
        *flags &= ~OutputSilent;
    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    if (m_changed) {
        m_changed = false;
        float step[Values];
        // The ramp is linear within a block and worked out anew for the next. A value whose step
        // is under 1e-6 lands on its target; the flag stays up while another still moves.
        for (int k = 0; k < Values; ++k) {
            step[k] = (m_target[k] - m_value[k]) * smoothingStep();
            if (std::fabs(step[k]) < 1e-6f) {
                m_value[k] = m_target[k];
                step[k] = 0.0f;
            } else {
                m_changed = true;
            }
        }
        run<true, true>(in, out, frames, step);
    } else if (std::fabs(m_target[GM]) > 0.01f) {
        run<false, true>(in, out, frames, nullptr);
    } else {
        // A mid gain within 0.01 of flat, about 2% in level, skips the resonator. Its memory is
        // zeroed so that the mid stage later restarts from rest.
        run<false, false>(in, out, frames, nullptr);
        for (Channel& s : m_ch)
            s.xp = s.s1 = s.s2 = 0.0f;
    }
    for (Channel& s : m_ch) {
        if (std::fabs(s.lo) < 1e-8f)
            s.lo = 0.0f;
        if (std::fabs(s.hi) < 1e-8f)
            s.hi = 0.0f;
    }
}

bool ThreeBandEQ::setChunk(uint32_t id, const void* data, int size)
{
    if (id != 9 || !data || size < 4)
        return false;
    int32_t n;
    std::memcpy(&n, data, 4);
    // The upper bound is the size of m_curve.
    if (n < 1 || n > 512)
        return false;
    m_points.store(n, std::memory_order_relaxed);
    return true;
}

const void* ThreeBandEQ::getChunk(uint32_t id, int& size)
{
    const int n = m_points.load(std::memory_order_relaxed);
    const int M = n - 1;
    switch (id) {
    case 9:
        m_pointsReading = n;
        size = 4;
        return &m_pointsReading;
    case 10: {
        size = M * 4;
        // One point makes M 0: the size is 0 and the divisions by M below are not reached.
        if (M < 1)
            return m_curve;
        const float x0 = value(LowGain), x1 = value(LowFreq), x2 = value(MidGain), x3 = value(MidFreq),
                    x4 = value(MidQ), x5 = value(HighGain), x6 = value(HighFreq);
        const float A = std::exp((x2 - 0.5f) * 3.45f);
        const bool bell = std::fabs((A - 1.0f) / 2.0f) > 0.01f;
        // The bell falls to half height exp(4.5 - 3 * x4) points from its centre: 90 points at x4
        // = 0, 4.5 at 1.
        const float P = (2.0f * x2 - 1.0f) * 15.0f, W = std::exp(6.0f * x4 - 9.0f),
                    C = (0.867f * x3 + 0.1f) * M;
        // Every point is overwritten, if only with zero, because the shelves add to what is there.
        for (int j = 0; j <= M; ++j)
            m_curve[j] = bell ? P / (1.0f + W * (j - C) * (j - C)) : 0.0f;
        // Low shelf: a bump at its handle that falls off both ways, the plateau below it.
        const int i = std::min(M, static_cast<int>((0.5663f * x1 + 0.1f) * M));
        // Half the shelf's gain: the handle gets D, the plateau 2 * D, and each slope lasts about
        // a third of the width.
        const float D = (x0 - 0.5f) * 15.0f;
        m_curve[i] += D;
        int lowest = i;
        for (int k = 1;; ++k) {
            const float t = 1.0f - 3.0f * k / M;
            if (t <= 0.0f)
                break;
            if (i + k <= M)
                m_curve[i + k] += D * t * t;
            if (i - k >= 0) {
                m_curve[i - k] += D * (2.0f - t * t);
                lowest = i - k;
            }
        }
        for (int j = 0; j < lowest; ++j)
            m_curve[j] += 2.0f * D;
        // The high shelf mirrors the low one, with its plateau above the handle.
        const int h = std::min(M, static_cast<int>((0.3333f * x6 + 0.5667f) * M));
        const float Ch = (x5 - 0.5f) * 15.0f;
        m_curve[h] += Ch;
        int highest = h;
        for (int k = 1;; ++k) {
            const float t = 1.0f - 3.0f * k / M;
            if (t <= 0.0f)
                break;
            if (h - k >= 0)
                m_curve[h - k] += Ch * t * t;
            if (h + k <= M) {
                m_curve[h + k] += Ch * (2.0f - t * t);
                highest = h + k;
            }
        }
        for (int j = highest + 1; j <= M; ++j)
            m_curve[j] += 2.0f * Ch;
        return m_curve;
    }
    case 11: {
        // With 512 points M is 511, so 0.1 becomes point 51 and 0.6667 point 341.
        auto round = [M](float f) { return static_cast<int32_t>(f * M + 0.5f); };
        m_handles = {0.0f, round(0.5663f), round(0.1f), round(0.9677f), round(0.6667f), M};
        size = static_cast<int>(sizeof m_handles);
        return &m_handles;
    }
    default:
        break;
    }
    size = 0;
    return nullptr;
}
