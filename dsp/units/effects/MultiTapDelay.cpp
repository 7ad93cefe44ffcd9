#include "dsp/units/effects/MultiTapDelay.h"

#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Sync,
    Delay,
    Feedback,
    From,
    To,
    LowCut,
    HighCut,
};

enum TapField
{
    On,
    TapDelay,
    Level,
    Pan,
    Rear,
};

const float kPresets[17][20] = {
    {1, 0.25f, 1, 0.5f, 1, 0.375f, 1, 0.5f, 1, 0.625f, 1, 0, 1, 0.75f, 1, 1, 1, 1, 1, 0.5f},
    {1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.5f, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.667f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.333f, 1, 0, 1, 0.667f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.25f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.75f, 1, 0.3f, 1, 0.875f, 1, 0.7f, 1, 1, 1, 1},
    {1, 0.313f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.666f, 1, 0.3f, 1, 0.813f, 0.7f, 0.7f, 1, 1, 1, 1},
    {1, 0.25f, 1, 0, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 1, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 1, 0.375f, 0.7f, 0.7f, 1, 0.5f, 0.7f, 0.3f, 1, 1, 1, 0.5f},
    {1, 0.125f, 0.7f, 1, 1, 0.25f, 0.7f, 1, 1, 0.375f, 1, 0.5f, 1, 0.75f, 0.7f, 1, 1, 1, 0.7f, 0},
    {1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0.7f, 1, 0.625f, 0.7f, 0.5f, 1, 0.875f, 1, 0.3f, 1, 1, 1, 1},
    {1, 0.438f, 0.7f, 0.5f, 1, 0.6f, 1, 0.7f, 1, 0.775f, 1, 0, 1, 0.888f, 0.7f, 1, 1, 1, 1, 0.2f},
    {1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.25f, 1, 1, 1, 0.5f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.25f, 1, 1, 1, 0.75f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.313f, 1, 1, 1, 0.813f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
};

const int kFour = 4;

float increment(float& current, float target, float k)
{
    const float d = (target - current) * k;
    if (std::fabs(d) < 1e-6f) {
        current = target;
        return 0.0f;
    }
    return d;
}

} // namespace

MultiTapDelay::MultiTapDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : MultiTapDelay(
          parent, streamInfo,
          Layout{&UnitTables::MultiTapDelay, 8, 4, 7, -1, 28, &kPresets[0][0], 17, 20, 30, 31, false})
{
}

MultiTapDelay::MultiTapDelay(vey::INode* parent, wzStreamInfo* streamInfo, const Layout& layout)
    : X7Effect(parent, streamInfo), m_layout(layout), m_delay(*layout.table, Delay, &m_delayType),
      m_taps{{*layout.table, layout.firstTap + 1, &m_tapTypes[0]},
             {*layout.table, layout.firstTap + 1 + layout.stride, &m_tapTypes[1]},
             {*layout.table, layout.firstTap + 1 + 2 * layout.stride, &m_tapTypes[2]},
             {*layout.table, layout.firstTap + 1 + 3 * layout.stride, &m_tapTypes[3]},
             {*layout.table, layout.firstTap + 1 + 4 * layout.stride, &m_tapTypes[4]}}
{
    m_delayType.setSquared(true);
    installUnitTable(*this, *layout.table);
}

const wzParameterDescription* MultiTapDelay::parameterInfo(int index)
{
    const bool synced = value(0) >= 0.5f;
    if (index == 1) {
        m_delayType.setSixteenths(synced);
        m_delayType.setMaximum(synced ? 16.0f : 4.0f);
        return m_delay.show(true);
    }
    for (int tap = 0; tap < Taps; ++tap) {
        if (index != tapRow(tap, TapDelay))
            continue;
        const float master = value(1);
        wzParameterTypeDelay& type = m_tapTypes[tap];
        type.setSixteenths(synced);
        type.setMaximum(master < 0.0f ? (synced ? 16.0f : 4.0f)
                        : synced      ? 16.0f * master
                                      : 4.0f * master * master);
        return m_taps[tap].show(true);
    }
    return X7Effect::parameterInfo(index);
}

int MultiTapDelay::listIndex(int row) const
{
    const wzParameterDescription* d = m_layout.table->row(row);
    return d && d->type ? d->type->toIndex(value(row)) : 0;
}

