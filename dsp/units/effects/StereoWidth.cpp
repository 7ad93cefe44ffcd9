/*
 * Widens or narrows a stereo signal in one of three ways: by scaling the side signal in three
 * bands, by adding a delayed mono signal with opposite signs, or by shifting the phase of the
 * channels differently. Parameter changes are only noted; process() takes them, apply() turns them
 * into targets, and ramps carry the sound there. The modes share one delay ring and the output
 * gains, so a mode change fades the output down under the old mode before the new one takes over.
 * setStreamInfo() must size the ring first.
 */
#include "dsp/units/effects/StereoWidth.h"

#include "dsp/units/blocks/DspFormulas.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/types/UnitParameterTypes.h>

#include <cmath>

namespace {

wzParameterTypeExp crossover("Hz", nullptr, 63.0f, 16000.0f);
wzParameterTypeWidthAllpass allpass("Hz", 63.0f, 16000.0f);

enum Row
{
    Mode,
    Width,
    Low,
    Mid,
    High,
    Delay,
    LevelTrim,
    PanTrim,
    Rows
};
enum ModeIndex
{
    Adjust,
    Comb,
    Phase
};

float onePole(float u)
{
    return dspWarpPolynomial(u);
}

// Three first-order allpasses in series; st holds the previous chain input and the previous
// output of each stage (a stage's previous input is the stage before's previous output).
float allpassChain(float* st, const Ramp* c, float x)
{
    const float x1 = st[0], y1 = st[1], y2 = st[2], y3 = st[3];
    const float a = x1 + c[0].current * (y1 - x);
    const float b = y1 + c[1].current * (y2 - a);
    const float d = y2 + c[2].current * (y3 - b);
    st[0] = x;
    st[1] = a;
    st[2] = b;
    st[3] = d;
    return d;
}

// Close to f = 1 the tangent approaches its pole, so the coefficient is fixed there at the value
// the formula reaches at 0.999. Small f gives nearly 1.
float allpassCoefficient(float f)
{
    if (f > 0.999f)
        return -0.99527866f;
    const float t = std::tan(1.57f * f);
    return (1.0f - t) / (1.0f + t);
}

} // namespace

StereoWidth::StereoWidth(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_low(UnitTables::StereoWidth, Low, &crossover),
      m_mid(UnitTables::StereoWidth, Mid, &allpass), m_high(UnitTables::StereoWidth, High, &allpass)
{
    installUnitTable(*this, UnitTables::StereoWidth);
}

// The three band rows carry a different meaning in Phase mode, so their description follows the
// current mode value. Other rows come from the base class.
const wzParameterDescription* StereoWidth::parameterInfo(int index)
{
    if (index >= Low && index <= High && totalCount() > High) {
        const wzParameterType* modeType = UnitTables::StereoWidth.rows[Mode].type;
        const bool phase = modeType && modeType->toIndex(value(Mode)) == Phase;
        return (index == Low ? m_low : index == Mid ? m_mid : m_high).show(phase);
    }
    return X7Effect::parameterInfo(index);
}

void StereoWidth::bandCoefficients(int band)
{
    // The top of the range uses the same coefficient for both channels. Below it the exponential
    // spans a factor of 100, so x = 0.5 gives 1500 times the inverse sample rate. The second chain
    // is tuned m_k times higher, and at zero width m_k is 1 and both chains match.
    const float x = value(Low + band);
    if (x > 0.99f) {
        m_ap[band].target = m_ap[3 + band].target = -0.999f;
        return;
    }
    const float f = std::exp(4.6052f * x) * 150.0f * inverseSampleRate();
    m_ap[band].target = allpassCoefficient(f);
    m_ap[3 + band].target = allpassCoefficient(m_k * f);
}

void StereoWidth::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Mode: {
        const wzParameterType* type = UnitTables::StereoWidth.rows[Mode].type;
        const int m = type ? type->toIndex(x) : 0;
        // Clamped to the three known modes; a missing type selects the first.
        m_mode = m < 0 ? 0 : m > 2 ? 2 : m;
        // The shortest delay depends on the mode, so the dependent rows are worked out again.
        // Width in turn refreshes only the bands, so the recursion ends.
        for (int row : {Delay, Low, Mid, High, Width})
            apply(row);
        break;
    }
    case Width:
        m_k = 9.0f * x * x + 1.0f;
        for (int row : {Low, Mid, High})
            apply(row);
        // Falls from 1 at zero width through 0.4375 at half to 0.25 at full.
        m_comb.target = 1.0f - 0.75f * (2.0f * x - x * x);
        break;
    case Low:
    case Mid:
    case High:
        bandCoefficients(index - Low);
        // At full width a band value of 0.25 is unity; at zero width the bands vanish.
        m_band[index - Low].target = value(Width) * 4.0f * x;
        break;
    case Delay: {
        float v = x;
        // Comb mode needs a minimum delay: 0.076 gives about 0.046 ms, which is 2 frames at 44100
        // Hz.
        if (m_mode == Comb && v < 0.076f)
            v = 0.076f;
        const float t = 8.0f * v * v;
        float d = std::floor(t * 0.001f * sampleRate());
        // The ring holds 10 ms: a delay never reads past it.
        if (m_length > 0 && d > static_cast<float>(m_length - 1))
            d = static_cast<float>(m_length - 1);
        m_delayTarget = d;
        break;
    }
    case LevelTrim:
    case PanTrim: {
        const float a = value(LevelTrim);
        const float p = value(PanTrim);
        // The centre gets the full level and the edges about 0.707 of it. With a = 0.5 and p = 0.5
        // both outputs get 0.5, which undoes the factor of two that the modes produce.
        const float g = (1.0f - 0.5858f * std::fabs(p - 0.5f)) * 4.0f * a * a;
        m_outR.target = p * g;
        m_outL.target = g - p * g;
        break;
    }
    default:
        break;
    }
    m_changed = true;
}

