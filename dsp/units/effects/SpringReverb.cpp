/*
 * Turns a stereo input into a mono spring-tank wet signal, spreads it back to two sides and mixes
 * it with the dry input. Parameter changes only store atomic targets; process() picks them up once
 * per block and ramps its own copies toward them, so the audio state belongs to process() and
 * setStreamInfo(). Each frame goes through the pre-delay taps, the decimated spring convolution,
 * the shelf, the allpass sections and the feedback lines, in that order. setStreamInfo() must run
 * with a stream before process() produces any wet sound, because it sizes the lines and selects
 * the kernel.
 */
#include "dsp/units/effects/SpringReverb.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

enum Row
{
    PreDelay,
    RevTime,
    LowCut,
    Diffusion,
    Width,
    Mix,
};

// Shared by every instance. Relaxed order is enough because no other data is published through
// this flag.
std::atomic<bool> s_fullyWet{false};

// Gives the step to add per frame for one block. A step below 1e-6 is treated as arrived: current
// is set to the target exactly and zero is returned, so a fading wet gain reaches a true 0 instead
// of creeping toward it.
float increment(float& current, float target, float k)
{
    const float d = (target - current) * k;
    if (std::fabs(d) < 1e-6f) {
        current = target;
        return 0.0f;
    }
    return d;
}

// A modelled spring response at a third of the rate: a dispersive chirp (the high partials of
// a spring arrive first and fastest) under an exponential decay, with the measured onset and
// the deep first trough, scaled to the measured energy.
template <std::size_t N>
std::array<float, N> springKernel(const float (&onset)[4], int trough, float troughValue, float energy)
{
    std::array<float, N> k{};
    const double n = static_cast<double>(N);
    for (std::size_t t = 0; t < N; ++t) {
        const double x = static_cast<double>(t) / n;
        // The slope of this phase is 0.19 - 0.22x cycles per sample, so the chirp starts at 0.19
        // and falls to zero near x = 0.86. The envelope has dropped to exp(-3), about 0.05, at the
        // end.
        const double phase = 2.0 * M_PI * (0.19 * t - 0.11 * t * x);
        k[t] = static_cast<float>(std::exp(-3.0 * x) * -std::cos(phase));
    }
    for (int t = 0; t < 4; ++t)
        k[static_cast<std::size_t>(t)] = onset[t];
    k[static_cast<std::size_t>(trough)] = troughValue;
    // The onset and trough keep their given values, so only the remaining samples are scaled to
    // make up the energy. For the 266 kernel the fixed part is about 0.923, leaving about 5.057 of
    // 5.98 for the rest. The energy argument must exceed the fixed part or the square root fails,
    // and the trough must lie past the four onset samples or it is counted twice.
    double fixed = troughValue * troughValue, rest = 0.0;
    for (int t = 0; t < 4; ++t)
        fixed += onset[t] * onset[t];
    for (std::size_t t = 4; t < N; ++t)
        if (static_cast<int>(t) != trough)
            rest += k[t] * k[t];
    const float scale = static_cast<float>(std::sqrt((energy - fixed) / rest));
    for (std::size_t t = 4; t < N; ++t)
        if (static_cast<int>(t) != trough)
            k[t] = std::clamp(k[t] * scale, -0.9f, 0.9f);
    return k;
}

const std::array<float, 266>& kernel266()
{
    static const std::array<float, 266> k =
        springKernel<266>({-0.03754f, -0.08347f, -0.11325f, -0.09567f}, 18, -0.945f, 5.98f);
    return k;
}

const std::array<float, 244>& kernel244()
{
    static const std::array<float, 244> k =
        springKernel<244>({-0.05267f, -0.09973f, -0.11185f, -0.05597f}, 16, -0.950f, 5.49f);
    return k;
}

} // namespace

// The arrays are static, so all instances share the returned pointer and nobody frees it. Any
// other length gives nullptr, which process() treats as having no stream.
const float* SpringReverb::kernel(int length)
{
    return length == 266 ? kernel266().data() : length == 244 ? kernel244().data() : nullptr;
}

SpringReverb::SpringReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_wetMixRow(UnitTables::SpringReverb.rows[Mix])
{
    // A private copy of the Mix row that differs only in its default; parameterInfo() hands it out
    // once the class-wide flag is set.
    m_wetMixRow.defaultValue = 1.0f;
    installUnitTable(*this, UnitTables::SpringReverb);
    // Built here, off the audio thread.
    kernel(244);
    kernel(266);
}

