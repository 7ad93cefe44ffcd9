/*
 * Writes the input plus filtered feedback into an interleaved ring and reads it back through two
 * taps. setParameterValue turns a stored row into atomic targets and then raises m_changes;
 * process compares that counter with m_applied and, when they differ, runs render with a crossfade
 * in which gains and tap offsets move to the targets together. New offsets arriving during a fade
 * wait for the next one. setStreamInfo sizes the ring and sets m_n; until then process only passes
 * the dry signal.
 */
#include "dsp/units/effects/Delay.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Row
{
    Mode,
    Sync,
    Time,
    Feedback,
    Ratio,
    Width,
    LowCut,
    HighCut,
};

constexpr float kDenormalGuard = 1e-8f;
constexpr double kBeats[17] = {0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0, 1.5,
                               2.0,  8.0 / 3.0, 3.0,   4.0, 5.0,       6.0,  7.0, 8.0};

} // namespace

Delay::Delay(vey::INode* parent, wzStreamInfo* streamInfo) : Delay(parent, streamInfo, UnitTables::Delay, 8)
{
}

Delay::Delay(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table, int mixIndex)
    : X7Effect(parent, streamInfo), m_row2(table, Time, &NoteValues::shortestFirst), m_mixIndex(mixIndex)
{
    installUnitTable(*this, table);
    // Sized here, off the audio thread, so that the stream set-up before the first block
    // finds an array of the right length and only clears it.
    if (streamInfo && streamInfo->sampleRate() > 0.0f)
        m_buffer.resizeAndClear(2 * static_cast<int>(std::floor(4.0f * streamInfo->sampleRate())));
}

const wzParameterDescription* Delay::parameterInfo(int index)
{
    if (index == Time && totalCount() > Time)
        return m_row2.show(value(Sync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void Delay::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < totalCount() && !applyRow(index))
        return;
    // Raised after the targets are stored, with release order, so that the audio side's acquire
    // load of the counter also sees those targets.
    m_changes.fetch_add(1, std::memory_order_release);
}

bool Delay::applyDelayRow(int index)
{
    const float x = value(index);
    switch (index) {
    case Mode: {
        const wzParameterDescription* row = X7Effect::parameterInfo(Mode);
        const int i = row && row->type ? row->type->toIndex(x) : 0;
        m_mode.store(std::clamp(i, 0, 2), std::memory_order_relaxed);
        applyDelayRow(Feedback);
        break;
    }
    case Sync: {
        const bool was = m_sync.load(std::memory_order_relaxed);
        m_sync.store(x >= 0.5f, std::memory_order_relaxed);
        applyTime();
        // Time is reported as changed although its value is the same, because its row reads
        // differently once the sync flips.
        if (was != (x >= 0.5f))
            if (wzObserver* o = observer())
                o->notify(this, 2, Time, value(Time), 0, 0);
        break;
    }
    case Time:
        applyTime();
        break;
    case Feedback: {
        const float f = 0.95f * x;
        const Routing mode = routing();
        float fbL = f, fbR = f;
        if (mode == Routing::Stereo && x > 0.05f) {
            // The shorter tap repeats more often: a smaller gain per repeat evens out the decay.
            const float r = value(Ratio);
            // This equalises the decay per second. With Feedback at 0.8, f is 0.76, and at Ratio
            // 0.25 the left tap is about three quarters as long, so its gain is 0.76^0.75 = 0.81.
            // Four left repeats then fade as much as three right ones.
            const float shorter = std::pow(f, 1.0f - std::fabs(r - 0.5f));
            if (r < 0.5f)
                fbL = shorter;
            else
                fbR = shorter;
        }
        m_fbLTarget.store(fbL, std::memory_order_relaxed);
        m_fbRTarget.store(fbR, std::memory_order_relaxed);
        m_crossAmount.store(mode == Routing::Cross ? 1.0f : 0.0f, std::memory_order_relaxed);
        break;
    }
    case Ratio:
        applyDelayRow(Feedback);
        applyTime();
        break;
    case Width:
        // A width of 1 gives 0, which leaves the sides apart; 0 gives 0.5, which render turns into
        // the mean of both.
        m_widthTarget.store(0.5f * (1.0f - x * x), std::memory_order_relaxed);
        break;
    case LowCut:
        m_lowCut.store(onePoleCoefficient(20.0f * std::pow(50.0f, x) / m_fs), std::memory_order_relaxed);
        break;
    case HighCut:
        m_highCut.store(x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::pow(20.0f, x) / m_fs),
                        std::memory_order_relaxed);
        break;
    default:
        // A row other than Mix is unknown here, and returning false keeps setParameterValue from
        // starting a crossfade for it.
        if (index != m_mixIndex)
            return false;
        m_wetTarget.store(2.0f * x - x * x, std::memory_order_relaxed);
        m_dryTarget.store(1.0f - x * x, std::memory_order_relaxed);
        break;
    }
    return true;
}

