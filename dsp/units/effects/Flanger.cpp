/*
 * Mixes the input with a swept, fed-back copy of itself read from a short delay line. The control
 * side stores row values and raises a change flag; process then picks up the moved rows through
 * applyChanges, which turns them into targets, and glides the smoothed values toward these by a
 * constant step per sample within a block. The LFO phase has a period of 2, running from -1 to 1,
 * and the code that advances, locks or shapes it counts on that. setStreamInfo must size the line
 * first, since process does nothing while its length is 0.
 */
#include "dsp/units/effects/Flanger.h"

#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/blocks/BufferLevel.h"

#include "dsp/units/blocks/OnePole.h"
#include <dsp/framework/wzParameterType.h>

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Trigger,
    Sync,
    Rate,
    DepthRow,
    PreDelay,
    FeedbackRow,
    Invert,
    LowCut,
    LfoWave,
    LfoPhase,
    Mix,
    Rows
};
constexpr uint32_t kRestoreTag = 0x58377a7a; // 'X7zz'
static_assert(Rows <= 16, "Flanger keeps one applied value per row");
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};

// Rounds a 0..1 setting to the nearest of the 16 table entries: 0.6 gives 9.5 before truncation,
// so entry 9, one cycle per beat.
int division(float x)
{
    const int i = static_cast<int>(15.0f * x + 0.5f);
    return i < 0 ? 0 : i > 15 ? 15 : i;
}

// The saturator's input limit: magnitudes of 2 or more become exactly 2.
float limit2(float x)
{
    return x >= 2.0f ? 2.0f : x <= -2.0f ? -2.0f : x;
}
} // namespace

Flanger::Flanger(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::Flanger, 2, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Flanger);
}

const wzParameterDescription* Flanger::parameterInfo(int index)
{
    // Index 2 is the Rate row and value(1) is Sync, which picks the form in which the rate is
    // shown.
    if (index == 2)
        return m_row2.show(value(1) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

// Two opposing curves put both sides at 0.75 for m = 0.5. Strong feedback then lowers the wet side
// by its sixth power: the factor is about 0.91 at 3 and 0.46 at 4.05. The feedback target is read
// here, so it must be set before this call.
void Flanger::applyMix(float m)
{
    m_target[Dry] = 1.0f - m * m;
    float w = 2.0f * m - m * m;
    if (value(Invert) > 0.5f)
        w = -w;
    const float f = m_target[Feedback];
    const float f3 = f * f * f;
    m_target[Wet] = w * (1.0f - 0.000122f * f3 * f3);
}

// Turns one stored row into targets or coefficients. The loops that call it go in enum order, so
// Trigger and Sync are current before the later rows that depend on them.
void Flanger::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    const float mix = m_trigger ? 0.5f : value(Mix);
    switch (index) {
    case Trigger:
        m_trigger = x >= 0.5f;
        break;
    case Sync:
        m_sync = x >= 0.5f;
        apply(Rate);
        break;
    case Rate: {
        // The doubling matches the phase period of 2: one cycle per beat moves the phase by 2 per
        // beat, and 1 Hz moves it by 2 per second.
        m_cyclesFactor = 2.0f * kCyclesPerBeat[division(x)];
        const wzStreamInfo* s = streamInfo();
        if (m_sync)
            m_increment = m_cyclesFactor * static_cast<float>(s ? s->beatsPerSample() : 0.0);
        else
            m_increment = 2.0f * physical(Rate) * inverseSampleRate();
        // The increment is not a smoothed value, so this leaves before the change flag and starts
        // no ramp.
        return;
    }
    case DepthRow:
        m_target[Depth] = physical(DepthRow) * 0.001f * fs;
        break;
    case PreDelay:
        m_target[Delay] = physical(PreDelay) * 0.001f * fs;
        break;
    case FeedbackRow:
        // Runs from -4.05 to 4.05, with no feedback at x = 0.5.
        m_target[Feedback] = (x - 0.5f) * 8.1f;
        applyMix(mix);
        break;
    case Invert:
        applyMix(mix);
        break;
    case LowCut: {
        const float f = x < 0.01f ? 5.0f : physical(LowCut);
        m_lowCut = onePoleCoefficient(f * inverseSampleRate());
        break;
    }
    case LfoWave:
        m_target[Shape] = 2.0f * x;
        break;
    case LfoPhase:
        // Half a cycle is 1 here. x = 0.5 gives 2, a whole cycle, so both channels sweep together;
        // 0 and 1 put them half a cycle apart.
        m_target[Offset] = 2.0f * x + 1.0f;
        break;
    case Mix:
        applyMix(mix);
        break;
    default:
        return;
    }
    m_changed = true;
}

void Flanger::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows || !descriptors())
        return;
    // The rate row reads differently with the sync: the view hears it from the control side.
    if (index == Sync)
        showRow(Rate);
    noteParameterChange();
}

