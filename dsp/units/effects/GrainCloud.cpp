/*
 * Keeps an interleaved stereo history that is written towards lower indices, so a higher index, up
 * to the wrap, means older sound. The setters turn rows into separate relaxed atomics; process()
 * loads its own once per block, while startGrain() loads the grain settings as a grain begins, so
 * running grains keep their speed, envelope and pan. For each sample the loop lays down feedback,
 * adds the input, runs the grain clock, mixes the active voices and filters the sum, which becomes
 * the feedback of the next sample. setStreamInfo() has to size the history before any grain can
 * run.
 */
#include "dsp/units/effects/GrainCloud.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Row
{
    RateSync,
    Rate,
    Length,
    Attack,
    Direction,
    Probability,
    RandomPan,
    Pitch,
    RandomPitch,
    PitchQuantize,
    DelaySync,
    Delay,
    RandomDelay,
    AltDelay,
    Feedback,
    FeedbackDelay,
    LowCut,
    HighCut,
    Mix,
};

enum Dir
{
    Forwards,
    Reverse,
    Alternating,
    Random,
};

// The row is the scale number minus one and the column is the rounded semitone plus 12, so column
// 12 means no shift.
constexpr signed char kScales[6][25] = {
    {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {-12, -10, -10, -8, -8, -6, -6, -4, -4, -2, -2, 0, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12},
    {-12, -12, -10, -10, -8, -7, -7, -5, -5, -3, -3, -1, 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11, 12},
    {-12, -10, -10, -9, -9, -7, -5, -5, -4, -4, -2, -2, 0, 0, 2, 3, 3, 5, 7, 7, 8, 8, 10, 10, 12},
    {-12, -12, -12, -12, -5, -5, -5, -5, -5, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 12, 12, 12, 12},
    {-12, -12, -12, -12, -12, -12, -12, -12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 12, 12, 12, 12, 12, 12, 12},
};

int listIndex(wzDSP& unit, int row, float x)
{
    const wzParameterDescription* d = unit.parameterInfo(row);
    return d && d->type ? d->type->toIndex(x) : 0;
}

} // namespace

GrainCloud::GrainCloud(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::GrainCloud);
}

int GrainCloud::quantise(int scale, float semitones)
{
    if (scale < 1 || scale > 6)
        return static_cast<int>(std::lround(semitones));
    // Adding 12.5 before the floor rounds to the nearest semitone and moves -12..12 onto 0..24.
    // With scale 5, +3 semitones is column 15 and gives 0, while +4 is column 16 and gives 7.
    const int i = std::clamp(static_cast<int>(std::floor(semitones + 12.5f)), 0, 24);
    return kScales[scale - 1][i];
}

int GrainCloud::activeVoices() const
{
    int n = 0;
    for (const Voice& v : m_voices)
        n += v.position > 0.0f;
    return n;
}

void GrainCloud::applyRateLengthFeedback()
{
    // The clock runs at 1 to 100 ticks per second, held as phase per sample. k is the grain length
    // in clock periods, so k / inc is in samples: at 48 kHz, Rate 0.5 means 10 Hz and Length 0.5
    // means k = 2, which makes 9600 samples.
    const float inc = std::pow(100.0f, value(Rate)) / sampleRate();
    const float len = value(Length);
    const float k = 8.0f * len * len;
    m_clock.store(inc, std::memory_order_relaxed);
    m_G.store(k / inc, std::memory_order_relaxed);
    // The negative sign inverts the feedback. With Length at 1, k is 8 and a full -0.99 comes down
    // to about -0.25.
    float fb = -0.99f * value(Feedback);
    // Long grains overlap: the feedback is scaled down by the overlap.
    if (k >= 2.0f)
        fb *= 2.0f / k;
    m_feedback.store(fb, std::memory_order_relaxed);
}

