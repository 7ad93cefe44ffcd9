/*
 * Runs a mono fuzz and a stereo wah in series, in the order the settings choose, and blends the
 * result with the input. Control calls store values, and process recomputes the derived ones when
 * the change flag is up. Within a block, levels ramp per sample, while tick renews the wah's sweep
 * once per 32 samples from the pedal and either the LFO or the input's peak. A stage that is
 * switched off stays active until its own mix has ramped to zero, and then its state is cleared.
 */
#include "dsp/units/effects/FuzzWah.h"

#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {

wzParameterTypePercent percent;

enum Row
{
    Mix,
    Order,
    Fuzz,
    FuzzMix,
    Drive,
    Tone,
    Output,
    Wah,
    WahMix,
    Pedal,
    MinFreq,
    MaxFreq,
    MinReso,
    MaxReso,
    FilterMode,
    ModMode,
    ModRate,
    ModDepth,
    Rows
};

// Cycles per beat of the division list "8/4" ... "16".
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};
// Band-pass level compensation across the sweep range.
constexpr float kCompensation[12] = {0.34f, 0.3f,  0.29f, 0.25f, 0.25f, 0.34f,
                                     0.53f, 0.94f, 1.14f, 1.32f, 1.32f, 1.32f};
// The curve x - 2.37037 x^3 peaks at x = 0.375 with 0.25. That is the same 0.375 given to the
// clipper, so the two constants belong together.
constexpr float kCubic = 2.37037f;

// Looks up a list row's position and clamps it to 0..last, so the result can index a table. A row
// without a type counts as 0.
int listIndex(int row, float x, int last)
{
    const wzParameterType* type = UnitTables::FuzzWah.rows[row].type;
    const int i = type ? type->toIndex(x) : 0;
    return i < 0 ? 0 : i > last ? last : i;
}

// Equal steps of x are equal frequency ratios, so x = 0.5 gives about 447 Hz, the geometric
// middle.
float sweepHz(float x)
{
    return 50.0f * std::exp(4.3820267f * x); // 50..4000 Hz
}

} // namespace

FuzzWah::FuzzWah(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_modRate(UnitTables::FuzzWah, ModRate, &percent)
{
    installUnitTable(*this, UnitTables::FuzzWah);
    // The table has to be installed first, because the set-up reads the row values. The qualified
    // name states that this class's version runs, as virtual calls in a constructor do not reach
    // derived classes.
    FuzzWah::setStreamInfo(streamInfo);
}

const wzParameterDescription* FuzzWah::parameterInfo(int index)
{
    if (index == ModRate && totalCount() > ModRate)
        return m_modRate.show(value(ModMode) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

bool FuzzWah::setChunk(uint32_t id, const void* data, int size)
{
    if (id == 0x50544343) { // 'PTCC'
        // Going through the setter also refreshes the rate row's display and raises the change
        // flag.
        setParameterValue(ModMode, 1.0f);
        return true;
    }
    return X7Effect::setChunk(id, data, size);
}

void FuzzWah::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Mix:
        m_mix.target = x;
        break;
    case FuzzMix:
    case WahMix:
    case Pedal:
        break; // read where they are used
    case Output:
        m_output.target = x * x;
        break;
    case Order:
        m_fuzzFirst = listIndex(Order, x, 1) == 0;
        break;
    case Fuzz:
        m_fuzzOn = x >= 0.5f;
        break;
    case Wah:
        m_wahOn = x >= 0.5f;
        break;
    case Drive: {
        // Squaring x gives finer control at low drive. The gain target runs from -0.5, which
        // halves the highs, to about 98. The bias stays at -0.125 up to l = 0.5 and then shrinks
        // to 0 without a jump.
        const float l = x * x;
        m_pre.target = std::exp(4.6f * l) - 1.5f;
        m_bias = l > 0.5f ? 0.25f * l - 0.25f : -0.125f;
        break;
    }
    case Tone:
        // The tone corner runs from 1 kHz to 10 kHz.
        m_tone.target = onePoleCoefficient(1000.0f * std::exp(2.3025851f * x) / fs);
        break;
    case MinFreq:
    case MaxFreq: {
        // Both limits are recomputed for either row because the log range depends on the pair. A
        // maximum below the minimum makes the range negative, and the pedal then sweeps downward.
        const float a = sweepHz(value(MinFreq)) / fs;
        const float b = sweepHz(value(MaxFreq)) / fs;
        m_minCoefficient = 6.283f * a * (1.0f - 3.0f * a * a);
        const float top = 6.283f * b * (1.0f - 3.0f * b * b);
        m_logRange = m_minCoefficient > 0.0f && top > 0.0f ? std::log(top / m_minCoefficient) : 0.0f;
        break;
    }
    case MinReso: {
        // The cube spreads out the resonant end: damping is 1 at x = 0, about 0.17 at 0.5 and 0.05
        // at 1.
        const float r = 1.0f - x;
        m_minDamping = 0.05f + 0.95f * r * r * r;
        break;
    }
    case MaxReso: {
        const float r = 1.0f - x;
        m_maxDamping = 0.05f + 0.95f * r * r * r;
        break;
    }
    case FilterMode: {
        // m_P is a gain and also a mode mark: tick takes a value below 0.5 without the high-pass
        // flag as band-pass. Changing these gains can therefore change the filter type.
        const int mode = listIndex(FilterMode, x, 2);
        m_highPass = mode == 2;
        m_P = mode == 1 ? 0.178f : 0.5f;
        m_trackRate = (mode == 0 ? 100.0f : 2000.0f) / fs;
        break;
    }
    case ModMode: {
        m_envMode = x >= 0.5f;
        // The smoothing rate below depends on the mode, so the rate row must be applied again.
        apply(ModRate);
        break;
    }
    case ModRate: {
        const float v = value(ModRate);
        m_decay = std::exp(-std::exp(3.0f * v * v + 2.5f) / fs);
        // The factor 32 makes up for tick running once per 32 samples. In envelope mode the rate
        // row slows the glide, down to a factor of 2 at v = 0.
        m_S = m_envMode ? (40.0f / fs) * (30.0f * v + 2.0f) : (40.0f / fs) * 32.0f;
        const int i = listIndex(ModRate, v, 15);
        m_cyclesPerBeat = kCyclesPerBeat[i];
        const double bps = streamInfo() ? streamInfo()->beatsPerSample() : 0.0;
        // 64 is 32 samples per tick times the LFO's phase period of 2.
        m_increment = static_cast<float>(bps * 64.0 * static_cast<double>(m_cyclesPerBeat));
        m_beatsPerCycle = 1.0f / m_cyclesPerBeat;
        break;
    }
    case ModDepth: {
        // Depth is signed and finest around the centre: 0.5 gives none, 0.75 gives 0.375 and 1
        // gives 1.5.
        const float d = x - 0.5f;
        m_depth = 6.0f * d * std::fabs(d);
        break;
    }
    default:
        break;
    }
}

void FuzzWah::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows)
        return;
    // The rate row reads differently with the envelope: the view hears it from the control side.
    if (index == ModMode)
        showRow(ModRate);
    noteParameterChange();
}