void Delay::applyTime()
{
    const float v = value(Time);
    const int n = m_buffer.length();
    double d;
    if (m_sync.load(std::memory_order_relaxed)) {
        const int i = std::clamp(static_cast<int>(std::floor(v * 16.0f + 0.5f)), 0, 16);
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        // A tempo of 0 gives infinitely many samples per beat: the taps stay where they are
        // rather than halving forever.
        if (!std::isfinite(spb) || !(spb > 0.0))
            return;
        d = spb * kBeats[i];
        // Halving makes a long note fit while keeping it in step with the beat: 8 beats at 60 BPM
        // and 44100 Hz are 352800 frames, halved once to the ring's 176400.
        while (n > 0 && 2.0 * std::floor(d) > n)
            d *= 0.5;
    } else {
        d = (1.0 + 3999.0 * static_cast<double>(v) * v) * 0.001 * m_fs;
    }
    double r = value(Ratio);
    // A small zone around the middle counts as exactly equal. The factor 1.010101 stretches the
    // rest so that 0.495 meets 0.5 without a jump.
    if (r < 0.495)
        r *= 1.010101;
    else if (r >= 0.505)
        r = 1.0 - (1.0 - r) * 1.010101;
    else
        r = 0.5;
    // The longer tap keeps the full time d, while the other shrinks to as little as half of it.
    // Left offsets are even and right ones odd because the write index points at a left value: u -
    // (2k - 1) is the right value k frames back.
    int offL =
        r <= 0.5 ? 2 * static_cast<int>(std::floor((r + 0.5) * d)) : 2 * static_cast<int>(std::floor(d));
    int offR = r < 0.5 ? 2 * static_cast<int>(std::floor(d)) - 1
                       : 2 * static_cast<int>(std::floor((1.5 - r) * d)) - 1;
    // A tap of no length would read the frame being written; the ring bounds the longest.
    const int maxL = n > 1 ? 2 * (n / 2) : 2;
    // The upper bound is the full ring, which wraps round to the slot at the write index. render
    // reads the taps before it writes there, so this yields the oldest frame.
    offL = std::clamp(offL, 2, std::max(2, maxL));
    offR = std::clamp(offR, 1, std::max(1, maxL - 1));
    m_offL.store(offL, std::memory_order_relaxed);
    m_offR.store(offR, std::memory_order_relaxed);
}

bool Delay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    // The rate and the ring length must be set before the rows are applied, since the filter
    // coefficients and tap offsets are computed from them.
    m_fs = sampleRate();
    m_u = 0;
    m_buffer.resizeAndClear(2 * static_cast<int>(std::floor(4.0f * m_fs)));
    m_n = m_buffer.length();
    // Silence keeps the unit running for the whole ring, twice the longest echo.
    setTailLength(m_n);
    m_HL = m_HR = m_LL = m_LR = 0.0f;
    for (int i = 0; i < totalCount(); ++i)
        applyRow(i);
    // Starting on the targets, with the counter marked as taken, means that the first block needs
    // no crossfade. m_g starts at 0 instead, so that writing into the ring fades in.
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_fbL = m_fbLTarget.load(std::memory_order_relaxed);
    m_fbR = m_fbRTarget.load(std::memory_order_relaxed);
    m_width = m_widthTarget.load(std::memory_order_relaxed);
    m_prevL = m_xfL = m_offL.load(std::memory_order_relaxed);
    m_prevR = m_xfR = m_offR.load(std::memory_order_relaxed);
    m_applied = m_changes.load(std::memory_order_acquire);
    m_c = 0.0f;
    m_g = 0.0f;
    resetEnvelope();
    return true;
}

