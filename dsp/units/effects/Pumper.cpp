/*
 * Ducks a stereo signal with a gain envelope restarted by hand or on a beat grid. Each restart
 * runs attack, hold and release, then rests at full gain; every stage yields a shape value that
 * m_startLevel and m_span turn into the gain. Stored settings and manual triggers reach process()
 * through a change note and an atomic flag, both taken at the start of a block. Grid triggers come
 * from a sample countdown that nextCountdown() derives from the song position and re-arms at each
 * firing.
 */
#include "dsp/units/effects/Pumper.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {

// Loops that apply settings stop at Trigger, so it must stay last; the rows up to ReleaseShape are
// the ones that bump the redraw count.
enum Row
{
    Depth,
    AttackTime,
    HoldTime,
    ReleaseTime,
    ReleaseShape,
    AutoOn,
    Shift,
    Speed,
    Trigger,
    Rows
};

// 0.9 to the power of this is about 0.01, the shape value where the attack ends and the release
// begins.
constexpr float kCurve = 43.708691f;
constexpr float kLn09 = -0.10536052f;
// Triggers per beat; 0.25 fires every four beats.
constexpr float kSpeeds[11] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f};

} // namespace

Pumper::Pumper(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Pumper);
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void Pumper::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Depth:
        // Squared for a finer low end: x = 0.5 leaves a gain of 0.25, about -12 dB.
        m_depthGain = (1.0f - x) * (1.0f - x);
        break;
    case AttackTime:
        // Stage rates are phase steps per sample, and a stage ends once the phase reaches 1.
        // Attack lasts 1 to 101 ms, hold about 0.5 to 500 ms, release 10 ms to 1.01 s; the added
        // constants keep the divisions finite at x = 0.
        m_stageRate[0] = 1.0f / (x + 0.01f) / (m_rate * 0.1f);
        break;
    case HoldTime:
        m_stageRate[1] = 1.0f / (x * x + 0.001f) / (m_rate * 0.5f);
        break;
    case ReleaseTime:
        m_stageRate[2] = 1.0f / (x * x + 0.01f) / m_rate;
        break;
    case ReleaseShape:
        m_power = std::pow(100.0f, x);
        break;
    case AutoOn:
        m_auto = x > 0.5f;
        // At -1 the countdown is already past the zero that fires, so the grid stays silent.
        m_countdown = m_auto ? nextCountdown() : -1;
        break;
    case Shift: {
        const float s = 2.0f * x - 1.0f;
        // Signed square, finer around the middle: x = 0.75 gives +25 ms, and the ends give -100
        // and +100 ms.
        m_offsetMs = s * std::fabs(s) * 100.0f;
        break;
    }
    case Speed: {
        const wzParameterType* type = UnitTables::Pumper.rows[Speed].type;
        int i = type ? type->toIndex(x) : 3;
        i = i < 0 ? 0 : i > 10 ? 10 : i;
        m_speed = kSpeeds[i];
        break;
    }
    default:
        break;
    }
}

void Pumper::applyChanges()
{
    for (int i = 0; i < Trigger; ++i) {
        // The grid is re-armed only when the switch moves, as it was when it was set.
        if (i == AutoOn && (value(AutoOn) > 0.5f) == m_auto)
            continue;
        apply(i);
    }
}

void Pumper::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index == Trigger) {
        // The render thread consumes this flag at its next block, so several triggers before then
        // merge into one restart.
        if (value > 0.0f)
            m_restartRequested.store(true, std::memory_order_release);
        // A momentary control: it reads back as released at once.
        X7Effect::setParameterValue(Trigger, 0.0f);
        return;
    }
    if (index >= 0 && index < Rows) {
        // The view's redraw count is the control side's own.
        if (index <= ReleaseShape)
            ++m_changes;
        noteParameterChange();
    }
}

// Returns the frames until the next grid trigger, from 1 to 1e9. The grid is counted from the
// start of the bar, taken as 4 beats when no bar length is known.
int Pumper::nextCountdown(int frame, bool fromTrigger) const
{
    const wzStreamInfo* s = streamInfo();
    // The position is that of the block start: a trigger inside the block counts from its own
    // frame, or every grid point after the first would land late by that many frames.
    const double p = s ? s->beatPosition() + static_cast<double>(frame) * s->beatsPerSample() : 0.0;
    const double q = s ? s->startBeat() : 0.0;
    const double c = s && s->barLength() > 0.0 ? s->barLength() : 4.0;
    double d = std::fmod(p - q, c);
    if (d < 0.0)
        d += std::fabs(c);
    const double period = 1.0 / static_cast<double>(m_speed);
    double n;
    if (fromTrigger && m_samplesPerBeat > 0.0) {
        // "Just past a grid point" is the grid point this trigger fired for: measured from
        // there, the trigger itself is never due again.
        const double offsetBeats = static_cast<double>(m_offsetMs) * m_rate * 0.001 / m_samplesPerBeat;
        double f = std::fmod(d - offsetBeats, period);
        if (f < 0.0)
            f += period;
        // Past half a period the trigger counts as early, so f goes negative. With 24000 samples
        // per beat and a one-beat period, firing 0.01 beat early gives 1.01 * 24000 = 24240
        // frames, so the error does not build up.
        if (f > 0.5 * period)
            f -= period;
        n = std::trunc((period - f) * m_samplesPerBeat);
    } else {
        // A transport that lands just past a grid point still gets that point's trigger.
        const double f = std::fmod(d, period);
        const double remaining = f < 0.01 ? -f : period - f;
        n = std::trunc(static_cast<double>(m_offsetMs) * m_rate * 0.001) +
            std::trunc(remaining * m_samplesPerBeat);
    }
    // A tempo of nothing must not make a countdown that never ends or wraps.
    if (!(n >= 1.0))
        return 1;
    return n > 1e9 ? 1000000000 : static_cast<int>(n);
}

