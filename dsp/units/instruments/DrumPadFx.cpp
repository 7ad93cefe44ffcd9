/*
 * Turns the settings of a pad's insert effects into coefficients and runs the chosen effect in
 * place on a stereo buffer. Coefficients live in PadFx and running memory in PadFxState, so
 * processing changes only the state and the audio. The calls have an order: prepare sets the
 * constants that depend on the sample rate, configure derives an effect's coefficients from them,
 * reset starts the state at those values, and process follows the type that reset stored. Gains
 * and mixes glide to a changed setting, while most filter and timing coefficients take effect at
 * once.
 */
#include "dsp/units/instruments/DrumPadFx.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kDenormal = 0.00000001f;

// Gives the natural log of a gain, ready for exp: 0.5 is unity, and 1 gives exp(2.072) = 7.94,
// which is +18 dB.
inline float dB(float x)
{
    return (x - 0.5f) * 4.14465f;
}

// A uniform number in 0..1 from the slot's own generator: no library state on the audio thread.
inline float uniform(uint32_t& seed)
{
    // Unsigned overflow is the generator's modulus. Dropping the low 8 bits, its weakest, leaves
    // 24, which a float holds exactly, so the result stays below 1.
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) * (1.0f / 16777216.0f);
}

// One period spans phases -1.5 to 1.5: the wave climbs from 0 to 0.75 at phase 0.75, is back at 0
// at 1.5, and mirrors this for negative phases.
inline float triangle(float phase)
{
    return phase > 0.0f ? 0.75f - std::fabs(phase - 0.75f) : std::fabs(phase + 0.75f) - 0.75f;
}

// An amount above 1 scales the triangle and clips it at 0.75, which squares it off. The cubic then
// rounds the tops: 0.75 becomes 0.75 - 0.25 = 0.5.
inline float shapeLfo(float v, float amount)
{
    if (amount > 1.0f)
        v = (std::fabs(amount * v + 0.75f) - std::fabs(amount * v - 0.75f)) * 0.5f;
    return v - 0.5926f * v * v * v;
}

} // namespace

// One-pole low-pass coefficient for w = cutoff / sample rate. The cubic stands in for 1 - exp(-2
// pi w): close to 2 pi w for small w, and 0.93 at w = 0.5.
float PadFx::c(float w) const
{
    return w * (kTwoPi + 17.7f * (w * w - w));
}

float PadFx::omega(float hz) const
{
    return kTwoPi * hz * m_inverse;
}

float PadFx::rate(float y) const
{
    return 1.0f - float(std::exp(-std::exp(double(y)) / m_sampleRate));
}

// Measures the distance once per block and returns the step to add on each sample. A distance
// under 0.001 is closed at once, since steps proportional to it would never quite arrive.
float PadFx::smoothStep(float& value, float target) const
{
    if (std::fabs(target - value) < 0.001f) {
        value = target;
        return 0.0f;
    }
    return (target - value) * m_ramp;
}

void PadFx::prepare(double sampleRate, int blockSize)
{
    m_sampleRate = sampleRate > 0 ? sampleRate : 44100.0;
    m_inverse = float(1.0 / m_sampleRate);
    // Steps of 32 / sampleRate would overshoot in a block longer than 1/32 second, 1378 samples at
    // 44100 Hz, so such blocks use 1 / blockSize and land on the target.
    m_ramp = 32.0f * float(blockSize) * m_inverse > 1.0f && blockSize > 0 ? 1.0f / float(blockSize)
                                                                          : 32.0f * m_inverse;
    // processFilter applies these two once per 32 samples, so they are coefficients per step and
    // not per sample.
    m_followAttack = 1.0f - float(std::exp(-36315.5 / m_sampleRate));
    m_followRelease = 1.0f - float(std::exp(-183.1 / m_sampleRate));
    m_crushSmooth = 150.0f * m_inverse;
}

