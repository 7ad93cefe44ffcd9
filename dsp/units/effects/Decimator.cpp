/*
 * Turns stereo input into a stepped, coarsely quantised signal and blends it with the dry one.
 * setParameterValue only stores a value and notes the change; process picks that up at the start
 * of a block and has applyAll rebuild the derived fields. Within a block, controlTick sets the
 * hold length from the LFO and the envelope once per m_controlPeriod frames, and newValue makes
 * each fresh held value. setStreamInfo has to come before process, since the periods and rates
 * depend on the sample rate.
 */
#include "dsp/units/effects/Decimator.h"

#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    BitDepth,
    Clip,
    Rectify,
    Noise,
    SampleRate,
    AntiAlias,
    PreFilter,
    PostFilter,
    LfoSync,
    LfoRate,
    LfoWave,
    LfoDepth,
    EnvAttack,
    EnvRelease,
    EnvDepth,
    Mix,
    DcBias,
    Rows
};
enum Shape
{
    Sine,
    Tri,
    Saw,
    Square,
    Morse,
    SampleHold,
    Random
};
constexpr float kLn100 = 4.6051702f;
// The division list's cycles per beat; "6/4" here is one cycle per 12 beats.
constexpr float kCyclesPerBeat[16] = {0.125f, 0.0833333f, 0.2f,  0.25f, 0.3333333f, 0.375f,
                                      0.5f,   0.6666667f, 0.75f, 1.0f,  1.3333334f, 1.5f,
                                      2.0f,   2.6666667f, 3.0f,  4.0f};

int division(float x)
{
    const int i = static_cast<int>(15.0f * x + 0.5f);
    return i < 0 ? 0 : i > 15 ? 15 : i;
}

// Returns the increment to add per frame, not the new value. Once it falls below 1e-6 the value is
// set to the target and 0 comes back, which ends an approach that would otherwise only creep
// closer.
float glide(float target, float& value, float step)
{
    float d = (target - value) * step;
    if (std::fabs(d) < 1e-6f) {
        value = target;
        d = 0.0f;
    }
    return d;
}
} // namespace

float DecimatorLfo::next()
{
    phase += increment;
    if (phase > 1.0f) {
        phase -= 1.0f;
        // The difference is old minus new, so the ramp in the default case starts at the previous
        // random value when the phase is 0 and reaches the new one at 1.
        const float previous = random;
        random = x7RandomUnit();
        difference = previous - random;
    }
    const float f = phase;
    switch (shape) {
    case Sine:
        return f < 0.5f ? 1.0f - 8.0f * (f - 0.25f) * (f - 0.25f) : 8.0f * (f - 0.75f) * (f - 0.75f);
    case Tri:
        return f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
    case Saw:
        return f;
    case Square:
        return f < 0.5f ? 1.0f : 0.0f;
    case Morse:
        return random > 0.5f ? 1.0f : 0.0f;
    case SampleHold:
        return random;
    default:
        return random + difference * (1.0f - f);
    }
}

Decimator::Decimator(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row9(UnitTables::Decimator, 9, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Decimator);
}