void Flanger::applyChanges()
{
    // Row by row, as each was set: a restored patch's limited feedback holds until the
    // feedback row itself moves.
    for (int i = 0; i < Rows; ++i) {
        const float x = value(i);
        if (x != m_applied[i]) {
            m_applied[i] = x;
            apply(i);
        }
    }
    // Taken after the rows, so the limit also holds for a feedback row that moved in the same
    // block. The exchange clears the request as it reads it.
    if (m_limitRequested.exchange(false, std::memory_order_acq_rel)) {
        float& f = m_target[Feedback];
        f = f > 3.0f ? 3.0f : f < -3.0f ? -3.0f : f;
        m_changed = true;
    }
}

void Flanger::tempoChanged(unsigned)
{
    // A free-running rate is in hertz and does not depend on the tempo.
    if (m_sync)
        apply(Rate);
}

bool Flanger::setChunk(uint32_t id, const void*, int)
{
    if (id != kRestoreTag)
        return false;
    // The targets are changed on the render side, so this leaves a request, and the change flag
    // makes the next block look for it.
    m_limitRequested.store(true, std::memory_order_release);
    noteParameterChange();
    return true;
}

bool Flanger::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    // Forty milliseconds of interleaved stereo, 3528 floats at 44100 Hz, plus 4 spare floats in
    // which process repeats the first two frames.
    m_length = 2 * static_cast<int>(0.04f * sampleRate());
    m_line.allocate(m_length, 4);
    m_write = 2;
    m_changed = false;
    m_phase = 0.0f;
    m_yL = m_yR = m_lL = m_lR = 0.0f;
    markParameterChangesTaken();
    m_limitRequested.store(false, std::memory_order_relaxed);
    for (int i = 0; i < Rows; ++i) {
        // Recording the value keeps applyChanges from applying the row again until it moves.
        m_applied[i] = value(i);
        apply(i);
    }
    showRow(Rate);
    for (int i = 0; i < Count; ++i) {
        m_value[i] = m_target[i];
        m_step[i] = 0.0f;
    }
    m_triggerRamp = 0.0f;
    m_changed = false;
    m_triggered = false;
    return true;
}

// Phase from the beats since the start, wrapped to -1..1. With a factor of 2, 0.6 beats give 1.2,
// which wraps to -0.8. A negative distance would fall below -1, because fmod keeps the sign;
// magnitude avoids that by dropping it.
float Flanger::lockedPhase(bool magnitude) const
{
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return m_phase;
    double d = s->beatPosition() - s->startBeat();
    if (magnitude)
        d = std::fabs(d);
    return static_cast<float>(std::fmod(d * m_cyclesFactor + 1.0, 2.0) - 1.0);
}

// Folds the phase into a 0..1 sweep and morphs its curve: |u| at shape 0, u squared at 1, and 2u^2
// - u^4 at 2. For u = 0.5 that gives 0.5, 0.25 and 0.4375. Both branches meet at u squared, so
// crossing 1 makes no jump.
float Flanger::shape(float u) const
{
    const float s = m_value[Shape];
    const float a = std::fabs(u);
    if (s < 1.0f)
        return a + s * (u * u - a);
    const float e = u * u;
    return e + (s - 1.0f) * (e - e * e);
}