void GrainCloud::tempoChanged(unsigned flags)
{
    if (!flags)
        return;
    const float fs = sampleRate();
    const float d = value(Delay), fd = value(FeedbackDelay);
    // Delay times follow the square of the control up to 4 seconds: 0.5 is 1000 ms, or 48001
    // frames at 48 kHz. The added frame keeps the delay at one frame or more when the control is
    // at zero. The feedback delay is doubled because it counts interleaved floats, not frames.
    m_D.store(4000.0f * d * d * fs / 1000.0f + 1.0f, std::memory_order_relaxed);
    m_fbDelay.store(2 * static_cast<int>(std::floor(4000.0f * fd * fd * fs / 1000.0f + 1.0f)),
                    std::memory_order_relaxed);
}

void GrainCloud::setParameterValue(int index, float x)
{
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    // From here on the value held by the base class counts, not the argument.
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case RateSync:
        m_rateSync.store(x >= 0.5f, std::memory_order_relaxed);
        applyRateLengthFeedback();
        break;
    case Rate:
    case Length:
    case Feedback:
        applyRateLengthFeedback();
        break;
    case Attack:
        m_attack.store((3.0f - 2.0f * x) * x * x, std::memory_order_relaxed);
        break;
    case Direction:
        m_direction.store(listIndex(*this, Direction, x), std::memory_order_relaxed);
        break;
    case PitchQuantize:
        m_scale.store(listIndex(*this, PitchQuantize, x), std::memory_order_relaxed);
        break;
    case Probability:
        // The slight excess lets a full setting beat even a random draw of exactly 1.
        m_probability.store(x * 1.0001f, std::memory_order_relaxed);
        break;
    case RandomPan:
        m_randomPan.store(x, std::memory_order_relaxed);
        break;
    case Pitch:
        m_pitch.store(2.0f * x - 1.0f, std::memory_order_relaxed);
        break;
    case RandomPitch:
        m_randomPitch.store(x * x, std::memory_order_relaxed);
        break;
    case DelaySync:
        m_delaySync.store(x >= 0.5f, std::memory_order_relaxed);
        tempoChanged(32);
        break;
    case Delay:
    case FeedbackDelay:
        tempoChanged(32);
        break;
    case RandomDelay:
        m_randomDelay.store(2000.0f * x * x * fs / 1000.0f, std::memory_order_relaxed);
        break;
    case AltDelay:
        m_altDelay.store(2000.0f * x * x * fs / 1000.0f, std::memory_order_relaxed);
        break;
    case LowCut:
        m_lowCut.store(x > 0.01f ? onePoleCoefficient(20.0f * std::pow(50.0f, x) / fs) : 10.0f / fs,
                       std::memory_order_relaxed);
        break;
    case HighCut: {
        // The last fifth of the control blends the coefficient towards 1.33. Above 1 the one-pole
        // overshoots and lifts the highs; it remains stable as long as the coefficient is below 2.
        float c = onePoleCoefficient(1000.0f * std::pow(20.0f, x) / fs);
        if (x > 0.8f)
            c += (x - 0.8f) * 5.0f * (1.33f - c);
        m_highCut.store(c, std::memory_order_relaxed);
        break;
    }
    case Mix:
        // Both curves pass through 0.75 at the middle of the control, so neither signal is halved
        // there.
        m_dry.store(1.0f - x * x, std::memory_order_relaxed);
        m_wet.store(2.0f * x - x * x, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

bool GrainCloud::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    const int frames = static_cast<int>(std::floor(16.0f * sampleRate()));
    m_L = 2 * frames;
    m_history.allocate(m_L, 2);
    m_w = 0;
    m_phase = 0.0f;
    m_nextVoice = 0;
    m_toggle = false;
    for (Voice& v : m_voices)
        v = Voice{};
    setTailLength(frames);
    m_HL = m_HR = m_LL = m_LR = 0.0f;
    // Many derived values contain the sample rate, so every row goes through its setter again
    // after the base class has received the new stream.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    return true;
}

// One frame down the history; at the restart the first frame is copied behind the end, so an
// interpolating read of the frame after the last never wraps.
void GrainCloud::stepWrite(int& index)
{
    index -= 2;
    if (index < 0) {
        index = m_L - 2;
        float* h = m_history.data();
        h[m_L] = h[0];
        h[m_L + 1] = h[1];
    }
}

void GrainCloud::startGrain(Voice& v)
{
    // The envelope is planned in samples, with a for the attack and the rest for the release: 9600
    // samples at an attack of 0.5 rise by 1/4800 each and fall over 4800. The outer branches cover
    // an attack shorter than one sample and one that leaves less than a sample for the release.
    // The minimum of 2 keeps g - 1 away from zero.
    const float g = std::max(m_G.load(std::memory_order_relaxed), 2.0f);
    const float a = g * m_attack.load(std::memory_order_relaxed);
    float releaseLength;
    if (a < 1.0f) {
        v.increment = 1.0f;
        releaseLength = std::floor(g - 1.0f);
    } else if (a <= g - 1.0f) {
        v.increment = 1.0f / a;
        releaseLength = std::floor(g - a);
    } else {
        v.increment = 1.0f / (g - 1.0f);
        releaseLength = 1.0f;
    }
    v.release = -1.0f / std::max(releaseLength, 1.0f);
    v.position = v.increment;

    const float pitch = m_pitch.load(std::memory_order_relaxed);
    // Random pitch blends from the set pitch to a drawn one: at 0 only the set pitch counts, at 1
    // only the draw. Quantising follows, so random pitches land on the scale too.
    float n = 12.0f * (pitch + m_randomPitch.load(std::memory_order_relaxed) * (x7RandomBipolar() - pitch));
    const int scale = m_scale.load(std::memory_order_relaxed);
    if (scale > 0)
        n = static_cast<float>(quantise(scale, n));
    // The constant is ln 2 / 12. Each output sample makes two reads, so 0.5 is the original speed;
    // +12 semitones gives 1 and -12 gives 0.25. A negative sign walks towards lower, newer
    // indices.
    float speed = std::exp(n * 0.057762265f) * 0.5f;
    switch (m_direction.load(std::memory_order_relaxed)) {
    case Forwards:
        speed = -speed;
        break;
    case Alternating:
        if (m_toggle)
            speed = -speed;
        break;
    case Random:
        if (x7RandomUnit() >= 0.5f)
            speed = -speed;
        break;
    default:
        break;
    }
    v.speed = speed;

    // The toggle flips on every clock tick, so the alternate delay applies only to grains started
    // on every other tick.
    double s = std::floor(m_D.load(std::memory_order_relaxed) +
                          x7RandomUnit() * m_randomDelay.load(std::memory_order_relaxed) +
                          (m_toggle ? 0.0f : m_altDelay.load(std::memory_order_relaxed)));
    // A grain played faster than the input would overtake the write index: start it earlier.
    if (speed < -0.5f)
        s += std::floor((-2.0f * speed - 1.0f) * g);
    // The delay is in frames and the index in floats, hence the factor of 2. The modulo then
    // brings the position back into the history.
    long long r = static_cast<long long>(m_w) + 2 * static_cast<long long>(s);
    r %= m_L;
    if (r < 0)
        r += m_L;
    v.read = static_cast<int>(r);
    v.fraction = 0.0f;

    v.gainL = v.gainR = 1.0f;
    const float pan = m_randomPan.load(std::memory_order_relaxed);
    if (pan > 0.0f) {
        // p turns down one side and leaves the other at 1: a pan of 1 with a draw of 0.5 gives p =
        // 1.5, so the left stays at 1 and the right drops to 0.5.
        const float p = 1.0f + pan * x7RandomBipolar();
        if (p > 1.0f)
            v.gainR = 2.0f - p;
        else
            v.gainL = p;
    }
}

void GrainCloud::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (beginTail(frames, flags, false) == Tail::Skip) {
        for (Voice& v : m_voices)
            v.position = 0.0f;
        m_phase = 0.0f;
        return;
    }
    if (m_L <= 0)
        return; // no stream yet: the dry signal stays in place
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* h = m_history.data();
    const int L = m_L;
    const float fbGain = m_feedback.load(std::memory_order_relaxed);
    const float clock = m_clock.load(std::memory_order_relaxed);
    const float probability = m_probability.load(std::memory_order_relaxed);
    const float cH = m_highCut.load(std::memory_order_relaxed), cL = m_lowCut.load(std::memory_order_relaxed);
    const float wet = m_wet.load(std::memory_order_relaxed), dry = m_dry.load(std::memory_order_relaxed);
    // Lower indices are the ones the writer reaches next, so this points ahead of it by the
    // feedback delay.
    int fb = (m_w - m_fbDelay.load(std::memory_order_relaxed)) % L;
    if (fb < 0)
        fb += L;
    for (int i = 0; i < frames; ++i) {
        // The assignment replaces the old history in this slot with feedback, and the writer later
        // adds the input on top. At the shortest delay both touch the same frame in one pass, so
        // this store has to come before the input is added.
        h[fb] = fbGain * (m_HL - m_LL);
        h[fb + 1] = fbGain * (m_HR - m_LR);
        stepWrite(fb);
        stepWrite(m_w);
        const float xl = inL[i], xr = inR[i];
        h[m_w] += xl;
        h[m_w + 1] += xr;

        m_phase -= clock;
        if (m_phase < 0.0f) {
            m_toggle = !m_toggle;
            m_phase += 1.0f;
            // When the next voice is still sounding, the tick starts nothing instead of cutting
            // that grain off. The turn moves on only after a start.
            if (probability > x7RandomUnit() && m_voices[m_nextVoice].position <= 0.0f) {
                startGrain(m_voices[m_nextVoice]);
                m_nextVoice = (m_nextVoice + 1) % Voices;
            }
        }

        float sumL = 1e-8f, sumR = 1e-8f;
        for (Voice& v : m_voices) {
            if (v.position <= 0.0f)
                continue;
            // The end of the rise swaps in the negative release step, and falling back to zero
            // frees the voice.
            v.position += v.increment;
            if (v.position > 1.0f) {
                v.position = 1.0f;
                v.increment = v.release;
            }
            if (v.position <= 0.0f) {
                v.position = 0.0f;
                continue;
            }
            // Half of the smoothstep 3p^2 - 2p^3. It peaks at 0.5 because l and r each sum two
            // reads.
            const float e = v.position * v.position * (1.5f - v.position);
            float l = 0.0f, r = 0.0f;
            for (int sub = 0; sub < 2; ++sub) {
                const float* f = h + v.read;
                l += f[0] + v.fraction * (f[2] - f[0]);
                r += f[1] + v.fraction * (f[3] - f[1]);
                v.fraction += v.speed;
                // At most one frame per sub-step: speeds stay within 0.25..1.
                if (v.fraction < 0.0f) {
                    v.fraction += 1.0f;
                    v.read -= 2;
                    if (v.read < 0)
                        v.read += L;
                } else if (v.fraction >= 1.0f) {
                    v.fraction -= 1.0f;
                    v.read += 2;
                    if (v.read >= L)
                        v.read -= L;
                }
            }
            sumL += e * v.gainL * l;
            sumR += e * v.gainR * r;
        }
        // The high cut is a one-pole low-pass. The low cut is a second, slower low-pass of that
        // result, which is subtracted wherever the wet signal is used.
        m_HL += cH * (sumL + 1e-8f - m_HL);
        m_HR += cH * (sumR + 1e-8f - m_HR);
        m_LL += cL * (m_HL - m_LL);
        m_LR += cL * (m_HR - m_LR);
        outL[i] = (m_HL - m_LL) * wet + dry * xl;
        outR[i] = (m_HR - m_LR) * wet + dry * xr;
    }
    // Feedback can outlast the 16 seconds set as tail length, so the tail is renewed for as long
    // as the output stays above the threshold.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
