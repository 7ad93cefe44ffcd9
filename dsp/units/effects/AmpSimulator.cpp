/*
 * Runs a signal through an overdriven amplifier and a cabinet: amp() applies two biased clipping
 * stages, a last soft clipper and the tone controls, cabinet() shapes the result with filters and
 * two comb taps, and a delayed copy of the output feeds back into the input. setParameterValue
 * stores values and notes the change; process takes the change at the start of a block, turns all
 * rows into coefficients through applyAll and glides the five ramps sample by sample. prepare must
 * have sized the rings first, since process returns at once while they are empty.
 */
#include "dsp/units/effects/AmpSimulator.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {

enum Row
{
    Drive,
    SoftClip,
    TopBoost,
    Bias,
    Feedback,
    Bass,
    Mid,
    MidFreq,
    Treble,
    Output,
    CabModel,
    Stereo,
    LowF,
    LowQ,
    MidF,
    MidQ,
    MidG,
    MidShelf,
    Comb1,
    Comb2,
    CombMix,
    HighF,
    HighQ,
    Trim,
    Rows
};

// The limit belongs to the cubic x - x^3 / 12 used after it: its slope reaches zero at x = 2,
// where it gives 4/3. Beyond that the curve would fold back down, so inputs are held at the
// turning point.
inline float clamp2(float x)
{
    return x >= 2.0f ? 2.0f : x <= -2.0f ? -2.0f : x;
}

} // namespace

// One line per cabinet, its columns in the row order LowF to Trim. loadCabinet writes them by
// offset from LowF, so reordering those rows in the enum means reordering these columns.
const float AmpSimulator::Presets[11][12] = {
    {0.0f, 0.5f, 1.0f, 0.0f, 0.477f, 0.758f, 1.0f, 1.0f, 0.5f, 0.697f, 0.636f, 0.386f},
    {0.152f, 0.47f, 0.455f, 0.106f, 0.492f, 0.515f, 0.303f, 0.886f, 0.621f, 0.394f, 0.4f, 0.5f},
    {0.235f, 0.886f, 0.318f, 0.409f, 0.0f, 0.477f, 0.735f, 0.705f, 0.697f, 0.477f, 0.697f, 0.55f},
    {0.212f, 0.818f, 0.477f, 0.348f, 0.076f, 0.53f, 0.614f, 0.258f, 0.333f, 0.402f, 0.652f, 0.5f},
    {0.242f, 0.886f, 0.591f, 0.894f, 0.439f, 0.5f, 0.848f, 0.818f, 0.833f, 0.5f, 0.303f, 0.5f},
    {0.205f, 0.689f, 0.455f, 0.0f, 0.379f, 0.561f, 0.697f, 0.598f, 0.697f, 0.5f, 0.303f, 0.5f},
    {0.167f, 0.886f, 0.227f, 0.545f, 0.515f, 0.47f, 0.629f, 0.826f, 0.379f, 0.5f, 0.879f, 0.5f},
    {0.333f, 0.886f, 0.477f, 0.455f, 0.371f, 0.515f, 0.735f, 0.75f, 0.735f, 0.402f, 0.78f, 0.5f},
    {0.212f, 0.6f, 0.045f, 0.523f, 0.53f, 0.386f, 0.659f, 0.326f, 0.53f, 0.417f, 0.182f, 1.0f},
    {0.288f, 0.386f, 0.045f, 0.523f, 0.53f, 0.386f, 0.644f, 0.242f, 0.545f, 0.0f, 0.0f, 1.0f},
    {0.947f, 0.545f, 0.318f, 0.409f, 0.485f, 0.477f, 0.682f, 0.652f, 0.402f, 0.5f, 0.553f, 0.5f},
};

AmpSimulator::AmpSimulator(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AmpSimulator);
    // The cabinet rows keep their table defaults until the patch engine's stream set-up
    // loads the chosen preset into them.
    prepare(false);
}

float AmpSimulator::coefficient(float hz) const
{
    return onePoleCoefficient(hz * inverseSampleRate());
}

