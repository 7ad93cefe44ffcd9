/*
 * Shifts or ring-modulates the input with an oscillator driven by a 32-bit phase whose overflow is
 * its cycle. Parameter calls store a value and raise a flag; process then reapplies the rows as
 * targets and moves feedback and mix toward them by a constant step per sample. The mode in use
 * trails its target, since it may switch only when the wet signal is gone or the block is skipped.
 * Each channel's last wet sample, with its slow average removed, returns as feedback.
 */
#include "dsp/units/effects/FrequencyShifter.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {
enum Row
{
    Mode,
    Freq,
    Feedback,
    Mix,
    Rows
};
enum Modes
{
    Up,
    Down,
    UpDown,
    Stereo
};

// -cos of a 32-bit phase, from a polynomial of sin(pi b / 2) over the signed phase b.
inline float minusCos(uint32_t p)
{
    const float b = static_cast<float>(static_cast<int32_t>(p)) * 4.656612873e-10f;
    const float b2 = b * b;
    const float s = b * (1.5707948f + b2 * (-0.645921f + b2 * (0.07948767f - 0.004362476f * b2)));
    return 2.0f * s * s - 1.0f;
}
} // namespace

FrequencyShifter::FrequencyShifter(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::FrequencyShifter);
}

void FrequencyShifter::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Mode: {
        const wzParameterType* t = descriptors()[Mode].type;
        const int i = t ? t->toIndex(x) - t->indexOffset() : 0;
        m_modeTarget = i < 0 ? 0 : i > 3 ? 3 : i;
        break;
    }
    case Freq: {
        // Covers 0.01 Hz to 10 kHz in equal ratios, with 10 Hz at x = 0.5. b is the fraction of
        // half the sample rate, so b * 2^31 is the phase step: 10 Hz at 44100 Hz gives 973915.
        // Below 2e-6, about 0.044 Hz at that rate, the oscillator stands still; the upper cap
        // keeps the step just under half a cycle.
        const double f = 0.01 * std::pow(10.0, 6.0 * x);
        const double b = std::fabs(2.0 * f * inverseSampleRate());
        if (b < 2e-6)
            m_increment = 0;
        else if (b > 0.996)
            m_increment = 2138893696u;
        else
            m_increment = static_cast<uint32_t>(std::floor(b * 2147483648.0));
        break;
    }
    case Feedback:
        // Staying below 1 keeps the repeats decaying at the top setting.
        m_feedbackTarget = 0.95f * x;
        break;
    case Mix:
        m_mixTarget = x;
        break;
    default:
        break;
    }
}

void FrequencyShifter::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool FrequencyShifter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_filter[0].reset();
    m_filter[1].reset();
    m_phase = m_increment = 0;
    m_fbSample[0] = m_fbSample[1] = m_dc[0] = m_dc[1] = 0.0f;
    // As a one-pole coefficient this puts the DC blocker's corner near 40 Hz at any sample rate.
    m_dcCoefficient = 250.0f * inverseSampleRate();
    if (descriptors()) {
        markParameterChangesTaken();
        for (int i = 0; i < Rows; ++i)
            apply(i);
    }
    // Taking over the targets at once lets a new stream start without a fade.
    m_mode = m_modeTarget;
    m_feedback = m_feedbackTarget;
    m_mix = m_mixTarget;
    return true;
}

void FrequencyShifter::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    // Nothing is heard in a skipped block, so pending glides and mode changes are completed at
    // once.
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_feedback = m_feedbackTarget;
        m_mix = m_mixTarget;
        m_mode = m_modeTarget;
        return;
    }
    const float g = smoothingStep();
    float fbStep = (m_feedbackTarget - m_feedback) * g;
    if (std::fabs(fbStep) < 1e-6f) {
        m_feedback = m_feedbackTarget;
        fbStep = 0.0f;
    }
    float mixStep;
    if (m_mode == m_modeTarget) {
        mixStep = (m_mixTarget - m_mix) * g;
        if (std::fabs(mixStep) < 1e-6f) {
            m_mix = m_mixTarget;
            mixStep = 0.0f;
        }
    } else {
        // The wet path fades out before the mode switches, so the switch never clicks.
        mixStep = -m_mix * g;
        // Below 1 percent the fade counts as finished. The states are cleared so that the old
        // mode's feedback does not leak into the new one, and from the next block the mix climbs
        // from 0 to its target.
        if (std::fabs(mixStep) < 1e-6f || m_mix < 0.01f) {
            m_mix = 0.0f;
            mixStep = 0.0f;
            m_mode = m_modeTarget;
            m_filter[0].reset();
            m_filter[1].reset();
            m_fbSample[0] = m_fbSample[1] = m_dc[0] = m_dc[1] = 0.0f;
        }
    }
    m_filter[0].flipOffset();
    m_filter[1].flipOffset();

    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    if (m_mode == UpDown) {
        for (int i = 0; i < frames; ++i) {
            m_phase += m_increment;
            const float C = minusCos(m_phase);
            for (int c = 0; c < 2; ++c) {
                const float d = in[c][i] + 1e-8f;
                // Multiplying by twice the cosine gives the sum and difference frequencies, each
                // at the input's level.
                const float y = (2.0f * d + m_feedback * m_fbSample[c]) * C - m_dc[c];
                m_fbSample[c] = y;
                m_dc[c] += y * m_dcCoefficient;
                // The wet level drops as feedback builds up, to 0.335 of full at the maximum of
                // 0.95.
                out[c][i] = d + m_mix * (y * (1.0f - 0.7f * m_feedback) - d);
            }
            m_feedback += fbStep;
            m_mix += mixStep;
        }
        return;
    }
    // The sign decides which sideband cancels. Stereo gives the left channel the sign of Down and
    // the right channel that of Up, so they move in opposite directions.
    const float sign[2] = {m_mode == Up ? 1.0f : -1.0f, m_mode == Down ? -1.0f : 1.0f};
    for (int i = 0; i < frames; ++i) {
        const float d[2] = {in[0][i] + 1e-8f, in[1][i] + 1e-8f};
        m_filter[0].process(d[0] + m_feedback * m_fbSample[0]);
        m_filter[1].process(d[1] + m_feedback * m_fbSample[1]);
        m_phase += m_increment;
        const float C = minusCos(m_phase);
        // Adding 2^30 reads the oscillator a quarter cycle ahead, which turns -cos into sin;
        // unsigned overflow wraps it correctly.
        const float S = minusCos(m_phase + 1073741824u);
        for (int c = 0; c < 2; ++c) {
            // The average is subtracted before it is updated with this result, so the blocker
            // works from the previous samples.
            const float y = m_filter[c].outputB() * C + sign[c] * S * m_filter[c].outputA() - m_dc[c];
            m_fbSample[c] = y;
            m_dc[c] += y * m_dcCoefficient;
            out[c][i] = d[c] + m_mix * (y - d[c]);
        }
        m_feedback += fbStep;
        m_mix += mixStep;
    }
}
