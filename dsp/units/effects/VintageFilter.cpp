/*
 * Filters both channels through a nonlinear four-pole ladder whose cutoff is moved by an envelope
 * of the input and an LFO. Parameter and tempo calls just note a change, and process recomputes
 * the targets through applyAll at the next block. Inside process a control tick, once per m_c
 * samples, updates envelope, LFO and cutoff and sets a linear cutoff ramp up to the next tick.
 * Each sample then runs two ladder half-steps, blends neighbouring mode outputs and folds the two
 * results into one output sample.
 */
#include "dsp/units/effects/VintageFilter.h"

#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/blocks/BufferLevel.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Mode,
    Cutoff,
    Resonance,
    Fat,
    EnvDepth,
    Attack,
    Release,
    LfoDepth,
    LfoRate,
    LfoSync,
    Output,
};

constexpr int kModes = 5;
constexpr float kK0 = 0.6092f, kK1 = 0.155f;

// The difference of absolute values is 2v clamped to +-0.5, and the cubic then has zero slope at
// the clamp. Small inputs gain 2 and the output never passes +-1/3: 0.1 becomes 0.2, then 0.189.
float clipCubic(float v)
{
    v = std::fabs(v + 0.25f) - std::fabs(v - 0.25f);
    return v - (4.0f / 3.0f) * v * v * v;
}

} // namespace

const float VintageFilter::CyclesPerBeat[16] = {0.125f, 0.1666667f, 0.2f,  0.25f, 0.3333333f, 0.375f,
                                                0.5f,   0.6666667f, 0.75f, 1.0f,  1.3333334f, 1.5f,
                                                2.0f,   2.6666667f, 3.0f,  4.0f};

VintageFilter::VintageFilter(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row8(UnitTables::VintageFilter, LfoRate, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::VintageFilter);
    applyAll();
    m_mode = m_targetMode;
    m_cut = m_cutTarget;
    m_out = m_outTarget;
}