// Frequencies and times are scaled by the sample rate here, so after prepare gets a new rate the
// coefficients are stale until configure runs again.
void PadFx::configure(int type, const float x[4], const float v[4])
{
    switch (type) {
    case EQ: {
        // Gains are stored less 1, as the share of a band added to the signal, so 0 is flat. Each
        // shelf has one corner for boost and another for cut.
        m_eq.lowGain = std::exp(dB(x[0])) - 1.0f;
        m_eq.lowC = c((m_eq.lowGain > 0.0f ? 80.0f : 600.0f) * m_inverse);
        m_eq.highGain = std::exp(dB(x[1])) - 1.0f;
        m_eq.highC = c((m_eq.highGain > 0.0f ? 11000.0f : 1600.0f) * m_inverse);
        // Halved because the band filter, fed the sum of two successive inputs, peaks at a gain of
        // 2.
        m_eq.midGain = (std::exp(dB(x[2])) - 1.0f) * 0.5f;
        m_eq.k = m_eq.midGain >= 0.0f ? 0.9f : 1.8f;
        const float cosine = 1.0f - std::cos(omega(v[3]));
        const float a = cosine * 0.5f * m_eq.k;
        // Solves m * m + 2 * a * m = 2 * cosine, which puts the band's peak at v[3] Hz whatever
        // the width k.
        m_eq.m = std::sqrt(a * a + 2.0f * cosine) - a;
        break;
    }
    case ParaEQ: {
        m_para.gain = (std::exp(dB(x[0])) - 1.0f) * 0.5f;
        const float h = 1.75f - 1.7f * x[2];
        m_para.k = m_para.gain < 0.0f ? 2.0f * h : h;
        const float cosine = 1.0f - std::cos(omega(v[1]));
        const float a = cosine * 0.5f * m_para.k;
        m_para.m = std::sqrt(a * a + 2.0f * cosine) - a;
        break;
    }
    case Filter: {
        const float w = omega(v[0]);
        // The first two series terms of 2 sin(w / 2), then a straight line; both pieces give 1.85
        // at w = 2.5, so a sweep does not jump.
        m_filter.baseF = w < 2.5f ? w - 0.0416f * w * w * w : w - 0.65f;
        m_filter.q = 1.0f - 0.97f * x[1];
        m_filter.highPass = x[2] > 0.5f;
        // The middle is pure band-pass, lower settings blend towards low-pass and higher ones
        // towards high-pass. The tap changes where the mix target is 0.
        m_filter.mix = std::fabs(2.0f * (x[2] - 0.5f));
        // Squared with the sign kept: 0.5 means no envelope depth, 0.75 gives 128 * 0.0625 = 8 and
        // 0.25 gives -8.
        m_filter.depth = 128.0f * (x[3] - 0.5f) * std::fabs(x[3] - 0.5f);
        break;
    }
    case Limiter:
    case Comp: {
        // The index needs Limiter and Comp to be neighbours in the enum, in that order; Clip and
        // Tube index m_drive the same way.
        auto& d = m_dynamics[type - Limiter];
        d.drive = std::exp(4.0f * x[0]);
        d.level = x[1] * x[1];
        d.attack = x[2] < 0.01f ? 1.0f : rate(8.0f - 6.0f * x[2]);
        d.release = rate(4.5f - 4.7f * x[3]);
        break;
    }
    case Gate: {
        m_gate.threshold = std::exp((x[0] - 1.0f) * 6.9f);
        // A positive range turns quiet passages down, a negative one turns loud ones down. x[1] =
        // 0.75 gives open 1 and closed about 0.5. The extra 0.000001 keeps the lower gain just
        // above zero at full range.
        const float range = 2.0f * x[1] - 1.0f;
        m_gate.attack = x[2] < 0.01f ? 1.0f : rate(8.0f - 6.0f * x[2]);
        m_gate.release = rate(4.5f - 4.7f * x[3]);
        // The hold counts from 0 to 1 by this step, so it lasts 25 ms at x[3] = 0 and 100 ms at
        // x[3] = 1.
        m_gate.holdStep = (40.0f - 30.0f * x[3]) * m_inverse;
        if (range > 0.0f) {
            m_gate.open = 1.0f;
            m_gate.closed = 1.000001f - range;
        } else {
            m_gate.open = range + 1.000001f;
            m_gate.closed = 1.0f;
        }
        break;
    }
    case Autopan:
        // The LFO advances once per 100 samples through a period of 3, which makes v[0] a rate in
        // Hz.
        m_autopan.step = 3.0f * v[0] * 100.0f * m_inverse;
        // Both halves meet at 1. Up to there the value is a depth; beyond it processAutopan stays
        // at full depth and clips the wave harder.
        m_autopan.depth = x[1] < 0.5f ? 2.0f * x[1] : std::exp(5.0f * (x[1] - 0.5f));
        m_autopan.trem = x[2] < 0.5f ? 2.0f * x[2] : std::exp(5.0f * (x[2] - 0.5f));
        m_autopan.width = x[3] - 0.5f;
        break;
    case Phaser:
        m_phaser.step = 2.0f * v[0] * 100.0f * m_inverse;
        m_phaser.sweep = 3.45375f * x[1];
        // A log of angular frequency whose lowest point is 100 Hz, as exp(4.605) = 100. x[2]
        // shifts it only by what the sweep leaves of two decades, so the top stays within 10 kHz.
        m_phaser.base = x[2] * (4.605f - m_phaser.sweep) + std::log(kTwoPi * m_inverse) + 4.605f;
        // The lower half goes from the shifted signal alone to an even mix; the upper half keeps
        // that mix and raises the feedback up to 0.95.
        if (x[3] < 0.5f) {
            m_phaser.mix = 1.0f - x[3];
            m_phaser.feedback = 0.0f;
        } else {
            m_phaser.mix = 0.5f;
            m_phaser.feedback = 1.9f * (x[3] - 0.5f);
        }
        break;
    case Clip:
    case Tube: {
        auto& d = m_drive[type - Clip];
        d.drive = 4.0f * std::exp(4.0f * x[0]);
        d.tone = x[1] > 0.99f ? 1.0f : c(100.0f * std::exp(5.3f * x[1]) * m_inverse);
        d.level = x[2] * x[2] * 0.5f;
        if (type == Clip)
            d.thru = x[3] * x[3];
        else
            d.crossover = c(v[3] * m_inverse);
        break;
    }
    case Crush:
        m_crush.rate = x[0] > 0.99f ? 1.0f : v[0] * m_inverse;
        m_crush.random = x[1];
        m_crush.steps = std::exp(8.0f * x[2] + 1.0f);
        m_crush.offset = 0.1f * x[2] + 100.001f;
        m_crush.mix = x[3] * x[3];
        break;
    case RingMod:
        m_ring.step = 2.0f * v[0] * m_inverse;
        m_ring.fm = 2.0f * x[1] * x[1] * x[1];
        m_ring.noise = x[2] * x[2];
        m_ring.mix = x[3];
        break;
    default:
        break;
    }
}