void FuzzWah::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void FuzzWah::tempoChanged(unsigned)
{
    apply(ModRate);
}

// Interpolates between the two limits on a log scale: position 0 gives the minimum, 1 the maximum
// and 0.5 their geometric mean.
float FuzzWah::pedalCoefficient(float pos) const
{
    return m_minCoefficient * std::exp(pos * m_logRange);
}

float FuzzWah::pedalDamping(float pos) const
{
    return m_minDamping + (m_maxDamping - m_minDamping) * pos;
}

// Brings ramps and sweep to where the settings want them, with no glide left. It relies on targets
// that apply has already computed and leaves the filter memories alone; setStreamInfo clears
// those.
void FuzzWah::reset()
{
    m_env = 0.0f;
    m_fast = m_slow = 0.0f;
    m_peak = 0.0f;
    m_fuzzActive = m_fuzzOn;
    m_wahActive = m_wahOn;
    m_mix.snap();
    m_pre.snap();
    m_tone.snap();
    m_output.snap();
    m_fuzzMix.target = m_fuzzMix.current = m_fuzzOn ? value(FuzzMix) : 0.0f;
    m_wahMix.target = m_wahMix.current = m_wahOn ? value(WahMix) : 0.0f;
    m_fuzzMix.step = m_wahMix.step = 0.0f;
    m_c1 = m_c2 = pedalCoefficient(value(Pedal));
    m_damping = pedalDamping(value(Pedal));
}

bool FuzzWah::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    const float fs = sampleRate();
    m_r1250 = 1250.0f / fs;
    m_r315 = 315.0f / fs;
    m_r14000 = 14000.0f / fs;
    m_r40 = 40.0f / fs;
    markParameterChangesTaken();
    // The derived values must exist before reset snaps to them.
    applyAll();
    showRow(ModRate);
    reset();
    m_clipper.reset(0.375f);
    m_e1 = m_env = m_band = m_low = m_dc = 0.0f;
    for (int c = 0; c < 2; ++c)
        m_wb[c] = m_wl[c] = m_xp[c] = m_tr[c] = 0.0f;
    m_hpLo = m_hpBp = 0.0f;
    m_phase = 0.0f;
    // Zero makes the first wah sample run tick at once.
    m_countdown = 0;
    m_comp = m_compStep = 0.0f;
    return true;
}

