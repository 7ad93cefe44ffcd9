/*
 * Sweeps the notches of a stereo all-pass phaser with a low-frequency oscillator. Setters only
 * store a value and note the change; process() picks that up and has apply() rebuild every derived
 * field before rendering. Within a block, controlStep() runs once per control period, moves the
 * phase and sets the slopes that carry each channel's coefficient to its next value. When synced,
 * the phase is steered towards the song position instead of jumping to it. setStreamInfo() fixes
 * the period, on which the increments depend, and clears the filter state.
 */
#include "dsp/units/effects/Phaser.h"

#include "dsp/units/blocks/DspFormulas.h"

#include "dsp/units/NoteValueTypes.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
// The values index both value() and descriptors(), so their order has to match the unit table.
enum Row
{
    Sync,
    Rate,
    Depth,
    FeedbackRow,
    LowCut,
    Centre,
    Poles,
    LfoWave,
    Offset,
    MixRow,
    Rows
};
// LFO cycles per beat, slowest first. The rate picks an entry by rounding 15x: x = 0.6 gives entry
// 9, one cycle per beat.
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};
constexpr float kLn100 = 4.6051702f;

// First-order all-pass with unity gain at every frequency: the phase goes from 0 at DC to
// inversion at half the rate, and a sets where it turns.
inline float allPass(float s, float a, float& sPrev, float& yPrev)
{
    const float y = sPrev + a * (yPrev - s);
    sPrev = s;
    yPrev = y;
    return y;
}
} // namespace

Phaser::Phaser(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row1(UnitTables::Phaser, 1, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Phaser);
}

const wzParameterDescription* Phaser::parameterInfo(int index)
{
    if (index == 1)
        return m_row1.show(value(0) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void Phaser::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    switch (index) {
    case Sync:
        m_sync = x >= 0.5f;
        // The increment is computed differently when synced, so the rate must follow the switch.
        apply(Rate);
        break;
    case Rate: {
        const wzStreamInfo* s = streamInfo();
        if (!s)
            break;
        int i = static_cast<int>(15.0f * x + 0.5f);
        i = i < 0 ? 0 : i > 15 ? 15 : i;
        // A whole LFO cycle is 2 phase units (-1 to 1), hence the doubling.
        m_cyclesFactor = 2.0f * kCyclesPerBeat[i];
        m_syncOffset = m_cyclesFactor * x;
        if (m_sync)
            m_increment =
                m_cyclesFactor * static_cast<float>(m_period) * static_cast<float>(s->beatsPerSample());
        else
            m_increment = static_cast<float>(m_period) * 2.0f * physical(Rate) / fs;
        break;
    }
    case Depth:
    case Centre:
        // exp(m_base) is 2*pi*f/fs at the bottom of the sweep. The centre moves only the room the
        // depth leaves: depth 0 and centre 0.5 stay at 1 kHz, while depth 1 covers the full range
        // wherever the centre is.
        m_span = kLn100 * value(Depth);
        m_base = std::log(6.2831855f / fs) + kLn100 + value(Centre) * (kLn100 - m_span);
        break;
    case FeedbackRow:
        m_target[Feedback] = 0.92f * x;
        break;
    case LowCut: {
        const float b = physical(LowCut) / fs;
        m_lowCut = dspWarpPolynomial(b);
        break;
    }
    case Poles: {
        const int i = descriptors()[Poles].type->toIndex(x);
        // Indices 0 to 3 give 2, 4, 6 or 8 poles.
        m_poles = 2 * ((i < 0 ? 0 : i > 3 ? 3 : i) + 1);
        break;
    }
    case LfoWave:
        m_shape = 2.0f * x;
        break;
    case Offset:
        // Ranges from 1 to 3 phase units: 2 is a whole cycle, so x = 0.5 puts both channels in
        // step and either end puts them half a cycle apart.
        m_offsetTarget = 2.0f * x + 1.0f;
        break;
    case MixRow:
        m_target[Mix] = x;
        // At x = 0.5 both gains are 0.75; the ends are fully dry and fully wet.
        m_target[Dry] = 1.0f - x * x;
        m_target[Wet] = 2.0f * x - x * x;
        break;
    default:
        break;
    }
}

void Phaser::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows || !descriptors())
        return;
    // The rate row reads differently with the sync: the view hears it from the control side.
    if (index == Sync)
        showRow(Rate);
    noteParameterChange();
}

void Phaser::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void Phaser::tempoChanged(unsigned)
{
    apply(Rate);
}

void Phaser::reset()
{
    // Jumps the smoothed values to their targets; filter and feedback state stay as they are.
    for (int i = 0; i < Count; ++i)
        m_value[i] = m_target[i];
    m_offset = m_offsetTarget;
}

bool Phaser::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    // Truncated to whole samples: 48 kHz gives 17.4, so 17. The floor of 1 keeps the inverse
    // finite.
    m_period = static_cast<int>(sampleRate() * 0.00036281178f);
    if (m_period < 1)
        m_period = 1;
    m_inversePeriod = 1.0f / static_cast<float>(m_period);
    markParameterChangesTaken();
    applyAll();
    showRow(Rate);
    // Makes the first rendered sample run a control step.
    m_countdown = 1;
    m_phase = 0.0f;
    std::memset(m_a, 0, sizeof m_a);
    std::memset(m_da, 0, sizeof m_da);
    std::memset(m_sPrev, 0, sizeof m_sPrev);
    std::memset(m_yPrev, 0, sizeof m_yPrev);
    m_fb[0] = m_fb[1] = m_low[0] = m_low[1] = 0.0f;
    reset();
    return true;
}