void Delay::tempoChanged(unsigned)
{
    if (m_sync.load(std::memory_order_relaxed))
        setParameterValue(Time, value(Time));
}

void Delay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool pending = m_changes.load(std::memory_order_acquire) != m_applied || m_c != 0.0f;
    if (pending) {
        // A change always runs to its end, so the tail is not counted down meanwhile.
        *flags &= ~OutputSilent;
    } else if (beginTail(frames, flags, false) == Tail::Skip) {
        // The write gain goes to full while the unit is skipped, so the next input enters the ring
        // without a fade-in.
        m_g = 1.0f;
        resetEnvelope();
        return;
    }
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    if (m_n <= 0) {
        // No stream yet: nothing to delay, the dry signal passes.
        if (outL != inL)
            std::memcpy(outL, inL, sizeof(float) * static_cast<std::size_t>(frames));
        if (outR != inR)
            std::memcpy(outR, inR, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    // Both choices are template arguments, so the per-frame loop carries no fade or envelope work
    // when neither is needed.
    if (pending)
        m_enveloped ? render<true, true>(inL, inR, outL, outR, frames)
                    : render<true, false>(inL, inR, outL, outR, frames);
    else
        m_enveloped ? render<false, true>(inL, inR, outL, outR, frames)
                    : render<false, false>(inL, inR, outL, outR, frames);
    // Silent input alone does not end the run: while the output is still above 1e-6, the tail
    // countdown starts afresh.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}

template <bool Fade, bool Env> void Delay::render(float* inL, float* inR, float* outL, float* outR, int n)
{
    float d = (1.0f - m_g) * smoothingStep();
    if (std::fabs(d) < 1e-6f) {
        m_g = 1.0f;
        d = 0.0f;
    }
    const float h = m_highCut.load(std::memory_order_relaxed);
    const float l = m_lowCut.load(std::memory_order_relaxed);
    const Routing mode = routing();
    const float cross = m_crossAmount.load(std::memory_order_relaxed);

    float s = 0.0f;
    float incWet = 0.0f, incDry = 0.0f, incFbL = 0.0f, incFbR = 0.0f, incWidth = 0.0f;
    const float wetT = m_wetTarget.load(std::memory_order_relaxed);
    const float dryT = m_dryTarget.load(std::memory_order_relaxed);
    const float fbLT = m_fbLTarget.load(std::memory_order_relaxed);
    const float fbRT = m_fbRTarget.load(std::memory_order_relaxed);
    const float widthT = m_widthTarget.load(std::memory_order_relaxed);
    if (Fade) {
        // The step is cut so that the fade does not pass 1 within the block: from m_c = 0.9 with
        // 64 frames, s is at most 0.1 / 64.
        s = smoothingStep();
        if (m_c + static_cast<float>(n) * s > 1.0f)
            s = (1.0f - m_c) / static_cast<float>(n);
        if (m_c == 0.0f) {
            // Later changes wait for the next crossfade; this one takes the offsets as they are now.
            m_applied = m_changes.load(std::memory_order_acquire);
            m_xfL = m_offL.load(std::memory_order_relaxed);
            m_xfR = m_offR.load(std::memory_order_relaxed);
        }
        // This is the part of the remaining distance to cover per frame, so the gains arrive
        // together with the taps: at m_c = 0.5 and s = 0.001 it is 0.002, and 500 frames remain.
        const float share = s / (1.0f - m_c);
        incWet = (wetT - m_wet) * share;
        incDry = (dryT - m_dry) * share;
        incFbL = (fbLT - m_fbL) * share;
        incFbR = mode == Routing::Mono ? 0.0f : (fbRT - m_fbR) * share;
        incWidth = (widthT - m_width) * share;
    }

    float* buf = m_buffer.data();
    const bool oldLongerL = m_prevR < m_prevL;
    const bool newLongerL = m_xfR < m_xfL;
    float g = m_g, c = m_c;
    float wet = m_wet, dry = m_dry, fbL = m_fbL, fbR = m_fbR, width = m_width;
    float HL = m_HL, HR = m_HR, LL = m_LL, LR = m_LR;
    float e1 = m_e1, e2 = m_e2;
    const float a = m_a.load(std::memory_order_relaxed);
    const float bF = m_bF.load(std::memory_order_relaxed), dF = m_dF.load(std::memory_order_relaxed);
    const float bM = m_bM.load(std::memory_order_relaxed), dM = m_dM.load(std::memory_order_relaxed);
    int u = m_u;
    for (int i = 0; i < n; ++i) {
        g += d;
        float sL = buf[wrap(u - m_prevL)];
        float sR = buf[wrap(u - m_prevR)];
        if (Fade) {
            c += s;
            wet += incWet;
            dry += incDry;
            fbL += incFbL;
            fbR += incFbR;
            width += incWidth;
            sL += c * (buf[wrap(u - m_xfL)] - sL);
            sR += c * (buf[wrap(u - m_xfR)] - sR);
        }
        HL += h * (sL - HL);
        LL += l * (HL - LL);
        // A low-pass minus a second low-pass of its output leaves a band. The feedback takes this
        // filtered value, so each repeat is filtered again.
        const float yL = HL - LL;
        HR += h * (sR - HR);
        LR += l * (HR - LR);
        const float yR = HR - LR;
        const float xL = inL[i];
        const float xR = inR[i];
        float mF = 1.0f, mM = 1.0f;
        if (Env) {
            const float p = std::max(std::fabs(xL) + 1e-8f, std::fabs(xR));
            // The first stage jumps up to a new peak and falls back at rate a; the second smooths
            // it so that the gains do not jump.
            e1 = e1 < p ? p : e1 + a * (p - e1);
            e2 += a * (e1 - e2);
            mF = std::clamp(bF + dF * e2, 0.0f, 1.0f);
            mM = std::clamp(bM + dM * e2, 0.0f, 1.0f);
        }
        if (mode == Routing::Mono) {
            float f = oldLongerL ? yL : yR;
            // The longer tap can change sides during a fade, so the feedback source is crossfaded
            // by the same amount as the taps.
            if (Fade)
                f += c * ((newLongerL ? yL : yR) - f);
            const float w = g * ((xL + xR) * 0.5f + mF * fbL * f) + kDenormalGuard;
            buf[u] = w;
            buf[u + 1] = w;
        } else {
            const float pa = xL + mF * fbL * yL + kDenormalGuard;
            const float pb = xR + mF * fbR * yR + kDenormalGuard;
            // With cross at 1 the two sums trade places, pb going left and pa right, which sends
            // each echo to the other side; at 0 they stay put.
            buf[u] = g * (pa - cross * (pa - pb));
            buf[u + 1] = g * (pb + cross * (pa - pb));
        }
        const float z = yL - yR;
        outL[i] = dry * xL + mM * wet * (yL - width * z);
        outR[i] = dry * xR + mM * wet * (yR + width * z);
        u += 2;
        if (u >= m_n)
            u = 0;
    }
    m_u = u;
    m_g = d == 0.0f ? 1.0f : g;
    m_HL = HL, m_HR = HR, m_LL = LL, m_LR = LR;
    m_e1 = e1, m_e2 = e2;
    m_wet = wet, m_dry = dry, m_fbL = fbL, m_fbR = fbR, m_width = width;
    if (Fade) {
        m_c = c;
        if (mode == Routing::Mono)
            m_fbR = fbRT;
        // The margin below 1 absorbs rounding in the summed steps. The new taps become the old
        // ones, and m_c = 0 lets a waiting change start its own fade.
        if (m_c > 0.99f) {
            m_wet = wetT;
            m_dry = dryT;
            m_fbL = fbLT;
            m_fbR = fbRT;
            m_width = widthT;
            m_prevL = m_xfL;
            m_prevR = m_xfR;
            m_c = 0.0f;
        }
    }
}