void Flanger::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        applyChanges();
    const Tail tail = beginTail(frames, flags, m_changed);
    if (tail == Tail::Skip) {
        // Nothing is written, but the LFO keeps time.
        if (!m_sync || m_triggered) {
            // A skipped block may span more than one cycle, so the wrap has to loop.
            m_phase += static_cast<float>(frames) * m_increment;
            while (m_phase > 1.0f)
                m_phase -= 2.0f;
        } else {
            m_phase = lockedPhase(true);
        }
        return;
    }
    *flags &= ~OutputSilent;

    const wzStreamInfo* s = streamInfo();
    const float bps = static_cast<float>(s ? s->beatsPerSample() : 0.0);
    float increment = m_increment;
    if (m_trigger) {
        // Acts once per press, because the ramp stays at 1 while the trigger is held. From then on
        // m_triggered keeps the LFO off the song position until the stream is set up again.
        if (m_triggerRamp < 1.0f) {
            m_triggered = true;
            m_triggerRamp = 1.0f;
            applyMix(0.5f);
            m_phase = 0.0f;
            m_changed = true;
        }
    } else {
        if (m_triggerRamp > 0.0f) {
            // The ramp loses half per beat, so the mix returns over two beats. With Mix at 1 and
            // the ramp at 0.5, the mix is 1 - 0.5 * 0.25 = 0.875.
            m_triggerRamp -= static_cast<float>(frames) * 0.5f * bps;
            if (m_triggerRamp < 0.0f)
                m_triggerRamp = 0.0f;
            const float mix = value(Mix);
            applyMix(mix + (0.5f - mix) * m_triggerRamp * m_triggerRamp);
            m_changed = true;
        }
        if (m_sync && !m_triggered) {
            // Pulls the phase toward the song instead of jumping to it. The target is first moved
            // to the near side of the wrap: from -0.9 toward 0.9 it becomes -1.1, a gap of -0.2
            // and not 1.8. The gap then closes at four times its size per second.
            float t = lockedPhase(false);
            if (m_phase < 0.0f && t > m_phase + 1.0f)
                t -= 2.0f;
            if (m_phase >= 0.0f && t < m_phase - 1.0f)
                t += 2.0f;
            increment += (t - m_phase) * 4.0f * inverseSampleRate();
        }
    }

    if (m_changed) {
        m_changed = false;
        const float g = smoothingStep();
        // The test i < Delay relies on the enum order: the five entries before it keep the ramp
        // running while they still have a way to go.
        for (int i = 0; i < Count; ++i) {
            float d = (m_target[i] - m_value[i]) * g;
            if (std::fabs(d) < 1e-6f) {
                m_value[i] = m_target[i];
                d = 0.0f;
            } else if (i < Delay) {
                m_changed = true;
            }
            m_step[i] = d;
        }
        // A depth gap above 0.1 frame plus a thousandth of the current value, 0.3 at 200 frames,
        // also keeps the ramp on.
        if (std::fabs(m_target[Depth] - m_value[Depth]) > 0.1f + 0.001f * m_value[Depth])
            m_changed = true;
    }
    const bool ramp = m_changed;

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        if (ramp)
            for (int k = 0; k < Count; ++k)
                m_value[k] += m_step[k];
        // The cubic flattens out exactly at the limit of 2, where it gives 4/3, so the fed-back
        // part never exceeds 1/3 even at the highest gain.
        const float xL = limit2(m_value[Feedback] * m_yL);
        const float xR = limit2(m_value[Feedback] * m_yR);
        const float sL = l + 0.25f * (xL - xL * xL * xL / 12.0f);
        const float sR = r + 0.25f * (xR - xR * xR * xR / 12.0f);
        // The low-pass is subtracted from the signal below, which makes the low cut. The tiny
        // offset keeps its state away from denormals.
        m_lL += m_lowCut * (sL + 1e-8f - m_lL);
        m_lR += m_lowCut * (sR + 1e-8f - m_lR);
        m_write -= 2;
        // Writing runs downward, so higher positions hold older frames. At the wrap the first two
        // frames are copied past the end, where the interpolation can read them as neighbours of
        // the last ones.
        if (m_write < 0) {
            m_write = m_length - 2;
            std::memcpy(line + m_length, line, 4 * sizeof(float));
        }
        line[m_write] = sL - m_lL;
        line[m_write + 1] = sR - m_lR;

        m_phase += increment;
        if (m_phase > 1.0f)
            m_phase -= 2.0f;
        float q = m_phase + m_value[Offset];
        // The phase plus an offset of up to 3 can reach 4, which takes two subtractions.
        while (q > 1.0f)
            q -= 2.0f;

        for (int c = 0; c < 2; ++c) {
            // P is the delay in frames, split into a whole part and a fraction. The single wrap
            // below is enough only while the whole part stays within the line's length in frames.
            const float P = m_value[Delay] + m_value[Depth] * shape(c == 0 ? m_phase : q);
            const int k = static_cast<int>(P);
            const float f = P - static_cast<float>(k);
            int j = m_write + c + 2 * k;
            if (j >= m_length)
                j -= m_length;
            const float a = line[j] + f * (line[j + 2] - line[j]);
            // A second read half a frame later is averaged with the first. A fraction of 0.75
            // becomes 1.25, so it moves on a frame and uses 0.25; this reaches j + 4 and needs all
            // the spare floats.
            float f2 = f + 0.5f;
            float b;
            if (f2 > 1.0f) {
                f2 -= 1.0f;
                b = line[j + 2] + f2 * (line[j + 4] - line[j + 2]);
            } else {
                b = line[j] + f2 * (line[j + 2] - line[j]);
            }
            float& y = c == 0 ? m_yL : m_yR;
            // A coefficient above 1 gives this one-pole a negative pole, which lifts the treble
            // that interpolation and averaging dull. The result is also the next sample's
            // feedback.
            y += 1.32f * ((a + b) * 0.5f - y);
        }
        outL[i] = m_value[Wet] * m_yL + m_value[Dry] * l;
        outR[i] = m_value[Wet] * m_yR + m_value[Dry] * r;
    }
    // Input may stop while the feedback still rings, so the tail is renewed until the output falls
    // below 1e-6.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