void MultiTapDelay::setParameterValue(int index, float x)
{
    if (index >= 0 && index < totalCount()) {
        // Stored first: the mapping reads the stored values of other rows.
        X7Effect::setParameterValue(index, x);
        x = value(index);
        const float fs = sampleRate();
        switch (index) {
        case Sync: {
            m_sync.store(x >= 0.5f, std::memory_order_relaxed);
            applyDelay();
            if (wzObserver* o = observer())
                o->notify(this, 2, Delay, value(Delay), 0, 0);
            break;
        }
        case Delay:
            applyDelay();
            break;
        case Feedback:
            m_fbT.store(0.99f * x, std::memory_order_relaxed);
            break;
        case From:
        case To:
            applyRouting();
            break;
        case LowCut:
            m_cL.store(onePoleCoefficient(20.0f * std::pow(50.0f, x) / fs), std::memory_order_relaxed);
            break;
        case HighCut:
            m_cH.store(x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::pow(20.0f, x) / fs),
                       std::memory_order_relaxed);
            break;
        default:
            if (index == m_layout.mix) {
                m_dryT.store(1.0f - x * x, std::memory_order_relaxed);
                m_wet.store((2.0f * x - x * x) * 0.6675f, std::memory_order_relaxed);
                for (int t = 0; t < Taps; ++t)
                    updateTap(t);
            } else if (index == m_layout.centre) {
                // Stored; the taps' centre gain is not derived from it.
                for (int t = 0; t < Taps; ++t)
                    updateTap(t);
            } else if (index >= m_layout.firstTap && index < m_layout.firstTap + Taps * m_layout.stride) {
                const int tap = (index - m_layout.firstTap) / m_layout.stride;
                if ((index - m_layout.firstTap) % m_layout.stride == TapDelay)
                    applyRouting();
                updateTap(tap);
            }
            break;
        }
        m_idle.store(false, std::memory_order_release);
        return;
    }
    X7Effect::setParameterValue(index, x);
}

void MultiTapDelay::applyDelay()
{
    const float fs = sampleRate();
    const float v = std::max(value(Delay), 0.01f);
    bool fits = true;
    double D;
    if (m_sync.load(std::memory_order_relaxed)) {
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        // No tempo: keep the delay that is there rather than halve an infinite bar.
        if (!std::isfinite(spb) || !(spb > 0.0))
            return;
        D = spb * 4.0 * v;
        while (D > 4.0 * fs) {
            D *= 0.5;
            fits = false;
        }
    } else {
        D = 4.0 * v * v * fs;
    }
    m_fits.store(fits, std::memory_order_relaxed);
    m_D.store(static_cast<float>(D), std::memory_order_relaxed);
    for (int t = 0; t < Taps; ++t) {
        const int row = tapRow(t, TapDelay);
        setParameterValue(row, value(row));
        if (wzObserver* o = observer())
            o->notify(this, 2, row, value(row), 0, 0);
    }
}

void MultiTapDelay::applyRouting()
{
    const float D = m_D.load(std::memory_order_relaxed);
    const int from = std::clamp(listIndex(From), 0, 4);
    const int to = std::clamp(listIndex(To), 0, 5);
    m_fromT.store(static_cast<int>(std::floor(value(tapRow(from, TapDelay)) * D)), std::memory_order_relaxed);
    m_toT.store(to == 0 ? 0 : static_cast<int>(std::floor(value(tapRow(to - 1, TapDelay)) * D)),
                std::memory_order_relaxed);
}

void MultiTapDelay::updateTap(int k)
{
    const float on = value(tapRow(k, On)), t = value(tapRow(k, TapDelay)), l = value(tapRow(k, Level));
    const float p = value(tapRow(k, Pan));
    const float rear = m_layout.stride > Rear ? value(tapRow(k, Rear)) : 0.0f;
    const float a = l * l * (on >= 0.5f ? m_wet.load(std::memory_order_relaxed) : 0.0f);
    const float s = p - p * p;
    const float L = a * ((1.0f - p) + 0.82843f * s), R = a * (p + 0.82843f * s);
    Tap& tap = m_tap[k];
    const float gains[Gains] = {L * (1.0f - rear), R * (1.0f - rear), L * rear, R * rear, 0.0f};
    for (int g = 0; g < Gains; ++g)
        tap.target[g].store(gains[g], std::memory_order_relaxed);
    // Last: the audio side starts a crossfade once it sees a pending delay.
    const int most = m_N > 0 ? m_N - 1 : 0;
    tap.pending.store(
        std::clamp(static_cast<int>(std::floor(t * m_D.load(std::memory_order_relaxed))), 0, most),
        std::memory_order_release);
}

void MultiTapDelay::tempoChanged(unsigned)
{
    if (m_sync.load(std::memory_order_relaxed))
        setParameterValue(Delay, value(Delay));
}