const wzParameterDescription* Decimator::parameterInfo(int index)
{
    if (index == LfoRate)
        return m_row9.show(value(LfoSync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void Decimator::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this, x](int row) { return descriptors()[row].type->fromNormalized(x); };
    switch (index) {
    case BitDepth:
        // Squaring gives finer control at coarse depths: x = 0 yields 1 level, x = 1 about 8.4
        // million. Below 4 levels the step is no longer the reciprocal, which keeps the few
        // remaining steps from growing past 0.25.
        m_levels = std::exp(15.942f * x * x);
        m_step = m_levels < 4.0f ? 0.25f : 1.0f / m_levels;
        break;
    case Clip:
        m_clipTarget = std::exp(4.605f * x);
        break;
    case Rectify:
        // The curve puts 1/3 at the middle: 0.5 + 0.66667 * (0.25 - 0.5) = 0.3333, the amount at
        // which newValue's formula cancels negative input, giving half-wave rectification.
        m_rectifyTarget = x + 0.66667f * (x * x - x);
        break;
    case Noise:
        m_noise = x * x;
        break;
    case SampleRate:
        // Kept as a logarithm so that controlTick can combine it with the modulation before a
        // single exp. At 44100 Hz, x = 0 gives 88.2 frames per hold and x = 0.5 gives 8.82.
        m_logBase = std::log(fs / 500.0f) - kLn100 * x;
        break;
    case AntiAlias:
        m_antiAlias = x >= 0.5f;
        break;
    case PreFilter:
        m_pre = 3.2f * std::exp((x - 0.5f) * 2.7726f);
        break;
    case PostFilter:
        m_post = 3.2f * std::exp((x - 0.5f) * 2.7726f);
        break;
    case LfoSync:
        m_sync = x >= 0.5f;
        apply(LfoRate);
        break;
    case LfoRate: {
        m_cyclesPerBeat = kCyclesPerBeat[division(x)];
        const wzStreamInfo* s = streamInfo();
        const float rate = m_sync && s ? static_cast<float>(s->beatsPerSample()) * m_cyclesPerBeat
                                       : physical(LfoRate) * inverseSampleRate();
        const bool fast = m_lfo.shape == Morse || m_lfo.shape == SampleHold || m_lfo.shape == Random;
        // The increment is per control tick, not per frame, so m_controlPeriod must be set
        // beforehand. The random shapes draw once per cycle, and doubling gives them two draws per
        // nominal cycle.
        m_lfo.increment = rate * static_cast<float>(m_controlPeriod) * (fast ? 2.0f : 1.0f);
        break;
    }
    case LfoWave: {
        const wzParameterType* t = descriptors()[LfoWave].type;
        const int i = t ? t->toIndex(x) - t->indexOffset() : 0;
        m_lfo.shape = i < 0 ? 0 : i > Random ? Random : i;
        apply(LfoRate);
        break;
    }
    case LfoDepth: {
        const float u = 2.0f * x - 1.0f;
        m_lfoDepth = u * u * u * kLn100;
        break;
    }
    case EnvAttack:
        m_attack = 1.0f - std::exp(-std::exp(10.0f - 9.0f * x) / fs);
        break;
    case EnvRelease:
        m_release = 1.0f - std::exp(-std::exp(10.0f - 9.0f * x) / fs);
        break;
    case EnvDepth:
        m_envDepth = (x - 0.5f) * 36.84136f * std::fabs(x - 0.5f);
        break;
    case Mix:
        m_mixTarget = x;
        break;
    case DcBias:
        // The offset of 100 makes trunc in newValue round downwards as long as the sum stays
        // positive, avoiding a double-width step around zero: with no bias and 4 levels, -0.1
        // gives 99.6, cut to 99, hence -0.25.
        m_grid = 100.0f + physical(DcBias);
        break;
    default:
        break;
    }
}

void Decimator::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows || !descriptors())
        return;
    // The rate row reads differently with the sync: the view hears it from the control side.
    if (index == LfoSync)
        showRow(LfoRate);
    noteParameterChange();
}

void Decimator::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void Decimator::tempoChanged(unsigned)
{
    if (m_sync)
        apply(LfoRate);
}

bool Decimator::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    const float fs = sampleRate();
    // Half a frame makes the countdown go negative on the first frame, so a fresh value is
    // captured at once. The control countdown of 1 likewise brings a tick, and with it an
    // up-to-date m_hold, before that capture.
    m_holdCountdown = 0.5f;
    m_controlCountdown = 1;
    m_controlPeriod = static_cast<int>(0.00073f * fs);
    if (m_controlPeriod < 1)
        m_controlPeriod = 1;
    m_longest = fs / 440.0f;
    m_dcRate = 100.0f / fs;
    std::memset(m_held, 0, sizeof m_held);
    std::memset(m_previous, 0, sizeof m_previous);
    std::memset(m_lastQuantised, 0, sizeof m_lastQuantised);
    std::memset(m_dc, 0, sizeof m_dc);
    std::memset(m_preState, 0, sizeof m_preState);
    std::memset(m_postState, 0, sizeof m_postState);
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_integrated, 0, sizeof m_integrated);
    m_ringIndex = 0;
    m_peak = m_envelope = 0.0f;
    // The applyAll below covers pending changes, and it needs the m_controlPeriod set above. The
    // gliding values then jump to their targets, so playback does not open with a sweep.
    markParameterChangesTaken();
    applyAll();
    showRow(LfoRate);
    m_mix = m_mixTarget;
    m_clip = m_clipTarget;
    m_makeup = m_clipTarget > 4.0f ? 0.125f : 0.5f / m_clipTarget;
    m_rectify = m_rectifyTarget;
    return true;
}