void PadFx::reset(PadFxState& s, int type) const
{
    // The noise seed outlives the reset, so the random series goes on and does not repeat.
    const uint32_t seed = s.noise;
    s = PadFxState{};
    s.noise = seed;
    s.type = type;
    switch (type) {
    case EQ:
        s.smooth[0] = m_eq.lowGain;
        s.smooth[1] = m_eq.midGain;
        s.smooth[2] = m_eq.highGain;
        break;
    case ParaEQ:
        s.smooth[0] = m_para.gain;
        break;
    case Filter:
        s.smooth[0] = m_filter.mix;
        break;
    case Limiter:
    case Comp:
        s.smooth[0] = m_dynamics[type - Limiter].drive;
        s.smooth[1] = m_dynamics[type - Limiter].level;
        // The running gain of both effects; from 0 the first hit would fade in.
        s.shared[1] = 1.0f;
        break;
    case Autopan:
        s.smooth[0] = m_autopan.width;
        break;
    case Phaser:
        s.smooth[0] = m_phaser.mix;
        s.smooth[1] = m_phaser.feedback;
        break;
    case Clip:
        s.smooth[0] = m_drive[0].drive;
        s.smooth[1] = m_drive[0].level;
        s.smooth[2] = m_drive[0].thru;
        break;
    case Tube:
        // Must equal the target in processTube, or the drive would glide after each reset.
        s.smooth[0] = 4.0f * m_drive[1].drive;
        s.smooth[1] = m_drive[1].level;
        break;
    case Crush:
        s.smooth[0] = m_crush.mix;
        break;
    case RingMod:
        s.smooth[0] = m_ring.mix;
        break;
    default:
        break;
    }
}