void FuzzWah::tick()
{
    float mod;
    if (m_envMode) {
        const float k = m_decay;
        // Near silence this adds a second decay per tick, so the sweep closes faster.
        if (m_peak < 0.001f)
            m_fast *= k;
        // The fast follower jumps up to a new peak and decays slowly. The slow one creeps upward
        // but never stays above the fast one, so subtracting it stresses onsets: at rate 0.25 a
        // level that starts at 1 settles to 0.25.
        m_fast = 10.0f * m_peak > m_fast ? 10.0f * m_peak : m_fast * k;
        m_slow = m_fast < m_slow ? m_fast : m_fast + k * (m_slow - m_fast);
        mod = m_fast - (1.0f - value(ModRate)) * m_slow;
    } else {
        m_phase += m_increment;
        while (m_phase > 2.0f)
            m_phase -= 2.0f;
        // Folds the phase into a 0..1 triangle, then smooths it to -1..1: q = 0, 0.5 and 1 give
        // -1, 0 and 1.
        const float q = m_phase > 1.0f ? 2.0f - m_phase : m_phase;
        mod = q * q * (6.0f - 4.0f * q) - 1.0f;
    }
    float pos = value(Pedal) + m_depth * mod;
    // Depth can push the sweep past either end of the pedal's travel, so it is held there.
    pos = pos < 0.0f ? 0.0f : pos > 1.0f ? 1.0f : pos;
    m_damping += m_S * (pedalDamping(pos) - m_damping);
    // Two smoothers in a row round off the steps that a coefficient renewed once per 32 samples
    // would make.
    m_c1 += m_S * (pedalCoefficient(pos) - m_c1);
    m_c2 += m_S * (m_c1 - m_c2);
    float target;
    if (!m_highPass && m_P < 0.5f) { // band-pass
        m_M = 2.0f * m_c2 * m_c2;
        const float a = value(MinFreq), b = value(MaxFreq);
        // Finds the sweep's place in the level table. Limits of 0.2 and 0.7 at position 0.5 give
        // 4.5, halfway between 0.25 and 0.34, so 0.295. The clamps keep both indices inside its 12
        // entries.
        float at = 10.0f * (a + (b - a) * pos);
        at = at < 0.0f ? 0.0f : at > 11.0f ? 11.0f : at;
        const int i = static_cast<int>(at);
        const int j = i < 11 ? i + 1 : 11;
        target = kCompensation[i] + (kCompensation[j] - kCompensation[i]) * (at - static_cast<float>(i));
    } else {
        m_M = m_highPass ? 0.5f : 0.0f;
        target = 1e-8f;
    }
    // A per-sample step, added in process until the next tick renews it.
    m_compStep = (target - m_comp) * m_r40;
    // Restarts the peak search for the next stretch of samples.
    m_peak = 1e-6f;
}

float FuzzWah::fuzz(float sum)
{
    m_e1 += m_r1250 * (sum - m_e1);
    // Boosts what lies above the slow average, so the bass is driven less than the treble.
    const float g = sum + m_pre.current * (sum - m_e1);
    m_env += m_r315 * (std::fabs(g) - m_env);
    // Levels above 1 are divided by their envelope, which evens out loud passages before clipping.
    // The bias makes the clipping asymmetric and is taken off again in the next line.
    const float c = m_clipper.process((m_env > 1.0f ? g / m_env : g) + m_bias);
    const float hp = c - m_bias - m_band - m_low;
    m_band += m_tone.current * hp;
    m_low += m_tone.current * m_band;
    const float y = m_low - kCubic * m_low * m_low * m_low;
    // The asymmetry leaves an offset that varies with the signal, and this slow average removes
    // it.
    m_dc += m_r315 * (y - m_dc);
    return m_output.current * (y - m_dc);
}

float FuzzWah::wah(int ch, float x)
{
    const float xp = m_xp[ch];
    // Adding the previous input doubles the level at low frequencies and cancels it at half the
    // sample rate. The band state is updated before the low state, which uses the new value.
    const float hp = (xp + x) - m_wl[ch] - m_damping * m_wb[ch];
    m_wb[ch] += m_c2 * hp;
    m_wl[ch] += m_c2 * m_wb[ch] + 1e-8f;
    // Follows the low output slowly, so that subtracting it below takes out offset and the deepest
    // bass.
    m_tr[ch] += m_trackRate * (m_wl[ch] - m_tr[ch]);
    const float wet = (m_highPass ? hp : m_wl[ch] - m_tr[ch]) * m_P + (xp - x) * m_M + m_comp * m_wb[ch];
    m_xp[ch] = x;
    return x + m_wahMix.current * (wet - x);
}