void Decimator::controlTick()
{
    m_envelope += (m_peak > m_envelope ? m_attack : m_release) * (m_peak - m_envelope);
    m_peak = 0.9f * m_peak + 1e-8f;
    const float v = m_lfo.next();
    float h = std::exp(m_logBase - m_lfoDepth * v - m_envDepth * m_envelope);
    if (!(h >= 1.0f)) // also catches NaN from a runaway envelope
        h = 1.0f;
    m_hold = h > m_longest ? m_longest : h;
}

float Decimator::newValue(int channel, float x, float r)
{
    // A negative r means that noise and clipping are idle, so both are skipped. Otherwise channel
    // 1 reuses the same draw shifted by half, 0.7 becoming 0.2, so the sides differ at the cost of
    // one random number.
    if (r >= 0.0f) {
        if (channel == 1)
            r = r > 0.5f ? r - 0.5f : r + 0.5f;
        x *= 1.0f - m_noise * (1.0f - r);
        const float g = m_clip * x;
        // The difference of absolute values is twice g limited to ±1. With clip 2 and makeup 0.25,
        // x = 0.25 comes out as 0.25 and larger input stops at 0.5.
        x = m_makeup * (std::fabs(g + 1.0f) - std::fabs(g - 1.0f));
    }
    x = m_step * (std::trunc(m_levels * x + m_grid) - m_grid);
    return x + m_rectify * (2.0f * std::fabs(x) - x);
}