void PadFx::process(PadFxState& s, float* l, float* r, int n) const
{
    switch (s.type) {
    case EQ:
        processEQ(s, l, r, n);
        break;
    case ParaEQ:
        processParaEQ(s, l, r, n);
        break;
    case Filter:
        processFilter(s, l, r, n);
        break;
    case Limiter:
        processLimiter(s, l, r, n);
        break;
    case Comp:
        processComp(s, l, r, n);
        break;
    case Gate:
        processGate(s, l, r, n);
        break;
    case Autopan:
        processAutopan(s, l, r, n);
        break;
    case Phaser:
        processPhaser(s, l, r, n);
        break;
    case Clip:
        processClip(s, l, r, n);
        break;
    case Tube:
        processTube(s, l, r, n);
        break;
    case Crush:
        processCrush(s, l, r, n);
        break;
    case RingMod:
        processRingMod(s, l, r, n);
        break;
    default:
        break;
    }
}

void PadFx::processEQ(PadFxState& s, float* l, float* r, int n) const
{
    const float dLow = smoothStep(s.smooth[0], m_eq.lowGain);
    const float dMid = smoothStep(s.smooth[1], m_eq.midGain);
    const float dHigh = smoothStep(s.smooth[2], m_eq.highGain);
    float* io[2] = {l, r};
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dLow;
        s.smooth[1] += dMid;
        s.smooth[2] += dHigh;
        for (int ch = 0; ch < 2; ++ch) {
            float* m = s.channel[ch]; // band, low, previous, high shelf, low shelf
            const float u = io[ch][i] + kDenormal;
            m[0] += m_eq.m * (m_eq.k * (u + m[2] - m[0]) - m[1]);
            m[1] += m_eq.m * m[0];
            m[2] = u;
            const float y = u + s.smooth[1] * m[0];
            // y - m[3] is the treble above the high corner, and m[4] the bass left by a second
            // low-pass. Both are only added, so with all gains at 0 the output is u.
            m[3] += m_eq.highC * (y - m[3]);
            m[4] += m_eq.lowC * (m[3] - m[4]);
            io[ch][i] = y + s.smooth[2] * (y - m[3]) + s.smooth[0] * m[4];
        }
    }
}

void PadFx::processParaEQ(PadFxState& s, float* l, float* r, int n) const
{
    const float dGain = smoothStep(s.smooth[0], m_para.gain);
    float* io[2] = {l, r};
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dGain;
        for (int ch = 0; ch < 2; ++ch) {
            float* m = s.channel[ch]; // band, low, previous
            const float x = io[ch][i];
            m[0] += m_para.m * (m_para.k * (x + m[2] - m[0]) - m[1] + kDenormal);
            m[1] += m_para.m * m[0];
            m[2] = x;
            io[ch][i] = x + s.smooth[0] * m[0];
        }
    }
}

void PadFx::processFilter(PadFxState& s, float* l, float* r, int n) const
{
    const float dMix = smoothStep(s.smooth[0], m_filter.mix);
    float& peak = s.shared[0];
    float& envelope = s.shared[1];
    float& f = s.shared[2];
    const float q = m_filter.q;
    float* io[2] = {l, r};
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(l[i] + r[i]));
        if (--s.counter < 0) {
            // The counter lives in the state, so the 32-sample rhythm carries on across blocks of
            // any length.
            s.counter = 31;
            envelope += (peak > envelope ? m_followAttack : m_followRelease) * (peak - envelope);
            peak = kDenormal;
            // The cap keeps f * f + 2 * f * q below 4, the stability limit of this filter loop: q
            // = 1 caps f at 1.15, which gives 3.62.
            f = std::min(m_filter.baseF * std::exp(m_filter.depth * envelope), 1.85f - 0.7f * q);
        }
        s.smooth[0] += dMix;
        for (int ch = 0; ch < 2; ++ch) {
            float* m = s.channel[ch]; // band, low
            const float h = io[ch][i] + kDenormal - q * m[0] - m[1];
            m[0] += f * h;
            m[1] += f * m[0];
            const float tap = m_filter.highPass ? h : m[1];
            io[ch][i] = m[0] + s.smooth[0] * (tap - m[0]);
        }
    }
}