void StereoWidth::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void StereoWidth::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

bool StereoWidth::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    const float fs = sampleRate();
    m_write = 0;
    m_length = static_cast<int>(0.01f * fs);
    if (m_length < 1)
        m_length = 1;
    m_buffer.resizeAndClear(m_length);
    m_p = m_q = 0.0f;
    m_c280 = onePole(280.0f / fs);
    m_c3600 = onePole(3600.0f / fs);
    for (auto& chain : m_state)
        for (float& s : chain)
            s = 0.0f;
    markParameterChangesTaken();
    // Needs the new m_length, which limits the delay. The mode, delay and ramps are then set
    // directly to their targets, so a new stream starts without a glide.
    applyAll();
    m_currentMode = m_mode;
    m_delay = m_delayTarget;
    for (Ramp& r : m_band)
        r.snap();
    m_outL.snap();
    m_outR.snap();
    m_comb.snap();
    for (Ramp& r : m_ap)
        r.snap();
    return true;
}

float StereoWidth::delayed(float frac) const
{
    const float* s = m_buffer.data();
    return s[m_read] + (s[m_read + 1] - s[m_read]) * frac;
}

void StereoWidth::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_buffer.empty())
        return;
    if (takeParameterChanges())
        applyAll();
    const bool switching = m_currentMode != m_mode;
    if (beginTail(frames, flags, m_changed || switching) == Tail::Skip)
        return;
    const float k = smoothingStep();
    bool moving = false;
    if (m_changed) {
        bool still = false;
        // Within a hundredth of a frame the delay counts as arrived; otherwise the approach in the
        // frame loop would never quite end.
        if (std::fabs(m_delay - m_delayTarget) < 0.01f)
            m_delay = m_delayTarget;
        else
            still = true;
        for (Ramp& r : m_band)
            still |= r.begin(k);
        still |= m_comb.begin(k);
        const bool modesDiffer = m_currentMode != m_mode;
        // The outputs are sent toward zero while their real targets are put back for later. The
        // old mode goes on running until both gains are under about 1% of those targets; from the
        // next block on they rise again.
        if (modesDiffer) {
            const float tl = m_outL.target, tr = m_outR.target;
            m_outL.target = 0.0f;
            m_outR.target = 0.0f;
            m_outL.begin(k);
            m_outR.begin(k);
            m_outL.target = tl;
            m_outR.target = tr;
            still = true;
            if (m_outL.current < 0.01f * tl + 1e-6f && m_outR.current < 0.01f * tr + 1e-6f)
                m_currentMode = m_mode;
        } else {
            still |= m_outL.begin(k);
            still |= m_outR.begin(k);
        }
        m_changed = still;
        moving = true;
    }
    const int mode = m_currentMode;
    bool apMoving = false;
    if (mode == Phase) {
        for (Ramp& r : m_ap)
            apMoving |= r.begin(k);
        moving |= apMoving;
    }
    const int L = m_length;
    float* S = m_buffer.data();
    auto place = [&](float delay, float& frac) {
        // Splits the delay into whole frames and a remainder for interpolation. The ring is
        // written downward, so adding to m_write goes back in time, and one subtraction is enough
        // because the delay stays below L.
        const int whole = static_cast<int>(delay);
        int r = m_write + whole;
        if (r >= L)
            r -= L;
        m_read = r;
        frac = delay - static_cast<float>(whole);
    };
    float frac = 0.0f;
    place(m_delay, frac);
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        if (moving) {
            for (Ramp& r : m_band)
                r.next();
            m_outL.next();
            m_outR.next();
            // Comb mode advances this ramp in its own branch, so it moves once per frame in every
            // mode.
            if (mode != Comb)
                m_comb.next();
            if (apMoving)
                for (Ramp& r : m_ap)
                    r.next();
            m_delay += k * 0.3f * (m_delayTarget - m_delay);
            place(m_delay, frac);
        }
        const float l = inL[i], r = inR[i];
        float yl, yr;
        switch (mode) {
        case Adjust: {
            const float M = l + r, Sd = l - r;
            m_p += m_c3600 * (Sd + 1e-8f - m_p);
            m_q += m_c280 * (m_p - m_q);
            // Two one-pole filters split the side signal into three bands that add up to it again
            // when all gains are 1. In that case M + side is 2l and M - side is 2r.
            const float side =
                m_q * m_band[0].current + (m_p - m_q) * m_band[1].current + (Sd - m_p) * m_band[2].current;
            S[m_write] = M - side;
            yl = m_outL.current * (M + side);
            yr = m_outR.current * delayed(frac);
            break;
        }
        case Comb: {
            if (moving)
                m_comb.next();
            const float G = (l + r) * m_comb.current;
            m_p += m_c3600 * (G + 1e-8f - m_p);
            m_q += m_c280 * (m_p - m_q);
            S[m_write] =
                m_q * m_band[0].current + (m_p - m_q) * m_band[1].current + (G - m_p) * m_band[2].current;
            const float D = delayed(frac) + (l - r) * m_comb.current;
            // The delayed part enters the sides with opposite signs, so with equal output gains it
            // cancels when they are summed to mono.
            yl = m_outL.current * (G + D);
            yr = m_outR.current * (G - D);
            break;
        }
        default: {
            const float x = allpassChain(m_state[0], &m_ap[0], 2.0f * l + 1e-8f);
            yl = m_outL.current * x;
            const float z = allpassChain(m_state[1], &m_ap[3], 2.0f * r + 1e-8f);
            // Only the right channel goes through the ring here, as in Adjust mode; the left is
            // not delayed.
            S[m_write] = z;
            yr = m_outR.current * delayed(frac);
            break;
        }
        }
        outL[i] = yl;
        outR[i] = yr;
        if (m_write == 0) {
            m_write = L - 1;
            // The cell past the end mirrors the first, so delayed() can interpolate from the last
            // cell without wrapping.
            S[L] = S[0];
        } else {
            --m_write;
        }
        m_read = m_read == 0 ? L - 1 : m_read - 1;
    }
    // Ramps the running mode does not use jump to their targets, so a later mode change finds them
    // settled.
    if (mode == Adjust) {
        m_comb.snap();
    } else if (mode == Phase) {
        for (Ramp& r : m_band)
            r.snap();
        m_comb.snap();
    }
    // The allpass memory is kept empty outside Phase mode, so entering it does not replay old
    // sound.
    if (mode != Phase)
        for (auto& chain : m_state)
            for (float& s : chain)
                s = 0.0f;
}