const wzParameterDescription* VintageFilter::parameterInfo(int index)
{
    if (index == LfoRate)
        return m_row8.show(value(LfoSync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void VintageFilter::setParameterValue(int index, float value)
{
    // Has to be read before the base call stores the new value. A flip of the sync switch changes
    // how the rate row reads although its value stays, so the observer is told about that row too.
    const bool wasSynced = this->value(LfoSync) >= 0.5f;
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
    if (index == LfoSync && wasSynced != (this->value(LfoSync) >= 0.5f))
        if (wzObserver* o = observer())
            o->notify(this, 2, LfoRate, getParameterValue(LfoRate), 0, 0);
}

void VintageFilter::tempoChanged(unsigned flags)
{
    if (flags != 0)
        noteParameterChange();
}

void VintageFilter::applyRate()
{
    const float x = value(LfoRate);
    const int i = std::min(15, std::max(0, NoteValues::longestFirst.toIndex(x)));
    // Clamped because the result indexes a 16-entry table.
    m_cyclesX2 = 2.0f * CyclesPerBeat[i];
    if (m_sync) {
        const double bps = streamInfo() ? streamInfo()->beatsPerSample() : 120.0 / (60.0 * 44100.0);
        // The phase spans 2 per cycle and moves once per m_c samples. One cycle per beat at 120
        // BPM and 44100 Hz with m_c = 22 gives 22 * 2 / 22050 = 0.002 per tick.
        m_lfoInc = static_cast<float>(m_c * m_cyclesX2 * bps);
    } else {
        const float hz = descriptors()[LfoRate].type->fromNormalized(x);
        m_lfoInc = m_c * 2.0f * hz / sampleRate();
    }
}

void VintageFilter::applyAll()
{
    const float fs = sampleRate();
    m_targetMode = std::min(kModes - 1, std::max(0, descriptors()[Mode].type->toIndex(value(Mode))));
    const float b = 0.87271f * descriptors()[Cutoff].type->fromNormalized(value(Cutoff)) / fs;
    m_cutTarget = b + 0.426f * b * b;
    m_r = 0.05f + 0.9f * value(Resonance);
    const float fat = value(Fat);
    m_fat = 8.0f * fat * fat * fat;
    const float e = value(EnvDepth) - 0.5f;
    // A signed square: the centre position gives 0, the ends -2 and +2, with fine control around
    // the middle.
    m_envDepth = e * 8.0f * std::fabs(e);
    // Share of the distance covered per control tick, from about 0.053 at 0 down to 0.000135 at 1.
    // The release follows the same curve.
    m_attack = 1.0f - std::exp(-0.001f * std::exp(4.0f - 6.0f * value(Attack)));
    m_release = 1.0f - std::exp(-0.001f * std::exp(4.0f - 6.0f * value(Release)));
    const float d = value(LfoDepth);
    m_lfoDepth = 16.0f * d * d;
    // Must be set before applyRate, which chooses the tempo or the free rate by it.
    m_sync = value(LfoSync) >= 0.5f;
    applyRate();
    const float o = value(Output);
    m_outTarget = o * o;
}

bool VintageFilter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    const float fs = sampleRate();
    m_ch[0] = m_ch[1] = Channel{};
    m_countdown = 1;
    // About half a millisecond, never below one sample because it is used as a divisor. applyAll
    // below needs it for the LFO increment, so it comes first.
    m_c = std::max(1, static_cast<int>(0.0005f * fs + 0.5f));
    m_phase = 0.0f;
    m_acc = m_env = 1e-4f;
    m_tracker = 0.0f;
    m_trackerCoef = 3000.0f / fs;
    m_dcCoef = 150.0f / fs;
    markParameterChangesTaken();
    applyAll();
    m_mode = m_targetMode;
    m_cut = m_cutTarget;
    m_out = m_outTarget;
    m_w = 0.45f;
    m_wInc = 0.0f;
    m_R = 0.0f;
    return true;
}

void VintageFilter::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    const bool silentIn = (*flags & InputSilent) != 0;
    // The phase the beat position asks for, unwrapped to within one of the current phase.
    auto syncedPhase = [this]() {
        wzStreamInfo* s = streamInfo();
        const double beats = s ? std::fabs(s->beatPosition() - s->startBeat()) : 0.0;
        // Maps beats to a phase from -1 up to 1: beat 0.75 at one cycle per beat gives fmod(2.5,
        // 2) - 1 = -0.5. The unwrapping then turns -0.95 into 1.05 when the current phase is 0.9,
        // so the correction takes the short way round.
        float g = static_cast<float>(std::fmod(beats * m_cyclesX2 + 1.0, 2.0) - 1.0);
        if (m_phase < 0.0f && g > m_phase + 1.0f)
            g -= 2.0f;
        else if (m_phase >= 0.0f && g < m_phase - 1.0f)
            g += 2.0f;
        return g;
    };
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_cut = m_cutTarget;
        m_mode = m_targetMode;
        m_R = 0.0f;
        m_out = m_outTarget;
        if (m_sync) {
            m_phase = syncedPhase();
        } else {
            // The increment is per tick, so the skipped frames are converted to ticks. The wrap
            // below lands in the same range as the one in the sample loop, above -1 and up to 1.
            m_phase += m_lfoInc * static_cast<float>(frames) / static_cast<float>(m_c);
            if (!std::isfinite(m_phase))
                m_phase = 0.0f;
            m_phase = std::fmod(m_phase + 1.0f, 2.0f);
            if (m_phase <= 0.0f)
                m_phase += 2.0f;
            m_phase -= 1.0f;
        }
        return;
    }
    const float fs = sampleRate();
    float tickInc = m_lfoInc;
    // Sync pulls instead of jumping: each tick adds 4 * m_c / fs of the error measured at block
    // start, which closes it at a rate of about 4 per second.
    if (m_sync)
        tickInc += (syncedPhase() - m_phase) * 4.0f * static_cast<float>(m_c) / fs;

    float outStep = (m_outTarget - m_out) * smoothingStep();
    if (std::fabs(outStep) < 1e-6f) {
        m_out = m_outTarget;
        outStep = 0.0f;
    }
    // The mode blend: towards the target through each mode between; each step kept inside [0, 1].
    const float J = smoothingStep();
    // The output lies between m_mode and m_mode + 1 at fraction m_R. Upwards m_R grows to 0.97,
    // then the mode steps up and m_R restarts at 0. Downwards the mode steps down first with m_R
    // at 1, which sounds the same as before, and m_R then falls. A blend left over at the target
    // mode also runs down.
    int dir = 0;
    if (m_mode < m_targetMode)
        dir = 1;
    else if (m_mode > m_targetMode || m_R >= 0.03f)
        dir = -1;
    else
        m_R = 0.0f;
    float o = dir > 0 ? J : dir < 0 ? -J : 0.0f;

    const float t = m_r > 0.9f ? 1e-4f * m_r + 1e-8f : 1e-8f;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        if (--m_countdown <= 0) {
            m_countdown = m_c;
            const float m = m_acc / static_cast<float>(m_c);
            m_env += (m_env < m ? m_attack : m_release) * (m - m_env);
            // Starting from this floor makes silence average 1e-4. Its logarithm is about -9.21,
            // so the offset below cancels it and silence leaves the cutoff alone.
            m_acc = 0.0001f * static_cast<float>(m_c);
            m_phase += tickInc;
            if (m_phase > 1.0f)
                m_phase -= 2.0f;
            m_cut += 0.03f * (m_cutTarget - m_cut);
            // The envelope part equals (m_env / 1e-4) to the power m_envDepth: 0.01 at depth 0.5
            // multiplies the cutoff by 10. The LFO curve peaks at +-0.25, so full depth adds up to
            // +-4 to the exponent.
            const float K = std::exp(m_lfoDepth * m_phase * (1.0f - std::fabs(m_phase)) +
                                     (std::log(std::max(m_env, 1e-30f)) + 9.21f) * m_envDepth);
            const float target = std::min(m_cut * K, 0.4535f);
            m_wInc = (target - m_w) / static_cast<float>(m_c);
        }
        m_w += m_wInc;
        const float x[2] = {inL[i] + t, inR[i] + t};
        // Subtracting the slow tracker takes the lows out of the level measurement, so bass moves
        // the envelope less.
        const float d = x[0] + x[1] - m_tracker;
        m_tracker += m_trackerCoef * d;
        m_acc += d * d;
        const float u = (0.6f - m_w) * (0.6f - m_w);
        // The resonance gain falls as the cutoff rises, from about 2.22 * m_r at m_w = 0 to 0.75 *
        // m_r at the 0.4535 cap.
        const float U = (3.5f * u * u + 3.02f * u + 0.68f) * m_r;
        float v[2], stage[2];
        for (int c = 0; c < 2; ++c) {
            v[c] = clipCubic(m_ch[c].s4 - m_fat * x[c]);
            stage[c] = x[c] - v[c] * U;
        }
        float w = m_w;
        // At low cutoffs the clipped feedback of both channels bends the cutoff. The two values
        // sum to at most 2/3, so the change stays below 14 percent.
        if (w < 0.2f)
            w *= 1.0f - (0.2f - w) * (v[0] + v[1]);
        const float g = w * (1.0f + 0.8f * (1.0f - w));
        float h[2][2];
        for (int half = 0; half < 2; ++half) {
            if (half == 1) {
                m_R += o;
                if (dir > 0 && m_R > 0.97f) {
                    ++m_mode;
                    m_R = 0.0f;
                    if (m_mode >= m_targetMode) {
                        dir = 0;
                        o = 0.0f;
                    }
                } else if (dir < 0 && m_R < 0.03f) {
                    if (m_mode > m_targetMode) {
                        --m_mode;
                        m_R = 1.0f;
                        o = -J;
                    } else {
                        m_R = 0.0f;
                        dir = 0;
                        o = 0.0f;
                    }
                }
                m_R = std::min(1.0f, std::max(0.0f, m_R));
            }
            for (int c = 0; c < 2; ++c) {
                Channel& s = m_ch[c];
                // The second half-step is the zero-stuffed sample: only the resonance drives it.
                const float in = half == 0 ? stage[c] : -clipCubic(s.s4) * U;
                // Each pole averages the old and the new output of the pole before it, so the new
                // values stay in locals until the fourth is done.
                const float s1 = s.s1 + g * (in + s.p - 2.0f * s.s1);
                const float s2 = s.s2 + g * (s.s1 + s1 - 2.0f * s.s2);
                const float s3 = s.s3 + g * (s.s2 + s2 - 2.0f * s.s3);
                const float s4 = s.s4 + g * (s.s3 + s3 - 2.0f * s.s4);
                s.s1 = s1;
                s.s2 = s2;
                s.s3 = s3;
                s.s4 = s4;
                s.p = in;
                const float out[kModes] = {s4, s3, s2, s3 - s1, in - 2.0f * s1 + s2};
                // HP is the last mode: nothing lies above it to blend with.
                h[c][half] = m_mode >= kModes - 1 ? out[kModes - 1]
                                                  : out[m_mode] + m_R * (out[m_mode + 1] - out[m_mode]);
            }
        }
        m_out += outStep;
        float* dst[2] = {outL, outR};
        for (int c = 0; c < 2; ++c) {
            Channel& s = m_ch[c];
            // Each half-step feeds its own allpass and the two are added without halving, which
            // makes up for the level lost to the zero-stuffed sample at low frequencies.
            const float y0 = s.a0 + kK0 * h[c][0];
            s.a0 = h[c][0] - kK0 * y0;
            const float y1 = s.a1 + kK1 * h[c][1];
            s.a1 = h[c][1] - kK1 * y1;
            const float y = y0 + y1;
            s.dc += m_dcCoef * (y - s.dc);
            dst[c][i] = (y - s.dc) * m_out;
        }
    }
    // Ringing can outlast the input, so the tail is reloaded while the output is still audible
    // above 1e-6.
    if (silentIn && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