void PadFx::processLimiter(PadFxState& s, float* l, float* r, int n) const
{
    const auto& d = m_dynamics[0];
    const float dDrive = smoothStep(s.smooth[0], d.drive);
    const float dLevel = smoothStep(s.smooth[1], d.level);
    float& envelope = s.shared[0];
    float& gain = s.shared[1];
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dDrive;
        s.smooth[1] += dLevel;
        const float yl = s.smooth[0] * l[i], yr = s.smooth[0] * r[i];
        const float peak = std::max(std::fabs(yl), std::fabs(yr));
        // Rises are followed at once and only falls are slowed. An envelope of 4 asks for a gain
        // of 0.25, which the gain then approaches at the attack speed, downwards and upwards
        // alike.
        envelope = peak >= envelope ? peak : envelope + d.release * (peak - envelope);
        const float target = envelope <= 1.0f ? 1.0f : 1.0f / envelope;
        gain += d.attack * (target - gain);
        l[i] = yl * gain * s.smooth[1];
        r[i] = yr * gain * s.smooth[1];
    }
    // Below 1 the envelope no longer affects the target, so clearing it changes nothing audible
    // and ends the decay before denormal numbers.
    if (envelope < 0.1f)
        envelope = 0.0f;
}

void PadFx::processComp(PadFxState& s, float* l, float* r, int n) const
{
    const auto& d = m_dynamics[1];
    const float dDrive = smoothStep(s.smooth[0], d.drive);
    const float dLevel = smoothStep(s.smooth[1], d.level);
    float& gain = s.shared[1];
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dDrive;
        s.smooth[1] += dLevel;
        // The detector hears the signal after one pass of the gain, and the output gets a second
        // pass. A channel sum of 0.8 gives 0.64 squared, so the gain heads for 1 - 0.4096 = 0.59.
        const float g = gain * s.smooth[0];
        const float yl = g * l[i], yr = g * r[i];
        const float sum = (yl + yr) * (yl + yr);
        const float t = sum < 0.95f ? 1.0f - sum * sum : 0.09075f;
        gain += (t - gain) * (gain > t ? d.attack : d.release);
        l[i] = yl * gain * s.smooth[1];
        r[i] = yr * gain * s.smooth[1];
    }
}

void PadFx::processGate(PadFxState& s, float* l, float* r, int n) const
{
    float& gain = s.shared[0];
    float& hold = s.shared[1];
    for (int i = 0; i < n; ++i) {
        if (std::fabs(l[i]) > m_gate.threshold || std::fabs(r[i]) > m_gate.threshold) {
            // Any loud sample in either channel restarts the hold, so the zero crossings of a
            // waveform do not close the gate.
            hold = 0.0f;
            gain += m_gate.attack * (m_gate.open - gain);
        } else if (hold < 1.0f) {
            hold += m_gate.holdStep;
        } else {
            gain += m_gate.release * (m_gate.closed - gain);
        }
        l[i] *= gain;
        r[i] *= gain;
    }
}