const wzParameterDescription* SpringReverb::parameterInfo(int index)
{
    // The class-wide default lives beside the table: the table itself is shared and constant.
    if (index == Mix && totalCount() > Mix && s_fullyWet.load(std::memory_order_relaxed))
        return &m_wetMixRow;
    return X7Effect::parameterInfo(index);
}

bool SpringReverb::setChunk(uint32_t id, const void* data, int size)
{
    if (id != x7Tag("PTCC"))
        return X7Effect::setChunk(id, data, size);
    s_fullyWet.store(true, std::memory_order_relaxed);
    setParameterValue(Mix, 1.0f);
    return true;
}

// Stores the value through the base class, then derives the targets from what the base class
// reports back. Rows that share a formula re-enter this method with their stored value, and those
// chains end at Diffusion and Mix.
void SpringReverb::setParameterValue(int index, float x)
{
    // The old value has to be read before the base class overwrites it, since PreDelay reacts only
    // to a real change.
    const float p = index >= 0 && index < totalCount() ? value(index) : 0.0f;
    X7Effect::setParameterValue(index, x);
    if (index < 0 || index >= totalCount())
        return;
    x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case PreDelay:
        if (std::fabs(x - p) > 0.001f) {
            // A changed pre-delay would make the read taps jump, so the wet path is closed for at
            // least 100 ms and process() moves the taps once it is quiet. The hold is stored
            // before the release store of m_pending, so a block that sees the request also sees
            // the hold.
            m_hold.store(static_cast<int>(0.1f * fs), std::memory_order_relaxed);
            m_pending.store(true, std::memory_order_release);
        }
        break;
    case RevTime:
        // The feedback stays between 0.5 and 0.9, below one, so the tank decays. Diffusion is
        // refreshed because its second coefficient also depends on this value.
        m_fTarget.store(0.5f + 0.4f * x, std::memory_order_relaxed);
        setParameterValue(Diffusion, value(Diffusion));
        break;
    case LowCut:
        // The shelf amount runs from 3 at x = 0 through 0 at x = 0.5 to -1 at x = 1. At -1 the
        // low-passed part is subtracted completely; the corner rises from 100 to 1100 Hz.
        m_amountTarget.store(4.0f * (1.0f - x) * (1.0f - x) - 1.0f, std::memory_order_relaxed);
        m_coefTarget.store(onePoleCoefficient((100.0f + 1000.0f * x * x) / fs), std::memory_order_relaxed);
        break;
    case Diffusion:
        m_ATarget.store(0.5f * x, std::memory_order_relaxed);
        // The largest value is (0.25 + 0.15) * 2 = 0.8, which keeps these allpass sections below
        // unity feedback.
        m_BTarget.store((0.25f + 0.15f * value(RevTime)) * (x + 1.0f), std::memory_order_relaxed);
        break;
    case Width:
        // Full width gives 0, leaving each side its own tap; zero width gives 0.5, so both sides
        // get the average of the two taps.
        m_widthTarget.store(0.5f - 0.5f * x, std::memory_order_relaxed);
        setParameterValue(Mix, value(Mix));
        break;
    case Mix: {
        m_dryTarget.store(1.0f - x * x, std::memory_order_relaxed);
        // The two pieces meet at x = 0.5, where both give 0.25, so the wet level has no step
        // there.
        const float shape = x > 0.5f ? 0.5f * x : x * x;
        m_wetTarget.store((0.4f - 0.07f * value(Width)) * shape, std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
}

void SpringReverb::applyPreDelay()
{
    const float v = value(PreDelay);
    // The square law gives 62.5 ms at v = 0.5 and 250 ms at v = 1. With the second tap 38 ms later
    // the furthest input read is 288 ms, just short of the 290 ms where the allpass sections begin
    // to overwrite the line.
    m_preDelay = static_cast<int>(std::floor(250.0f * v * v * 0.001f * sampleRate()));
}

bool SpringReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // Without a stream description the buffers and filter states stay as they are.
    if (!info)
        return true;
    const float fs = sampleRate();
    m_i = 0;
    const int top = static_cast<int>(std::floor(0.65f * fs));
    m_I.resizeAndClear(top + 1);
    setTailLength(top);
    m_w = 0;
    m_M = static_cast<int>(std::floor(0.2f * fs));
    for (FloatBuffer& line : m_L)
        line.resizeAndClear(m_M + 1);
    std::fill(std::begin(m_s), std::end(m_s), 0.0f);
    m_shelf = 0.0f;
    m_damp = onePoleCoefficient(2500.0f / fs);
    for (X7CrossoverFilter* f : {&m_antiAlias, &m_interpolation}) {
        f->reset();
        f->setFrequency(11000.0 / fs);
    }
    std::fill(std::begin(m_history), std::end(m_history), 0.0f);
    m_held = 0.0f;
    m_countdown = 1;
    m_historyIndex = 1;
    // Halving the rate while doubling the factor keeps the kernel running at a similar speed at
    // high rates. At 96000 Hz the rate becomes 48000, the factor 6 and the kernel 266 long; at
    // 44100 Hz they are 44100, 3 and 244.
    float rate = fs;
    m_factor = 3;
    while (rate > 64000.0f) {
        rate *= 0.5f;
        m_factor *= 2;
    }
    m_kernelLength = rate > 46000.0f ? 266 : 244;
    m_kernel = kernel(m_kernelLength);
    // Recomputes the targets that depend on the sample rate. The running values are then copied
    // straight from them and the pending pre-delay is applied, so a new stream starts settled,
    // without ramps or a closed wet path.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    m_A = m_ATarget.load(std::memory_order_relaxed);
    m_B = m_BTarget.load(std::memory_order_relaxed);
    m_f = m_fTarget.load(std::memory_order_relaxed);
    m_coef = m_coefTarget.load(std::memory_order_relaxed);
    m_amount = m_amountTarget.load(std::memory_order_relaxed);
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_width = m_widthTarget.load(std::memory_order_relaxed);
    applyPreDelay();
    m_pending.store(false, std::memory_order_relaxed);
    m_hold.store(0, std::memory_order_relaxed);
    return true;
}

void SpringReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool pending = m_pending.load(std::memory_order_acquire);
    if (beginTail(frames, flags, pending) == Tail::Skip)
        return;
    if (m_M <= 0 || !m_kernel)
        return; // no stream yet: the dry signal stays in place
    // The taps move only while the wet gain is practically zero, so the jump is not heard.
    if (pending && m_wet < 1e-4f) {
        applyPreDelay();
        m_pending.store(false, std::memory_order_relaxed);
    }
    const int hold = m_hold.load(std::memory_order_relaxed);
    if (hold > 0)
        m_hold.store(std::max(0, hold - frames), std::memory_order_relaxed);

    const float fs = sampleRate();
    const int lenI = m_I.length();
    const int lenL = m_M + 1;
    const int C = m_M;
    // The rings are written downward, so adding an offset to an index reaches an older sample.
    auto ahead = [](int at, int by, int len) {
        at += by;
        while (at >= len)
            at -= len;
        return at;
    };
    int i = m_i;
    int j = ahead(i, m_preDelay, lenI);
    int k2 = ahead(j, static_cast<int>(std::floor(0.038f * fs)), lenI);
    int Q[5];
    Q[0] = ahead(i, static_cast<int>(std::floor(0.29f * fs)), lenI);
    const float steps[4] = {0.275f, 0.198f, 0.1426f, 0.1027f};
    for (int q = 0; q < 4; ++q)
        Q[q + 1] = ahead(Q[q], static_cast<int>(std::floor(steps[q] * C)), lenI);
    const int off[4] = {C, static_cast<int>(std::floor(0.72f * C)), static_cast<int>(std::floor(0.5184f * C)),
                        static_cast<int>(std::floor(0.3732f * C))};
    const int tapOff = static_cast<int>(std::floor(0.05f * 0.3732f * C));

    const float k = smoothingStep();
    // Both are read again here because the lines above may just have cleared the request or used
    // up the hold.
    const bool closed =
        m_pending.load(std::memory_order_relaxed) || m_hold.load(std::memory_order_relaxed) > 0;
    const float wetT = closed ? 0.0f : m_wetTarget.load(std::memory_order_relaxed);
    // targets, values, inc and ended all use this same order; a change to one must be made in all
    // four.
    const float targets[8] = {
        m_ATarget.load(std::memory_order_relaxed),      m_BTarget.load(std::memory_order_relaxed),
        m_fTarget.load(std::memory_order_relaxed),      m_coefTarget.load(std::memory_order_relaxed),
        m_amountTarget.load(std::memory_order_relaxed), m_widthTarget.load(std::memory_order_relaxed),
        m_dryTarget.load(std::memory_order_relaxed),    wetT};
    float* values[8] = {&m_A, &m_B, &m_f, &m_coef, &m_amount, &m_width, &m_dry, &m_wet};
    float inc[8];
    for (int v = 0; v < 8; ++v)
        inc[v] = increment(*values[v], targets[v], k);

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* I = m_I.data();
    float* L[4] = {m_L[0].data(), m_L[1].data(), m_L[2].data(), m_L[3].data()};
    // These copies are taken after increment(), which may have snapped a member to its target.
    float A = m_A, B = m_B, f = m_f, coef = m_coef, amount = m_amount, width = m_width, dry = m_dry,
          wet = m_wet;
    float s1 = m_s[0], s2 = m_s[1], s3 = m_s[2], s4 = m_s[3];
    int w = m_w;
    const float* kern = m_kernel;
    const int kernLen = m_kernelLength;
    for (int n = 0; n < frames; ++n) {
        const float xl = inL[n], xr = inR[n];
        // The tiny offset keeps the recursive filters out of the slow denormal range when the
        // input is silent.
        I[i] = xl + xr + 1e-8f;
        const float x = m_antiAlias.process(I[j] + 0.5f * I[k2]);
        // The low-pass runs on every frame, but only one result in m_factor enters the history and
        // triggers a convolution. In between, m_held repeats the last sum and the second filter
        // smooths the steps.
        if (--m_countdown <= 0) {
            m_countdown = m_factor;
            if (--m_historyIndex < 0)
                m_historyIndex = HistoryLength - 1;
            m_history[m_historyIndex] = x;
            // The ring is longer than either kernel: split the sum where it wraps.
            const int first = std::min(kernLen, HistoryLength - m_historyIndex);
            const float* h = m_history + m_historyIndex;
            float acc = 0.0f;
            for (int t = 0; t < first; ++t)
                acc += kern[t] * h[t];
            for (int t = first; t < kernLen; ++t)
                acc += kern[t] * m_history[t - first];
            m_held = acc;
        }
        const float y = m_interpolation.process(m_held);
        m_shelf += coef * (y - m_shelf);
        const float d = y + amount * m_shelf + 1e-8f;
        // Neighbouring sections meet at one cell of the input line: each cell is read as the
        // output of one section before the next section writes its own input there. Reordering
        // these lines would lose the old sample.
        const float o1 = I[Q[1]] - A * d;
        I[Q[0]] = d + A * o1;
        const float o2 = I[Q[2]] - A * o1;
        I[Q[1]] = o1 + A * o2;
        const float o3 = I[Q[3]] - B * o2;
        I[Q[2]] = o2 + B * o3;
        const float o4 = I[Q[4]] - B * o3;
        I[Q[3]] = o3 + B * o4;
        for (int* p : {&i, &j, &k2, &Q[0], &Q[1], &Q[2], &Q[3], &Q[4]})
            if (--*p < 0)
                *p = lenI - 1;

        if (--w < 0)
            w = lenL - 1;
        // Each line receives half of o4 plus f times (half the sum of all four minus its own
        // output). That mixing matrix preserves energy, so f and the damping alone determine the
        // decay.
        const float u = o4 + f * (s1 + s2 + s3 + s4);
        L[0][w] = 0.5f * u - f * s1;
        L[1][w] = 0.5f * u - f * s2;
        L[2][w] = 0.5f * u - f * s3;
        L[3][w] = 0.5f * u - f * s4;
        // These reads feed the next frame. The delays are about 200, 144, 104 and 75 ms, and only
        // the two shorter lines are damped.
        s1 = L[0][ahead(w, off[0], lenL)];
        s2 = L[1][ahead(w, off[1], lenL)];
        s3 += m_damp * (L[2][ahead(w, off[2], lenL)] - s3);
        s4 += m_damp * (L[3][ahead(w, off[3], lenL)] - s4);
        const int tap = ahead(w, tapOff, lenL);
        const float t1 = L[0][tap], t2 = L[1][tap];

        A += inc[0], B += inc[1], f += inc[2], coef += inc[3], amount += inc[4];
        width += inc[5], dry += inc[6], wet += inc[7];
        // With width at 0.5 both sides receive (t1 + t2) / 2; at 0 the left gets t1 and the right
        // t2.
        outL[n] = dry * xl + wet * (d + t1 + width * (t2 - t1));
        outR[n] = dry * xr + wet * (d + t2 - width * (t2 - t1));
    }
    m_i = i;
    m_w = w;
    m_s[0] = s1, m_s[1] = s2, m_s[2] = s3, m_s[3] = s4;
    const float ended[8] = {A, B, f, coef, amount, width, dry, wet};
    for (int v = 0; v < 8; ++v)
        *values[v] = inc[v] == 0.0f ? targets[v] : ended[v];
    // While the output is still audible after the input went silent, the tail count is started
    // again so the decay is not cut off.
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