const void* MultiTapDelay::getChunk(uint32_t id, int& size)
{
    size = 0;
    if (id == static_cast<uint32_t>(m_layout.preset)) {
        const int i = std::clamp(listIndex(m_layout.preset), 0, m_layout.presetCount - 1);
        size = static_cast<int>(sizeof(float)) * m_layout.presetFloats;
        return m_layout.presets + i * m_layout.presetFloats;
    }
    if (id == static_cast<uint32_t>(m_layout.loopId)) {
        if (m_fromT.load(std::memory_order_relaxed) <= m_toT.load(std::memory_order_relaxed))
            return nullptr;
        size = 4;
        return &kFour;
    }
    if (id == static_cast<uint32_t>(m_layout.fitsId)) {
        if (!m_fits.load(std::memory_order_relaxed))
            return nullptr;
        size = 4;
        return &kFour;
    }
    return nullptr;
}

void MultiTapDelay::snap(bool fadeIn)
{
    m_dry = m_dryT.load(std::memory_order_relaxed);
    m_fb = m_fbT.load(std::memory_order_relaxed);
    m_fromCur = m_fromNext = m_fromT.load(std::memory_order_relaxed);
    m_toCur = m_toNext = m_toT.load(std::memory_order_relaxed);
    m_routePos = 0.0f;
    for (Tap& t : m_tap) {
        const int pending = t.pending.exchange(-1, std::memory_order_acquire);
        if (pending >= 0)
            t.current = t.next = pending;
        for (int g = 0; g < Gains; ++g)
            t.gain[g] = t.goal[g] = t.target[g].load(std::memory_order_relaxed);
        t.position = 0.0f;
    }
    m_fade = fadeIn ? 0.0f : 1.0f;
}

bool MultiTapDelay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_chunk = std::max(1, info->blockSize());
    m_N = m_chunk + static_cast<int>(std::floor(4.0f * sampleRate()));
    m_A.resizeAndClear(m_N);
    m_B.resizeAndClear(m_N);
    m_write = 0;
    setTailLength(m_N);
    m_inH = m_inL = m_fbH = m_fbL = 0.0f;
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    snap(true);
    return true;
}

void MultiTapDelay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (beginTail(frames, flags, false) == Tail::Skip) {
        if (!m_idle.exchange(true, std::memory_order_acq_rel))
            snap(false);
        return;
    }
    m_idle.store(false, std::memory_order_relaxed);
    if (m_N <= 0)
        return; // no stream yet: the dry signal stays in place
    const bool surroundIn = m_layout.surround && (*flags & (SurroundPairLayout | CentreLayout));
    const int channels = m_layout.surround ? 5 : 2;
    // The line holds one declared block beyond the longest tap: longer calls run in pieces.
    for (int done = 0; done < frames;) {
        const int n = std::min(m_chunk, frames - done);
        renderBlock(inputs, outputs, offset + done, n, channels, surroundIn);
        done += n;
    }
    if (m_layout.surround)
        *flags |= SurroundPairLayout | CentreLayout;
    if (*flags & InputSilent) {
        bool loud = !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f);
        for (int c = 2; c < channels && !loud; ++c)
            for (int i = offset; i < offset + frames && !loud; ++i)
                loud = std::fabs(outputs[c][i]) > 1e-6f;
        if (loud)
            reloadTail();
    }
}