void PadFx::processAutopan(PadFxState& s, float* l, float* r, int n) const
{
    const float dWidth = smoothStep(s.smooth[0], m_autopan.width);
    float& gainL = s.shared[0];
    float& stepL = s.shared[1];
    float& gainR = s.shared[2];
    float& stepR = s.shared[3];
    float& phase = s.shared[4];
    for (int i = 0; i < n; ++i) {
        if (--s.counter < 0) {
            s.counter = 99;
            phase += m_autopan.step;
            if (phase > 1.5f)
                phase -= 3.0f;
            const float a = shapeLfo(triangle(phase), m_autopan.depth);
            // The tremolo runs a quarter period ahead of the pan, folded back into -1.5 to 1.5.
            const float b =
                shapeLfo(triangle(phase >= 0.75f ? phase - 2.25f : phase + 0.75f), m_autopan.trem);
            const float t = 1.0f - (0.5f - b) * std::min(m_autopan.trem, 1.0f);
            const float depth = std::min(m_autopan.depth, 1.0f);
            // A hundredth of the distance per sample reaches the target just as the next one is
            // computed. At full depth, a = 0.5 puts the left target at t and the right at 0.
            stepL = ((1.0f - depth * (0.5f - a)) * t - gainL) * 0.01f;
            stepR = ((1.0f - depth * (a + 0.5f)) * t - gainR) * 0.01f;
        }
        s.smooth[0] += dWidth;
        const float dl = gainL * l[i], dr = gainR * r[i];
        // A width of -0.5 gives both channels their average, 0 leaves them alone, and 0.5 doubles
        // their difference.
        const float side = (dl - dr) * s.smooth[0];
        l[i] = dl + side;
        r[i] = dr - side;
        gainL += stepL;
        gainR += stepR;
    }
}

void PadFx::processPhaser(PadFxState& s, float* l, float* r, int n) const
{
    const float dMix = smoothStep(s.smooth[0], m_phaser.mix);
    const float dFeedback = smoothStep(s.smooth[1], m_phaser.feedback);
    float& a = s.shared[0];
    float& aStep = s.shared[1];
    float& phase = s.shared[2];
    float* io[2] = {l, r};
    for (int i = 0; i < n; ++i) {
        if (--s.counter < 0) {
            s.counter = 99;
            phase += m_phaser.step;
            if (phase >= 1.0f)
                phase -= 2.0f;
            // The parabola in phase swings like a sine between -0.5 and 0.5, so adding 0.5 covers
            // the whole sweep. 1 - cf approximates the all-pass coefficient for that corner.
            const float cf =
                std::exp(m_phaser.base + m_phaser.sweep * (2.0f * phase * (1.0f - std::fabs(phase)) + 0.5f));
            aStep = ((1.0f - cf) - a) * 0.01f;
        }
        a += aStep;
        s.smooth[0] += dMix;
        s.smooth[1] += dFeedback;
        for (int ch = 0; ch < 2; ++ch) {
            float* m = s.channel[ch]; // u, y1, y2, y3, y4 of the previous sample
            const float x = io[ch][i] + kDenormal;
            const float u = x - s.smooth[1] * m[2];
            // Each all-pass stage needs the previous input and output of its own, so the memory is
            // overwritten only after all four are computed.
            const float y1 = m[0] + a * (m[1] - u);
            const float y2 = m[1] + a * (m[2] - y1);
            const float y3 = m[2] + a * (m[3] - y2);
            const float y4 = m[3] + a * (m[4] - y3);
            m[0] = u;
            m[1] = y1;
            m[2] = y2;
            m[3] = y3;
            m[4] = y4;
            io[ch][i] = x + s.smooth[0] * (y4 - x);
        }
    }
}

void PadFx::processClip(PadFxState& s, float* l, float* r, int n) const
{
    const auto& d = m_drive[0];
    const float dDrive = smoothStep(s.smooth[0], d.drive);
    const float dLevel = smoothStep(s.smooth[1], d.level);
    const float dThru = smoothStep(s.smooth[2], d.thru);
    float& cl = s.channel[0][0];
    float& cr = s.channel[1][0];
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dDrive;
        s.smooth[1] += dLevel;
        s.smooth[2] += dThru;
        const float vl = l[i] * s.smooth[0] + 0.2f, vr = r[i] * s.smooth[0] - 0.2f;
        // The difference of absolute values is twice v clipped to -1..1. The 0.2 bias makes the
        // clipping uneven, mirrored between the channels; taking off 0.4 brings silence back to 0.
        cl += d.tone * (std::fabs(vl + 1.0f) - std::fabs(vl - 1.0f) - 0.4f + kDenormal - cl);
        cr += d.tone * (std::fabs(vr + 1.0f) - std::fabs(vr - 1.0f) + 0.4f + kDenormal - cr);
        l[i] = l[i] * s.smooth[2] + cl * s.smooth[1];
        r[i] = r[i] * s.smooth[2] + cr * s.smooth[1];
    }
}