void AmpSimulator::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Drive:
    case SoftClip: {
        const float s = value(SoftClip), d = value(Drive);
        // SoftClip shares Drive out between the early stages (e) and the last clipper (f). With
        // SoftClip 0.5 and Drive 0.2 both come to 0.15, giving D = 0.61, E = 0.68 and H = 0.0125.
        // At SoftClip 0, e is zero and the last stage takes the whole drive.
        const float e = (2.0f * s - s * s) * d;
        m_D.target = 16.0f * e * e + 0.25f;
        m_J = coefficient(4000.0f + 18000.0f * (1.0f - e) * (1.0f - e));
        const float f = (1.0f - 0.5f * s) * d;
        m_H.target = f * 0.083333f;
        m_clamp = f > 0.01f;
        m_E.target = 8.0f * f * f + 0.5f;
        break;
    }
    case TopBoost:
        m_TB.target = 8.0f * x * x;
        break;
    case Bias:
        m_biasTarget = 0.1f + 0.9f * x;
        break;
    case Feedback:
        m_feedback = m_feedbackOpen.load(std::memory_order_acquire) ? 0.0f : 0.01f * x * x * x;
        break;
    case Bass:
        // The factor scales a low-passed copy that amp() adds back. Above 0.5 it boosts below 150
        // Hz, by up to 3 times the copy; at or below 0.5 it is -1, which subtracts the lows and
        // makes a high-pass moving from 20 Hz at 0.5 to 270 Hz at 0.
        if (x > 0.5f) {
            m_bassFactor = 4.0f * x * x - 1.0f;
            m_kb = coefficient(150.0f);
        } else {
            m_bassFactor = -1.0f;
            m_kb = coefficient(20.0f + 1000.0f * (0.5f - x) * (0.5f - x));
        }
        break;
    case Mid:
        m_midFactor = 4.0f * x * x - 1.0f;
        break;
    case MidFreq:
        // exp(2.7725887) is 16, so the row sweeps 250 Hz to 4 kHz, with 1 kHz at 0.5.
        m_km = svfCoefficient(250.0f * std::exp(2.7725887f * x) / fs, 1.0f);
        break;
    case Treble:
        m_kt = svfCoefficient((2000.0f + 5000.0f * x * x) / fs, 1.0f);
        break;
    case Output:
    case Trim:
        // Output spans a quarter to four times the cabinet's trim level, with 0.5 leaving it
        // unchanged.
        m_out.target = value(Trim) * 0.087f * std::exp((value(Output) - 0.5f) * 2.7726f);
        break;
    case CabModel:
        break; // its preset rows are stored on the control side (loadCabinet)
    case Stereo:
        m_stereo = x >= 0.5f;
        break;
    case LowF:
        m_kl = coefficient(20.0f + 1000.0f * x * x);
        break;
    case LowQ:
        m_ql = 2.0f - 1.8f * x;
        break;
    case MidF:
        m_kc = coefficient(100.0f + 6000.0f * x * x);
        break;
    case MidQ:
        m_qm = 2.0f - 1.8f * x;
        break;
    case MidG:
        m_midGain = 8.0f * x * x - 2.0f;
        break;
    case MidShelf:
        m_midShelf = 8.0f * x * x - 2.0f;
        break;
    case Comb1:
    case Comb2: {
        const float c1 = 1.0f - value(Comb1);
        // Comb2 shortens the first delay rather than setting its own. At 44.1 kHz with both at
        // 0.5, n is 110.25 and m is 55.125, so the taps sit at 110 and 55 samples; neither goes
        // below 1.
        const float n = fs * 0.01f * c1 * c1;
        m_N1 = n > 1.5f ? static_cast<int>(n + 0.5f) : 1;
        const float m = n * (1.0f - value(Comb2));
        m_N2 = m > 1.5f ? static_cast<int>(m + 0.5f) : 1;
        // The comb rings hold 0.01 s plus one: a longer read would leave them.
        const int most = m_cab[0].comb.length() - 1;
        if (most >= 1) {
            m_N1 = m_N1 > most ? most : m_N1;
            m_N2 = m_N2 > most ? most : m_N2;
        }
        break;
    }
    case CombMix:
        m_combMix = x - 0.5f;
        break;
    case HighF:
    case HighQ: {
        m_dh = 1.0f - 0.8f * value(HighQ);
        const float hf = value(HighF);
        m_kh = svfCoefficient((2000.0f + 18000.0f * hf * hf) / fs, m_dh);
        break;
    }
    default:
        break;
    }
    m_changed = true;
}