void MultiTapDelay::renderBlock(float** inputs, float** outputs, int offset, int n, int channels,
                                bool surroundIn)
{
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* out[Gains] = {};
    for (int c = 0; c < channels; ++c)
        out[c] = outputs[c] + offset;
    float* outL = out[0];
    float* outR = out[1];
    const float k = smoothingStep();
    const float dDry = increment(m_dry, m_dryT.load(std::memory_order_relaxed), k);
    const float dFb = increment(m_fb, m_fbT.load(std::memory_order_relaxed), k);
    const float dFade = increment(m_fade, 1.0f, k);
    const float cL = m_cL.load(std::memory_order_relaxed), cH = m_cH.load(std::memory_order_relaxed);
    float* A = m_A.data();
    float* B = m_B.data();
    const int N = m_N;
    auto at = [N](int base, int d) {
        int i = base + d;
        return i >= N ? i - N : i;
    };
    const int start = m_write;

    const int fromT = m_fromT.load(std::memory_order_relaxed), toT = m_toT.load(std::memory_order_relaxed);
    const bool routing = m_routePos > 0.0f || fromT != m_fromCur || toT != m_toCur;
    float step = 0.0f;
    if (routing) {
        if (m_routePos == 0.0f) {
            m_fromNext = fromT;
            m_toNext = toT;
        }
        step = k;
        if (m_routePos + step * static_cast<float>(n) > 1.0f)
            step = (1.0f - m_routePos) / static_cast<float>(n);
    }
    int w = start;
    for (int i = 0; i < n; ++i) {
        m_dry += dDry;
        // The dry path is written last, so that in-place buffers keep their input until read.
        const float xl = inL[i], xr = inR[i];
        float x = xl + xr + 1e-8f;
        if (surroundIn) {
            for (int c = 2; c < 5; ++c) {
                const float v = inputs[c][offset + i];
                x += v;
                out[c][i] = m_dry * v;
            }
        } else {
            // A stereo block carries nothing valid behind the front pair.
            for (int c = 2; c < channels; ++c)
                out[c][i] = 0.0f;
        }
        m_fade += dFade;
        m_inH += cH * (x - m_inH);
        const float z = m_inH - m_inL;
        m_inL += cL * z;
        A[w] = B[w] = m_fade * z;
        outL[i] = m_dry * xl;
        outR[i] = m_dry * xr;
        if (!routing) {
            const float r = A[at(w, m_fromCur)] + 1e-8f;
            m_fbH += cH * (r - m_fbH);
            m_fbL += cL * (m_fbH - m_fbL);
            A[at(w, m_toCur)] += m_fb * (m_fbH - m_fbL);
            m_fb += dFb;
        } else {
            m_routePos += step;
            const float oldR = A[at(w, m_fromCur)], newR = A[at(w, m_fromNext)];
            const float r = oldR + m_routePos * (newR - oldR) + 1e-8f;
            m_fbH += cH * (r - m_fbH);
            m_fbL += cL * (m_fbH - m_fbL);
            m_fb += dFb;
            const float v = (m_fbH - m_fbL) * m_fb;
            A[at(w, m_toCur)] += v - m_routePos * v;
            A[at(w, m_toNext)] += m_routePos * v;
        }
        if (--w < 0)
            w = N - 1;
    }
    m_write = w;
    if (routing && m_routePos > 0.99f) {
        m_routePos = 0.0f;
        m_fromCur = m_fromNext;
        m_toCur = m_toNext;
    }
    if (dDry == 0.0f)
        m_dry = m_dryT.load(std::memory_order_relaxed);
    if (dFb == 0.0f)
        m_fb = m_fbT.load(std::memory_order_relaxed);
    if (dFade == 0.0f)
        m_fade = 1.0f;

    for (Tap& tap : m_tap) {
        const float* line = tap.current > m_toCur ? A : B;
        int r = start;
        if (tap.position == 0.0f) {
            const int pending = tap.pending.exchange(-1, std::memory_order_acquire);
            if (pending < 0) {
                // Only the groups that sound are written.
                for (int g = 0; g < channels; ++g) {
                    const float gain = tap.gain[g];
                    if (gain == 0.0f)
                        continue;
                    float* o = out[g];
                    int q = r;
                    for (int i = 0; i < n; ++i) {
                        o[i] += line[at(q, tap.current)] * gain;
                        if (--q < 0)
                            q = N - 1;
                    }
                }
                continue;
            }
            tap.next = pending;
            for (int g = 0; g < Gains; ++g)
                tap.goal[g] = tap.target[g].load(std::memory_order_relaxed);
            tap.position = k;
        }
        float s = k;
        if (tap.position + s * static_cast<float>(n) > 1.0f)
            s = (1.0f - tap.position) / static_cast<float>(n);
        float d[Gains], g[Gains];
        for (int c = 0; c < Gains; ++c) {
            d[c] = (tap.goal[c] - tap.gain[c]) * s;
            g[c] = tap.gain[c] + (tap.goal[c] - tap.gain[c]) * tap.position;
        }
        for (int i = 0; i < n; ++i) {
            const float a = line[at(r, tap.current)], b = line[at(r, tap.next)];
            const float v = a + (b - a) * tap.position;
            for (int c = 0; c < channels; ++c) {
                out[c][i] += v * g[c];
                g[c] += d[c];
            }
            tap.position += s;
            if (--r < 0)
                r = N - 1;
        }
        // The gains in use stay the old ones until the end: each block starts from the
        // position, so the glide stays linear across blocks.
        if (tap.position > 0.99f) {
            tap.current = tap.next;
            tap.position = 0.0f;
            for (int c = 0; c < Gains; ++c)
                tap.gain[c] = tap.goal[c];
        }
    }
}