void PadFx::processTube(PadFxState& s, float* l, float* r, int n) const
{
    const auto& d = m_drive[1];
    const float dDrive = smoothStep(s.smooth[0], 4.0f * d.drive);
    const float dLevel = smoothStep(s.smooth[1], d.level);
    float* io[2] = {l, r};
    for (int i = 0; i < n; ++i) {
        s.smooth[0] += dDrive;
        s.smooth[1] += dLevel;
        for (int ch = 0; ch < 2; ++ch) {
            float* m = s.channel[ch]; // low band, shaped
            const float bias = ch == 0 ? 0.25f : -0.25f;
            // Only what lies above the crossover is shaped; the low band in m[0] passes
            // undistorted.
            const float e = io[ch][i] + kDenormal - m[0];
            m[0] += d.crossover * e;
            const float v = e * s.smooth[0] + bias;
            m[1] += d.tone * (v / (std::fabs(v) + 1.0f) - m[1]);
            // At silence the bias of 0.25 is shaped to 0.25 / 1.25 = 0.2, which is removed here.
            io[ch][i] = m[0] + s.smooth[1] * (m[1] - (ch == 0 ? 0.2f : -0.2f));
        }
    }
}

void PadFx::processCrush(PadFxState& s, float* l, float* r, int n) const
{
    const float dMix = smoothStep(s.smooth[0], m_crush.mix);
    float& clock = s.shared[0];
    float& heldL = s.shared[1];
    float& heldR = s.shared[2];
    float& averageL = s.shared[3];
    float& averageR = s.shared[4];
    const float steps = m_crush.steps, offset = m_crush.offset;
    for (int i = 0; i < n; ++i) {
        clock -= m_crush.rate;
        if (clock < 0.0f) {
            clock += 1.0f;
            // At a rate of 0.25 a value is held for 4 samples. The random part only lengthens
            // this, to about 8 at most when random is 1.
            if (m_crush.random > 0.0f)
                clock += m_crush.random * uniform(s.noise);
            // The large offset makes trunc round down on the left, and its mirror image rounds up
            // on the right, while the scaled sample is smaller than the offset. With 100.001, a
            // scaled 0.6 becomes about 0 on the left and 1 on the right.
            heldL = (std::trunc(steps * l[i] + offset) - offset) / steps;
            heldR = (std::trunc(steps * r[i] - offset) + offset) / steps;
        }
        // A slow average of the held signal, subtracted below to remove the constant shift that
        // one-sided rounding leaves.
        averageL += m_crushSmooth * (heldL - averageL);
        averageR += m_crushSmooth * (heldR - averageR);
        s.smooth[0] += dMix;
        l[i] += s.smooth[0] * ((heldL - averageL) - l[i]);
        r[i] += s.smooth[0] * ((heldR - averageR) - r[i]);
    }
}

void PadFx::processRingMod(PadFxState& s, float* l, float* r, int n) const
{
    const float dMix = smoothStep(s.smooth[0], m_ring.mix);
    float& phase = s.shared[0];
    for (int i = 0; i < n; ++i) {
        // fmod keeps the sign of its first argument, so 10, five whole periods, is added to keep
        // the phase positive under moderate negative modulation.
        phase = std::fmod(m_ring.step + phase + m_ring.fm * (l[i] + r[i]) + 10.0f, 2.0f);
        const float t = phase - 1.0f;
        // t * w is a parabolic sine: t = 0.5 gives w = 2 and a peak of 1.
        const float w = 4.0f * (1.0f - std::fabs(t));
        const float noise = 2.0f * uniform(s.noise) - 1.0f;
        const float carrier = t * w + m_ring.noise * (noise - t * w);
        s.smooth[0] += dMix;
        l[i] += s.smooth[0] * (l[i] * carrier - l[i]);
        r[i] += s.smooth[0] * (r[i] * carrier - r[i]);
    }
}