void Decimator::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || !descriptors())
        return;
    if (takeParameterChanges())
        applyAll();
    const bool moving = m_mix != m_mixTarget || m_clip != m_clipTarget || m_rectify != m_rectifyTarget;
    if (beginTail(frames, flags, moving) == Tail::Skip) {
        // A free LFO is moved on by the skipped ticks so that it does not freeze during silence; a
        // synced one takes its phase from the beat position instead.
        if (!m_sync) {
            const float ticks = static_cast<float>(frames / m_controlPeriod);
            m_lfo.phase = std::fmod(m_lfo.phase + m_lfo.increment * ticks, 1.0f);
        }
        m_peak = m_envelope = 0.0f;
        return;
    }
    const wzStreamInfo* s = streamInfo();
    if (m_sync && s) {
        const double beats = s->beatPosition() - s->startBeat();
        const float old = m_lfo.phase;
        float phase = static_cast<float>(beats * m_cyclesPerBeat + 1.0);
        phase -= std::floor(phase);
        if (m_lfo.shape != Random && phase < old - 0.9f)
            phase += 1.0f; // so the next tick still draws this cycle's random value
        m_lfo.phase = phase;
    }
    const float g = smoothingStep();
    const float dMix = glide(m_mixTarget, m_mix, g);
    const float dClip = glide(m_clipTarget, m_clip, g);
    const float dMakeup = glide(m_clipTarget > 4.0f ? 0.125f : 0.5f / m_clipTarget, m_makeup, g);
    const float dRectify = glide(m_rectifyTarget, m_rectify, g);
    const bool noisy = m_clipTarget > 1.01f || dClip != 0.0f || m_noise > 0.01f;

    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    const float leak = 1.0f - m_dcRate;
    auto coefficients = [this](float& k1, float& m1) {
        k1 = m_pre / m_hold;
        k1 = k1 > 1.0f ? 1.0f : k1;
        m1 = m_post / m_hold;
        m1 = m1 > 1.0f ? 1.0f : m1;
    };
    float k1 = 1.0f, m1 = 1.0f;
    coefficients(k1, m1);
    for (int i = 0; i < frames; ++i) {
        const float dry[2] = {in[0][i], in[1][i]};
        float x[2] = {dry[0], dry[1]};
        if (m_antiAlias) {
            const float k2 = 1.7f * k1;
            for (int c = 0; c < 2; ++c) {
                float* st = m_preState[c]; // s1, s2, t1, t2
                const float s2Previous = st[1];
                st[0] += k1 * (x[c] + 1e-8f - st[1] - st[0]);
                st[1] += k1 * st[0];
                // Driven by the sum of two successive outputs of the first section, the second
                // settles at twice their level, so a steady 0.1 leaves as 0.2. The half-size step
                // into the ring evens this out.
                st[2] += k2 * ((st[1] + s2Previous) - st[3] - 0.32f * st[2]);
                st[3] += k2 * st[2];
                x[c] = st[3];
            }
        }
        // Summed, not averaged, and taken after the pre-filter; channels in opposite phase cancel
        // and do not move the envelope.
        const float level = std::fabs(x[0] + x[1]);
        if (level > m_peak)
            m_peak = level;
        if (--m_controlCountdown <= 0) {
            m_controlCountdown = m_controlPeriod;
            controlTick();
            coefficients(k1, m1);
        }
        m_holdCountdown -= 1.0f;
        if (m_holdCountdown < 0.0f) {
            // The overshoot past zero is carried into the next countdown, so fractional holds
            // average out: m_hold = 2.5 captures after 3 and 2 frames in turn. As m_hold is at
            // least 1, one capture per frame is enough.
            const float c = -m_holdCountdown;
            const float r = noisy ? x7RandomUnit() : -1.0f;
            for (int ch = 0; ch < 2; ++ch) {
                float v = x[ch];
                if (m_antiAlias)
                    v += c * (x[ch] - m_previous[ch]);
                m_held[ch] = newValue(ch, v, r);
                if (m_antiAlias) {
                    // The step enters the ring at half size (the post-filter's sections
                    // double it back); the integrator below turns it into a level.
                    m_ring[ch][m_ringIndex] += 0.5f * (m_held[ch] - m_lastQuantised[ch]);
                    m_lastQuantised[ch] = m_held[ch];
                }
            }
            m_holdCountdown += m_hold;
        }
        for (int ch = 0; ch < 2; ++ch) {
            m_previous[ch] = x[ch];
            float y;
            if (m_antiAlias) {
                m_integrated[ch] = m_integrated[ch] * leak + m_ring[ch][m_ringIndex] + 1e-8f;
                m_ring[ch][m_ringIndex] = 0.0f;
                const float m2 = 1.7f * m1;
                float* p = m_postState[ch]; // p1, p2, u1, u2
                const float p2Previous = p[1];
                p[0] += m1 * (0.5f * m_integrated[ch] - p[1] - p[0]);
                p[1] += m1 * p[0];
                p[2] += m2 * ((p[1] + p2Previous) - p[3] - 0.32f * p[2]);
                p[3] += m2 * p[2];
                y = p[3];
            } else {
                y = m_held[ch];
            }
            // Rectification and bias add an offset; the slow mean tracked here is subtracted from
            // the wet signal only.
            m_dc[ch] += m_dcRate * (y - m_dc[ch]);
            out[ch][i] = dry[ch] + m_mix * (y - m_dc[ch] - dry[ch]);
        }
        if (m_antiAlias)
            m_ringIndex = (m_ringIndex + 1) & 15;
        m_mix += dMix;
        m_clip += dClip;
        m_makeup += dMakeup;
        m_rectify += dRectify;
    }
    // With the path off, its state is cleared together: m_lastQuantised and m_integrated must both
    // be 0 so that the first step after switching on carries the whole held level.
    if (!m_antiAlias) {
        std::memset(m_preState, 0, sizeof m_preState);
        std::memset(m_postState, 0, sizeof m_postState);
        std::memset(m_ring, 0, sizeof m_ring);
        std::memset(m_integrated, 0, sizeof m_integrated);
        std::memset(m_lastQuantised, 0, sizeof m_lastQuantised);
    }
    for (float& dc : m_dc)
        if (std::fabs(dc) < 1e-8f)
            dc = 0.0f;
    if (dMix != 0.0f || dClip != 0.0f || dRectify != 0.0f) {
        // Land exactly on the targets so that the tail can tell the glides ended.
        if (std::fabs(m_mix - m_mixTarget) < 1e-4f)
            m_mix = m_mixTarget;
        if (std::fabs(m_clip - m_clipTarget) < 1e-4f)
            m_clip = m_clipTarget;
        if (std::fabs(m_rectify - m_rectifyTarget) < 1e-4f)
            m_rectify = m_rectifyTarget;
    }
}