// Starts the attack from the present gain. If that already lies below the new floor, it is raised
// to the floor and the span becomes zero, which leaves the attack flat.
void Pumper::restart()
{
    m_stage = 0;
    m_phase = 0.0f;
    m_sinceTrigger.store(0.0f, std::memory_order_relaxed);
    m_startLevel = m_depthGain;
    if (m_depthGain > m_gain) {
        m_gain = m_depthGain;
        m_span = 0.0f;
    } else {
        m_span = m_gain - m_depthGain;
    }
}

void Pumper::tempoChanged(unsigned flags)
{
    const wzStreamInfo* s = streamInfo();
    // Without a valid tempo the last beat length is kept.
    if (s && s->tempo() > 0.0)
        m_samplesPerBeat = m_rate * 60.0 / s->tempo();
    // The host passes no jump distance here: every transport change re-aligns the grid.
    if (flags & (0x02 | 0x04 | 0x08))
        m_countdown = m_auto ? nextCountdown() : -1;
}

bool Pumper::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_rate = sampleRate();
    if (info && info->tempo() > 0.0)
        m_samplesPerBeat = m_rate * 60.0 / info->tempo();
    markParameterChangesTaken();
    m_restartRequested.store(false, std::memory_order_relaxed);
    for (int i = 0; i < Trigger; ++i)
        apply(i);
    ++m_changes;
    m_gain = 1.0f;
    m_startLevel = m_depthGain;
    // Start level plus span makes 1, so a shape of 1 means unity gain.
    m_span = 1.0f - m_depthGain;
    return true;
}

const void* Pumper::getChunk(uint32_t id, int& size)
{
    if (id == 10) {
        size = 4;
        return &m_changes;
    }
    if (id == 11) {
        size = 4;
        // The caller receives a pointer, so the atomic is copied into a plain member that it can
        // read.
        m_sinceTriggerShown = m_sinceTrigger.load(std::memory_order_relaxed);
        return &m_sinceTriggerShown;
    }
    return X7Effect::getChunk(id, size);
}

void Pumper::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyChanges();
    // Comes after the changes so that the restart uses the new depth.
    if (m_restartRequested.exchange(false, std::memory_order_acq_rel))
        restart();
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        float s;
        if (m_countdown == 0) {
            // Re-armed from this frame rather than the block start, before the envelope restarts.
            m_countdown = m_auto ? nextCountdown(i, true) : -1;
            restart();
            s = m_previousShape < 1.0f ? m_previousShape : 1.0f;
        } else {
            switch (m_stage) {
            case 0: {
                const float a = std::exp(kLn09 * kCurve * m_phase);
                // The shape cannot rise during the attack: it holds its last value until the
                // falling curve drops below it.
                s = a < m_previousShape ? a : m_previousShape;
                break;
            }
            case 1:
                s = 0.01f;
                break;
            case 2: {
                // The power curve is evaluated only about every 20 samples, at a point 20 samples
                // ahead, with straight lines between.
                if (m_segPos >= 1.0f) {
                    m_segStart = m_segEnd;
                    float r = 1.0f - (m_phase + 20.0f * m_stageRate[2]);
                    // Without the clamp, looking past the end would raise a negative number to a
                    // fractional power and give NaN; zero makes the shape exactly 1.
                    r = r > 0.0f ? r : 0.0f;
                    m_segEnd = std::pow(0.9f, kCurve * std::pow(r, m_power));
                    m_segPos = 0.0f;
                }
                s = m_segStart * (1.0f - m_segPos) + m_segEnd * m_segPos;
                m_segPos += 0.05f;
                break;
            }
            default:
                s = 1.0f;
                break;
            }
        }
        m_previousShape = s;
        m_gain = m_startLevel + m_span * s;
        outL[i] = inL[i] * m_gain;
        outR[i] = inR[i] * m_gain;
        // Tested after the sample is written, so the new stage takes effect on the next frame.
        if (m_phase >= 1.0f) {
            switch (m_stage) {
            case 0:
                m_span = 1.0f - m_gain;
                m_stage = 1;
                break;
            case 1:
                m_span = 1.0f - m_startLevel;
                m_segStart = m_segEnd = 0.00999999f;
                // A full segment position forces a fresh curve point on the first release sample.
                m_segPos = 1.0f;
                m_stage = 2;
                break;
            default:
                m_span = 1.0f - m_startLevel;
                m_stage = 3;
                break;
            }
            m_phase = 0.0f;
        } else {
            m_phase += m_stageRate[m_stage];
        }
        // Lowered after the test above, so a countdown of n set on this frame fires n frames
        // later.
        --m_countdown;
    }
    // The countdown stops at -1 while nothing triggers, so it never wraps.
    if (m_countdown < -1)
        m_countdown = -1;
    m_sinceTrigger.store(m_sinceTrigger.load(std::memory_order_relaxed) + static_cast<float>(frames) / m_rate,
                         std::memory_order_relaxed);
}