void FuzzWah::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Keeps the ramps at their targets, so sound returns without a leftover glide.
        reset();
        return;
    }
    if (const wzStreamInfo* s = streamInfo()) {
        // The LFO phase is set from the song position once per block and tick advances it in
        // between. Positions before the start are raised by whole cycles, because fmod would keep
        // them negative: -0.3 beats with 2 per cycle become 1.7.
        double m = s->beatPosition() - s->startBeat();
        const double bpc = m_beatsPerCycle;
        if (m < 0.0)
            m += bpc * std::ceil(-m / bpc);
        m_phase = static_cast<float>(m_cyclesPerBeat * (2.0 * std::fmod(m, bpc) + 0.05) + 0.6);
    }
    const float k = smoothingStep();
    // Switching on takes effect at once; switching off waits for the check after the loop, so the
    // mix can fade first.
    if (m_fuzzOn)
        m_fuzzActive = true;
    if (m_wahOn)
        m_wahActive = true;
    m_fuzzMix.target = m_fuzzOn ? value(FuzzMix) : 0.0f;
    m_wahMix.target = m_wahOn ? value(WahMix) : 0.0f;
    m_mix.begin(k);
    m_output.begin(k);
    if (m_fuzzActive) {
        m_pre.begin(k);
        m_tone.begin(k);
    } else {
        // The ramps advance for every sample in any case, so an idle fuzz needs zero steps to hold
        // them still.
        m_pre.step = m_tone.step = 0.0f;
    }
    m_fuzzMix.begin(k);
    m_wahMix.begin(k);

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        m_mix.next();
        m_output.next();
        m_pre.next();
        m_tone.next();
        m_fuzzMix.next();
        m_wahMix.next();
        const float dl = inL[i], dr = inR[i];
        // The wah's envelope follows the dry treble, not the fuzz output, so it reacts alike in
        // either order. Only positive peaks count.
        const float h = (dl + dr) - m_hpLo - m_hpBp + 1e-8f;
        m_hpBp += m_r14000 * h;
        m_hpLo += m_r14000 * m_hpBp;
        if (h > m_peak)
            m_peak = h;
        float l = dl, r = dr;
        for (int stage = 0; stage < 2; ++stage) {
            // True in the first pass when the fuzz leads and in the second when it follows.
            const bool fuzzStage = (stage == 0) == m_fuzzFirst;
            if (fuzzStage) {
                if (m_fuzzActive) {
                    const float y = fuzz(l + r);
                    l += m_fuzzMix.current * (y - l);
                    r += m_fuzzMix.current * (y - r);
                }
            } else if (m_wahActive) {
                // The countdown carries over between blocks, so the 32-sample spacing does not
                // depend on the block size.
                if (--m_countdown <= 0) {
                    m_countdown = 32;
                    tick();
                }
                l = wah(0, l);
                r = wah(1, r);
                m_comp += m_compStep;
            }
        }
        outL[i] = dl + m_mix.current * (l - dl);
        outR[i] = dr + m_mix.current * (r - dr);
    }

    // Needs a mix of exactly zero, so that the stage is dropped only when it no longer adds
    // anything.
    if (!m_fuzzOn && m_fuzzMix.current == 0.0f)
        m_fuzzActive = false;
    if (!m_wahOn && m_wahMix.current == 0.0f)
        m_wahActive = false;
    if (m_fuzzActive) {
        // Clears decayed states before they reach the slow denormal range.
        for (float* s : {&m_e1, &m_env, &m_dc})
            if (std::fabs(*s) < 1e-8f)
                *s = 0.0f;
        if (std::fabs(m_band) + std::fabs(m_low) < 1e-8f)
            m_band = m_low = 0.0f;
    } else {
        m_e1 = m_env = m_band = m_low = m_dc = 0.0f;
        // An idle fuzz is put back to its starting state, so the next switch-on does not replay
        // old signal.
        m_clipper.reset(0.375f);
        m_pre.snap();
    }
    if (!m_wahActive) {
        for (int c = 0; c < 2; ++c)
            m_wb[c] = m_wl[c] = m_xp[c] = m_tr[c] = 0.0f;
        m_fast = m_slow = 0.0f;
        m_hpLo = m_hpBp = 0.0f;
        m_peak = 0.0f;
        m_comp = m_compStep = 0.0f;
        // The sweep waits at the pedal's own position for the next switch-on.
        m_c1 = m_c2 = pedalCoefficient(value(Pedal));
        m_damping = pedalDamping(value(Pedal));
    }
}