// Goes through setParameterValue so that the stored rows change too, which replaces earlier edits
// to them. The rows written all lie after CabModel, so the nested calls do not come back here.
void AmpSimulator::loadCabinet()
{
    const wzParameterType* type = UnitTables::AmpSimulator.rows[CabModel].type;
    int cab = type ? type->toIndex(value(CabModel)) : 1;
    cab = cab < 0 ? 0 : cab > 10 ? 10 : cab;
    for (int i = 0; i < 12; ++i)
        setParameterValue(LowF + i, Presets[cab][i]);
}

void AmpSimulator::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void AmpSimulator::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows)
        return;
    if (index == Feedback)
        m_feedbackOpen.store(false, std::memory_order_release);
    if (index == CabModel) {
        // The cabinet's rows are stored values the view shows; the new level comes in at once.
        loadCabinet();
        m_snapOutput.store(true, std::memory_order_release);
    }
    // Noted after the snap flag is stored, so that a block taking this change also sees the flag.
    noteParameterChange();
}

bool AmpSimulator::setChunk(uint32_t id, const void* data, int size)
{
    if (id == 0x58377a7a) { // 'X7zz'
        // Holds the feedback gain at zero until the Feedback row is next set or prepare runs.
        m_feedbackOpen.store(true, std::memory_order_release);
        noteParameterChange();
        return true;
    }
    return X7Effect::setChunk(id, data, size);
}

bool AmpSimulator::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    prepare(true);
    return true;
}

// The order matters: the rings are sized before applyAll, which limits the comb taps to their
// length, and the preset is loaded before the changes are marked taken, because loading notes
// changes itself. The ramps snap last, once their targets are known.
void AmpSimulator::prepare(bool loadPreset)
{
    const float fs = sampleRate();
    m_fb.resizeAndClear(static_cast<int>(0.05f * fs) + 1);
    m_fbWrite = 0;
    // The feedback loop is 1/220 s long: at 44.1 kHz, 200 whole samples plus a fraction of about
    // 0.45.
    const float d = fs / 220.0f;
    m_fbDelay = static_cast<int>(d);
    m_fbFraction = d - static_cast<float>(m_fbDelay);
    m_L = coefficient(60.0f);
    m_P5 = coefficient(5500.0f);
    for (int c = 0; c < 2; ++c) {
        m_amp[c] = Amp{};
        Cabinet& cab = m_cab[c];
        cab.comb.resizeAndClear(static_cast<int>(0.01f * fs) + 1);
        cab.write = 0;
        cab.cb = cab.cl = cab.prev = cab.hb = cab.hl = cab.lb = cab.ll = 0.0f;
    }
    if (loadPreset)
        loadCabinet();
    markParameterChangesTaken();
    m_snapOutput.store(false, std::memory_order_relaxed);
    m_feedbackOpen.store(false, std::memory_order_relaxed);
    applyAll();
    for (Ramp* r : {&m_D, &m_TB, &m_E, &m_H, &m_out})
        r->snap();
    m_bias = 0.1f;
    // Makes up for D being applied in both early stages: at D = 2 the gain is 4. The two branches
    // meet at D = 4, where 16 / D^2 is 1.
    m_F0 = m_D.target > 4.0f ? 1.0f : 16.0f / (m_D.target * m_D.target);
}

float AmpSimulator::amp(Amp& a, float in)
{
    const float D = m_D.current;
    float n = clamp2(in * D - m_bias * (a.t1 + 2.0f) + a.t1);
    // t1 is a 60 Hz average of the shaped signal; subtracting it removes the offset that the bias
    // brings in, while the bias still makes the clipping uneven.
    n = n - n * n * n * 0.083333f - a.t1;
    a.t1 += m_L * n;
    a.m += m_J * (n - a.m);
    a.k += m_P5 * (a.m - a.k - a.p);
    a.p += m_P5 * a.k;
    float o = clamp2((a.m + a.k * m_TB.current) * D - 0.5f);
    o = o - o * o * o * 0.083333f - a.t2;
    a.t2 += m_L * o;
    a.a += m_J * (o - a.a);
    float s = m_F0 * m_E.current * a.a;
    if (m_clamp)
        s = clamp2(s);
    s -= m_H.current * s * s * s;
    a.dc += m_L * (s - a.dc);
    // The tiny constant keeps the filter states below from decaying into denormals in silence.
    s = s - a.dc + 1e-8f;
    a.bl += m_kb * (s - a.bl);
    a.mb += m_km * (s - a.mb - a.ml);
    a.ml += m_km * a.mb;
    const float u = s + m_bassFactor * a.bl + m_midFactor * a.mb;
    a.tb += m_kt * (u - a.tb - a.tl);
    a.tl += m_kt * a.tb;
    return a.tl;
}