// Maps phase to sweep position, keeping 0 at 0 and 1 at either end while bending the middle: u =
// 0.5 gives 0.5, 0.75 and 0.5625 for m_shape 0, 1 and 2.
float Phaser::shape(float u) const
{
    const float e = std::fabs(u);
    const float h = e - u * u;
    if (m_shape < 1.0f)
        return e + m_shape * h;
    const float g = e + h;
    return g + (m_shape - 1.0f) * (g * g - g);
}

void Phaser::controlStep(float increment)
{
    m_phase += increment;
    if (m_phase > 1.0f)
        m_phase -= 2.0f;
    const float aL = 1.0f - std::exp(m_span * shape(m_phase) + m_base);
    // This slope reaches aL after exactly one period of per-sample additions.
    m_da[0] = (aL - m_a[0]) * m_inversePeriod;
    // The offset glides at a pace tied to the LFO speed.
    m_offset += 4.0f * m_increment * (m_offsetTarget - m_offset);
    float q = m_phase + m_offset;
    while (q > 1.0f)
        q -= 2.0f;
    const float aR = 1.0f - std::exp(m_span * shape(q) + m_base);
    m_da[1] = (aR - m_a[1]) * m_inversePeriod;
}

float Phaser::lockedPhase() const
{
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return m_phase;
    const double d = std::fabs(s->beatPosition() - s->startBeat());
    // Result lies in [-1, 1). With one cycle per beat and x = 0.6, half a beat in gives 1 + 1.2 =
    // 2.2, which wraps to 0.2 and so to -0.8.
    return static_cast<float>(std::fmod(d * m_cyclesFactor + m_syncOffset, 2.0) - 1.0);
}

void Phaser::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // While rendering is skipped the LFO still advances, so the sweep resumes where it would
        // have been.
        reset();
        if (m_sync) {
            m_phase = lockedPhase();
        } else {
            m_phase += static_cast<float>(frames) * m_inversePeriod * m_increment;
            while (m_phase > 1.0f)
                m_phase -= 2.0f;
        }
        return;
    }

    float increment = m_increment;
    if (m_sync) {
        float t = lockedPhase();
        // Takes the shorter way round the cycle: phase 0.9 with target -0.9 becomes target 1.1, a
        // step of 0.2 rather than -1.8.
        if (m_phase < 0.0f && t > m_phase + 1.0f)
            t -= 2.0f;
        if (m_phase >= 0.0f && t < m_phase - 1.0f)
            t += 2.0f;
        // Closes the phase error at about 4 per second, a time constant near a quarter second.
        increment += (t - m_phase) * 4.0f * static_cast<float>(m_period) * inverseSampleRate();
    }

    const int poles = m_poles;
    const bool split = poles <= 4;
    float step[Count];
    const float g = smoothingStep();
    for (int i = 0; i < Count; ++i) {
        float d = (m_target[i] - m_value[i]) * g;
        if (std::fabs(d) < 1e-6f) {
            m_value[i] = m_target[i];
            d = 0.0f;
        }
        step[i] = d;
    }
    if (!split)
        step[Mix] = 0.0f;

    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    for (int i = 0; i < frames; ++i) {
        if (--m_countdown <= 0) {
            m_countdown = m_period;
            controlStep(increment);
        }
        for (int c = 0; c < 2; ++c) {
            m_a[c] += m_da[c];
            const float a = m_a[c];
            const float x = in[c][i];
            float* sp = m_sPrev[c];
            float* yp = m_yPrev[c];
            if (split) {
                // The tiny bias keeps the recursive states out of denormals during silence.
                float y = x + 1e-8f;
                for (int k = 0; k < poles; ++k)
                    y = allPass(y, a, sp[k], yp[k]);
                // With 2 or 4 poles, a first chain outside the loop feeds a second one inside it;
                // the mix fades the first chain in.
                const float m = x + m_value[Mix] * (y - x);
                float e = m + m_value[Feedback] * m_fb[c];
                for (int k = poles; k < 2 * poles; ++k)
                    e = allPass(e, a, sp[k], yp[k]);
                // Feeds back the output minus its slow average, which keeps DC and lows out of the
                // loop.
                m_fb[c] = e - m_low[c];
                m_low[c] += m_lowCut * m_fb[c];
                out[c][i] = m_value[Dry] * m + m_value[Wet] * e;
            } else {
                float y = x + 1e-8f + m_value[Feedback] * m_fb[c];
                for (int k = 0; k < poles; ++k)
                    y = allPass(y, a, sp[k], yp[k]);
                m_fb[c] = y - m_low[c];
                m_low[c] += m_lowCut * m_fb[c];
                out[c][i] = m_value[Dry] * x + m_value[Wet] * y;
            }
        }
        for (int k = 0; k < Count; ++k)
            m_value[k] += step[k];
    }
    // The mix is unused with 6 or 8 poles, so it is kept at its target for a later switch to
    // fewer.
    if (!split)
        m_value[Mix] = m_target[Mix];
    // Clears idle stages so that raising the pole count does not bring back old samples.
    const int used = split ? 2 * poles : poles;
    for (int c = 0; c < 2; ++c)
        for (int k = used; k < MaxStages; ++k)
            m_sPrev[c][k] = m_yPrev[c][k] = 0.0f;
}