float AmpSimulator::cabinet(Cabinet& c, float tl)
{
    // h, cb and cl are the high, band and low outputs of one state-variable filter; the comb is
    // fed from h.
    const float h = tl - m_qm * c.cb - c.cl;
    c.cb += m_kc * h;
    c.cl += m_kc * c.cb;
    float* ring = c.comb.data();
    const int len = c.comb.length();
    ring[c.write] = h;
    int r1 = c.write + m_N1;
    if (r1 >= len)
        r1 -= len;
    int r2 = c.write + m_N2;
    if (r2 >= len)
        r2 -= len;
    const float y = m_combMix * (ring[r1] + ring[r2]) + m_midGain * c.cb + m_midShelf * h + tl;
    c.write = c.write > 0 ? c.write - 1 : len - 1;
    // Adding the previous sample cancels half the sample rate ahead of this low-pass. The last
    // filter returns its high output, so the cabinet passes no DC.
    c.hb += m_kh * ((y + c.prev) - m_dh * c.hb - c.hl);
    c.hl += m_kh * c.hb;
    c.prev = y;
    const float lc = c.hl - m_ql * c.lb - c.ll;
    c.lb += m_kl * lc;
    c.ll += m_kl * c.lb;
    return lc;
}

void AmpSimulator::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_fb.empty() || m_cab[0].comb.empty())
        return;
    if (takeParameterChanges()) {
        applyAll();
        if (m_snapOutput.exchange(false, std::memory_order_acq_rel))
            m_out.snap();
    }
    const Tail tail = beginTail(frames, flags, m_changed);
    if (tail == Tail::Skip)
        return;
    bool moving = false;
    if (m_changed) {
        m_changed = false;
        for (Ramp* r : {&m_D, &m_TB, &m_E, &m_H, &m_out})
            moving |= r->begin(smoothingStep());
        m_changed = moving;
        if (!moving)
            m_F0 = m_D.current > 4.0f ? 1.0f : 16.0f / (m_D.current * m_D.current);
    }
    const float biasRate = 0.1f * smoothingStep();
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* fb = m_fb.data();
    const int fbLen = m_fb.length();
    const bool stereo = m_stereo;
    for (int i = 0; i < frames; ++i) {
        if (moving) {
            for (Ramp* r : {&m_D, &m_TB, &m_E, &m_H, &m_out})
                r->next();
            m_F0 = m_D.current > 4.0f ? 1.0f : 16.0f / (m_D.current * m_D.current);
        }
        // The write index runs downwards, so higher slots hold older samples and r + 1 is the one
        // before r.
        int r = m_fbWrite + m_fbDelay;
        if (r >= fbLen)
            r -= fbLen;
        const float phi = (fb[r] + (fb[r + 1] - fb[r]) * m_fbFraction) * m_feedback;
        const float xl = inL[i], xr = inR[i];
        m_bias += (m_biasTarget - m_bias) * biasRate;
        float back;
        if (stereo) {
            // Doubling each side matches the mono path's xl + xr for a centred signal. Both sides
            // share one feedback ring, fed their mean before the output gain, so Output does not
            // alter the loop.
            const float cl = cabinet(m_cab[0], amp(m_amp[0], 2.0f * xl + phi));
            const float cr = cabinet(m_cab[1], amp(m_amp[1], 2.0f * xr + phi));
            outL[i] = cl * m_out.current;
            outR[i] = cr * m_out.current;
            back = 0.5f * (cl + cr);
        } else {
            const float c = cabinet(m_cab[0], amp(m_amp[0], xl + xr + phi));
            outL[i] = outR[i] = c * m_out.current;
            back = c;
        }
        fb[m_fbWrite] = back;
        if (m_fbWrite == 0) {
            // Mirrors slot 0 just past the end, so that the interpolation can read r + 1 without
            // wrapping.
            fb[fbLen] = fb[0];
            m_fbWrite = fbLen - 1;
        } else {
            --m_fbWrite;
        }
    }
}
